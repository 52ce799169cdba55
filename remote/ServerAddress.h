#pragma once

// Where the application server and its plain-web pages are. One production default, overridden by
// the environment (KESTROVA_SERVER=HOST:PORT, KESTROVA_WEB=URL) and then by the command line
// (--server HOST:PORT, --web URL), for the client and for kestrova-call alike.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace kestrova {

struct ServerAddress
{
    QString host;
    quint16 port = 0;
    QUrl webBase; // always ends with '/'

    // A page or file under the web base, e.g. webUrl("onlineodeme.aspx?carinosu=12").
    QUrl webUrl(const QString& relative) const;
};

inline constexpr const char* kDefaultServerHost = "siparis.kestrova.com.tr";
inline constexpr quint16 kDefaultServerPort = 9090;

// The production default: kDefaultServerHost:9090, web http://HOST/.
ServerAddress defaultServerAddress();

// "HOST:PORT" (or "[IPv6]:PORT"; a missing port means 9090).
bool parseHostPort(const QString& text, QString& host, quint16& port, QString* error = nullptr);

// Applies the environment, then the options found in `args`, which are removed from it
// ("--server X", "--server=X", "--web X", "--web=X"). Without --web/KESTROVA_WEB the web base follows
// the chosen host: http://HOST/.
bool resolveServerAddress(QStringList& args, ServerAddress& out, QString* error = nullptr,
                          const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());

} // namespace kestrova
