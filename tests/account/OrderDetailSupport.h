#pragma once

// Shared by the tests that show an order's detail without its opening flow: the order read the way
// the detail reads it, on the test's own connection.

#include "account/Tayrinti_siparis.h"
#include "remote/RemoteCall.h"

#include <optional>

namespace kestrova::test {

// Order `idno` of account `carino`; nothing when it could not be read.
inline std::optional<SiparisAyrintisi> siparisAyrintisi(ServerConnection& bagc, int carino, int idno)
{
    auto read = callRemote<SiparisAyrintisi>(
        bagc, Via::Clone, Connect::OpenOnce,
        [&](TServerMethods1Client& c, SiparisAyrintisi& out) { return SiparisAyrintisiVer(c, carino, idno, out); });
    if (!read.succeeded())
        return std::nullopt;
    return std::move(read.value);
}

} // namespace kestrova::test
