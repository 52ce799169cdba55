#include "AppTestSupport.h"

#include "common/FileDialog.h"
#include "common/Folders.h"
#include "common/IniFile.h"
#include "common/MessageDialog.h"
#include "remote/EnsureConnected.h"
#include "tests/support/ServerProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace kestrova::test {

namespace {

QString serverProgram()
{
    return QStringLiteral(KESTROVA_SERVER_PROGRAM);
}

QList<ServerProcess*> g_servers;
QStringList g_folders; // created by this process (not by a death-test child)

// Stops the servers and removes the folders when the test program ends.
void cleanUpAtExit()
{
    static const bool registered = [] {
        std::atexit([] {
            for (ServerProcess* p : g_servers)
                p->stop();
            for (const QString& folder : g_folders)
                QDir(folder).removeRecursively();
        });
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace

QString sharedFolder(const char* name)
{
    const QByteArray key = QByteArray("KESTROVA_TEST_DIR_") + name;
    QString dir = qEnvironmentVariable(key.constData());
    if (dir.isEmpty()) {
        dir = QDir::temp().filePath(QStringLiteral("kestrova-app-test-%1-%2")
                                        .arg(QCoreApplication::applicationPid())
                                        .arg(QLatin1String(name)));
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        qputenv(key.constData(), dir.toUtf8());
        g_folders.append(dir);
        cleanUpAtExit();
    }
    return dir;
}

ReferenceServer& ReferenceServer::instance()
{
    return shared("main", {});
}

ReferenceServer& ReferenceServer::shared(const char* name, const QStringList& extraArgs)
{
    static std::map<QByteArray, std::unique_ptr<ReferenceServer>> servers;
    auto& slot = servers[QByteArray(name)];
    if (!slot) {
        slot = std::make_unique<ReferenceServer>();
        slot->start(name, extraArgs);
    }
    return *slot;
}

bool ReferenceServer::start(const char* name, const QStringList& extraArgs)
{
    // A death-test child uses the parent's server.
    const QByteArray key = QByteArray("KESTROVA_TEST_SERVER_") + name;
    const QString shared = qEnvironmentVariable(key.constData());
    if (!shared.isEmpty()) {
        const QStringList parts = shared.split(u'|');
        if (parts.size() == 3) {
            port = quint16(parts[0].toUInt());
            webPort = quint16(parts[1].toUInt());
            database = parts[2];
            setupFile = QDir(QFileInfo(database).absolutePath()).filePath(QStringLiteral("setup.bin"));
            ok = true;
            return true;
        }
    }
    const QString folder = sharedFolder(name);
    database = QDir(folder).filePath(QStringLiteral("kestrova.db"));
    const QString setup = QDir(folder).filePath(QStringLiteral("setup.bin"));
    {
        // The "installer": 3 MB of a known pattern, so the download shows progress and can be compared.
        QFile file(setup);
        if (file.open(QIODevice::WriteOnly)) {
            QByteArray block(1024 * 1024, '\0');
            for (int i = 0; i < block.size(); ++i)
                block[i] = char(i * 7 + 3);
            for (int i = 0; i < 3; ++i)
                file.write(block);
        }
    }
    setupFile = setup;
    // Never deleted here: the servers stop when the test program ends.
    auto* process = new ServerProcess(serverProgram(), QDir(folder).filePath(QStringLiteral("server.log")));
    g_servers.append(process);
    if (!process->start(QStringList{QStringLiteral("--db"), database, QStringLiteral("--reset"),
                                    QStringLiteral("--demo-size"), QStringLiteral("small"),
                                    QStringLiteral("--threads"), QStringLiteral("2"),
                                    QStringLiteral("--setup-file"), setup} +
                        extraArgs)) {
        error = process->error();
        return false;
    }
    port = process->port();
    webPort = process->webPort();
    qputenv(key.constData(), QStringLiteral("%1|%2|%3").arg(port).arg(webPort).arg(database).toUtf8());
    cleanUpAtExit();
    ok = true;
    return true;
}

bool ReferenceServer::runAdmin(const QStringList& args)
{
    return ServerProcess::runCommand(serverProgram(), QStringList(args) << QStringLiteral("--db") << database,
                                     &error);
}

bool ReferenceServer::registerMachine(const QString& machineId, const QString& user)
{
    unregisterMachine(machineId);
    return runAdmin({QStringLiteral("register"), QStringLiteral("--machine-id"), machineId,
                     QStringLiteral("--user"), user});
}

bool ReferenceServer::unregisterMachine(const QString& machineId)
{
    return runAdmin({QStringLiteral("remove"), QStringLiteral("--machine-id"), machineId});
}

namespace {

template <class F> auto withDatabase(const QString& path, F&& f)
{
    const QString name = QUuid::createUuid().toString();
    decltype(f(std::declval<QSqlDatabase&>())) result{};
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
        if (db.open())
            result = f(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

} // namespace

int ReferenceServer::sessionEvents(const QString& event)
{
    return withDatabase(database, [&](QSqlDatabase& db) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT COUNT(*) FROM oturumlar WHERE olay = ?"));
        q.addBindValue(event);
        return q.exec() && q.next() ? q.value(0).toInt() : -1;
    });
}

QStringList ReferenceServer::mailColumn(const QString& column)
{
    return withDatabase(database, [&](QSqlDatabase& db) {
        QStringList values;
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("SELECT %1 FROM mailler ORDER BY sirano").arg(column))) {
            while (q.next())
                values << q.value(0).toString();
        }
        return values;
    });
}

QStringList ReferenceServer::mailSubjects()
{
    return mailColumn(QStringLiteral("baslik"));
}
QStringList ReferenceServer::mailContents()
{
    return mailColumn(QStringLiteral("icerik"));
}

bool RecordingShell::open(const QString& target, const QStringList& arguments)
{
    QFile file(m_file);
    if (!file.open(QIODevice::Append))
        return false;
    file.write((QStringList{target} + arguments).join(u'|').toUtf8() + '\n');
    return true;
}

QStringList RecordingShell::lines() const
{
    QFile file(m_file);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

QObject* driverParent()
{
    static QObject* parent = new QObject(QCoreApplication::instance());
    return parent;
}

void cancelDrivers()
{
    qDeleteAll(driverParent()->findChildren<QTimer*>(Qt::FindDirectChildrenOnly));
}

void failOnUnansweredMessages()
{
    // A message box nobody queued an answer for would wait for ever on the offscreen platform.
    auto* timer = new QTimer(driverParent());
    auto since = std::make_shared<QElapsedTimer>();
    timer->setInterval(100);
    QObject::connect(timer, &QTimer::timeout, [since] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) {
            since->invalidate();
            return;
        }
        if (!since->isValid())
            since->start();
        if (since->elapsed() > 5000) {
            ADD_FAILURE() << "unanswered message: " << box->text().toStdString();
            box->reject();
            since->invalidate();
        }
    });
    timer->start();
}

void prepareClient()
{
    // A home of this test program's own: settings, documents and the installer of parallel test
    // programs must not meet.
    qputenv("HOME", sharedFolder("home").toUtf8());
    ReferenceServer& server = ReferenceServer::instance();
    qputenv("KESTROVA_SERVER", server.hostPort().toUtf8());
    qputenv("KESTROVA_WEB", server.webBase().toUtf8());
    cancelDrivers();
    failOnUnansweredMessages();
    MessageDialog::reset();
    FileDialog::reset();
    setConnectSleeper([](std::chrono::milliseconds) {});
    QFile::remove(SettingsFilePath());
}

} // namespace kestrova::test
