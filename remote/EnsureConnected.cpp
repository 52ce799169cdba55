#include "EnsureConnected.h"

#include "ServerConnection.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMutex>
#include <QThread>
#include <QThreadPool>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace kestrova {

namespace {

QMutex g_hooksMutex;

Sleeper& sleeper()
{
    static Sleeper s; // empty: the built-in pause, which a cancel cuts short
    return s;
}

FailureNotifier& notifier()
{
    static FailureNotifier n = [](const QString&) {};
    return n;
}

UiWait& uiWait()
{
    static UiWait w;
    return w;
}

RetryObserver& retryObserver()
{
    static RetryObserver o;
    return o;
}

// Puts `value` in a hook's place and answers what was there.
template <class Hook> Hook replaceHook(Hook& hook, Hook value)
{
    QMutexLocker lock(&g_hooksMutex);
    return std::exchange(hook, std::move(value));
}

// The loops under way, for "Vazgeç", and how many of those announced to the observer are retrying.
std::mutex g_loopsMutex;
std::vector<std::shared_ptr<ConnectAttempts>> g_loops;
int g_retrying = 0;

void tellObserver()
{
    RetryObserver observer;
    {
        QMutexLocker lock(&g_hooksMutex);
        observer = retryObserver();
    }
    if (observer)
        observer();
}

// Keeps a loop in the list while it runs; an announced loop counts as retrying from its first failure.
class Registration
{
public:
    Registration(std::shared_ptr<ConnectAttempts> attempts, bool announced)
        : m_attempts(std::move(attempts)), m_announced(announced)
    {
        {
            std::lock_guard lock(g_loopsMutex);
            g_loops.push_back(m_attempts);
        }
        if (m_announced)
            m_attempts->setOnChange([this] { failedOnce(); });
    }
    ~Registration()
    {
        m_attempts->setOnChange({});
        bool counted = false;
        {
            std::lock_guard lock(g_loopsMutex);
            std::erase(g_loops, m_attempts);
            counted = m_counted;
            if (counted)
                --g_retrying;
        }
        if (counted)
            tellObserver();
    }
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

private:
    void failedOnce()
    {
        {
            std::lock_guard lock(g_loopsMutex);
            // Counted from the first failure that another attempt follows (a single attempt never is).
            const int failed = m_attempts->failed();
            if (m_counted || failed == 0 || failed >= m_attempts->limit() || m_attempts->finished())
                return;
            m_counted = true;
            ++g_retrying;
        }
        tellObserver();
    }

    std::shared_ptr<ConnectAttempts> m_attempts;
    const bool m_announced;
    bool m_counted = false; // under g_loopsMutex
};

bool attempt(ServerConnection& connection, ConnectAttempts& attempts, const Sleeper& pause, QString& error)
{
    connection.close();
    for (int i = 0; i < attempts.limit(); ++i) {
        if (attempts.cancelled())
            break;
        if (connection.open(&error))
            return true;
        connection.close();
        attempts.noteFailure();
        if (attempts.limit() == 1)
            break; // a single attempt has no pause after it
        if (pause)
            pause(kConnectPause);
        else
            attempts.pause(kConnectPause);
    }
    if (attempts.cancelled() && error.isEmpty())
        error = QStringLiteral("Bağlantı denemesinden vazgeçildi");
    return false;
}

bool onUiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

bool connectWithAttempts(ServerConnection& connection, int limit, bool message, QString* lastError)
{
    Sleeper pause;
    FailureNotifier notify;
    UiWait wait;
    {
        QMutexLocker lock(&g_hooksMutex);
        pause = sleeper();
        notify = notifier();
        wait = uiWait();
    }
    const bool waited = wait && onUiThread();
    auto attempts = std::make_shared<ConnectAttempts>(limit);
    bool opened = false;
    QString error;
    {
        Registration registration(attempts, !waited);
        if (waited) {
            // The UI thread keeps its event loop while the attempts run beside it; it does not touch
            // the connection until they are over.
            std::thread worker([&] {
                opened = attempt(connection, *attempts, pause, error);
                attempts->finish();
            });
            wait(*attempts);
            worker.join();
        } else {
            opened = attempt(connection, *attempts, pause, error);
            attempts->finish();
        }
    }
    if (opened)
        return true;
    if (lastError)
        *lastError = error;
    if (message)
        notifyOnUiThread(notify, connectionFailureText());
    return false;
}

} // namespace

void ConnectAttempts::cancel()
{
    std::lock_guard lock(m_mutex);
    m_cancelled = true;
    m_wake.notify_all();
}

void ConnectAttempts::setOnChange(std::function<void()> onChange)
{
    std::lock_guard lock(m_mutex);
    m_onChange = std::move(onChange);
}

void ConnectAttempts::noteFailure()
{
    ++m_failed;
    changed();
}

void ConnectAttempts::finish()
{
    m_finished = true;
    changed();
}

void ConnectAttempts::pause(std::chrono::milliseconds length)
{
    std::unique_lock lock(m_mutex);
    m_wake.wait_for(lock, length, [this] { return m_cancelled.load(); });
}

void ConnectAttempts::changed()
{
    // Under the lock, so that whoever clears the callback knows it is no longer running.
    std::lock_guard lock(m_mutex);
    if (m_onChange)
        m_onChange();
}

QString connectionFailureText()
{
    return QStringLiteral("Bağlantı Kurulamıyor Lütfen Tekrar Deneyin ...!");
}

Sleeper setConnectSleeper(Sleeper s)
{
    return replaceHook(sleeper(), std::move(s));
}

FailureNotifier setConnectionFailureNotifier(FailureNotifier n)
{
    return replaceHook(notifier(), n ? std::move(n) : FailureNotifier([](const QString&) {}));
}

UiWait setUiWait(UiWait w)
{
    return replaceHook(uiWait(), std::move(w));
}

RetryObserver setRetryObserver(RetryObserver o)
{
    return replaceHook(retryObserver(), std::move(o));
}

int retryingConnects()
{
    std::lock_guard lock(g_loopsMutex);
    return g_retrying;
}

void cancelConnectRetries()
{
    std::vector<std::shared_ptr<ConnectAttempts>> loops;
    {
        std::lock_guard lock(g_loopsMutex);
        loops = g_loops;
    }
    for (const auto& loop : loops)
        loop->cancel();
}

void notifyOnUiThread(const FailureNotifier& notify, const QString& message)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        notify(message);
        return;
    }
    // The worker waits here until the message has been closed on the UI thread. Its pool slot is
    // lent out meanwhile: the UI thread's own painting may need a pool thread, and a pool full of
    // workers waiting for the UI thread would otherwise hang the program (two cores, no server).
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->releaseThread();
    QMetaObject::invokeMethod(
        app, [&notify, &message] { notify(message); }, Qt::BlockingQueuedConnection);
    pool->reserveThread();
}

bool EnsureConnected(ServerConnection& connection, int mesaj, QString* lastError)
{
    return connectWithAttempts(connection, kConnectAttempts, mesaj == 1, lastError);
}

bool openOnce(ServerConnection& connection, QString* error)
{
    return connectWithAttempts(connection, 1, false, error);
}

} // namespace kestrova
