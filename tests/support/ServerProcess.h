#pragma once

// The reference server as a child process, for the tests and the benchmarks alike: "serve" on free
// loopback ports, its output in a log file, the ports read from that log; stopped when the object
// goes. Qt Core only (no test framework), so a benchmark program can link it too.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace kestrova::test {

class ServerProcess
{
public:
    // `program` is the server executable; its output goes to `logFile` (a pipe that nobody reads would
    // stall the server once it is full).
    ServerProcess(QString program, QString logFile);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Starts the server with `options` (--db, --demo-size, …) and waits at most `waitMs` for both of its
    // ports; false with error() when it ended or stayed silent.
    bool start(const QStringList& options, int waitMs = 180000);

    quint16 port() const { return m_port; }       // the DataSnap REST port
    quint16 webPort() const { return m_webPort; } // the web (virtual POS) port
    qint64 pid() const { return m_process.processId(); }
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    QString error() const { return m_error; }
    QString output() const; // the log so far

    // Asks the server to stop and waits for it.
    void stop();
    // Ends it at once (SIGKILL): no chance to clean up.
    void kill();

    // Runs one administration command of `program` (register, remove, …) to its end; the program's
    // output in `output`. True when it ended normally with exit code 0.
    static bool runCommand(const QString& program, const QStringList& args, QString* output = nullptr,
                           int waitMs = 60000);

private:
    QString m_program;
    QString m_logFile;
    QProcess m_process;
    quint16 m_port = 0;
    quint16 m_webPort = 0;
    QString m_error;
};

} // namespace kestrova::test
