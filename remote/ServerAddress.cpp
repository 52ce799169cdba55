/*
 * Resolves where the server and its web pages live: `resolveServerAddress` starts from
 * `defaultServerAddress`, takes the environment values, lets any non-empty command-line option
 * replace them, and parses the results. `parseHostPort` fills host and port, and the web base is
 * then rebuilt from the chosen host unless a web URL was given, which `parseWeb` checks and
 * normalises. Every parser writes its outputs only on success and reports failures through the
 * optional error string. The anonymous-namespace helpers are used only by these functions.
 */
#include "ServerAddress.h"

namespace kestrova {

QUrl ServerAddress::webUrl(const QString& relative) const
{
    return webBase.resolved(QUrl(relative));
}

namespace {

// No port is set, so the web pages use the scheme's default port, whatever the server port is.
QUrl webBaseFor(const QString& host)
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host);
    url.setPath(QStringLiteral("/"));
    return url;
}

bool parseWeb(const QString& text, QUrl& out, QString* error)
{
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) ||
        url.host().isEmpty()) {
        if (error)
            *error = QStringLiteral("Geçersiz web adresi: %1").arg(text);
        return false;
    }
    if (!url.path().endsWith(QLatin1Char('/')))
        url.setPath(url.path() + QLatin1Char('/'));
    out = url;
    return true;
}

// Takes "--name value" or "--name=value" out of args; empty when absent.
bool takeOption(QStringList& args, const QString& name, QString& value, QString* error)
{
    // Only the first occurrence is taken out, so a repeated option leaves its later copies in
    // `args`. "--server=" yields an empty value, which the caller treats as absent.
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == name) {
            // A trailing "--server" with nothing after it is the only failure; an absent option
            // returns true and leaves `value` untouched.
            if (i + 1 >= args.size()) {
                if (error)
                    *error = QStringLiteral("%1 bir değer ister").arg(name);
                return false;
            }
            value = args[i + 1];
            args.remove(i, 2);
            return true;
        }
        if (a.startsWith(name + QLatin1Char('='))) {
            value = a.mid(name.size() + 1);
            args.removeAt(i);
            return true;
        }
    }
    return true;
}

} // namespace

ServerAddress defaultServerAddress()
{
    ServerAddress a;
    a.host = QString::fromLatin1(kDefaultServerHost);
    a.port = kDefaultServerPort;
    a.webBase = webBaseFor(a.host);
    return a;
}

// Without brackets the text is split at its last colon, so an IPv6 literal needs brackets. For
// "[::1]:8080", `close` is 4, `p` becomes "8080" and `h` becomes "::1".
bool parseHostPort(const QString& text, QString& host, quint16& port, QString* error)
{
    QString h = text.trimmed();
    QString p;
    if (h.startsWith(QLatin1Char('['))) {
        const qsizetype close = h.indexOf(QLatin1Char(']'));
        if (close < 0) {
            if (error)
                *error = QStringLiteral("Geçersiz sunucu adresi: %1").arg(text);
            return false;
        }
        p = h.mid(close + 1);
        h = h.mid(1, close - 1);
        if (!p.isEmpty() && !p.startsWith(QLatin1Char(':'))) {
            if (error)
                *error = QStringLiteral("Geçersiz sunucu adresi: %1").arg(text);
            return false;
        }
        p = p.mid(1);
    } else if (const qsizetype colon = h.lastIndexOf(QLatin1Char(':')); colon >= 0) {
        p = h.mid(colon + 1);
        h = h.left(colon);
    }
    bool ok = true;
    // An empty port, as in "host" or "host:", falls back to the default. Non-digits fail `toUInt`,
    // and the range check keeps only 1 to 65535.
    const uint value = p.isEmpty() ? kDefaultServerPort : p.toUInt(&ok);
    if (h.isEmpty() || h.contains(QLatin1Char('/')) || h.contains(QLatin1Char(' ')) || !ok || value == 0 ||
        value > 65535) {
        if (error)
            *error = QStringLiteral("Geçersiz sunucu adresi: %1 (HOST:PORT bekleniyordu)").arg(text);
        return false;
    }
    host = h;
    port = quint16(value);
    return true;
}

// If --server has no value, the function returns before --web is looked for, so that option stays
// in `args`.
bool resolveServerAddress(QStringList& args, ServerAddress& out, QString* error,
                          const QProcessEnvironment& env)
{
    ServerAddress a = defaultServerAddress();
    QString server = env.value(QStringLiteral("KESTROVA_SERVER"));
    QString web = env.value(QStringLiteral("KESTROVA_WEB"));
    QString option;
    if (!takeOption(args, QStringLiteral("--server"), option, error))
        return false;
    if (!option.isEmpty())
        server = option;
    option.clear();
    if (!takeOption(args, QStringLiteral("--web"), option, error))
        return false;
    if (!option.isEmpty())
        web = option;

    if (!server.isEmpty() && !parseHostPort(server, a.host, a.port, error))
        return false;
    // The web base is derived after the host is parsed, so a chosen server also moves the web
    // pages; a given web URL then replaces it.
    a.webBase = webBaseFor(a.host);
    if (!web.isEmpty() && !parseWeb(web, a.webBase, error))
        return false;
    out = a;
    return true;
}

} // namespace kestrova
