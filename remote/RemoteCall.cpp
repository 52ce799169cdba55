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

void openAhead(const ServerConnection& bagc)
{
    remoteCallThreads()->start([pool = bagc.pool(), fresh = std::shared_ptr<ServerConnection>(bagc.clone())] {
        std::unique_ptr<ServerConnection> connection = pool->take(fresh->clone(), false);
        if (!connection->isOpen())
            connection->open();
        pool->giveBack(std::move(connection));
    });
}

QThreadPool* backgroundThreads()
{
    // Mostly waiting on the network or a disk: more of them than cores.
    static std::mutex mutex;
    static QPointer<QThreadPool> threads;
    std::lock_guard lock(mutex);
    if (!threads) {
        threads = new QThreadPool(QCoreApplication::instance());
        threads->setMaxThreadCount(std::max(4, QThread::idealThreadCount()));
    }
    return threads;
}

QThreadPool* remoteCallThreads()
{
    // A child of the application: its destruction waits for the calls still running, as for Qt's
    // global pool.
    static std::mutex mutex;
    static QPointer<QThreadPool> threads;
    std::lock_guard lock(mutex);
    if (!threads) {
        threads = new QThreadPool(QCoreApplication::instance());
        threads->setMaxThreadCount(8);
    }
    return threads;
}

} // namespace kestrova
