#include "EnsureConnected.h"

#include "ServerConnection.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMutex>
#include <QThread>
#include <QThreadPool>

namespace kestrova {

namespace {

QMutex g_hooksMutex;

Sleeper& sleeper()
{
    static Sleeper s = [](std::chrono::milliseconds pause) { QThread::msleep(ulong(pause.count())); };
    return s;
}

FailureNotifier& notifier()
{
    static FailureNotifier n = [](const QString&) {};
    return n;
}

} // namespace

QString connectionFailureText()
{
    return QStringLiteral("Bağlantı Kurulamıyor Lütfen Tekrar Deneyin ...!");
}

Sleeper setConnectSleeper(Sleeper s)
{
    QMutexLocker lock(&g_hooksMutex);
    Sleeper previous = std::move(sleeper());
    sleeper() = std::move(s);
    return previous;
}

FailureNotifier setConnectionFailureNotifier(FailureNotifier n)
{
    QMutexLocker lock(&g_hooksMutex);
    FailureNotifier previous = std::move(notifier());
    notifier() = n ? std::move(n) : [](const QString&) {};
    return previous;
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
    Sleeper pause;
    FailureNotifier notify;
    {
        QMutexLocker lock(&g_hooksMutex);
        pause = sleeper();
        notify = notifier();
    }
    connection.close();
    QString error;
    for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
        if (connection.open(&error))
            return true;
        connection.close();
        pause(kConnectPause);
    }
    if (lastError)
        *lastError = error;
    if (mesaj == 1)
        notifyOnUiThread(notify, connectionFailureText());
    return false;
}

} // namespace kestrova
