#pragma once

// The one call path: choose the connection, open it by a policy, create a client on it, call, copy
// what the screen needs out of the answer, release the client, close the connection (or give it back
// to the profile's pool of idle connections, for background calls and clones).
//
//   // UI thread, on bagc itself, failure dialog on a failed open:
//   auto r = callRemote(bagc, Via::Main, Connect::Retry,
//                       [&](TServerMethods1Client& c) { return c.SepetSatirSil(copy, sirano, text); });
//   // UI thread, result copied out of the client:
//   auto t = callRemote<MemTable>(bagc, Via::Main, Connect::Retry,
//                                 [&](TServerMethods1Client& c, MemTable& out) { return c.SepetVer(n, out);
//                                 });
//   // Background on one of bagc's idle pooled connections (or a new clone); the completion runs on
//   // the UI thread while `this` lives:
//   callInBackground<MemTable>(this, bagc, Connect::RetrySilently,
//       [carino](TServerMethods1Client& c, MemTable& t) { return c.YenilerVer(carino, t); },
//       [this](CallOutcome<MemTable>& r) { … r.connected, r.ok, r.error, r.value … });
//   // Background on the screen's own connection, kept open from one job to the next (reads only):
//   callInBackground<MemTable>(this, keptConnection(m_kept, bagc), Connect::RetrySilently, …, …);
//
// The call is one lambda taking the client and, for a result, one of
//   bool(TServerMethods1Client&, T& out)      fills `out`, answers whether the call worked;
//   std::optional<T>(TServerMethods1Client&) the typed operations' own form;
// or, without a result (T = void), bool(TServerMethods1Client&) or void(TServerMethods1Client&) (a call
// whose answer nobody looks at). A failed call's error text is the client's.

#include "remote/BackgroundJob.h"
#include "remote/ConnectionPool.h"
#include "remote/EnsureConnected.h"
#include "remote/ServerConnection.h"
#include "remote/TServerMethods1Client.h"

#include <QString>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace kestrova {

// How the connection is opened before the call.
enum class Connect {
    Retry,         // EnsureConnected with the failure message (shown on the UI thread, also from a worker)
    RetrySilently, // EnsureConnected without a message; the caller looks at `connected`
    OpenOnce,      // one attempt, no retries, no message; the caller reports `error` itself
};

// Which connection a blocking call uses: the main one itself, or a clone made for this call.
enum class Via { Main, Clone };

template <class T> struct CallOutcome
{
    bool connected = false; // the connection opened
    bool ok = false;        // the call worked and its result was copied into value
    bool refused = false;   // the server answered the call with an error; `error` is its text
    QString error;          // why not (the connection's or the call's error text)
    T value{};
    bool succeeded() const { return connected && ok; }
};

template <> struct CallOutcome<void>
{
    bool connected = false;
    bool ok = false;
    bool refused = false;
    QString error;
    bool succeeded() const { return connected && ok; }
};

// Opens `connection` by `policy`; false (and `error`) when it could not be opened.
bool openByPolicy(ServerConnection& connection, Connect policy, QString* error = nullptr);

// The workers of background calls: they mostly wait on the network, so more of them than cores run
// at once (independent calls go out together), apart from the pool that Qt's painting uses.
QThreadPool* remoteCallThreads();

namespace detail {

template <class T, class F> bool invokeCall(F& call, TServerMethods1Client& client, CallOutcome<T>& outcome)
{
    if constexpr (std::is_void_v<T>) {
        if constexpr (std::is_void_v<std::invoke_result_t<F&, TServerMethods1Client&>>) {
            call(client);
            return true;
        } else {
            return bool(call(client));
        }
    } else if constexpr (std::is_invocable_v<F&, TServerMethods1Client&, T&>) {
        return bool(call(client, outcome.value));
    } else {
        auto answer = call(client);
        if (!answer)
            return false;
        outcome.value = std::move(*answer);
        return true;
    }
}

} // namespace detail

// Whether a call leaves its connection open for the next one.
enum class Afterwards {
    Close,
    KeepOpen, // a call that failed on the kept connection is made again on a fresh one (reads only)
    KeepOpenNoRepeat, // kept open while calls work; a failed call is not repeated (it may have run) and
                      // the connection is closed, so the next call connects anew (calls that change data)
};

// The call on `connection` as it is (opened, called, closed again). Kept open, a connection that is
// still open is used as it is; when the call fails on it, the connection is opened again by the policy
// and the call repeated, as on a fresh connection (so only for calls that only read).
template <class T = void, class F>
CallOutcome<T> callOn(ServerConnection& connection, Connect policy, F&& call,
                      Afterwards afterwards = Afterwards::Close)
{
    auto callNow = [&](CallOutcome<T>& outcome) {
        outcome.connected = true;
        TServerMethods1Client client(connection);
        outcome.ok = detail::invokeCall<T>(call, client, outcome);
        if (!outcome.ok) {
            outcome.error = client.lastError();
            const int status = client.lastHttpStatus();
            outcome.refused = status != 0 && (status < 200 || status > 299);
        }
    };
    CallOutcome<T> outcome;
    if (afterwards == Afterwards::KeepOpen && connection.isOpen()) {
        callNow(outcome);
        if (outcome.ok)
            return outcome;
        outcome = {};
    }
    if (!(afterwards == Afterwards::KeepOpenNoRepeat && connection.isOpen()) &&
        !openByPolicy(connection, policy, &outcome.error))
        return outcome;
    callNow(outcome);
    if (afterwards == Afterwards::Close || (afterwards == Afterwards::KeepOpenNoRepeat && !outcome.ok))
        connection.close();
    return outcome;
}

// A call on one of `bagc`'s pooled connections (an idle open one, or `fresh`, a closed clone of bagc
// made on bagc's thread), given back afterwards. On a kept connection a request that the server
// closed the connection before answering is sent again only when its method only reads (the
// catalogue says), and a failed call is not repeated: it may have run. Pooled connections keep the
// semantics of clones: each carries one call at a time and shares bagc's session.
template <class T = void, class F>
CallOutcome<T> callPooled(ConnectionPool& pool, std::unique_ptr<ServerConnection> fresh, Connect policy,
                          F&& call, bool mayWait)
{
    std::unique_ptr<ServerConnection> connection = pool.take(std::move(fresh), mayWait);
    CallOutcome<T> outcome = callOn<T>(*connection, policy, call, Afterwards::KeepOpenNoRepeat);
    pool.giveBack(std::move(connection));
    return outcome;
}

// A blocking call on the UI thread, on `bagc` itself or on one of its pooled connections (never
// waiting for a busy one).
template <class T = void, class F>
CallOutcome<T> callRemote(ServerConnection& bagc, Via via, Connect policy, F&& call)
{
    if (via == Via::Main)
        return callOn<T>(bagc, policy, std::forward<F>(call));
    return callPooled<T>(*bagc.pool(), bagc.clone(), policy, std::forward<F>(call), false);
}

// Background work on one of `bagc`'s pooled connections, taken by the worker (a new clone of bagc's
// current profile, made now on the calling thread, when none is idle). `completion(CallOutcome<T>&)`
// runs on the UI thread, and only while `owner` exists.
template <class T = void, class F, class C>
void callInBackground(QObject* owner, const ServerConnection& bagc, Connect policy, F&& call, C&& completion)
{
    runInBackground<CallOutcome<T>>(
        owner,
        [pool = bagc.pool(), fresh = bagc.clone(), policy, call = std::forward<F>(call)]() mutable {
            return callPooled<T>(*pool, std::move(fresh), policy, call, true);
        },
        std::forward<C>(completion), remoteCallThreads());
}

// A connection of the caller's own for `bagc`, to be kept open between jobs: `kept` as it is while
// bagc's profile stays the same, a new clone of bagc when it changed (another server).
inline const std::shared_ptr<ServerConnection>& keptConnection(std::shared_ptr<ServerConnection>& kept,
                                                               const ServerConnection& bagc)
{
    if (!kept || !(kept->profile() == bagc.profile()))
        kept = bagc.clone();
    return kept;
}

// Background work on a connection of the caller's own that stays open between jobs, so that a screen
// whose jobs come often does not connect anew each time (a server that closed it meanwhile is
// connected again by the call itself). Only for calls that only read, since only those are sent
// again on a fresh connection, and for one job at a time: the worker uses the connection while the
// job runs.
template <class T = void, class F, class C>
void callInBackground(QObject* owner, std::shared_ptr<ServerConnection> keptOpen, Connect policy, F&& call,
                      C&& completion)
{
    runInBackground<CallOutcome<T>>(
        owner,
        [keptOpen = std::move(keptOpen), policy, call = std::forward<F>(call)]() mutable {
            return callOn<T>(*keptOpen, policy, call, Afterwards::KeepOpen);
        },
        std::forward<C>(completion));
}

} // namespace kestrova
