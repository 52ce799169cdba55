#pragma once

// The reference server for a benchmark: started on free loopback ports with a fresh demo database in
// a temporary folder, stopped when the object goes (the tests' ServerProcess). The program passes the
// server's path and links kestrova_support.
// With KESTROVA_SERVER=HOST:PORT set, the server runs elsewhere (bench/link/run.sh starts it across a
// shaped link) and nothing is started; KESTROVA_SERVER_DB then names its database, for registering
// the bench's computer.

#include "tests/support/ServerProcess.h"

#include <QList>
#include <QTemporaryDir>
#include <algorithm>

namespace kestrova::bench {

class BenchServer
{
public:
    explicit BenchServer(QString program)
        : m_program(program), m_server(std::move(program), m_dir.filePath(QStringLiteral("server.log")))
    {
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
            m_externalPort = colon > 0 ? quint16(external.mid(colon + 1).toUInt()) : quint16(9090);
            return m_externalPort != 0;
        }
        return m_server.start(
            QStringList{QStringLiteral("--db"), database(), QStringLiteral("--demo-size"), demoSize} + extra);
    }

    bool registerMachine(const QString& machine, const QString& user)
    {
        if (m_external && database().isEmpty())
            return true; // registered by whoever started it
        return test::ServerProcess::runCommand(m_program, {QStringLiteral("register"), QStringLiteral("--db"),
                                                           database(), QStringLiteral("--machine-id"),
                                                           machine, QStringLiteral("--user"), user});
    }

    quint16 port() const { return m_external ? m_externalPort : m_server.port(); }
    // The address the client reaches the server at.
    QString host() const { return m_host; }
    QString hostPort() const
    {
        return (m_host.contains(QLatin1Char(':')) ? QLatin1Char('[') + m_host + QLatin1Char(']') : m_host) +
               QLatin1Char(':') + QString::number(port());
    }
    bool external() const { return m_external; }
    qint64 pid() const { return m_external ? 0 : m_server.pid(); }
    QString database() const
    {
        return m_external ? qEnvironmentVariable("KESTROVA_SERVER_DB") : m_dir.filePath(QStringLiteral("bench.db"));
    }
    const QTemporaryDir& folder() const { return m_dir; }

private:
    QString m_program;
    QTemporaryDir m_dir; // before m_server: the server stops before its folder goes
    test::ServerProcess m_server;
    QString m_host = QStringLiteral("127.0.0.1");
    quint16 m_externalPort = 0;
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
