#pragma once

// The connection component: a profile (where and how to reach the server) plus one HTTP/1.1
// connection that stays open between open() and close(), so that the calls in between reuse it.

#include "remote/ServerAddress.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <mutex>

namespace kestrova {

class ConnectionPool;

struct ConnectionProfile
{
    QString connectionName = QStringLiteral("DataSnapCONNECTION");
    QString driverName = QStringLiteral("DataSnap");
    QString communicationProtocol = QStringLiteral("tcp/ip");
    QString filters = QStringLiteral("{}"); // no compression, no encryption
    QString serverContext = QStringLiteral("datasnap/");
    QString hostName = QStringLiteral("localhost");
    quint16 port = 9090;
    QString proxyHost; // empty: no proxy
    quint16 proxyPort = 8090;
    bool loginPrompt = false;

    // Resolving and connecting, per attempt: a refused or answered connect takes milliseconds, and
    // "Vazgeç" waits for the attempt under way, so a host that drops packets holds it this long.
    int connectTimeoutMs = 2000;
    int callTimeoutMs = 120000;  // one request and its whole answer
    qint64 maxAnswerBytes = qint64(256) * 1024 * 1024;

    bool operator==(const ConnectionProfile&) const = default;
};

// The profile of bagc for the resolved server address (host and port; the rest as above).
ConnectionProfile connectionProfileFor(const ServerAddress& address);

struct HttpAnswer
{
    int status = 0;
    QByteArray contentType;
    QByteArray body; // reserved with room for the JSON parser's read-ahead
};

// The DataSnap session of one connection profile, shared by a connection and all its clones (on any
// thread), so that a run keeps one session on the server instead of one per clone. A session that
// the server does not know (expired, restarted, another server) is replaced at its first use.
class SharedSession
{
public:
    QString current() const;
    void learned(const QString& id);
    // The server no longer knows `id`: forget it, unless a clone has already replaced it.
    void expired(const QString& id);
    // Held while a request without a session runs, so that clones that start at the same time wait
    // (a while, not forever) for the session the first one gets instead of each opening their own.
    std::timed_mutex& establishing() { return m_establishing; }
    // A server that answered a request without a session with none of its own does not use them.
    bool serverUsesSessions() const;
    void noSessionGiven();
    // The machine identifier the session signed in with (BuyukGetir), empty when it has not: a session
    // that expires is signed in again with it before the call is repeated.
    QString signInId() const;
    void signedIn(const QString& machineId);

private:
    mutable std::mutex m_mutex;
    std::timed_mutex m_establishing;
    QString m_id;
    QString m_signInId;
    bool m_none = false;
};

// Not thread-safe: one thread uses a connection at a time. Background work uses its own clone.
class ServerConnection
{
public:
    explicit ServerConnection(ConnectionProfile profile = {});
    ~ServerConnection();
    ServerConnection(const ServerConnection&) = delete;
    ServerConnection& operator=(const ServerConnection&) = delete;

    const ConnectionProfile& profile() const { return m_profile; }
    // Each closes the connection; another profile also lets go of the pool's idle connections.
    void setProfile(const ConnectionProfile& profile);
    void setHostName(const QString& host);
    void setPort(quint16 port);

    // A new, closed connection with the same profile (host included) and the same session.
    std::unique_ptr<ServerConnection> clone() const;
    // The idle clones kept open for background calls on this connection's profile (RemoteCall.h).
    // Clones use the pool of the connection they were made from while it lives; a connection whose
    // profile changes gets a pool of its own.
    std::shared_ptr<ConnectionPool> pool() const;

    // Resolves and connects within connectTimeoutMs. On failure the connection stays closed.
    bool open(QString* error = nullptr);
    void close();
    bool isOpen() const { return m_open; }

    // One request on the open connection. A kept-alive connection that the server has closed meanwhile is
    // connected anew before the request goes; one that it closed before the whole answer came (idle time-
    // out, a server process that ended) is re-established and the request sent again only when `mayResend`
    // (a call that only reads: one that changes data may have run). A session the server no longer knows
    // (403 SessionExpired) is replaced once, signed in again silently when it had signed in, and the
    // request repeated. An answer compressed with gzip or deflate is decoded; one that does not decode
    // fails the call. Any HTTP status counts as an answer; transport failures return false with `error`
    // set.
    bool exchange(const QByteArray& target, const QByteArray& body, HttpAnswer& answer,
                  QString* error = nullptr, bool mayResend = true);
    // Ends the DataSnap session on the server (CloseSession) and forgets it here: the next request
    // starts a new, signed-out one. True when there was none or the server ended it.
    bool closeSession(QString* error = nullptr);
    // Notes that the session signed in with `machineId` (empty: it did not).
    void noteSignIn(const QString& machineId) { m_session->signedIn(machineId); }

    // "/datasnap/rest/"
    QByteArray restPath() const;
    QString sessionId() const { return m_session->current(); }
    // TCP connections made so far (keep-alive makes this 1 for many calls).
    int connectCount() const { return m_connectCount; }

    // What all connections of this process have done so far (benches take differences).
    struct Traffic
    {
        qint64 connects = 0, requests = 0, bytesIn = 0, bytesOut = 0;
    };
    static Traffic traffic();

private:
    struct Impl;
    bool connectSocket(QString* error);
    void profileChanged();
    bool sendOnce(const QByteArray& target, const QByteArray& body, HttpAnswer& answer, bool& retryable,
                  QString& sentSession, QString* error);

    ConnectionProfile m_profile;
    std::unique_ptr<Impl> m_impl;
    bool m_open = false;
    std::shared_ptr<SharedSession> m_session = std::make_shared<SharedSession>();
    std::shared_ptr<ConnectionPool> m_ownPool;
    std::weak_ptr<ConnectionPool> m_pool; // weak: pooled connections are clones themselves
    int m_connectCount = 0;
};

} // namespace kestrova
