/*
 * Lends out and takes back server connections under one mutex. take reuses the most recently
 * returned idle connection with a matching profile, or counts and hands back the caller's fresh
 * clone. giveBack keeps an open connection only while idle plus in-use stays below capacity, and
 * starts a closer thread that sleeps until the oldest idle one expires. Removed connections are
 * moved into a local deque declared before the lock, so they close after the lock is released.
 */
#include "remote/ConnectionPool.h"

#include "remote/ServerConnection.h"

namespace kestrova {

ConnectionPool::ConnectionPool(int capacity, std::chrono::milliseconds idleLimit,
                               std::chrono::milliseconds waitLimit)
    : m_capacity(std::max(1, capacity)), m_idleLimit(idleLimit), m_waitLimit(waitLimit)
{
}

ConnectionPool::~ConnectionPool()
{
    std::thread closer;
    {
        std::lock_guard lock(m_mutex);
        m_ending = true;
        // The closer needs the lock to see m_ending, so it is joined only after the lock is let
        // go.
        closer = std::move(m_closer);
    }
    m_changed.notify_all();
    if (closer.joinable())
        closer.join();
}

void ConnectionPool::dropStale(std::chrono::steady_clock::time_point now, std::deque<Idle>& closing)
{
    // Entries are in the order they were given back, so all expired ones are at the front: with a
    // 20 s limit, one idle for 25 s goes, and the scan stops at one idle for 5 s.
    while (!m_idle.empty() && now - m_idle.front().since >= m_idleLimit) {
        closing.push_back(std::move(m_idle.front()));
        m_idle.pop_front();
    }
}

void ConnectionPool::watchIdle()
{
    if (m_closerRunning || m_ending || m_idle.empty())
        return;
    // A closer that has finished has let go of the lock for good: joining it here cannot wait on us.
    if (m_closer.joinable())
        m_closer.join();
    m_closerRunning = true;
    m_closer = std::thread([this] { closeIdleInTime(); });
}

void ConnectionPool::closeIdleInTime()
{
    std::unique_lock lock(m_mutex);
    while (!m_ending && !m_idle.empty()) {
        std::deque<Idle> closing;
        dropStale(std::chrono::steady_clock::now(), closing);
        if (!closing.empty()) {
            lock.unlock();
            closing.clear(); // closed outside the lock
            lock.lock();
            // The list may have changed while unlocked, so it is checked again from the start.
            continue;
        }
        // The oldest goes first; those given back later are due later.
        m_changed.wait_until(lock, m_idle.front().since + m_idleLimit);
    }
    // Set under the lock, so the next giveBack joins this finished thread and starts a new one.
    m_closerRunning = false;
}

std::unique_ptr<ServerConnection> ConnectionPool::take(std::unique_ptr<ServerConnection> fresh, bool mayWait)
{
    std::deque<Idle> closing; // closed outside the lock
    std::unique_lock lock(m_mutex);
    // Fixed once, so repeated wake-ups never stretch the total wait past the limit.
    const auto deadline = std::chrono::steady_clock::now() + m_waitLimit;
    for (;;) {
        dropStale(std::chrono::steady_clock::now(), closing);
        while (!m_idle.empty()) {
            Idle idle = std::move(m_idle.back());
            m_idle.pop_back();
            if (idle.connection->isOpen() && idle.connection->profile() == fresh->profile()) {
                ++m_inUse;
                return std::move(idle.connection);
            }
            closing.push_back(std::move(idle)); // another server's, or closed
        }
        if (!mayWait || m_inUse < m_capacity)
            break;
        // On timeout the fresh clone is still counted, so m_inUse can go above m_capacity.
        if (m_returned.wait_until(lock, deadline) == std::cv_status::timeout)
            break;
    }
    ++m_inUse;
    return fresh;
}

void ConnectionPool::giveBack(std::unique_ptr<ServerConnection> connection)
{
    std::deque<Idle> closing;
    {
        std::lock_guard lock(m_mutex);
        // take counts every connection it hands out, fresh ones too, so each giveBack lowers the
        // count, even for a null or closed connection.
        --m_inUse;
        dropStale(std::chrono::steady_clock::now(), closing);
        // With capacity 3, two still in use and one idle, 1 + 2 is not below 3, so this one is
        // closed.
        if (connection && connection->isOpen() && int(m_idle.size()) + m_inUse < m_capacity) {
            m_idle.push_back({std::move(connection), std::chrono::steady_clock::now()});
            watchIdle();
        }
    }
    // Wakes one take waiting for a connection to come back.
    m_returned.notify_one();
}

void ConnectionPool::clear()
{
    std::deque<Idle> closing;
    std::lock_guard lock(m_mutex);
    closing.swap(m_idle);
}

int ConnectionPool::idleCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_idle.size());
}

int ConnectionPool::inUse() const
{
    std::lock_guard lock(m_mutex);
    return m_inUse;
}

} // namespace kestrova
