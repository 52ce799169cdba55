#pragma once

// The reference server for a benchmark: started on free loopback ports with a fresh demo database in
// a temporary folder, stopped when the object goes. Header-only; the program passes the server's path.
// With KESTROVA_SERVER=HOST:PORT set, the server runs elsewhere (bench/link/run.sh starts it across a
// shaped link) and nothing is started; KESTROVA_SERVER_DB then names its database, for registering
// the bench's computer.

#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>

namespace kestrova::bench {

class BenchServer
{
public:
    explicit BenchServer(QString program) : m_program(std::move(program)) {}
    ~BenchServer()
    {
        m_server.terminate();
        m_server.waitForFinished(5000);
    }

    // `demoSize` "small" (2,000 stock items) or "full"; `extra` further server options.
    bool start(const QString& demoSize, const QStringList& extra = {})
    {
        const QString external = qEnvironmentVariable("KESTROVA_SERVER");
        if (!external.isEmpty()) {
            const qsizetype colon = external.lastIndexOf(QLatin1Char(':'));
            m_external = true;
            m_host = colon > 0 ? external.left(colon) : external;
            if (m_host.startsWith(QLatin1Char('[')) && m_host.endsWith(QLatin1Char(']')))
                m_host = m_host.mid(1, m_host.size() - 2);
            m_port = colon > 0 ? quint16(external.mid(colon + 1).toUInt()) : quint16(9090);
            return m_port != 0;
        }
        const QString log = m_dir.filePath(QStringLiteral("server.log"));
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        m_server.setStandardOutputFile(log);
        QStringList args{QStringLiteral("serve"), QStringLiteral("--port"), QStringLiteral("0"),
                         QStringLiteral("--web-port"), QStringLiteral("0"), QStringLiteral("--bind"),
                         QStringLiteral("127.0.0.1"), QStringLiteral("--db"), database(),
                         QStringLiteral("--demo-size"), demoSize};
        args += extra;
        m_server.start(m_program, args);
        m_server.waitForStarted(10000);
        QElapsedTimer waited;
        waited.start();
        while (m_port == 0 && waited.elapsed() < 180000 && m_server.state() == QProcess::Running) {
            m_server.waitForFinished(50);
            QFile f(log);
            if (f.open(QIODevice::ReadOnly)) {
                const auto m = QRegularExpression(QStringLiteral("datasnap-port: (\\d+)"))
                                   .match(QString::fromUtf8(f.readAll()));
                if (m.hasMatch())
                    m_port = quint16(m.captured(1).toUInt());
            }
        }
        return m_port != 0;
    }

    bool registerMachine(const QString& machine, const QString& user)
    {
        if (m_external && database().isEmpty())
            return true; // registered by whoever started it
        QProcess admin;
        admin.start(m_program, {QStringLiteral("register"), QStringLiteral("--db"), database(),
                                QStringLiteral("--machine-id"), machine, QStringLiteral("--user"), user});
        return admin.waitForFinished(60000) && admin.exitCode() == 0;
    }

    quint16 port() const { return m_port; }
    // The address the client reaches the server at.
    QString host() const { return m_host; }
    QString hostPort() const
    {
        return (m_host.contains(QLatin1Char(':')) ? QLatin1Char('[') + m_host + QLatin1Char(']') : m_host) +
               QLatin1Char(':') + QString::number(m_port);
    }
    bool external() const { return m_external; }
    qint64 pid() const { return m_server.processId(); }
    QString database() const
    {
        return m_external ? qEnvironmentVariable("KESTROVA_SERVER_DB") : m_dir.filePath(QStringLiteral("bench.db"));
    }
    const QTemporaryDir& folder() const { return m_dir; }

private:
    QString m_program;
    QTemporaryDir m_dir;
    QProcess m_server;
    QString m_host = QStringLiteral("127.0.0.1");
    quint16 m_port = 0;
    bool m_external = false;
};

template <class T> T median(QList<T> v)
{
    if (v.isEmpty())
        return T(-1);
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace kestrova::bench
