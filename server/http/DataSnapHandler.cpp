#include "server/http/DataSnapHandler.h"

#include "protocol/WireCodec.h"
#include "server/ExpiringCache.h"

#include <QRandomGenerator>
#include <QSet>
#include <chrono>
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

// Catalogue answers by request, kept for the handler's cache lifetime; large ones are not kept.
struct DataSnapHandler::Cache
{
    static constexpr int kCapacity = 512;
    static constexpr qsizetype kLargestAnswer = 2 * 1024 * 1024;

    explicit Cache(std::chrono::seconds lifetime) : answers(lifetime, kCapacity) {}

    std::optional<HttpResponse> find(const QByteArray& key) const { return answers.find(key, 0); }
    void store(const QByteArray& key, const HttpResponse& response)
    {
        if (response.body.size() <= kLargestAnswer)
            answers.insert(key, response, 0);
    }

    ExpiringCache<QByteArray, HttpResponse> answers;
};

struct DataSnapHandler::Sessions
{
    using Clock = std::chrono::steady_clock;
    static constexpr int kCapacity = 100000;

    std::chrono::minutes lifetime{20};
    std::mutex mutex;
    QHash<QByteArray, Clock::time_point> lastUse;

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
    // True when the session is known and still alive (and marks it used).
    bool touch(const QByteArray& id)
    {
        std::lock_guard lock(mutex);
        const auto it = lastUse.find(id);
        if (it == lastUse.end())
            return false;
        if (Clock::now() - *it > lifetime) {
            lastUse.erase(it);
            return false;
        }
        *it = Clock::now();
        return true;
    }
    QByteArray open()
    {
        const QByteArray id =
            QByteArray::number(QRandomGenerator::global()->generate64(), 16).rightJustified(16, '0');
        std::lock_guard lock(mutex);
        if (lastUse.size() >= kCapacity) {
            const auto now = Clock::now();
            lastUse.removeIf([&](const auto& entry) { return now - entry.value() > lifetime; });
            if (lastUse.size() >= kCapacity)
                lastUse.clear(); // their clients get SessionExpired once and start again
        }
        lastUse.insert(id, Clock::now());
        return id;
    }
};

DataSnapHandler::DataSnapHandler(ServerMethods& methods, int cacheSeconds, int sessionMinutes)
    : m_methods(methods), m_sessions(std::make_unique<Sessions>())
{
    if (cacheSeconds > 0) {
        m_cache = std::make_unique<Cache>(std::chrono::seconds(cacheSeconds));
    }
    m_sessions->lifetime = std::chrono::minutes(std::max(1, sessionMinutes));
}

DataSnapHandler::~DataSnapHandler() = default;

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

HttpResponse DataSnapHandler::handle(const HttpRequest& request)
{
    QByteArray session = Sessions::named(request);
    if (!session.isEmpty() && !m_sessions->touch(session)) {
        HttpResponse expired;
        expired.status = 403;
        expired.contentType = "application/json; charset=utf-8";
        expired.body = "{\"SessionExpired\":\"Oturum sona erdi\"}";
        return expired;
    }
    if (session.isEmpty())
        session = m_sessions->open();
    HttpResponse response = dispatch(request);
    const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(m_sessions->lifetime).count();
    response.headers.append(qMakePair(
        QByteArray("Pragma"), "dssession=" + session + ",dssessionexpires=" + QByteArray::number(ms)));
    return response;
}

HttpResponse DataSnapHandler::dispatch(const HttpRequest& request)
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
    const QString className = wire::decodePathSegment(segments[2]);
    if (className.compare(QLatin1String("CloseSession"), Qt::CaseInsensitive) == 0) {
        HttpResponse ok;
        ok.body = "{\"result\":[]}";
        return ok;
    }
    if (className.compare(QLatin1String("TServerMethods1"), Qt::CaseInsensitive) != 0)
        return errorResponse(500, QStringLiteral("Sınıf bulunamadı: ") + className);
    if (segments.size() < 4)
        return errorResponse(500, QStringLiteral("Metot adı eksik"));

    QString name = wire::decodePathSegment(segments[3]);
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
        pathInputs.append(wire::decodePathSegment(segments[i]));
    static const QSet<QString> catalogueMethods = {
        QStringLiteral("StokAraDulvane"), QStringLiteral("DepartmanlariGetir"), QStringLiteral("YenilerVer"),
        QStringLiteral("KampanyaliVer")};
    QByteArray cacheKey;
    if (m_cache && catalogueMethods.contains(spec->name)) {
        cacheKey =
            spec->name.toUtf8() + '\n' + pathInputs.join(u'/').toUtf8() + '\n' + query + '\n' + request.body;
        if (auto cached = m_cache->find(cacheKey)) {
            cached->status = request.method == "PUT" ? 201 : 200;
            return *cached;
        }
    }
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
    HttpResponse response;
    response.status = request.method == "PUT" ? 201 : 200;
    if (m_methods.writesOwnAnswer(spec->name)) {
        Outcome<QByteArray> answer = m_methods.callForAnswer(*spec, inputs);
        if (!answer)
            return errorResponse(500, answer.error());
        response.contentType = "application/json; charset=utf-8";
        response.body = answer.take();
        if (!cacheKey.isEmpty())
            m_cache->store(cacheKey, response);
        return response;
    }
    Outcome<Outputs> outputs = m_methods.call(*spec, inputs);
    if (!outputs)
        return errorResponse(500, outputs.error());

    bool raw = false;
    const bool jsonStreams =
        queryValue(query, "json").compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    if (!wire::encodeResponse(*spec, outputs.value(), jsonStreams, response.body, &raw, &error))
        return errorResponse(500, error);
    response.contentType =
        raw ? QByteArray("application/octet-stream") : QByteArray("application/json; charset=utf-8");
    if (!cacheKey.isEmpty())
        m_cache->store(cacheKey, response);
    return response;
}

} // namespace kestrova::server
