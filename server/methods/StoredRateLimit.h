#pragma once

// RateLimit's counting kept in the database, so that every server process counts against the same
// limits: allow() answers false once a key has used up its events of its window (which starts at its
// first event), or once all keys together have used up the ceiling of theirs.

#include "server/storage/Store.h"

#include <QDateTime>
#include <atomic>
#include <chrono>
#include <climits>

namespace kestrova::server {

class StoredRateLimit
{
public:
    // `name` keeps these counters apart from the other limits' in the shared table.
    StoredRateLimit(Store& store, QString name, std::chrono::milliseconds window, int ceiling = INT_MAX)
        : m_store(store), m_name(std::move(name)), m_window(window.count()), m_ceiling(ceiling)
    {
    }

    // Whether one more event of `key` fits into `limit` per window and into the ceiling; counts it
    // when it does. A counter that cannot be read or written refuses.
    bool allow(const QByteArray& key, int limit)
    {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        dropEnded(now);
        if (m_ceiling != INT_MAX && m_store.eventCount(allKey(), now, m_window) >= m_ceiling)
            return false;
        const int n = m_store.countEvent(keyOf(key), now, m_window);
        if (n < 0 || n > limit)
            return false;
        return m_ceiling == INT_MAX || m_store.countEvent(allKey(), now, m_window) > 0;
    }
    // Whether `key` has used up its events of the current window, or all keys the ceiling, without
    // counting one.
    bool exhausted(const QByteArray& key, int limit)
    {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        return (m_ceiling != INT_MAX && m_store.eventCount(allKey(), now, m_window) >= m_ceiling) ||
               m_store.eventCount(keyOf(key), now, m_window) >= limit;
    }

private:
    QString keyOf(const QByteArray& key) const { return m_name + u':' + QString::fromUtf8(key.toHex()); }
    QString allKey() const { return m_name + QStringLiteral("*"); }
    // The ended windows go now and then (a tenth of a window), by whichever process comes first.
    void dropEnded(qint64 now)
    {
        qint64 next = m_nextDrop.load(std::memory_order_relaxed);
        if (now < next || !m_nextDrop.compare_exchange_strong(next, now + m_window / 10))
            return;
        m_store.dropEndedCounts(m_name + u':', now, m_window);
    }

    Store& m_store;
    const QString m_name;
    const qint64 m_window;
    const int m_ceiling;
    std::atomic<qint64> m_nextDrop{0};
};

} // namespace kestrova::server
