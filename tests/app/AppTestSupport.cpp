/*
 * Starts and shares the reference server processes the app tests talk to, and prepares the client
 * side of each test program. ReferenceServer::shared makes one server per name on first use;
 * start() writes the setup file, launches a ServerProcess and publishes its port, web port,
 * database and setup file in an environment variable, as sharedFolder() does with its folder, so a
 * death-test child reuses both instead of starting its own. cleanUpAtExit() registers one exit
 * handler that stops every server and removes the folders this process made. withDatabase() opens
 * a server's database on a throwaway connection for the query helpers. prepareClient() points HOME
 * and the server variables at all this, cancels leftover driver timers and starts the watcher for
 * unanswered message boxes.
 */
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
#include <QUrl>
#include <QUuid>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace kestrova::test {

namespace {

// The server program's path is fixed at build time through KESTROVA_SERVER_PROGRAM.
QString serverProgram()
{
    return QStringLiteral(KESTROVA_SERVER_PROGRAM);
}

// Never deleted; each is stopped by the exit handler, including one whose start failed.
QList<ServerProcess*> g_servers;
QStringList g_folders; // created by this process (not by a death-test child)

// With KESTROVA_TEST_BACKEND=postgresql the servers keep their data on the PostgreSQL cluster of
// KESTROVA_TEST_POSTGRES (postgresql://user@host:port/maintenance-database), each in a database of
// its own (left for the cluster to go with: scripts/test.sh throws it away); otherwise in an SQLite
// file.
bool onPostgres()
{
    // Only the exact value postgresql selects PostgreSQL; any other value or none means SQLite.
    return qgetenv("KESTROVA_TEST_BACKEND") == "postgresql";
}

// Opens `database` (an SQLite file or a postgresql:// address) for `f`, read-only where it can.
template <class F> auto withDatabase(const QString& database, F&& f)
{
    // A fresh connection name per call keeps separate uses from sharing a connection; the inner
    // block ends the QSqlDatabase object before removeDatabase(), as Qt requires for a connection
    // no longer in use.
    const QString name = QUuid::createUuid().toString();
    // Default-initialised and returned as is when the database will not open: sessionEvents then
    // gives 0, not its -1 for a failed query, and mailColumn an empty list.
    decltype(f(std::declval<QSqlDatabase&>())) result{};
    {
        QSqlDatabase db;
        if (database.startsWith(QLatin1String("postgresql://"))) {
            const QUrl url(database);
            db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            db.setHostName(url.host());
            // Without a port in the address, 5432 is used.
            db.setPort(url.port(5432));
            db.setUserName(url.userName());
            db.setPassword(url.password());
            // The URL path minus its leading slash is the database name: /postgres gives postgres.
            db.setDatabaseName(url.path().mid(1));
        } else {
            db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(database);
            // SQLite is opened read-only and waits up to five seconds while the server holds a
            // lock.
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
        }
        if (db.open())
            result = f(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

// A new database on the cluster for the server `name`; empty when it could not be made.
QString newPostgresDatabase(const char* name)
{
    // Without the cluster variable no database is made and the caller reports the error.
    const QString cluster = qEnvironmentVariable("KESTROVA_TEST_POSTGRES");
    if (cluster.isEmpty())
        return {};
    // Process id and server name keep parallel programs apart: pid 4242 and name main give
    // kestrova_app_4242_main.
    const QString database =
        QStringLiteral("kestrova_app_%1_%2").arg(QCoreApplication::applicationPid()).arg(QLatin1String(name));
    const bool made = withDatabase(cluster, [&](QSqlDatabase& db) {
        QSqlQuery q(db);
        // A leftover database of the same name is dropped first, its connections forced closed;
        // only the CREATE's outcome decides the result.
        q.exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(database));
        return q.exec(QStringLiteral("CREATE DATABASE ") + database);
    });
    if (!made)
        return {};
    // The cluster address keeps its user, host and port; only the path changes to the new
    // database.
    QUrl url(cluster);
    url.setPath(u'/' + database);
    return url.toString();
}

// Stops the servers and removes the folders when the test program ends.
void cleanUpAtExit()
{
    // The static's initialiser runs once per process, so however often this is called the exit
    // handler is registered once.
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
    // If KESTROVA_TEST_DIR_<name> is already set, whether earlier in this process or inherited by
    // a death-test child, that folder is reused and not listed for removal, so a child never
    // deletes its parent's folder.
    const QByteArray key = QByteArray("KESTROVA_TEST_DIR_") + name;
    QString dir = qEnvironmentVariable(key.constData());
    if (dir.isEmpty()) {
        // For example a temp folder named kestrova-app-test-4242-home for pid 4242 and name home.
        dir = QDir::temp().filePath(QStringLiteral("kestrova-app-test-%1-%2")
                                        .arg(QCoreApplication::applicationPid())
                                        .arg(QLatin1String(name)));
        // Anything left from an earlier run with the same name is removed before the folder is
        // made again.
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
    // One server per name for the whole process. A later call with the same name ignores its
    // extraArgs, and a server whose start failed stays in the map with ok false and is not started
    // again.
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
        if (parts.size() == 4) {
            port = quint16(parts[0].toUInt());
            webPort = quint16(parts[1].toUInt());
            database = parts[2];
            setupFile = parts[3];
            ok = true;
            return true;
        }
    }
    const QString folder = sharedFolder(name);
    // The SQLite file in the folder, replaced by a cluster address when running on PostgreSQL.
    database = QDir(folder).filePath(QStringLiteral("kestrova.db"));
    if (onPostgres()) {
        database = newPostgresDatabase(name);
        if (database.isEmpty()) {
            error = QStringLiteral("no PostgreSQL database for the tests (KESTROVA_TEST_POSTGRES: %1)")
                        .arg(qEnvironmentVariable("KESTROVA_TEST_POSTGRES"));
            return false;
        }
    }
    const QString setup = QDir(folder).filePath(QStringLiteral("setup.bin"));
    {
        // The "installer": 3 MB of a known pattern, so the download shows progress and can be compared.
        QFile file(setup);
        if (file.open(QIODevice::WriteOnly)) {
            // One 1 MiB block whose byte i is i*7+3 kept to a char: byte 0 is 3, byte 1 is 10,
            // byte 37 is 262, stored as 6. The same block is written three times; if the file will
            // not open, nothing is written but setupFile is still set.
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
    // Listed before start() so the exit handler stops it even when start fails.
    g_servers.append(process);
    // Each start resets the database with the small demo data and two threads; extraArgs come
    // last.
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
    // Published only after a successful start, for children of this process to pick up.
    qputenv(key.constData(),
            QStringLiteral("%1|%2|%3|%4").arg(port).arg(webPort).arg(database, setupFile).toUtf8());
    cleanUpAtExit();
    ok = true;
    return true;
}

// Runs the server program as a one-off command with args followed by --db and this server's
// database; a failure's text lands in error.
bool ReferenceServer::runAdmin(const QStringList& args)
{
    return ServerProcess::runCommand(serverProgram(), QStringList(args) << QStringLiteral("--db") << database,
                                     &error);
}

bool ReferenceServer::registerMachine(const QString& machineId, const QString& user)
{
    // The removal's result is ignored, so registering a machine id that is already registered
    // replaces it.
    unregisterMachine(machineId);
    return runAdmin({QStringLiteral("register"), QStringLiteral("--machine-id"), machineId,
                     QStringLiteral("--user"), user});
}

bool ReferenceServer::unregisterMachine(const QString& machineId)
{
    return runAdmin({QStringLiteral("remove"), QStringLiteral("--machine-id"), machineId});
}


// Counts the rows of oturumlar whose olay equals event; -1 when the query fails.
int ReferenceServer::sessionEvents(const QString& event)
{
    return withDatabase(database, [&](QSqlDatabase& db) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT COUNT(*) FROM oturumlar WHERE olay = ?"));
        q.addBindValue(event);
        return q.exec() && q.next() ? q.value(0).toInt() : -1;
    });
}

// One column of mailler in sirano order; the column name goes into the SQL text itself.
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
    // One line per call: the target and its arguments joined by |, so open("a.pdf", {"x"}) appends
    // a.pdf|x.
    file.write((QStringList{target} + arguments).join(u'|').toUtf8() + '\n');
    return true;
}

QStringList RecordingShell::lines() const
{
    QFile file(m_file);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Empty lines are dropped; a file that cannot be read gives an empty list.
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

QObject* driverParent()
{
    // Made on first call as a child of the application object; the test drivers' timers hang under
    // it.
    static QObject* parent = new QObject(QCoreApplication::instance());
    return parent;
}

void cancelDrivers()
{
    // Only the timers directly under driverParent() are deleted, which stops them.
    qDeleteAll(driverParent()->findChildren<QTimer*>(Qt::FindDirectChildrenOnly));
}

void failOnUnansweredMessages()
{
    // A message box nobody queued an answer for would wait for ever on the offscreen platform.
    auto* timer = new QTimer(driverParent());
    // Shared by the timer's copies of the lambda; invalid means no message box is being timed.
    auto since = std::make_shared<QElapsedTimer>();
    timer->setInterval(100);
    QObject::connect(timer, &QTimer::timeout, [since] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // No visible modal message box: the clock is cleared, so the five seconds start again with
        // the next box.
        if (!box || !box->isVisible()) {
            since->invalidate();
            return;
        }
        if (!since->isValid())
            since->start();
        // A box still open after five seconds fails the test and is rejected, so the test can go
        // on.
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
    // Starts the main server if this is its first use.
    ReferenceServer& server = ReferenceServer::instance();
    qputenv("KESTROVA_SERVER", server.hostPort().toUtf8());
    qputenv("KESTROVA_WEB", server.webBase().toUtf8());
    // Old timers go first, so repeated calls leave one watcher and not a growing number.
    cancelDrivers();
    failOnUnansweredMessages();
    MessageDialog::reset();
    FileDialog::reset();
    // Connection retries then follow each other without sleeping.
    setConnectSleeper([](std::chrono::milliseconds) {});
    QFile::remove(SettingsFilePath());
}

} // namespace kestrova::test
