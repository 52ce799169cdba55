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

    // At most `limit` entries and, when `byteLimit` is not 0, at most that many bytes as their
    // inserts counted them.
    explicit ExpiringCache(Clock::duration lifetime, qsizetype limit = 4096, qsizetype byteLimit = 0)
        : m_lifetime(lifetime), m_limit(limit), m_byteLimit(byteLimit)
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
    // `bytes`: what the entry costs against the byte limit (key and value).
    void insert(const Key& key, const Value& value, quint64 changeCount, qsizetype bytes = 0)
    {
        if (m_byteLimit > 0 && bytes > m_byteLimit)
            return;
        std::unique_lock lock(m_lock);
        const auto now = Clock::now();
        if (const auto it = m_entries.find(key); it != m_entries.end()) {
            m_bytes -= it->bytes;
            m_entries.erase(it);
        }
        // Expired entries go on insert, not only when the limit is reached.
        if (now - m_lastPurge > m_lifetime / 4 || full(bytes)) {
            m_entries.removeIf([&](const auto& entry) {
                const bool old = now - entry.value().readAt > m_lifetime;
                if (old)
                    m_bytes -= entry.value().bytes;
                return old;
            });
            m_lastPurge = now;
        }
        if (full(bytes)) { // a flood of distinct keys costs a refill, never unbounded memory
            m_entries.clear();
            m_bytes = 0;
        }
        m_entries.insert(key, Entry{value, now, changeCount, bytes});
        m_bytes += bytes;
    }

    qsizetype size() const
    {
        std::shared_lock lock(m_lock);
        return m_entries.size();
    }
    qsizetype bytes() const
    {
        std::shared_lock lock(m_lock);
        return m_bytes;
    }

private:
    struct Entry
    {
        Value value;
        Clock::time_point readAt;
        quint64 changeCount = 0;
        qsizetype bytes = 0;
    };
    bool full(qsizetype adding) const
    {
        return m_entries.size() >= m_limit || (m_byteLimit > 0 && m_bytes + adding > m_byteLimit);
    }

    const Clock::duration m_lifetime;
    const qsizetype m_limit;
    const qsizetype m_byteLimit;
    mutable std::shared_mutex m_lock;
    QHash<Key, Entry> m_entries;
    qsizetype m_bytes = 0;
    Clock::time_point m_lastPurge = Clock::now();
};

} // namespace kestrova::server
