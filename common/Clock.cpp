/*
 * Keeps the process-wide clock in an atomic pointer that starts at a static system clock;
 * setInstance(nullptr) switches back to it.
 */
#include "common/Clock.h"

#include <atomic>

namespace kestrova {

namespace {

class SystemClock final : public Clock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

SystemClock g_system;
std::atomic<Clock*> g_clock{&g_system};

} // namespace

Clock& Clock::instance()
{
    return *g_clock.load();
}

void Clock::setInstance(Clock* clock)
{
    g_clock.store(clock ? clock : &g_system);
}

} // namespace kestrova
