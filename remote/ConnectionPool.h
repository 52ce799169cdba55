#pragma once

// The idle connections of one connection profile, kept open for the next background call instead
// of connecting anew for each: a few at most, each used by one call at a time, closed after a while
// unused. A call takes one (or a fresh clone when none is idle) and gives it back when done. A thread
// of the pool's own, running only while something is idle, closes what has been idle too long, so
// that a program left alone holds no connection open on the server.

#include <QString>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace kestrova {

class ServerConnection;

class ConnectionPool
{
public:
    static constexpr int kCapacity = 3;
    // Below the reference server's 30 s, so that an idle connection is closed here first.
    static constexpr std::chrono::milliseconds kIdleLimit{20000};
    // How long a background call waits for one of the pool's busy connections before it connects
    // one more of its own (a long download must not hold the others up for long).
    static constexpr std::chrono::milliseconds kWaitLimit{1000};

    explicit ConnectionPool(int capacity = kCapacity, std::chrono::milliseconds idleLimit = kIdleLimit,
                            std::chrono::milliseconds waitLimit = kWaitLimit);
    ~ConnectionPool();
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;

    // An idle open connection with `fresh`'s profile, or `fresh` itself (a closed clone) when none is
    // idle. With `mayWait`, while `capacity` connections are in use it waits (up to the wait limit)
    // for one to come back. The connection is the caller's until giveBack.
    std::unique_ptr<ServerConnection> take(std::unique_ptr<ServerConnection> fresh, bool mayWait = true);
    // Kept for the next call while open and within capacity, closed otherwise.
    void giveBack(std::unique_ptr<ServerConnection> connection);
    // Closes the idle connections (another server, the end of the run).
    void clear();

    int idleCount() const;
    int inUse() const;

private:
    struct Idle
    {
        std::unique_ptr<ServerConnection> connection;
        std::chrono::steady_clock::time_point since;
    };
    void dropStale(std::chrono::steady_clock::time_point now, std::deque<Idle>& closing);
    // Starts the closing thread when it is not running (m_mutex held).
    void watchIdle();
    void closeIdleInTime();

    const int m_capacity;
    const std::chrono::milliseconds m_idleLimit;
    const std::chrono::milliseconds m_waitLimit;
    mutable std::mutex m_mutex;
    std::condition_variable m_returned;
    std::deque<Idle> m_idle; // most recently used at the back
    int m_inUse = 0;
    std::condition_variable m_changed; // wakes the closing thread: new idle ones, or the end
    std::thread m_closer;
    bool m_closerRunning = false;
    bool m_ending = false;
};

} // namespace kestrova
