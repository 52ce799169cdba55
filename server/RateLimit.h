#pragma once

// Counts events per key (a client address) in fixed windows: allow() answers false once a key has
// used up its events of the current window. The table is bounded: a flood of keys empties it.

#include <QByteArray>
#include <QHash>
#include <chrono>
#include <mutex>

namespace kestrova::server {

class RateLimit
{
public:
    using Clock = std::chrono::steady_clock;
    explicit RateLimit(Clock::duration window, qsizetype keys = 10000) : m_window(window), m_keys(keys) {}

    // Whether one more event of `key` fits into `limit` per window; counts it when it does.
    bool allow(const QByteArray& key, int limit)
    {
        std::lock_guard lock(m_lock);
        const auto now = Clock::now();
        auto it = m_counts.find(key);
        if (it != m_counts.end() && now - it->start > m_window) {
            m_counts.erase(it);
            it = m_counts.end();
        }
        if (it == m_counts.end()) {
            if (m_counts.size() >= m_keys) {
                m_counts.removeIf([&](const auto& e) { return now - e.value().start > m_window; });
                if (m_counts.size() >= m_keys)
                    m_counts.clear();
            }
            it = m_counts.insert(key, Window{now, 0});
        }
        if (it->count >= limit)
            return false;
        ++it->count;
        return true;
    }
    // Whether `key` has used up its events of the current window, without counting one.
    bool exhausted(const QByteArray& key, int limit)
    {
        std::lock_guard lock(m_lock);
        const auto it = m_counts.constFind(key);
        return it != m_counts.constEnd() && Clock::now() - it->start <= m_window && it->count >= limit;
    }

private:
    struct Window
    {
        Clock::time_point start;
        int count = 0;
    };
    const Clock::duration m_window;
    const qsizetype m_keys;
    std::mutex m_lock;
    QHash<QByteArray, Window> m_counts;
};

} // namespace kestrova::server
