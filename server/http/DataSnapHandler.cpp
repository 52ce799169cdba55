#include "server/http/DataSnapHandler.h"

#include "protocol/WireCodec.h"
#include "server/ExpiringCache.h"

#include <QRandomGenerator>
#include <QSet>
#include <chrono>
#include <deque>
#include <mutex>

namespace kestrova::server {

namespace {

HttpResponse errorResponse(int status, const QString& message)
{
    HttpResponse r;
    r.status = status;
    r.contentType = "application/json; charset=utf-8";
    r.body = wire::encodeError(message);
    return r;
}

} // namespace

struct DataSnapHandler::Sessions
{
    using Clock = std::chrono::steady_clock;

    struct Session
    {
        Clock::time_point lastUse;
        Caller caller;
    };
    std::chrono::minutes lifetime{20};
    qsizetype capacity = 100000;
    std::mutex mutex;
    QHash<QByteArray, Session> sessions;
    // Sessions in the order they were opened, oldest first, to drop anonymous ones when the table is
    // full. Ids of sessions gone or signed in since are skipped when met.
    std::deque<QByteArray> opened;

    // The id a request names in its Pragma header, empty when none.
    static QByteArray named(const HttpRequest& request)
    {
        for (const QByteArray& item : request.header("pragma").split(',')) {
            const QByteArray trimmed = item.trimmed();
            if (trimmed.toLower().startsWith("dssession="))
                return trimmed.mid(10);
        }
        return {};
    }
    // The caller of a known, live session (and marks it used); nullopt when the session is unknown.
    std::optional<Caller> touch(const QByteArray& id)
    {
        std::lock_guard lock(mutex);
        const auto it = sessions.find(id);
        if (it == sessions.end())
            return std::nullopt;
        if (Clock::now() - it->lastUse > lifetime) {
            sessions.erase(it);
            return std::nullopt;
        }
        it->lastUse = Clock::now();
        return it->caller;
    }
    // What the call made of the session (a sign-in, a sign-out).
    void update(const QByteArray& id, const Caller& caller)
    {
        std::lock_guard lock(mutex);
        const auto it = sessions.find(id);
        if (it == sessions.end())
            return;
        if (it->caller.signedIn() && !caller.signedIn())
            opened.push_back(id); // anonymous again: dropped like the others when room is needed
        it->caller = caller;
    }
    bool close(const QByteArray& id)
    {
        std::lock_guard lock(mutex);
        return sessions.remove(id) > 0;
    }
    QByteArray open()
    {
        const QByteArray id =
            QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0') +
            QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0');
        std::lock_guard lock(mutex);
        if (sessions.size() >= capacity)
            makeRoom();
        sessions.insert(id, Session{Clock::now(), {}});
        opened.push_back(id);
        if (qsizetype(opened.size()) > 2 * capacity) // mostly ids of sessions gone or signed in
            std::erase_if(opened, [this](const QByteArray& old) {
                const auto it = sessions.constFind(old);
                return it == sessions.constEnd() || it->caller.signedIn();
            });
        return id;
    }
    // A full table drops what costs its clients least: expired sessions, then anonymous ones, oldest
    // first (their clients get SessionExpired once and start again), and only when every session is
    // signed in the one unused longest. A flood of anonymous requests never signs anybody out.
    void makeRoom()
    {
        const auto now = Clock::now();
        sessions.removeIf([&](const auto& entry) { return now - entry.value().lastUse > lifetime; });
        while (sessions.size() >= capacity && !opened.empty()) {
            const QByteArray old = opened.front();
            opened.pop_front();
            const auto it = sessions.find(old);
            if (it != sessions.end() && !it->caller.signedIn())
                sessions.erase(it);
        }
        if (sessions.size() >= capacity) {
            auto oldest = sessions.begin();
            for (auto it = sessions.begin(); it != sessions.end(); ++it)
                if (it->lastUse < oldest->lastUse)
                    oldest = it;
            if (oldest != sessions.end())
                sessions.erase(oldest);
        }
    }
};

DataSnapHandler::DataSnapHandler(ServerMethods& methods, int cacheSeconds, int sessionMinutes,
                                 qsizetype sessionCapacity)
    : m_methods(methods), m_useCache(cacheSeconds > 0), m_sessions(std::make_unique<Sessions>())
{
    if (m_useCache)
        m_methods.setAnswerCache(cacheSeconds);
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
    auto caller = m_sessions->touch(id);
    if (caller)
        caller->address = request.peer;
    return caller;
}

qsizetype DataSnapHandler::sessionCount() const
{
    std::lock_guard lock(m_sessions->mutex);
    return m_sessions->sessions.size();
}

DataSnapHandler::~DataSnapHandler() = default;

void DataSnapHandler::forgetSessions()
{
    std::lock_guard lock(m_sessions->mutex);
    m_sessions->sessions.clear();
    m_sessions->opened.clear();
}

void splitTarget(const QByteArray& target, QList<QByteArray>& segments, QByteArray& query)
{
    const qsizetype q = target.indexOf('?');
    const QByteArray path = q >= 0 ? target.left(q) : target;
    query = q >= 0 ? target.mid(q + 1) : QByteArray();
    segments = path.split('/');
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
    if (!session.isEmpty()) {
        caller = m_sessions->touch(session);
        if (!caller) {
            HttpResponse expired;
            expired.status = 403;
            expired.contentType = "application/json; charset=utf-8";
            expired.body = "{\"SessionExpired\":\"Oturum sona erdi\"}";
            return expired;
        }
    } else {
        session = m_sessions->open();
        caller = Caller{};
    }
    caller->address = request.peer;
    const Caller before = *caller;
    HttpResponse response = dispatch(request, *caller);
    if (caller->machineId != before.machineId || caller->sirano != before.sirano)
        m_sessions->update(session, *caller);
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
    if (segments.isEmpty() || segments[0].compare("datasnap", Qt::CaseInsensitive) != 0)
        return errorResponse(404, QStringLiteral("Bulunamadı"));
    if (segments.size() < 2 || segments[1].compare("rest", Qt::CaseInsensitive) != 0)
        return errorResponse(501, QStringLiteral("Bilinmeyen bağlam"));
    if (segments.size() < 3)
        return errorResponse(500, QStringLiteral("Sınıf adı eksik"));
    // Nothing of the request is read with replacement characters: invalid UTF-8 is refused.
    QStringList decoded;
    for (const QByteArray& segment : segments) {
        const auto text = wire::decodePathSegmentStrict(segment);
        if (!text)
            return errorResponse(500, QStringLiteral("İstek adresinde geçersiz UTF-8"));
        decoded.append(*text);
    }
    if (!wire::decodePathSegmentStrict(query))
        return errorResponse(500, QStringLiteral("İstek adresinde geçersiz UTF-8"));
    const QString className = decoded[2];
    if (className.compare(QLatin1String("TServerMethods1"), Qt::CaseInsensitive) != 0)
        return errorResponse(500, QStringLiteral("Sınıf bulunamadı: ") + className);
    if (segments.size() < 4)
        return errorResponse(500, QStringLiteral("Metot adı eksik"));

    QString name = decoded[3];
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
    if (request.method != "GET" && request.method != "POST" && request.method != "PUT" &&
        request.method != "DELETE")
        return errorResponse(501, QStringLiteral("Desteklenmeyen istek türü: ") +
                                      QString::fromLatin1(request.method));
    const MethodSpec* spec = findMethod(name);
    if (!spec)
        spec = findMethod(name, Qt::CaseInsensitive);
    if (!spec || !m_methods.provides(spec->name))
        return errorResponse(500, QStringLiteral("Metot bulunamadı: ") + name);

    // Request filters (query parameters such as "ss.r=1,5" or "t.r=…") are not applied by this server.
    for (const QByteArray& pair : query.split('&')) {
        const QByteArray key = pair.left(pair.indexOf('='));
        if (key.contains('.'))
            return errorResponse(409,
                                 QStringLiteral("İstek süzgeci uygulanamıyor: ") + QString::fromUtf8(key));
    }
    QStringList pathInputs;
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
    const bool jsonStreams =
        queryValue(query, "json").compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    Outcome<EncodedAnswer> answer = m_methods.answer(*spec, inputs, caller, jsonStreams, m_useCache);
    if (!answer)
        return errorResponse(500, answer.error());
    HttpResponse response;
    response.status = request.method == "PUT" ? 201 : 200;
    response.contentType = answer.value().raw ? QByteArray("application/octet-stream")
                                              : QByteArray("application/json; charset=utf-8");
    response.body = std::move(answer.value().body);
    return response;
}

} // namespace kestrova::server
