/*
 * Runs a loopback HTTP/1.1 server for tests. The constructor binds and listens, then a thread runs
 * acceptLoop, which starts one worker thread per accepted socket. Each worker reads requests with
 * Beast, asks the handler for a CannedAnswer and writes it by hand as its mode says. stop() raises
 * the shared stopping flag, wakes the accept, shuts the sockets, wakes stalled workers and joins
 * every thread. methodHandler turns catalogue methods into a Handler, and forwardTo relays one
 * request to another local port.
 */
#include "LocalResponder.h"

#include <QTcpSocket>
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>

namespace kestrova::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

struct LocalResponder::Impl
{
    Handler handler;
    asio::io_context io;
    tcp::acceptor acceptor{io};
    std::thread acceptThread;
    std::mutex mutex;
    std::condition_variable stopped;
    // Kept so stop() can shut down sockets that workers are blocked reading; the shared_ptr is
    // shared with each worker's lambda.
    std::list<std::shared_ptr<tcp::socket>> sockets;
    std::list<std::thread> workers;
    std::atomic_bool stopping{false};
    std::atomic_int accepted{0};
    std::atomic_int served{0};
    std::atomic_int ended{0};

    void serve(std::shared_ptr<tcp::socket> socket)
    {
        // Outlives the per-request parser, because bytes read past one request belong to the next
        // keep-alive request.
        beast::flat_buffer buffer;
        boost::system::error_code ec;
        while (!stopping) {
            http::request_parser<http::string_body> parser;
            // A body over this limit fails the read, which ends the connection.
            parser.body_limit(512 * 1024 * 1024);
            // A peer close, or a shutdown from stop(), also shows up as ec and ends the loop.
            http::read(*socket, buffer, parser, ec);
            if (ec)
                break;
            const auto& request = parser.get();
            RawRequest raw{std::string(request.method_string()), std::string(request.target()),
                           request.body(), std::string(request[http::field::pragma]),
                           std::string(request[http::field::accept_encoding])};
            const CannedAnswer answer = handler(raw);
            // Counted before the mode is looked at, so dropped and stalled requests count as
            // served.
            ++served;
            if (answer.mode == CannedAnswer::Mode::DropBeforeAnswer)
                break;
            if (answer.mode == CannedAnswer::Mode::Stall) {
                std::unique_lock lock(mutex);
                // The predicate lets the wait end at once if stop() already set the flag before
                // this worker started waiting.
                stopped.wait(lock, [this] { return stopping.load(); });
                break;
            }
            // The head is built by hand rather than with Beast's serializer, so DropMidBody can
            // announce the full length but send less. For a 10-byte body, it sends Content-Length:
            // 10 and then 5 bytes.
            std::string head = "HTTP/1.1 " + std::to_string(answer.status) + " " +
                               std::string(http::obsolete_reason(http::status(answer.status))) + "\r\n";
            head += "Content-Type: " + answer.contentType + "\r\n";
            head += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
            for (const auto& [name, value] : answer.headers)
                head += name + ": " + value + "\r\n";
            if (answer.mode == CannedAnswer::Mode::CloseAfter)
                head += "Connection: close\r\n";
            head += "\r\n";
            const size_t bodyBytes =
                answer.mode == CannedAnswer::Mode::DropMidBody ? answer.body.size() / 2 : answer.body.size();
            const std::array<asio::const_buffer, 2> buffers{asio::buffer(head),
                                                            asio::buffer(answer.body.data(), bodyBytes)};
            asio::write(*socket, buffers, ec);
            // Every mode but Normal closes after writing. CloseQuietlyAfter adds no Connection
            // header, so the client sees a kept-alive answer on a socket that then closes.
            if (ec || answer.mode != CannedAnswer::Mode::Normal)
                break;
        }
        socket->shutdown(tcp::socket::shutdown_both, ec);
        socket->close(ec);
        ++ended;
    }

    void acceptLoop()
    {
        while (!stopping) {
            auto socket = std::make_shared<tcp::socket>(io);
            boost::system::error_code ec;
            acceptor.accept(*socket, ec);
            // The connection that stop() opens to wake this accept is dropped here, not served.
            if (ec || stopping)
                break;
            socket->set_option(tcp::no_delay(true), ec);
            ++accepted;
            std::lock_guard lock(mutex);
            sockets.push_back(socket);
            // Workers are joined only in stop(), so this list grows with every connection.
            workers.emplace_back([this, socket] { serve(socket); });
        }
    }
};

LocalResponder::LocalResponder(Handler handler, quint16 port) : m_impl(std::make_unique<Impl>())
{
    m_impl->handler = std::move(handler);
    // Port 0 lets the system pick a free port, which port() reads back.
    const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
    m_impl->acceptor.open(endpoint.protocol());
    // Lets the constructor bind a port that was released moments ago.
    m_impl->acceptor.set_option(asio::socket_base::reuse_address(true));
    m_impl->acceptor.bind(endpoint);
    m_impl->acceptor.listen();
    m_impl->acceptThread = std::thread([this] { m_impl->acceptLoop(); });
}

LocalResponder::~LocalResponder()
{
    stop();
}

quint16 LocalResponder::port() const
{
    return m_impl->acceptor.local_endpoint().port();
}
int LocalResponder::connectionsEnded() const
{
    return m_impl->ended;
}

int LocalResponder::connectionsAccepted() const
{
    return m_impl->accepted;
}
int LocalResponder::requestsServed() const
{
    return m_impl->served;
}

void LocalResponder::stop()
{
    Impl& d = *m_impl;
    // exchange makes stop() run once; the destructor calls it again harmlessly.
    if (d.stopping.exchange(true))
        return;
    boost::system::error_code ec;
    // Wake the blocking accept with a connection of our own, then close.
    {
        // The blocking accept in acceptThread returns on this connection and then sees stopping.
        tcp::socket poke(d.io);
        poke.connect(d.acceptor.local_endpoint(), ec);
    }
    if (d.acceptThread.joinable())
        d.acceptThread.join();
    // Closed only after the accept thread has joined, so no accept is in progress.
    d.acceptor.close(ec);
    {
        std::lock_guard lock(d.mutex);
        // Shutdown makes the workers' blocking reads fail, so their loops end.
        for (auto& socket : d.sockets)
            socket->shutdown(tcp::socket::shutdown_both, ec);
    }
    d.stopped.notify_all();
    for (auto& worker : d.workers)
        if (worker.joinable())
            worker.join();
}

bool splitMethodTarget(const std::string& target, QString& method, QStringList& segments, bool& jsonStreams)
{
    QByteArray path = QByteArray::fromStdString(target);
    QByteArray query;
    if (const qsizetype q = path.indexOf('?'); q >= 0) {
        query = path.mid(q + 1);
        path = path.left(q);
    }
    // Only an exact "json=true" query item counts; "json=TRUE" does not.
    jsonStreams = query.split('&').contains("json=true");
    const QByteArray prefix = "/datasnap/rest/TServerMethods1/";
    // Compared case-insensitively, so "/DataSnap/REST/tservermethods1/X" matches.
    if (!path.toLower().startsWith(prefix.toLower()))
        return false;
    const QList<QByteArray> parts = path.mid(prefix.size()).split('/');
    if (parts.isEmpty() || parts[0].isEmpty())
        return false;
    method = wire::decodePathSegment(parts[0]);
    // Quotes are stripped after percent-decoding, so "%22Name%22" becomes Name.
    if (method.size() >= 2 && method.startsWith(QLatin1Char('"')) && method.endsWith(QLatin1Char('"')))
        method = method.mid(1, method.size() - 2);
    segments.clear();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        // Only a final empty part is dropped; "a//b" keeps an empty middle segment.
        if (i == parts.size() - 1 && parts[i].isEmpty())
            break; // trailing slash
        segments.append(wire::decodePathSegment(parts[i]));
    }
    return true;
}

Handler methodHandler(MethodImpl impl)
{
    return [impl](const RawRequest& request) {
        CannedAnswer answer;
        auto error = [&](int status, const QString& text) {
            answer.status = status;
            answer.body = wire::encodeError(text).toStdString();
            return answer;
        };
        QString name;
        QStringList segments;
        bool jsonStreams = false;
        if (!splitMethodTarget(request.target, name, segments, jsonStreams))
            return error(404, QStringLiteral("Bilinmeyen adres"));
        const MethodSpec* method = findMethod(name);
        if (!method)
            return error(500, QStringLiteral("Bilinmeyen yöntem: %1").arg(name));
        std::vector<wire::Value> inputs;
        QString text;
        if (!wire::decodeRequest(*method, segments, QByteArray::fromStdString(request.body), inputs, &text))
            return error(500, text);
        std::vector<wire::Value> outputs;
        if (!impl(*method, inputs, outputs, text))
            return error(500, text);
        QByteArray body;
        bool raw = false;
        if (!wire::encodeResponse(*method, outputs, jsonStreams, body, &raw, &text))
            return error(500, text);
        // A raw stream answer is sent as octet-stream; anything else keeps the JSON content type.
        if (raw)
            answer.contentType = "application/octet-stream";
        answer.body = body.toStdString();
        return answer;
    };
}

CannedAnswer forwardTo(quint16 port, const RawRequest& r)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    // If no connection is made within 5 s, the proxy answers 502 with a JSON error.
    if (!socket.waitForConnected(5000))
        return {502, "application/json", "{\"error\":\"proxy\"}"};
    QByteArray request = QByteArray::fromStdString(r.method + ' ' + r.target) +
                         " HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nConnection: close\r\n";
    if (!r.pragma.empty())
        request += "Pragma: " + QByteArray::fromStdString(r.pragma) + "\r\n";
    request += "Content-Length: " + QByteArray::number(qsizetype(r.body.size())) + "\r\n\r\n" +
               QByteArray::fromStdString(r.body);
    socket.write(request);
    QByteArray data;
    // The request asks for Connection: close, so this reads until the server closes or goes silent
    // for 5 s.
    while (socket.waitForReadyRead(5000))
        data += socket.readAll();
    const qsizetype end = data.indexOf("\r\n\r\n");
    CannedAnswer a{data.mid(9, 3).toInt(), "application/json", data.mid(end + 4).toStdString()};
    for (const QByteArray& line : data.left(end).split('\n'))
        if (line.toLower().startsWith("pragma:"))
            a.headers.push_back({"Pragma", line.mid(7).trimmed().toStdString()});
    return a;
}

} // namespace kestrova::testing
