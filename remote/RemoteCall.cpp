/*
 * Opens a connection by the chosen policy and makes the application-owned thread pools for
 * background jobs and remote calls, each created on first use.
 */
#include "remote/RemoteCall.h"

#include <QPointer>
#include <QThread>
#include <algorithm>
#include <mutex>

namespace kestrova {

bool openByPolicy(ServerConnection& connection, Connect policy, QString* error)
{
    switch (policy) {
    case Connect::Retry:
        return EnsureConnected(connection, 1, error);
    case Connect::RetrySilently:
        return EnsureConnected(connection, 0, error);
    case Connect::OpenOnce:
        return openOnce(connection, error);
    }
    return false;
}

QThreadPool* applicationPool(QPointer<QThreadPool>& threads, int maxThreads)
{
    // Static, so two threads asking at once never both create a pool for the same pointer.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    if (!threads) {
        // The application owns the pool; once it is destroyed, the QPointer is null and a later
        // call makes a new pool.
        threads = new QThreadPool(QCoreApplication::instance());
        threads->setMaxThreadCount(maxThreads);
    }
    return threads;
}

QThreadPool* backgroundThreads()
{
    // Mostly waiting on the network or a disk: more of them than cores.
    static QPointer<QThreadPool> threads;
    // On a two-core machine this still gives 4 threads.
    return applicationPool(threads, std::max(4, QThread::idealThreadCount()));
}

QThreadPool* remoteCallThreads()
{
    static QPointer<QThreadPool> threads;
    return applicationPool(threads, 8);
}

} // namespace kestrova
