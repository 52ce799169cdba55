#pragma once

// Counts events per key (a client address) in fixed windows: allow() answers false once a key has
// used up its events of the current window, or once all keys together have used up the ceiling of
// the window. The table is bounded without forgetting anyone still counting: when it is full of live
// windows, a new key is not recorded and its events count only against the ceiling.

#include <QByteArray>
#include <QHash>
#include <chrono>
#include <climits>
#include <mutex>

namespace kestrova::server {

class RateLimit
{
public:
    using Clock = std::chrono::steady_clock;
    explicit RateLimit(Clock::duration window, int ceiling = INT_MAX, qsizetype keys = 10000)
        : m_window(window), m_ceiling(ceiling), m_keys(keys)
    {
    }

    // Whether one more event of `key` fits into `limit` per window and into the ceiling; counts it
    // when it does.
    bool allow(const QByteArray& key, int limit)
    {
        std::lock_guard lock(m_lock);
        const auto now = Clock::now();
        rollCeiling(now);
        if (m_total >= m_ceiling)
            return false;
        auto it = m_counts.find(key);
        if (it != m_counts.end() && now - it->start > m_window) {
            m_counts.erase(it);
            it = m_counts.end();
        }
        if (it == m_counts.end()) {
            if (m_counts.size() >= m_keys)
                dropExpired(now);
            if (m_counts.size() < m_keys)
                it = m_counts.insert(key, Window{now, 0});
        }
        if (it != m_counts.end()) {
            if (it->count >= limit)
                return false;
            ++it->count;
        }
        ++m_total;
        return true;
    }
    // Whether `key` has used up its events of the current window, or all keys the ceiling, without
    // counting one.
    bool exhausted(const QByteArray& key, int limit)
    {
        std::lock_guard lock(m_lock);
        const auto now = Clock::now();
        rollCeiling(now);
        if (m_total >= m_ceiling)
            return true;
        const auto it = m_counts.constFind(key);
        return it != m_counts.constEnd() && now - it->start <= m_window && it->count >= limit;
    }
    qsizetype keys()
    {
        std::lock_guard lock(m_lock);
        return m_counts.size();
    }

private:
    struct Window
    {
        Clock::time_point start;
        int count = 0;
    };
    void rollCeiling(Clock::time_point now)
    {
        if (now - m_totalStart > m_window) {
            m_totalStart = now;
            m_total = 0;
        }
    }
    // Only when the oldest window can have ended: a table full of live windows is not walked again
    // for every new key.
    void dropExpired(Clock::time_point now)
    {
        if (now < m_nextExpiry)
            return;
        m_counts.removeIf([&](const auto& e) { return now - e.value().start > m_window; });
        auto oldest = now;
        for (const Window& w : std::as_const(m_counts))
            oldest = std::min(oldest, w.start);
        m_nextExpiry = oldest + m_window;
    }

    const Clock::duration m_window;
    const int m_ceiling;
    const qsizetype m_keys;
    std::mutex m_lock;
    QHash<QByteArray, Window> m_counts;
    Clock::time_point m_nextExpiry{};
    Clock::time_point m_totalStart = Clock::now();
    int m_total = 0;
};

} // namespace kestrova::server
