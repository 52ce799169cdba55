#include "server/http/HttpServer.h"

#include "protocol/ContentCoding.h"

#include <QDebug>
#include <QHash>
#include <atomic>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/version.hpp>
#include <exception>
#include <future>
#include <mutex>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace kestrova::server {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

QByteArray HttpRequest::header(const QByteArray& lowerName) const
{
    for (const auto& [name, value] : headers)
        if (name == lowerName)
            return value;
    return {};
}

namespace {

std::string_view trimmed(std::string_view v)
{
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t'))
        v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t'))
        v.remove_suffix(1);
    return v;
}

// A body that sends a QByteArray where it lies: an answer of tens of kilobytes is not copied again.
struct ByteArrayBody
{
    using value_type = QByteArray;
    static std::uint64_t size(const value_type& body) { return std::uint64_t(body.size()); }

    class writer
    {
    public:
        using const_buffers_type = net::const_buffer;
        template <bool isRequest, class Fields>
        writer(const http::header<isRequest, Fields>&, const value_type& body) : m_body(body)
        {
        }
        void init(beast::error_code& ec) { ec = {}; }
        boost::optional<std::pair<const_buffers_type, bool>> get(beast::error_code& ec)
        {
            ec = {};
            if (m_sent)
                return boost::none;
            m_sent = true;
            return {{net::const_buffer(m_body.constData(), size_t(m_body.size())), false}};
        }

    private:
        const value_type& m_body;
        bool m_sent = false;
    };
};

using BeastResponse = http::response<ByteArrayBody>;

BeastResponse toBeast(const HttpResponse& r, unsigned version, bool keepAlive)
{
    BeastResponse res{static_cast<http::status>(r.status), version};
    res.set(http::field::server, "kestrova-server");
    res.set(http::field::content_type, std::string(r.contentType.constData(), size_t(r.contentType.size())));
    for (const auto& [name, value] : r.headers)
        res.set(std::string(name.constData(), size_t(name.size())),
                std::string(value.constData(), size_t(value.size())));
    res.keep_alive(keepAlive);
    res.body() = r.body; // shared, not copied
    res.prepare_payload();
    return res;
}

// A text answer of some size goes gzip-compressed to a client that accepts it; pictures, PDFs and raw
// streams go as they are.
void compressFor(const QByteArray& acceptEncoding, int level, HttpResponse& response)
{
    if (level <= 0 || response.body.size() < coding::kCompressFrom || !coding::compressible(response.contentType))
        return;
    for (const auto& [name, value] : response.headers)
        if (name.compare("content-encoding", Qt::CaseInsensitive) == 0)
            return;
    response.headers.append(qMakePair(QByteArray("Vary"), QByteArray("Accept-Encoding")));
    if (!coding::acceptsGzip(acceptEncoding))
        return;
    QByteArray compressed = coding::gzip(response.body, level);
    if (compressed.isEmpty() || compressed.size() >= response.body.size())
        return;
    response.body = std::move(compressed);
    response.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip")));
}

HttpResponse plainError(int status, const QByteArray& message)
{
    HttpResponse r;
    r.status = status;
    r.contentType = "application/json";
    r.body = "{\"error\":\"" + message + "\"}";
    return r;
}

// What the open connections hold: their number and the request body bytes reserved for them, per
// client address and in all.
class Budget
{
public:
    explicit Budget(const HttpServerOptions& options) : m_options(options) {}

    bool openConnection(const QByteArray& peer)
    {
        std::lock_guard lock(m_lock);
        Use& use = m_addresses[peer];
        if (m_connections >= m_options.maxConnections ||
            use.connections >= m_options.maxConnectionsPerAddress) {
            forgetIfIdle(peer, use);
            return false;
        }
        ++use.connections;
        ++m_connections;
        return true;
    }
    void closeConnection(const QByteArray& peer)
    {
        std::lock_guard lock(m_lock);
        Use& use = m_addresses[peer];
        --use.connections;
        --m_connections;
        forgetIfIdle(peer, use);
    }
    bool reserveBody(const QByteArray& peer, std::size_t bytes)
    {
        std::lock_guard lock(m_lock);
        Use& use = m_addresses[peer];
        if (m_bytes + bytes > m_options.maxBodyBytes || use.bytes + bytes > m_options.maxBodyBytesPerAddress)
            return false;
        use.bytes += bytes;
        m_bytes += bytes;
        return true;
    }
    void releaseBody(const QByteArray& peer, std::size_t bytes)
    {
        std::lock_guard lock(m_lock);
        Use& use = m_addresses[peer];
        use.bytes -= bytes;
        m_bytes -= bytes;
        forgetIfIdle(peer, use);
    }
    int connections() const
    {
        std::lock_guard lock(m_lock);
        return m_connections;
    }
    std::size_t bytes() const
    {
        std::lock_guard lock(m_lock);
        return m_bytes;
    }

private:
    struct Use
    {
        int connections = 0;
        std::size_t bytes = 0;
    };
    // The table holds only addresses with something open, so it is bounded by the connections.
    void forgetIfIdle(const QByteArray& peer, const Use& use)
    {
        if (use.connections == 0 && use.bytes == 0)
            m_addresses.remove(peer);
    }
    const HttpServerOptions& m_options;
    mutable std::mutex m_lock;
    QHash<QByteArray, Use> m_addresses;
    int m_connections = 0;
    std::size_t m_bytes = 0;
};

class Session : public std::enable_shared_from_this<Session>
{
public:
    Session(tcp::socket&& socket, const RequestHandler& handler, const HttpServerOptions& options,
            Budget& budget)
        : m_stream(std::move(socket)), m_handler(handler), m_options(options), m_budget(budget)
    {
        beast::error_code ec;
        const auto endpoint = m_stream.socket().remote_endpoint(ec);
        if (!ec) {
            const auto address = endpoint.address();
            m_peer = QByteArray::fromStdString(address.to_string());
            m_loopback = address.is_loopback() ||
                         (address.is_v6() && address.to_v6().is_v4_mapped() &&
                          net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6()).is_loopback());
        }
        m_counted = m_budget.openConnection(m_peer);
    }
    ~Session()
    {
        releaseBody();
        if (m_counted)
            m_budget.closeConnection(m_peer);
    }

    void run()
    {
        net::dispatch(m_stream.get_executor(), beast::bind_front_handler(&Session::read, shared_from_this()));
    }

private:
    void read()
    {
        releaseBody();
        m_parser.emplace();
        m_parser->body_limit(m_options.bodyLimit);
        m_parser->header_limit(16 * 1024);
        // A connection past the cap only gets its refusal: its request's header is read (briefly) so
        // that the client sees the answer rather than a reset.
        m_stream.expires_after(
            m_counted ? m_options.idleTimeout
                      : std::min<std::chrono::seconds>(m_options.idleTimeout, std::chrono::seconds(5)));
        http::async_read_header(m_stream, m_buffer, *m_parser,
                                beast::bind_front_handler(&Session::onHeader, shared_from_this()));
    }

    // Ends the connection on a transport error or a refusal; true when the request may go on.
    bool failed(beast::error_code ec)
    {
        if (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == net::error::eof ||
            ec == net::error::connection_reset || ec == net::error::operation_aborted) {
            close();
            return true;
        }
        if (ec == http::error::body_limit) {
            reply(plainError(413, "İstek gövdesi çok büyük"), 11, false);
            return true;
        }
        if (ec) {
            reply(plainError(400, "Geçersiz HTTP isteği"), 11, false);
            return true;
        }
        return false;
    }

    void onHeader(beast::error_code ec, std::size_t)
    {
        if (failed(ec))
            return;
        const unsigned version = m_parser->get().version();
        if (!m_counted) {
            reply(plainError(503, "Sunucu meşgul: çok fazla bağlantı, lütfen tekrar deneyin"), version,
                  false);
            return;
        }
        // The body's room is reserved before a byte of it is read: the parser sets aside the announced
        // length at once.
        std::size_t body = 0;
        if (const auto length = m_parser->content_length())
            body = std::size_t(std::min<std::uint64_t>(*length, m_options.bodyLimit + 1));
        else if (m_parser->chunked())
            body = m_options.bodyLimit;
        if (body > m_options.bodyLimit) {
            reply(plainError(413, "İstek gövdesi çok büyük"), version, false);
            return;
        }
        if (body > 0) {
            if (!m_budget.reserveBody(m_peer, body)) {
                reply(plainError(503, "Sunucu meşgul: lütfen tekrar deneyin"), version, false);
                return;
            }
            m_reserved = body;
        }
        if (m_parser->is_done()) {
            onRead({}, 0);
            return;
        }
        http::async_read(m_stream, m_buffer, *m_parser,
                         beast::bind_front_handler(&Session::onRead, shared_from_this()));
    }

    void releaseBody()
    {
        if (m_reserved) {
            m_budget.releaseBody(m_peer, m_reserved);
            m_reserved = 0;
        }
    }

    void onRead(beast::error_code ec, std::size_t)
    {
        if (failed(ec))
            return;
        auto& req = m_parser->get();
        // Only a single "chunked" is understood: with any other coding the body's end is unknown, and
        // what follows must not be read as another request.
        if (const auto field = req.find(http::field::transfer_encoding); field != req.end()) {
            const std::string_view value(field->value().data(), field->value().size());
            const std::string_view coding = trimmed(value);
            if (!beast::iequals(beast::string_view(coding.data(), coding.size()), "chunked") ||
                req.count(http::field::transfer_encoding) > 1) {
                reply(plainError(501, "Desteklenmeyen aktarım kodlaması"), req.version(), false);
                return;
            }
        }
        HttpRequest request;
        request.peer = m_peer;
        request.method = QByteArray(req.method_string().data(), qsizetype(req.method_string().size()));
        request.target = QByteArray(req.target().data(), qsizetype(req.target().size()));
        request.body = QByteArray(req.body().data(), qsizetype(req.body().size()));
        for (const auto& field : req)
            request.headers.append(
                {QByteArray(field.name_string().data(), qsizetype(field.name_string().size())).toLower(),
                 QByteArray(field.value().data(), qsizetype(field.value().size()))});
        const unsigned version = req.version();
        const bool keepAlive = req.keep_alive();
        const QByteArray acceptEncoding = request.header("accept-encoding");
        m_parser.reset(); // the body is in the request now: its buffer goes at once
        HttpResponse response;
        try {
            response = m_handler(request);
        } catch (const std::exception& e) {
            response = plainError(500, QByteArray("Sunucu hatası: ") + e.what());
        } catch (...) {
            response = plainError(500, "Sunucu hatası");
        }
        request = HttpRequest();
        releaseBody();
        // A client on the same machine gains nothing from fewer bytes: both sides would only pay the CPU.
        if (!m_loopback || m_options.compressLoopback)
            compressFor(acceptEncoding, m_options.compressionLevel, response);
        reply(response, version, keepAlive);
    }

    void reply(const HttpResponse& response, unsigned version, bool keepAlive)
    {
        m_response = std::make_shared<BeastResponse>(toBeast(response, version, keepAlive));
        m_stream.expires_after(m_options.idleTimeout);
        http::async_write(m_stream, *m_response,
                          beast::bind_front_handler(&Session::onWrite, shared_from_this(), keepAlive));
    }

    void onWrite(bool keepAlive, beast::error_code ec, std::size_t)
    {
        m_response.reset();
        if (ec || !keepAlive) {
            close();
            return;
        }
        read();
    }

    void close()
    {
        beast::error_code ignored;
        m_stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        m_stream.socket().close(ignored);
    }

    beast::tcp_stream m_stream;
    beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::string_body>> m_parser;
    std::shared_ptr<BeastResponse> m_response;
    const RequestHandler& m_handler;
    const HttpServerOptions& m_options;
    Budget& m_budget;
    QByteArray m_peer;
    bool m_loopback = false;
    bool m_counted = false;     // within the connection caps
    std::size_t m_reserved = 0; // body bytes reserved for the request being read
};

} // namespace

struct HttpServer::Impl
{
    HttpServerOptions options;
    RequestHandler handler;
    std::unique_ptr<Budget> budget; // before the contexts: the connections they still hold count down into it
    // One context per request thread, and one for the acceptor, each run by its thread alone: a
    // connection's reads, answers and writes stay on one thread instead of being handed between
    // threads (a wake-up and a context switch for every completion, which cost more than the answer).
    std::vector<std::unique_ptr<net::io_context>> contexts;
    std::vector<net::executor_work_guard<net::io_context::executor_type>> work;
    std::optional<tcp::acceptor> acceptor;
    std::vector<std::thread> threads;
    std::size_t nextContext = 0; // touched only on the acceptor's thread
    std::atomic<quint16> port{0};
    std::atomic<quint64> acceptErrors{0};
    std::optional<net::steady_timer> acceptPause;
    std::chrono::milliseconds pause{0};

    void accept()
    {
        // The first context is the acceptor's own, so that a long answer never holds new connections up.
        net::io_context& context = *contexts[1 + nextContext++ % (contexts.size() - 1)];
        try {
            acceptor->async_accept(context, [this](beast::error_code ec, tcp::socket socket) {
                if (!acceptor->is_open())
                    return;
                if (ec) {
                    acceptLater();
                    return;
                }
                pause = std::chrono::milliseconds(0);
                beast::error_code ignored;
                socket.set_option(tcp::no_delay(true), ignored);
                std::make_shared<Session>(std::move(socket), handler, options, *budget)->run();
                accept();
            });
        } catch (const std::exception&) {
            acceptLater(); // the loop must not end with the failure
        }
    }
    // Out of file descriptors (or another failure that the next accept would repeat at once): waits,
    // longer each time, so that the loop does not spin and the open connections keep being served.
    void acceptLater()
    {
        ++acceptErrors;
        pause = std::min(std::chrono::milliseconds(1000), std::max(std::chrono::milliseconds(10), pause * 2));
        acceptPause->expires_after(pause);
        acceptPause->async_wait([this](beast::error_code) {
            if (acceptor->is_open())
                accept();
        });
    }
};

HttpServer::HttpServer() : m_impl(std::make_unique<Impl>())
{
}

HttpServer::~HttpServer()
{
    stop();
}

bool HttpServer::start(const HttpServerOptions& options, RequestHandler handler, QString* error)
{
    Impl& d = *m_impl;
    d.options = options;
    d.handler = std::move(handler);
    d.budget = std::make_unique<Budget>(d.options);
    beast::error_code ec;
    const auto address = net::ip::make_address(options.address.toStdString(), ec);
    if (ec) {
        if (error)
            *error = QStringLiteral("Geçersiz adres: ") + options.address;
        return false;
    }
    const int threads = std::max(1, options.threads);
    d.contexts.clear();
    for (int i = 0; i <= threads; ++i) {
        d.contexts.push_back(std::make_unique<net::io_context>(1));
        // Each context's reactor (an epoll and an eventfd) is made now rather than on its first
        // connection, which may come when the process has no descriptor left to give it.
        tcp::socket socket(*d.contexts.back());
        net::steady_timer timer(*d.contexts.back());
    }
    // The acceptor lives on the first context, whose one thread runs its accept loop and the close in
    // stop() (they never overlap), and nothing else.
    d.acceptor.emplace(d.contexts.front()->get_executor());
    d.acceptPause.emplace(d.acceptor->get_executor());
    const tcp::endpoint endpoint{address, options.port};
    d.acceptor->open(endpoint.protocol(), ec);
    if (!ec)
        d.acceptor->set_option(net::socket_base::reuse_address(true), ec);
    if (!ec && options.reusePort) {
        // Several server processes listen on the same port; the kernel shares the connections out.
        const int on = 1;
        if (::setsockopt(d.acceptor->native_handle(), SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) != 0)
            ec = beast::error_code(errno, boost::system::system_category());
    }
    if (!ec)
        d.acceptor->bind(endpoint, ec);
    if (!ec)
        d.acceptor->listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        if (error)
            *error = QStringLiteral("Port %1 açılamadı: %2")
                         .arg(options.port)
                         .arg(QString::fromStdString(ec.message()));
        d.acceptPause.reset();
        d.acceptor.reset();
        d.contexts.clear();
        return false;
    }
    d.port = d.acceptor->local_endpoint().port();
    for (auto& context : d.contexts)
        d.work.push_back(net::make_work_guard(*context));
    d.accept();
    for (auto& context : d.contexts)
        d.threads.emplace_back([&io = *context] {
            for (;;) {
                try {
                    io.run();
                    return;
                } catch (const std::exception& e) {
                    qWarning() << "kestrova-server: io thread error:" << e.what();
                }
            }
        });
    return true;
}

quint16 HttpServer::port() const
{
    return m_impl->port;
}

quint64 HttpServer::acceptErrors() const
{
    return m_impl->acceptErrors;
}

int HttpServer::openConnections() const
{
    return m_impl->budget ? m_impl->budget->connections() : 0;
}

std::size_t HttpServer::bodyBytes() const
{
    return m_impl->budget ? m_impl->budget->bytes() : 0;
}

void HttpServer::stop()
{
    Impl& d = *m_impl;
    if (d.threads.empty())
        return;
    std::promise<void> closed;
    net::post(d.acceptor->get_executor(), [&d, &closed] {
        beast::error_code ignored;
        d.acceptor->close(ignored);
        d.acceptPause->cancel();
        closed.set_value();
    });
    closed.get_future().wait();
    d.work.clear();
    for (auto& context : d.contexts)
        context->stop();
    for (auto& t : d.threads)
        t.join();
    d.threads.clear();
    d.acceptPause.reset();
    d.acceptor.reset();
    d.contexts.clear(); // the connections still open go with their contexts, while the budget is there
}

} // namespace kestrova::server
