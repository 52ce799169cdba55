#pragma once

// A small HTTP/1.1 server on Boost.Beast: keep-alive connections shared out among request threads
// (each served by one of them throughout), a body size limit and idle time-outs, so that slow,
// half-closed or oversized requests cost one connection and never the server.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

namespace kestrova::server {

struct HttpRequest
{
    QByteArray method; // "GET", "POST", …
    QByteArray target; // path and query, as sent
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers; // names in lower case
    QByteArray peer;                              // the client's address, for limits per address
    QByteArray header(const QByteArray& lowerName) const;
};

struct HttpResponse
{
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
};

using RequestHandler = std::function<HttpResponse(const HttpRequest&)>;

struct HttpServerOptions
{
    QString address = QStringLiteral("0.0.0.0");
    quint16 port = 0; // 0: any free port
    int threads = 8; // request threads; the acceptor has one more of its own
    std::size_t bodyLimit = 4 * 1024 * 1024;
    std::chrono::seconds idleTimeout{30}; // a request must arrive whole within this time
    // Connections open at once and request bodies being read at once (counted at their announced
    // length, a chunked one at bodyLimit), per client address and in all. Past a cap the request is
    // answered 503 and its connection closed, so that clients holding bodies cannot take the memory.
    int maxConnections = 1000;
    int maxConnectionsPerAddress = 200;
    std::size_t maxBodyBytes = 128 * 1024 * 1024;
    std::size_t maxBodyBytesPerAddress = 32 * 1024 * 1024;
    // gzip level of text answers from 1 KB for clients that accept it; 0 never compresses.
    int compressionLevel = 1;
    // Compresses for clients on the same machine too (by default they get answers as they are).
    bool compressLoopback = false;
    // Lets other processes listen on the same port (SO_REUSEPORT), all of them set alike.
    bool reusePort = false;
};

class HttpServer
{
public:
    HttpServer();
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds and starts the threads. False with the reason when the address cannot be used.
    bool start(const HttpServerOptions& options, RequestHandler handler, QString* error);
    quint16 port() const;
    void stop();
    // Accepts that failed (out of file descriptors, …); each is followed by a pause before the next.
    quint64 acceptErrors() const;
    // Connections open now and the request body bytes reserved for them.
    int openConnections() const;
    std::size_t bodyBytes() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace kestrova::server
