#pragma once

// A small bounded map of values callers may use for a short while without working them out again
// (rows read from the database, answers written). Readers share a lock; a value is taken only while
// it is younger than the lifetime and the change count given with it still holds: for database
// values that is Database::changeCount, so a change made in this process is seen at once and one
// made by another process within the lifetime.

#include <QHash>
#include <chrono>
#include <mutex>
#include <optional>
#include <shared_mutex>

namespace kestrova::server {

template <class Key, class Value> class ExpiringCache
{
public:
    using Clock = std::chrono::steady_clock;

    explicit ExpiringCache(Clock::duration lifetime, qsizetype limit = 4096)
        : m_lifetime(lifetime), m_limit(limit)
    {
    }

    std::optional<Value> find(const Key& key, quint64 changeCount) const
    {
        std::shared_lock lock(m_lock);
        const auto it = m_entries.constFind(key);
        if (it == m_entries.constEnd() || it->changeCount != changeCount ||
            Clock::now() - it->readAt > m_lifetime)
            return std::nullopt;
        return it->value;
    }

    // `changeCount` is the count taken before the value was read, so that a change in between makes
    // the entry stale at once.
    void insert(const Key& key, const Value& value, quint64 changeCount)
    {
        std::unique_lock lock(m_lock);
        if (m_entries.size() >= m_limit && !m_entries.contains(key))
            m_entries.clear(); // a flood of distinct keys costs a refill, never unbounded memory
        m_entries.insert(key, Entry{value, Clock::now(), changeCount});
    }

private:
    struct Entry
    {
        Value value;
        Clock::time_point readAt;
        quint64 changeCount = 0;
    };
    const Clock::duration m_lifetime;
    const qsizetype m_limit;
    mutable std::shared_mutex m_lock;
    QHash<Key, Entry> m_entries;
};

} // namespace kestrova::server
