#pragma once

// The call discipline in one place: make sure the connection is open, create a client on it, call,
// copy what the screen needs out of the answer, release the client, close the connection.
//
//   // UI thread, on bagc:
//   auto r = callRemote<MemTable>(bagc, 1, [&](TServerMethods1Client& c, MemTable& t) {
//       return c.SepetVer(live.CARINO(), t);
//   });
//   // background, on a clone made now; completion on the UI thread while `this` lives:
//   callRemoteInBackground<MemTable>(this, bagc, 0,
//       [carino](TServerMethods1Client& c, MemTable& t) { return c.YenilerVer(carino, t); },
//       [this](CallOutcome<MemTable>& r) { … r.connected, r.ok, r.error, r.value … });

#include "remote/BackgroundJob.h"
#include "remote/EnsureConnected.h"
#include "remote/ServerConnection.h"
#include "remote/TServerMethods1Client.h"

#include <QString>
#include <memory>
#include <utility>

namespace kestrova {

template <class T> struct CallOutcome
{
    bool connected = false; // EnsureConnected succeeded
    bool ok = false;        // the call succeeded and its result was copied into value
    QString error;          // why not (the connection's or the call's error text)
    T value{};
};

// F: bool(TServerMethods1Client&, T&). `mesaj` as for EnsureConnected.
template <class T, class F> CallOutcome<T> callRemote(ServerConnection& connection, int mesaj, F&& call)
{
    CallOutcome<T> outcome;
    if (!EnsureConnected(connection, mesaj, &outcome.error))
        return outcome;
    outcome.connected = true;
    {
        TServerMethods1Client client(connection);
        outcome.ok = call(client, outcome.value);
        if (!outcome.ok)
            outcome.error = client.lastError();
    }
    connection.close();
    return outcome;
}

// The clone is made on the calling thread (it copies bagc's current profile); the worker owns it.
template <class T, class F, class C>
void callRemoteInBackground(QObject* owner, const ServerConnection& bagc, int mesaj, F&& call, C&& completion)
{
    std::shared_ptr<ServerConnection> clone = bagc.clone();
    runInBackground<CallOutcome<T>>(
        owner,
        [clone, mesaj, call = std::forward<F>(call)]() mutable { return callRemote<T>(*clone, mesaj, call); },
        std::forward<C>(completion));
}

} // namespace kestrova
