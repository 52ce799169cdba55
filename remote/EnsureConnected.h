#pragma once

// Opening a connection with retries: close, then up to 11 attempts with a 500 ms pause after every
// failure (the last one included), and optionally the one connection failure message.
//
// The attempts never run on the UI thread once the GUI has installed a UI wait (setUiWait): called
// there, they run on a thread of their own while the wait keeps the event loop running (the window
// repaints; the GUI's wait is modal and offers "Vazgeç"). Any loop under way stops after its current
// attempt when it is cancelled ("Vazgeç"), and then fails as if all its attempts had failed.

#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace kestrova {

class ServerConnection;

inline constexpr int kConnectAttempts = 11;
inline constexpr std::chrono::milliseconds kConnectPause{500};

// "Bağlantı Kurulamıyor Lütfen Tekrar Deneyin ...!"
QString connectionFailureText();

// The pause between attempts; tests install one that does not sleep. Returns the previous one. The
// built-in pause ends early when its loop is cancelled.
using Sleeper = std::function<void(std::chrono::milliseconds)>;
Sleeper setConnectSleeper(Sleeper sleeper);

// Shows the failure message (the GUI installs one that calls ShowMessageDialog). It is always run on
// the UI thread: called from a worker, the worker waits until it returns. The default does nothing.
using FailureNotifier = std::function<void(const QString& message)>;
FailureNotifier setConnectionFailureNotifier(FailureNotifier notifier);

// Runs `notifier` with `message` on the UI thread and returns once it has returned.
void notifyOnUiThread(const FailureNotifier& notifier, const QString& message);

// One loop of connection attempts as others see it: how far it is, and its cancellation. Thread-safe.
class ConnectAttempts
{
public:
    explicit ConnectAttempts(int limit) : m_limit(limit) {}

    int limit() const { return m_limit; }
    int failed() const { return m_failed.load(); }
    bool finished() const { return m_finished.load(); }
    bool cancelled() const { return m_cancelled.load(); }
    // Stops the loop after its current attempt (a pause under way ends at once).
    void cancel();

    // Called (from the attempting thread) after each failed attempt and when the loop ends.
    void setOnChange(std::function<void()> onChange);

    // The attempting side.
    void noteFailure();
    void finish();
    void pause(std::chrono::milliseconds length);

private:
    void changed();

    const int m_limit;
    std::atomic_int m_failed = 0;
    std::atomic_bool m_finished = false;
    std::atomic_bool m_cancelled = false;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::function<void()> m_onChange;
};

// Waits on the UI thread until `attempts` has finished, keeping the event loop running; may cancel
// it. Installed by the GUI; without one, a loop called on the UI thread runs there.
using UiWait = std::function<void(ConnectAttempts& attempts)>;
UiWait setUiWait(UiWait wait);

// Told (on the attempting thread) when the number of loops that have failed at least once and are
// trying again changes (loops under a UI wait do not count: the wait shows them); the GUI shows a
// notice with "Vazgeç" while retryingConnects() is above zero.
using RetryObserver = std::function<void()>;
RetryObserver setRetryObserver(RetryObserver observer);
int retryingConnects();
// "Vazgeç" of that notice: cancels every loop under way.
void cancelConnectRetries();

// mesaj: 1 = show the failure message when all attempts fail, 0 = stay silent.
// Returns whether the connection is open. `lastError` (optional) gets the last attempt's error.
bool EnsureConnected(ServerConnection& connection, int mesaj, QString* lastError = nullptr);

// One attempt without retries or message, off the UI thread as EnsureConnected's.
bool openOnce(ServerConnection& connection, QString* error = nullptr);

} // namespace kestrova
