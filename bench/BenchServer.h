#pragma once

// The reference server for a benchmark: started on free loopback ports with a fresh demo database in
// a temporary folder, stopped when the object goes (the tests' ServerProcess). The program passes the
// server's path and links kestrova_support.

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
        return m_server.start(
            QStringList{QStringLiteral("--db"), database(), QStringLiteral("--demo-size"), demoSize} + extra);
    }

    bool registerMachine(const QString& machine, const QString& user)
    {
        return test::ServerProcess::runCommand(m_program, {QStringLiteral("register"), QStringLiteral("--db"),
                                                           database(), QStringLiteral("--machine-id"),
                                                           machine, QStringLiteral("--user"), user});
    }

    quint16 port() const { return m_server.port(); }
    qint64 pid() const { return m_server.pid(); }
    QString database() const { return m_dir.filePath(QStringLiteral("bench.db")); }
    const QTemporaryDir& folder() const { return m_dir; }

private:
    QString m_program;
    QTemporaryDir m_dir; // before m_server: the server stops before its folder goes
    test::ServerProcess m_server;
};

template <class T> T median(QList<T> v)
{
    if (v.isEmpty())
        return T(-1);
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace kestrova::bench
