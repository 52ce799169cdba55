#include "ServerConnection.h"

#include "protocol/ContentCoding.h"
#include "protocol/WireCodec.h"
#include "remote/ConnectionPool.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <optional>
#include <poll.h>

namespace kestrova {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

// The process's traffic, for benches that count what a screen costs on the network.
std::atomic<qint64> g_connects{0}, g_requests{0}, g_bytesIn{0}, g_bytesOut{0};

// Response body straight into a QByteArray with room for the JSON parser's read-ahead, so that the
// decoder parses it in place.
struct QByteArrayBody
{
    using value_type = QByteArray;

    static std::uint64_t size(const value_type& body) { return std::uint64_t(body.size()); }

    // The parser calls `init`, then `put` once per chunk of body bytes, then `finish`.
    class reader
    {
    public:
        template <bool isRequest, class Fields>
        reader(http::header<isRequest, Fields>&, value_type& body) : m_body(body)
        {
        }

        // With a Content-Length, the whole body plus the read-ahead is reserved once; chunked
        // bodies grow through `append` instead.
        void init(const boost::optional<std::uint64_t>& length, error_code& ec)
        {
            if (length)
                m_body.reserve(qsizetype(*length) + wire::kJsonReadAhead);
            ec = {};
        }

        // Every byte is accepted and no error is raised, so the size limit is left to the parser's
        // body limit.
        template <class ConstBufferSequence>
        std::size_t put(const ConstBufferSequence& buffers, error_code& ec)
        {
            std::size_t n = 0;
            for (const auto b : beast::buffers_range_ref(buffers)) {
                m_body.append(static_cast<const char*>(b.data()), qsizetype(b.size()));
                n += b.size();
            }
            ec = {};
            return n;
        }

        // Guarantees `kJsonReadAhead` spare bytes after the data. For example, a 100-byte chunked
        // body with capacity 100 is grown to 100 plus the read-ahead.
        void finish(error_code& ec)
        {
            if (m_body.capacity() - m_body.size() < wire::kJsonReadAhead)
                m_body.reserve(m_body.size() + wire::kJsonReadAhead);
            ec = {};
        }

    private:
        value_type& m_body;
    };
};

QString transportError(const error_code& ec)
{
    if (ec == beast::error::timeout)
        return QStringLiteral("Sunucu zamanında yanıt vermedi");
    if (ec == http::error::body_limit)
        return QStringLiteral("Sunucu yanıtı izin verilen boyutu aşıyor");
    if (ec == http::error::end_of_stream || ec == http::error::partial_message || ec == asio::error::eof ||
        ec == asio::error::connection_reset)
        return QStringLiteral("Sunucu bağlantıyı yanıt tamamlanmadan kapattı");
    if (ec == asio::error::connection_refused)
        return QStringLiteral("Sunucu bağlantıyı reddetti");
    // Any other error from Beast's HTTP category, not just `bad_target`, is reported as a
    // malformed answer.
    if (ec.category() == make_error_code(http::error::bad_target).category())
        return QStringLiteral("Sunucu yanıtı geçerli bir HTTP yanıtı değil (%1)")
            .arg(QString::fromStdString(ec.message()));
    return QStringLiteral("Bağlantı hatası: %1").arg(QString::fromStdString(ec.message()));
}

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// "dssession=<id>,dssessionexpires=<ms>" -> id
QString sessionFromPragma(std::string_view pragma)
{
    // The prefix test ignores case and the first match wins; `mid(10)` skips the ten characters of
    // "dssession=".
    const QString text = QString::fromUtf8(pragma.data(), qsizetype(pragma.size()));
    for (const QString& part : text.split(QLatin1Char(','))) {
        const QString item = part.trimmed();
        if (item.startsWith(QLatin1String("dssession="), Qt::CaseInsensitive))
            return item.mid(10);
    }
    return {};
}

// The socket seen as a blocking stream whose every wait ends at a deadline. Waiting with poll() on a
// non-blocking socket keeps a call to a few system calls, where timed asynchronous operations would
// add timers and event-loop rounds to every request.
class DeadlineSocket
{
public:
    using executor_type = tcp::socket::executor_type;

    // One deadline covers every read and write made through this object, so a whole request and
    // its answer must finish by it.
    DeadlineSocket(tcp::socket& socket, std::chrono::steady_clock::time_point deadline)
        : m_socket(socket), m_deadline(deadline)
    {
    }
    executor_type get_executor() { return m_socket.get_executor(); }

    // Waits for readability before reading; a would-block result loops back to wait again. The
    // bytes are counted even when an error ends the read.
    template <class Buffers> std::size_t read_some(const Buffers& buffers, error_code& ec)
    {
        for (;;) {
            if (!wait(POLLIN, ec))
                return 0;
            const std::size_t n = m_socket.read_some(buffers, ec);
            if (ec != asio::error::would_block && ec != asio::error::try_again) {
                g_bytesIn.fetch_add(qint64(n), std::memory_order_relaxed);
                return n;
            }
        }
    }
    // Writes first and waits for writability only when the socket's buffer is full.
    template <class Buffers> std::size_t write_some(const Buffers& buffers, error_code& ec)
    {
        for (;;) {
            const std::size_t n = m_socket.write_some(buffers, ec);
            if (ec != asio::error::would_block && ec != asio::error::try_again) {
                g_bytesOut.fetch_add(qint64(n), std::memory_order_relaxed);
                return n;
            }
            if (!wait(POLLOUT, ec))
                return 0;
        }
    }
    // These throwing overloads complete the synchronous stream interface Beast's read and write
    // functions expect; errors become `system_error` exceptions.
    template <class Buffers> std::size_t read_some(const Buffers& buffers)
    {
        error_code ec;
        const std::size_t n = read_some(buffers, ec);
        if (ec)
            throw boost::system::system_error(ec);
        return n;
    }
    template <class Buffers> std::size_t write_some(const Buffers& buffers)
    {
        error_code ec;
        const std::size_t n = write_some(buffers, ec);
        if (ec)
            throw boost::system::system_error(ec);
        return n;
    }

private:
    // The remaining time is truncated to whole milliseconds, so less than 1 ms left already counts
    // as a timeout. The +1 keeps poll from waking just before the deadline. A poll timeout (r ==
    // 0) or EINTR loops back and recomputes the time left.
    bool wait(short events, error_code& ec)
    {
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                m_deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                ec = beast::error::timeout;
                return false;
            }
            pollfd fd{m_socket.native_handle(), events, 0};
            const int r = ::poll(&fd, 1, int(std::min<qint64>(left.count() + 1, INT_MAX)));
            // An error or hang-up also makes poll return a positive count; the following read or
            // write then reports the actual error.
            if (r > 0)
                return true;
            if (r < 0 && errno != EINTR) {
                ec = error_code(errno, boost::system::system_category());
                return false;
            }
        }
    }

    tcp::socket& m_socket;
    std::chrono::steady_clock::time_point m_deadline;
};

} // namespace

// `io` serves only name resolution and connecting. An empty `stream` means no socket. `buffer`
// holds bytes read past one answer and is kept between requests on the same socket.
struct ServerConnection::Impl
{
    asio::io_context io;
    std::optional<beast::tcp_stream> stream;
    beast::flat_buffer buffer;
    std::string hostHeader;
    bool reused = false; // the socket has carried a request already

    void run()
    {
        // `restart` is needed because `run` leaves the context stopped once it runs out of work.
        io.restart();
        io.run();
    }

    void dropSocket()
    {
        if (stream) {
            error_code ignored;
            stream->socket().shutdown(tcp::socket::shutdown_both, ignored);
            stream->socket().close(ignored);
            stream.reset();
        }
        // Leftover bytes belong to the old connection. Clearing `reused` means a failure on the
        // next, fresh connection is never treated as retryable.
        buffer.clear();
        reused = false;
    }
};

// Only host and port are taken; the timeouts, limits and server context keep their defaults.
ConnectionProfile connectionProfileFor(const ServerAddress& address)
{
    ConnectionProfile profile;
    profile.hostName = address.host;
    profile.port = address.port;
    return profile;
}

QString SharedSession::current() const
{
    std::lock_guard lock(m_mutex);
    return m_id;
}

void SharedSession::learned(const QString& id)
{
    std::lock_guard lock(m_mutex);
    m_id = id;
}

bool SharedSession::serverUsesSessions() const
{
    std::lock_guard lock(m_mutex);
    return !m_none;
}

void SharedSession::noSessionGiven()
{
    std::lock_guard lock(m_mutex);
    m_none = true;
}

QString SharedSession::signInId() const
{
    std::lock_guard lock(m_mutex);
    return m_signInId;
}

void SharedSession::signedIn(const QString& machineId)
{
    std::lock_guard lock(m_mutex);
    m_signInId = machineId;
}

// Clears the id only if it is still the one that expired, so a session a clone learned meanwhile
// survives. If "A" expired but "B" is now current, nothing changes.
void SharedSession::expired(const QString& id)
{
    std::lock_guard lock(m_mutex);
    if (m_id == id)
        m_id.clear();
}

// Each connection starts with its own pool, which is also the one `m_pool` points at.
ServerConnection::ServerConnection(ConnectionProfile profile)
    : m_profile(std::move(profile)), m_impl(std::make_unique<Impl>()),
      m_ownPool(std::make_shared<ConnectionPool>()), m_pool(m_ownPool)
{
}

std::shared_ptr<ConnectionPool> ServerConnection::pool() const
{
    // A pool borrowed from another connection through a clone is used while it is alive; otherwise
    // this connection falls back to its own.
    if (auto shared = m_pool.lock())
        return shared;
    return m_ownPool;
}

// A new profile empties the own pool and stops using any borrowed one.
void ServerConnection::profileChanged()
{
    m_ownPool->clear();
    m_pool = m_ownPool;
}

ServerConnection::~ServerConnection()
{
    close();
}

void ServerConnection::setProfile(const ConnectionProfile& profile)
{
    // The socket is closed even when the profile is unchanged.
    close();
    if (m_profile == profile)
        return;
    m_profile = profile;
    profileChanged();
}

void ServerConnection::setHostName(const QString& host)
{
    ConnectionProfile changed = m_profile;
    changed.hostName = host;
    setProfile(changed);
}

void ServerConnection::setPort(quint16 port)
{
    ConnectionProfile changed = m_profile;
    changed.port = port;
    setProfile(changed);
}

std::unique_ptr<ServerConnection> ServerConnection::clone() const
{
    // The copy has the same `m_session` as this connection and uses the pool this one uses; it
    // must still be opened by its caller.
    auto copy = std::make_unique<ServerConnection>(m_profile);
    copy->m_session = m_session;
    copy->m_pool = pool();
    return copy;
}

QByteArray ServerConnection::restPath() const
{
    // A context of "app" yields "/app/rest/".
    QByteArray context = m_profile.serverContext.toUtf8();
    if (!context.endsWith('/'))
        context += '/';
    return '/' + context + "rest/";
}

bool ServerConnection::open(QString* error)
{
    // Reopening always starts from a fresh socket.
    close();
    if (!connectSocket(error))
        return false;
    m_open = true;
    return true;
}

void ServerConnection::close()
{
    m_impl->dropSocket();
    m_open = false;
}

bool ServerConnection::connectSocket(QString* error)
{
    Impl& d = *m_impl;
    d.dropSocket();
    const auto timeout = std::chrono::milliseconds(m_profile.connectTimeoutMs);

    tcp::resolver resolver(d.io);
    error_code ec;
    tcp::resolver::results_type endpoints;
    bool resolved = false;
    // The handler writes into locals captured by reference, so it must have finished before this
    // function returns.
    resolver.async_resolve(m_profile.hostName.toStdString(), std::to_string(m_profile.port),
                           [&](const error_code& e, tcp::resolver::results_type r) {
                               ec = e;
                               endpoints = std::move(r);
                               resolved = true;
                           });
    d.io.restart();
    d.io.run_for(timeout);
    if (!resolved) {
        resolver.cancel();
        // After a timed-out resolve, the cancelled handler is run here so that it no longer refers
        // to the locals.
        d.run();
        setError(error, QStringLiteral("Sunucu adı çözülemedi (zaman aşımı): %1").arg(m_profile.hostName));
        return false;
    }
    if (ec) {
        setError(error, QStringLiteral("Sunucu adı çözülemedi: %1 (%2)")
                            .arg(m_profile.hostName, QString::fromStdString(ec.message())));
        return false;
    }

    d.stream.emplace(d.io);
    // The connect is bounded by the same timeout as the resolve.
    d.stream->expires_after(timeout);
    d.stream->async_connect(endpoints, [&](const error_code& e, const tcp::endpoint&) { ec = e; });
    d.run();
    if (ec) {
        d.dropSocket();
        setError(error,
                 transportError(ec) + QStringLiteral(" (%1:%2)").arg(m_profile.hostName).arg(m_profile.port));
        return false;
    }
    d.stream->socket().set_option(tcp::no_delay(true), ec);
    // Non-blocking mode is what `DeadlineSocket` relies on to time its waits with poll. Errors
    // from these two options are ignored.
    d.stream->socket().non_blocking(true, ec);
    const std::string host = m_profile.hostName.toStdString();
    // An IPv6 host is bracketed: "::1" with port 9090 gives "[::1]:9090".
    d.hostHeader = (host.find(':') != std::string::npos ? '[' + host + ']' : host) + ':' +
                   std::to_string(m_profile.port);
    ++m_connectCount;
    g_connects.fetch_add(1, std::memory_order_relaxed);
    return true;
}

// `retryable` tells `exchange` whether a failure came from a stale reused socket. `sentSession`
// returns the session id the request carried.
bool ServerConnection::sendOnce(const QByteArray& target, const QByteArray& body, HttpAnswer& answer,
                                bool& retryable, QString& sentSession, QString* error)
{
    Impl& d = *m_impl;
    retryable = false;
    if (d.stream && d.reused) {
        // A kept-alive socket that is readable before a request has been closed by the server (or
        // holds bytes nobody asked for): connect anew before anything is sent, so that even a call
        // that changes data meets no stale connection.
        pollfd fd{d.stream->socket().native_handle(), POLLIN, 0};
        // A zero timeout makes this a plain check; any non-zero result, a poll error included,
        // drops the socket.
        if (::poll(&fd, 1, 0) != 0)
            d.dropSocket();
    }
    if (!d.stream && !connectSocket(error))
        return false;
    sentSession = m_session->current();
    std::unique_lock<std::timed_mutex> establishing(m_session->establishing(), std::defer_lock);
    if (sentSession.isEmpty() && m_session->serverUsesSessions()) {
        (void)establishing.try_lock_for(std::chrono::milliseconds(m_profile.connectTimeoutMs));
        sentSession = m_session->current(); // a clone may have got one while this one waited
        // Got one: the clones waiting behind this one go at once, not one after the other.
        if (!sentSession.isEmpty() && establishing.owns_lock())
            establishing.unlock();
    }
    // `reused` becomes true only after a whole answer has been read, so its value here says
    // whether this socket has served a request before.
    const bool wasReused = d.reused;

    http::request<http::string_body> request;
    request.method(http::verb::post);
    request.target(beast::string_view(target.constData(), size_t(target.size())));
    request.version(11);
    request.set(http::field::host, d.hostHeader);
    request.set(http::field::user_agent, "kestrova/24");
    request.set(http::field::content_type, "application/json; charset=utf-8");
    // Never "application/rest": that asks for cache ids in place of the values.
    request.set(http::field::accept, "application/json");
    request.set(http::field::accept_encoding, coding::kAcceptEncoding);
    request.keep_alive(true);
    if (!sentSession.isEmpty())
        request.set(http::field::pragma, "dssession=" + sentSession.toStdString());
    request.body().assign(body.constData(), size_t(body.size()));
    // Sets Content-Length from the body.
    request.prepare_payload();

    g_requests.fetch_add(1, std::memory_order_relaxed);
    error_code ec;
    // A single call timeout covers both writing the request and reading the answer.
    DeadlineSocket socket(d.stream->socket(), std::chrono::steady_clock::now() +
                                                  std::chrono::milliseconds(m_profile.callTimeoutMs));
    http::write(socket, request, ec);
    if (ec) {
        // A write failing on a reused socket may be resent, unless the time ran out.
        retryable = wasReused && ec != beast::error::timeout;
        d.dropSocket();
        setError(error, transportError(ec));
        return false;
    }

    http::response_parser<QByteArrayBody> parser;
    parser.header_limit(64 * 1024);
    parser.body_limit(std::uint64_t(m_profile.maxAnswerBytes));
    // The header first: Boost 1.74 does not apply the body limit to a Content-Length body read in one
    // go, so the announced length is checked here before any of the body is read.
    http::read_header(socket, d.buffer, parser, ec);
    if (!ec) {
        if (const auto length = parser.content_length();
            length && *length > std::uint64_t(m_profile.maxAnswerBytes))
            ec = http::error::body_limit;
    }
    // After the header the message is already complete when it has no body, as with
    // Content-Length: 0.
    if (!ec && !parser.is_done())
        http::read(socket, d.buffer, parser, ec);
    if (ec) {
        // A kept-alive socket that the server had already closed answers nothing at all; one whose
        // server process ended while it wrote the answer breaks off mid-way. Either may be tried once
        // more on a new connection by a call that only reads (`exchange` decides); a fresh connection
        // that fails has met the server itself failing.
        retryable = wasReused && ec != beast::error::timeout && ec != http::error::body_limit;
        d.dropSocket();
        if (ec == http::error::body_limit)
            setError(error,
                     QStringLiteral("Sunucu yanıtı %1 bayt sınırını aşıyor").arg(m_profile.maxAnswerBytes));
        else
            setError(error, transportError(ec));
        return false;
    }
    d.reused = true;

    auto& response = parser.get();
    answer.status = int(response.result_int());
    answer.contentType = QByteArray::fromStdString(std::string(response[http::field::content_type]));
    if (const auto pragma = response[http::field::pragma]; !pragma.empty()) {
        const QString session = sessionFromPragma(std::string_view(pragma.data(), pragma.size()));
        if (!session.isEmpty())
            m_session->learned(session);
    } else if (sentSession.isEmpty()) {
        m_session->noSessionGiven();
    }
    answer.body = std::move(response.body());
    if (!response.keep_alive())
        d.dropSocket(); // the next request connects again
    // The answer was read whole, so the connection stays usable whatever its body holds.
    if (const auto coding = response[http::field::content_encoding]; !coding.empty()) {
        QString why;
        if (!coding::decode(QByteArray(coding.data(), qsizetype(coding.size())), answer.body,
                            m_profile.maxAnswerBytes, why, wire::kJsonReadAhead)) {
            // A body that fails to decode is discarded whole, so the caller never sees a partial
            // answer.
            answer = {};
            setError(error, why);
            return false;
        }
    }
    return true;
}

bool ServerConnection::exchange(const QByteArray& target, const QByteArray& body, HttpAnswer& answer,
                                QString* error, bool mayResend)
{
    if (!m_open) {
        setError(error, QStringLiteral("Bağlantı açık değil"));
        return false;
    }
    bool retryable = false;
    QString sent;
    if (!sendOnce(target, body, answer, retryable, sent, error)) {
        // A second attempt happens only when the failure was retryable and the caller allows a
        // resend.
        if (!retryable || !mayResend || !sendOnce(target, body, answer, retryable, sent, error))
            return false;
    }
    if (answer.status == 403 && !sent.isEmpty() && wire::isSessionExpiredBody(answer.body)) {
        // Replaced once: by this call, or by a clone that saw the expiry first. The server ran
        // nothing, so any call may be repeated; a session that had signed in signs in again first, so
        // that a program left open over lunch meets no error.
        m_session->expired(sent);
        const QString machineId = m_session->signInId();
        if (!machineId.isEmpty()) {
            const MethodSpec* signIn = findMethod(u"BuyukGetir");
            QByteArray signInBody;
            HttpAnswer signedIn;
            bool again = false;
            // A sign-in that the server answers with a status other than 200 clears the sign-in
            // id, so later expiries do not try it again. A transport failure leaves the id in
            // place, and the original call is still resent.
            if (signIn && wire::encodeRequest(*signIn, {machineId}, signInBody) &&
                sendOnce(restPath() + "TServerMethods1/%22BuyukGetir%22", signInBody, signedIn, again, sent,
                         error) &&
                signedIn.status != 200)
                m_session->signedIn(QString());
        }
        // The resend happens once; if the session expires again, that answer is returned as it is.
        if (!sendOnce(target, body, answer, retryable, sent, error))
            return false;
    }
    return true;
}

ServerConnection::Traffic ServerConnection::traffic()
{
    // The four counters are read one after another, not as a single snapshot, and they cover every
    // connection in the process.
    return {g_connects.load(), g_requests.load(), g_bytesIn.load(), g_bytesOut.load()};
}

bool ServerConnection::closeSession(QString* error)
{
    // Without a session there is nothing to close, and nothing is sent.
    const QString id = m_session->current();
    if (id.isEmpty())
        return true;
    if (!m_open) {
        setError(error, QStringLiteral("Bağlantı açık değil"));
        return false;
    }
    HttpAnswer answer;
    bool retryable = false;
    QString sent;
    const bool answered = sendOnce(restPath() + "CloseSession/", {}, answer, retryable, sent, error);
    // Forgotten either way, and never signed in again by itself.
    m_session->expired(id);
    m_session->signedIn(QString());
    if (!answered)
        return false;
    if (answer.status != 200) {
        setError(error, QStringLiteral("Sunucu hatası (HTTP %1)").arg(answer.status));
        return false;
    }
    return true;
}

} // namespace kestrova
