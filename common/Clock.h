#pragma once

#include <QDate>
#include <QDateTime>

namespace kestrova {

// Today's date and time, behind an interface so that tests can fix the day.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    QDate today() const { return now().date(); }

    static Clock& instance();
    // Replaces the process-wide clock (tests); nullptr restores the system one. Not owned.
    static void setInstance(Clock* clock);
};

// A clock that always answers the same moment.
class FixedClock final : public Clock
{
public:
    explicit FixedClock(QDateTime at) : m_at(std::move(at)) {}
    QDateTime now() const override { return m_at; }

private:
    QDateTime m_at;
};

} // namespace kestrova
