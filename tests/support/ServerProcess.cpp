#include "tests/support/ServerProcess.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>

namespace kestrova::test {

ServerProcess::ServerProcess(QString program, QString logFile)
    : m_program(std::move(program)), m_logFile(std::move(logFile))
{
}

ServerProcess::~ServerProcess()
{
    stop();
}

bool ServerProcess::start(const QStringList& options, int waitMs)
{
    // These are cleared first so that a failed start never leaves ports or an error from an
    // earlier run.
    m_port = 0;
    m_webPort = 0;
    m_error.clear();
    m_process.setProgram(m_program);
    m_process.setArguments(QStringList{QStringLiteral("serve"), QStringLiteral("--port"), QStringLiteral("0"),
                                       QStringLiteral("--web-port"), QStringLiteral("0"),
                                       QStringLiteral("--bind"), QStringLiteral("127.0.0.1")} +
                           options);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.setStandardOutputFile(m_logFile);
    m_process.start();
    if (!m_process.waitForStarted(10000)) {
        m_error = QStringLiteral("kestrova-server did not start: ") + m_process.errorString();
        return false;
    }
    static const QRegularExpression restLine(QStringLiteral("datasnap-port: (\\d+)"));
    static const QRegularExpression webLine(QStringLiteral("web-port: (\\d+)"));
    QElapsedTimer waited;
    waited.start();
    // The loop ends once both ports are known, the process has ended, or waitMs has passed.
    while ((m_port == 0 || m_webPort == 0) && running() && waited.elapsed() < waitMs) {
        m_process.waitForFinished(50); // sleeps while the server fills its database
        // The whole log is read again on each pass, and each match takes the first line of its
        // kind.
        const QString text = output();
        if (const auto m = restLine.match(text); m.hasMatch())
            m_port = quint16(m.captured(1).toUInt());
        if (const auto m = webLine.match(text); m.hasMatch())
            m_webPort = quint16(m.captured(1).toUInt());
    }
    if (m_port == 0 || m_webPort == 0) {
        m_error = QStringLiteral("kestrova-server did not report its ports: ") + output();
        return false;
    }
    return true;
}

QString ServerProcess::output() const
{
    QFile file(m_logFile);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void ServerProcess::stop()
{
    if (!running())
        return;
    m_process.terminate();
    // If the process has not ended five seconds after terminate, it is killed.
    if (!m_process.waitForFinished(5000))
        kill();
}

void ServerProcess::kill()
{
    if (!running())
        return;
    m_process.kill();
    m_process.waitForFinished(10000);
}

bool ServerProcess::runCommand(const QString& program, const QStringList& args, QString* output, int waitMs)
{
    QProcess command;
    command.setProcessChannelMode(QProcess::MergedChannels);
    command.start(program, args);
    // ended is false on a timeout or a crash; the output is read in either case.
    const bool ended = command.waitForFinished(waitMs) && command.exitStatus() == QProcess::NormalExit;
    if (output)
        *output = QString::fromUtf8(command.readAll());
    return ended && command.exitCode() == 0;
}

} // namespace kestrova::test
