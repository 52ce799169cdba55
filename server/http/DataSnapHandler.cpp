#include "server/http/DataSnapHandler.h"

#include "protocol/WireCodec.h"
#include "server/ExpiringCache.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QSet>
#include <chrono>
#include <deque>
#include <mutex>

namespace kestrova::server {

namespace {

// Every error goes out as a JSON body built by the wire codec, with the status given.
HttpResponse errorResponse(int status, const QString& message)
{
    HttpResponse r;
    r.status = status;
    r.contentType = "application/json; charset=utf-8";
    r.body = wire::encodeError(message);
    return r;
}

} // namespace

// The sessions live in the database, so that any server process answers any of them.
struct DataSnapHandler::Sessions
{
    explicit Sessions(Store& store) : store(store) {}
    Store& store;
    std::chrono::minutes lifetime{20};
    qsizetype capacity = 100000;

    static qint64 now() { return QDateTime::currentMSecsSinceEpoch(); }
    qint64 lifetimeMs() const { return std::chrono::duration_cast<std::chrono::milliseconds>(lifetime).count(); }

    // The id a request names in its Pragma header, empty when none.
    static QByteArray named(const HttpRequest& request)
    {
        // The header "no-cache, dsSession=ab12" yields "ab12": the prefix test ignores case, and
        // the ten characters of "dssession=" are cut off the trimmed item.
        for (const QByteArray& item : request.header("pragma").split(',')) {
            const QByteArray trimmed = item.trimmed();
            if (trimmed.toLower().startsWith("dssession="))
                return trimmed.mid(10);
        }
        return {};
    }
    // The caller of a known, live session (and marks it used); nullopt when the session is unknown,
    // an error when the database could not tell.
    Outcome<std::optional<Caller>> touch(const QByteArray& id)
    {
        using Result = Outcome<std::optional<Caller>>;
        // The store checks the id and marks it used at the current time. A failed lookup becomes
        // an error, and an id it does not return becomes an empty optional.
        const auto row = store.touchSession(id, now(), lifetimeMs());
        if (!row)
            return Result::failure(row.error());
        if (!row.value())
            return Result(std::nullopt);
        Caller caller;
        caller.machineId = row.value()->machineId;
        caller.sirano = row.value()->sirano;
        return Result(caller);
    }
    // What the call made of the session (a sign-in, a sign-out).
    void update(const QByteArray& id, const Caller& caller)
    {
        store.setSessionUser(id, {caller.machineId, caller.sirano}, now());
    }
    void close(const QByteArray& id) { store.closeSession(id); }
    Outcome<QByteArray> open()
    {
        // Two 64-bit random numbers in hex, each left-padded with zeros to 16 characters, make a
        // 32-character id.
        const QByteArray id =
            QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0') +
            QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0');
        // The capacity is passed to the store with the new id; any failure it reports is passed
        // on, and no id is returned.
        const auto opened = store.openSession(id, now(), lifetimeMs(), capacity);
        if (!opened)
            return Outcome<QByteArray>::failure(opened.error());
        return id;
    }
};

DataSnapHandler::DataSnapHandler(ServerMethods& methods, int cacheSeconds, int sessionMinutes,
                                 qsizetype sessionCapacity)
    : m_methods(methods), m_useCache(cacheSeconds > 0), m_sessions(std::make_unique<Sessions>(methods.store()))
{
    // A cacheSeconds of 0 or less leaves the answer cache off, and dispatch then tells the methods
    // not to use it.
    if (m_useCache)
        m_methods.setAnswerCache(cacheSeconds);
    // Both limits are clamped to at least 1, so a sessionMinutes of 0 gives one-minute sessions.
    m_sessions->lifetime = std::chrono::minutes(std::max(1, sessionMinutes));
    m_sessions->capacity = std::max<qsizetype>(1, sessionCapacity);
}

QByteArray DataSnapHandler::sessionId(const HttpRequest& request)
{
    return Sessions::named(request);
}

std::optional<Caller> DataSnapHandler::sessionOf(const HttpRequest& request)
{
    const QByteArray id = Sessions::named(request);
    if (id.isEmpty())
        return std::nullopt;
    // A database error, an unknown id and an expired one all come out as nullopt here, unlike in
    // handle(), which tells them apart.
    auto caller = m_sessions->touch(id);
    if (!caller || !caller.value())
        return std::nullopt;
    caller.value()->address = request.peer;
    return caller.value();
}

qsizetype DataSnapHandler::sessionCount() const
{
    return m_sessions->store.sessionCount();
}

DataSnapHandler::~DataSnapHandler() = default;

void DataSnapHandler::forgetSessions()
{
    m_sessions->store.forgetSessions();
}

void splitTarget(const QByteArray& target, QList<QByteArray>& segments, QByteArray& query)
{
    const qsizetype q = target.indexOf('?');
    const QByteArray path = q >= 0 ? target.left(q) : target;
    query = q >= 0 ? target.mid(q + 1) : QByteArray();
    segments = path.split('/');
    // "/datasnap/rest/X/M/?a=1" gives the segments datasnap, rest, X and M, and the query "a=1".
    if (!segments.isEmpty() && segments.first().isEmpty())
        segments.removeFirst(); // the leading slash
    if (!segments.isEmpty() && segments.last().isEmpty())
        segments.removeLast(); // a trailing slash ends the path; "//" inside stays an empty segment
}

QString queryValue(const QByteArray& query, const QByteArray& name)
{
    for (const QByteArray& pair : query.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        const QByteArray key = eq >= 0 ? pair.left(eq) : pair;
        if (key == name) {
            QByteArray value = eq >= 0 ? pair.mid(eq + 1) : QByteArray();
            // '+' becomes a space before percent decoding, so an encoded "%2B" still ends up as
            // '+'. The first pair with the key wins; a missing key and a key without '=' both give
            // an empty string.
            value.replace('+', ' ');
            return QString::fromUtf8(QByteArray::fromPercentEncoding(value));
        }
    }
    return {};
}

namespace {

// /datasnap/rest/CloseSession/ (context and name without regard to case).
bool closesSession(const HttpRequest& request)
{
    QList<QByteArray> segments;
    QByteArray query;
    splitTarget(request.target, segments, query);
    // Exactly three segments are needed: anything after CloseSession makes it an ordinary call.
    return segments.size() == 3 && segments[0].compare("datasnap", Qt::CaseInsensitive) == 0 &&
           segments[1].compare("rest", Qt::CaseInsensitive) == 0 &&
           segments[2].compare("CloseSession", Qt::CaseInsensitive) == 0;
}

} // namespace

HttpResponse DataSnapHandler::handle(const HttpRequest& request)
{
    QByteArray session = Sessions::named(request);
    if (closesSession(request)) {
        // The session ends here, signed in or not; closing none (or one already gone) opens none.
        if (!session.isEmpty())
            m_sessions->close(session);
        HttpResponse ok;
        ok.contentType = "application/json; charset=utf-8";
        ok.body = "{\"result\":[]}";
        return ok;
    }
    std::optional<Caller> caller;
    // A request without a session id gets a fresh session and an anonymous caller. One that names
    // an unknown or expired id is refused with 403 instead of being given a new session.
    if (!session.isEmpty()) {
        const auto known = m_sessions->touch(session);
        if (!known)
            return errorResponse(500, known.error());
        caller = known.value();
        if (!caller) {
            HttpResponse expired;
            expired.status = 403;
            expired.contentType = "application/json; charset=utf-8";
            expired.body = "{\"SessionExpired\":\"Oturum sona erdi\"}";
            return expired;
        }
    } else {
        const auto opened = m_sessions->open();
        if (!opened)
            return errorResponse(500, opened.error());
        session = opened.value();
        caller = Caller{};
    }
    caller->address = request.peer;
    // The caller is copied before the call, so that only a change made by the method reaches the
    // store.
    const Caller before = *caller;
    HttpResponse response = dispatch(request, *caller);
    // Only machineId and sirano are stored with the session; the address is set again from the
    // peer on every request.
    if (caller->machineId != before.machineId || caller->sirano != before.sirano)
        m_sessions->update(session, *caller);
    // The lifetime is reported in milliseconds, for example 1200000 for 20 minutes.
    const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(m_sessions->lifetime).count();
    response.headers.append(qMakePair(
        QByteArray("Pragma"), "dssession=" + session + ",dssessionexpires=" + QByteArray::number(ms)));
    return response;
}

HttpResponse DataSnapHandler::dispatch(const HttpRequest& request, Caller& caller)
{
    QList<QByteArray> segments;
    QByteArray query;
    splitTarget(request.target, segments, query);
    // The order of the checks fixes the status: a wrong first segment gives 404, a wrong context
    // 501, and a missing class or method 500.
    if (segments.isEmpty() || segments[0].compare("datasnap", Qt::CaseInsensitive) != 0)
        return errorResponse(404, QStringLiteral("Bulunamadı"));
    if (segments.size() < 2 || segments[1].compare("rest", Qt::CaseInsensitive) != 0)
        return errorResponse(501, QStringLiteral("Bilinmeyen bağlam"));
    if (segments.size() < 3)
        return errorResponse(500, QStringLiteral("Sınıf adı eksik"));
    // Nothing of the request is read with replacement characters: invalid UTF-8 is refused.
    QStringList decoded;
    // Every segment must be valid UTF-8; one bad segment refuses the whole request.
    for (const QByteArray& segment : segments) {
        const auto text = wire::decodePathSegmentStrict(segment);
        if (!text)
            return errorResponse(500, QStringLiteral("İstek adresinde geçersiz UTF-8"));
        decoded.append(*text);
    }
    // The query is only checked here. It is split and read later from its raw bytes.
    if (!wire::decodePathSegmentStrict(query))
        return errorResponse(500, QStringLiteral("İstek adresinde geçersiz UTF-8"));
    const QString className = decoded[2];
    if (className.compare(QLatin1String("TServerMethods1"), Qt::CaseInsensitive) != 0)
        return errorResponse(500, QStringLiteral("Sınıf bulunamadı: ") + className);
    if (segments.size() < 4)
        return errorResponse(500, QStringLiteral("Metot adı eksik"));

    QString name = decoded[3];
    // A name in double quotes is used as written for any of the four verbs. Otherwise POST, PUT
    // and DELETE add a prefix, so a POST of "Foo" calls "updateFoo".
    const bool quoted = name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"');
    if (quoted) {
        name = name.mid(1, name.size() - 2);
    } else {
        const QByteArray& verb = request.method;
        if (verb == "POST")
            name.prepend(QStringLiteral("update"));
        else if (verb == "PUT")
            name.prepend(QStringLiteral("accept"));
        else if (verb == "DELETE")
            name.prepend(QStringLiteral("cancel"));
        else if (verb != "GET")
            return errorResponse(501,
                                 QStringLiteral("Desteklenmeyen istek türü: ") + QString::fromLatin1(verb));
    }
    // This check is what limits quoted names, which skip the verb check above.
    if (request.method != "GET" && request.method != "POST" && request.method != "PUT" &&
        request.method != "DELETE")
        return errorResponse(501, QStringLiteral("Desteklenmeyen istek türü: ") +
                                      QString::fromLatin1(request.method));
    // An exact match is preferred, and a case-insensitive one is tried only when there is none. A
    // method the server does not provide counts as not found.
    const MethodSpec* spec = findMethod(name);
    if (!spec)
        spec = findMethod(name, Qt::CaseInsensitive);
    if (!spec || !m_methods.provides(spec->name))
        return errorResponse(500, QStringLiteral("Metot bulunamadı: ") + name);

    // Request filters (query parameters such as "ss.r=1,5" or "t.r=…") are not applied by this server.
    for (const QByteArray& pair : query.split('&')) {
        // Any key with a dot is refused with 409, rather than the call running without that
        // filter.
        const QByteArray key = pair.left(pair.indexOf('='));
        if (key.contains('.'))
            return errorResponse(409,
                                 QStringLiteral("İstek süzgeci uygulanamıyor: ") + QString::fromUtf8(key));
    }
    QStringList pathInputs;
    // The segments after the method name are positional inputs, passed to the decoder together
    // with the body.
    for (qsizetype i = 4; i < segments.size(); ++i)
        pathInputs.append(decoded[i]);
    std::vector<wire::Value> inputs;
    QString error;
    qsizetype supplied = 0;
    if (!wire::decodeRequest(*spec, pathInputs, request.body, inputs, &error, &supplied))
        return errorResponse(500, error);
    // A call that leaves inputs out is refused rather than run with zeros and empty texts in their
    // place; an explicit null is still accepted.
    if (supplied < spec->inputCount())
        return errorResponse(500, QStringLiteral("%1: %2 parametre bekleniyordu, %3 geldi")
                                      .arg(spec->name)
                                      .arg(spec->inputCount())
                                      .arg(supplied));
    // Stream results are asked for as JSON only when the query has json=true, with "true" in any
    // case.
    const bool jsonStreams =
        queryValue(query, "json").compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    Outcome<EncodedAnswer> answer = m_methods.answer(*spec, inputs, caller, jsonStreams, m_useCache);
    if (!answer)
        return errorResponse(500, answer.error());
    HttpResponse response;
    // PUT answers 201 and the other verbs 200. A raw answer is sent as octet-stream, any other as
    // JSON.
    response.status = request.method == "PUT" ? 201 : 200;
    response.contentType = answer.value().raw ? QByteArray("application/octet-stream")
                                              : QByteArray("application/json; charset=utf-8");
    response.body = std::move(answer.value().body);
    return response;
}

} // namespace kestrova::server
