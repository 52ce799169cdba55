#include "remote/RemoteCall.h"

#include <QPointer>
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
