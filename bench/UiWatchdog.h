#pragma once

// How long the UI thread stops answering: a precise timer ticks on it every `tickMs`; while the thread
// is busy no tick comes. The longest gap between two ticks is the stall, less the timer's own interval
// and less the time the thread was ready but waited for a core (Linux's schedstat): on a machine
// shared with other work that wait is no stall of ours.

#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <unistd.h>

namespace kestrova::bench {

class UiWatchdog
{
public:
    explicit UiWatchdog(int tickMs = 2) : m_tickNs(qint64(tickMs) * 1000000)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(tickMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        m_longest = 0;
        m_ticks = 0;
        m_waited = runQueueWaitNs();
        m_clock.start();
        m_timer.start();
    }
    // The longest stall so far (the watchdog keeps running), in ms.
    double longestMs()
    {
        tick();
        return double(std::max<qint64>(0, m_longest - m_tickNs)) / 1e6;
    }
    double stop()
    {
        m_timer.stop();
        return longestMs();
    }
    // Ticks seen: a watchdog that saw none measured nothing.
    qint64 ticks() const { return m_ticks; }
    // Told of every gap between two ticks and of the part of it spent waiting for a core (ns), to
    // trace what a stall was made of.
    void onGap(std::function<void(qint64 gapNs, qint64 waitedNs)> observer) { m_onGap = std::move(observer); }

    // How long the calling thread has waited for a core so far, in ns.
    static qint64 runQueueWaitNs()
    {
        QFile f(QStringLiteral("/proc/self/task/%1/schedstat").arg(::gettid()));
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        const QList<QByteArray> fields = f.readAll().simplified().split(' ');
        return fields.size() > 1 ? fields[1].toLongLong() : 0;
    }

private:
    void tick()
    {
        const qint64 waited = runQueueWaitNs();
        const qint64 gap = m_clock.nsecsElapsed();
        m_longest = std::max(m_longest, gap - (waited - m_waited));
        if (m_onGap)
            m_onGap(gap, waited - m_waited);
        m_clock.start();
        m_waited = waited;
        ++m_ticks;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_tickNs;
    qint64 m_longest = 0;
    qint64 m_waited = 0;
    qint64 m_ticks = 0;
    std::function<void(qint64, qint64)> m_onGap;
};

} // namespace kestrova::bench
