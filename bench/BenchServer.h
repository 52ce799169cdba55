#pragma once

// The reference server for a benchmark: started on free loopback ports with a fresh demo database in
// a temporary folder, stopped when the object goes. Header-only; the program passes the server's path.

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
        QProcess admin;
        admin.start(m_program, {QStringLiteral("register"), QStringLiteral("--db"), database(),
                                QStringLiteral("--machine-id"), machine, QStringLiteral("--user"), user});
        return admin.waitForFinished(60000) && admin.exitCode() == 0;
    }

    quint16 port() const { return m_port; }
    qint64 pid() const { return m_server.processId(); }
    QString database() const { return m_dir.filePath(QStringLiteral("bench.db")); }
    const QTemporaryDir& folder() const { return m_dir; }

private:
    QString m_program;
    QTemporaryDir m_dir;
    QProcess m_server;
    quint16 m_port = 0;
};

template <class T> T median(QList<T> v)
{
    if (v.isEmpty())
        return T(-1);
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace kestrova::bench
