#pragma once

// Opening a connection with retries: close, then up to 11 attempts with a 500 ms pause after every
// failure (the last one included), and optionally the one connection failure message.

#include <QString>
#include <chrono>
#include <functional>

namespace kestrova {

class ServerConnection;

inline constexpr int kConnectAttempts = 11;
inline constexpr std::chrono::milliseconds kConnectPause{500};

// "Bağlantı Kurulamıyor Lütfen Tekrar Deneyin ...!"
QString connectionFailureText();

// The pause between attempts; tests install one that does not sleep. Returns the previous one.
using Sleeper = std::function<void(std::chrono::milliseconds)>;
Sleeper setConnectSleeper(Sleeper sleeper);

// Shows the failure message (the GUI installs one that calls ShowMessageDialog). It is always run on
// the UI thread: called from a worker, the worker waits until it returns. The default does nothing.
using FailureNotifier = std::function<void(const QString& message)>;
FailureNotifier setConnectionFailureNotifier(FailureNotifier notifier);

// Runs `notifier` with `message` on the UI thread and returns once it has returned.
void notifyOnUiThread(const FailureNotifier& notifier, const QString& message);

// mesaj: 1 = show the failure message when all attempts fail, 0 = stay silent.
// Returns whether the connection is open. `lastError` (optional) gets the last attempt's error.
bool EnsureConnected(ServerConnection& connection, int mesaj, QString* lastError = nullptr);

} // namespace kestrova
