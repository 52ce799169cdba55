#include "remote/RemoteCall.h"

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

} // namespace kestrova
