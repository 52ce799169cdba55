// kestrova-server: the reference application server (DataSnap REST + plain web) with its demo data,
// and the administration of the machine identifiers that sign in.

#include "model/identity/Identity.h"
#include "server/http/DataSnapHandler.h"
#include "server/http/HttpServer.h"
#include "server/http/WebHandler.h"
#include "server/methods/ServerMethods.h"
#include "server/storage/DemoData.h"
#include "server/storage/Schema.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTextStream>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <malloc.h>
#include <unistd.h>

using namespace kestrova;
using namespace kestrova::server;

namespace {

int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] auto n = ::write(g_signalPipe[1], &c, 1);
}

void out(const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int failWith(const QString& text)
{
    std::fputs((QStringLiteral("kestrova-server: ") + text + u'\n').toLocal8Bit().constData(), stderr);
    return 1;
}

QString defaultDatabase()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    return folder + QStringLiteral("/kestrova-server/kestrova.sqlite");
}

bool removeDatabaseFiles(const QString& path)
{
    bool ok = true;
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        if (QFile::exists(path + suffix))
            ok = QFile::remove(path + suffix) && ok;
    return ok;
}

// The other server processes of `--processes`: each one that ends (killed, crashed) is started again.
class Processes
{
public:
    void start(int count, const QStringList& arguments)
    {
        m_arguments = arguments;
        for (int i = 0; i < count; ++i)
            startOne();
    }
    void stop()
    {
        m_stopping = true;
        for (QProcess* p : std::as_const(m_processes))
            p->terminate();
        for (QProcess* p : std::as_const(m_processes))
            if (!p->waitForFinished(10000))
                p->kill();
        qDeleteAll(m_processes);
        m_processes.clear();
    }
    ~Processes() { stop(); }

private:
    void startOne()
    {
        auto* p = new QProcess;
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        m_processes.append(p);
        QObject::connect(p, &QProcess::finished, p, [this, p](int code, QProcess::ExitStatus) {
            if (m_stopping)
                return;
            out(QStringLiteral("process-ended: %1 (%2)").arg(m_pids.take(p)).arg(code));
            m_processes.removeOne(p);
            p->deleteLater();
            QTimer::singleShot(1000, [this] {
                if (!m_stopping)
                    startOne();
            });
        });
        p->start(QCoreApplication::applicationFilePath(), m_arguments);
        if (p->waitForStarted(10000)) {
            m_pids.insert(p, p->processId());
            out(QStringLiteral("process: %1").arg(p->processId()));
        }
    }

    QStringList m_arguments;
    QList<QProcess*> m_processes;
    QHash<QProcess*, qint64> m_pids;
    bool m_stopping = false;
};

} // namespace

int main(int argc, char** argv)
{
    // Request bodies and parser buffers of a few megabytes come and go: a fixed threshold keeps them
    // in their own mappings, so that their memory returns to the system when they are freed (the
    // adaptive one would move them onto the heap after the first free, where they stay).
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    // Pictures and PDFs are drawn with fonts, which need a GUI application, but never a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kestrova-server"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Kestrova reference application server.\n\n"
                       "Commands:\n"
                       "  (none) / serve                         serve TServerMethods1 and the web pages\n"
                       "  register --machine-id ID --user NAME   let computer ID sign in as user NAME\n"
                       "  list                                   list the registered computers\n"
                       "  remove --machine-id ID                 forget computer ID\n"
                       "  whoami                                 print this computer's machine identifier\n\n"
                       "Demo users (password 1234): DEMO (dealer, kind 0), BAYI3 (kind 3), BAYI4 (kind 4),\n"
                       "TEMSILCI (representative, kind 1), MUDUR (manager, kind 2), PASIF (inactive)."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("serve, register, list, remove or whoami"));
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("DataSnap REST port (0 = any free port)."),
                                        QStringLiteral("port"), QStringLiteral("9090"));
    const QCommandLineOption webPortOption(QStringLiteral("web-port"),
                                           QStringLiteral("Plain web port (0 = any free port)."),
                                           QStringLiteral("port"), QStringLiteral("8080"));
    const QCommandLineOption bindOption(QStringLiteral("bind"), QStringLiteral("Address to listen on."),
                                        QStringLiteral("address"), QStringLiteral("0.0.0.0"));
    const QCommandLineOption dbOption(
        QStringLiteral("db"),
        QStringLiteral("SQLite database file, or a PostgreSQL database as "
                       "postgresql://user[:password]@host[:port]/name (filled with demo data when empty)."),
        QStringLiteral("file|address"), defaultDatabase());
    const QCommandLineOption processesOption(
        QStringLiteral("processes"),
        QStringLiteral("Server processes sharing the ports (PostgreSQL only); one that ends is started "
                       "again."),
        QStringLiteral("n"), QStringLiteral("1"));
    QCommandLineOption reusePortOption(QStringLiteral("reuse-port"),
                                       QStringLiteral("Listen beside other processes on the same ports."));
    reusePortOption.setFlags(QCommandLineOption::HiddenFromHelp);
    const QCommandLineOption resetOption(QStringLiteral("reset"),
                                         QStringLiteral("Delete the database and start over."));
    const QCommandLineOption sizeOption(QStringLiteral("demo-size"),
                                        QStringLiteral("full (20,000 stock items) or small (2,000)."),
                                        QStringLiteral("size"), QStringLiteral("full"));
    const QCommandLineOption versionOption(
        QStringLiteral("client-version"),
        QStringLiteral("Publish this client version (stored in the database; default 24)."),
        QStringLiteral("n"));
    const QCommandLineOption setupOption(
        QStringLiteral("setup-file"),
        QStringLiteral("File served as /exe/KestrovaSetup.exe; a Debian package also as "
                       "/deb/kestrova.deb with its SHA-256 and version."),
        QStringLiteral("file"));
    const QCommandLineOption threadsOption(QStringLiteral("threads"),
                                           QStringLiteral("Request threads per port."), QStringLiteral("n"),
                                           QStringLiteral("8"));
    const QCommandLineOption bodyLimitOption(QStringLiteral("max-body"),
                                             QStringLiteral("Largest request body in bytes."),
                                             QStringLiteral("bytes"), QString::number(4 * 1024 * 1024));
    const QCommandLineOption timeoutOption(QStringLiteral("idle-timeout"),
                                           QStringLiteral("Seconds a request may take to arrive whole."),
                                           QStringLiteral("seconds"), QStringLiteral("30"));
    const QCommandLineOption searchLimitOption(QStringLiteral("search-limit"),
                                               QStringLiteral("Stock rows at most per search."),
                                               QStringLiteral("rows"), QStringLiteral("250"));
    const QCommandLineOption cacheOption(
        QStringLiteral("answer-cache"),
        QStringLiteral("Seconds an identical catalogue call gets the stored answer (0 = off)."),
        QStringLiteral("seconds"), QStringLiteral("30"));
    const QCommandLineOption compressionOption(
        QStringLiteral("compression-level"),
        QStringLiteral("gzip level (1-9) of text answers from 1 KB to clients that accept it; 0 = never."),
        QStringLiteral("level"), QStringLiteral("1"));
    const QCommandLineOption compressLoopbackOption(
        QStringLiteral("compress-loopback"),
        QStringLiteral("Compress for clients on this machine too (to measure the cost of compression)."));
    const QCommandLineOption machineOption(QStringLiteral("machine-id"),
                                           QStringLiteral("Machine identifier."), QStringLiteral("id"));
    const QCommandLineOption userOption(
        QStringLiteral("user"), QStringLiteral("User name (DEMO, TEMSILCI, …)."), QStringLiteral("name"));
    parser.addOptions({portOption, webPortOption, bindOption, dbOption, processesOption, reusePortOption,
                       resetOption, sizeOption,
                       versionOption, setupOption, threadsOption, bodyLimitOption, timeoutOption,
                       searchLimitOption, cacheOption, compressionOption, compressLoopbackOption, machineOption,
                       userOption});
    parser.process(app);

    const QStringList positional = parser.positionalArguments();
    const QString command = positional.isEmpty() ? QStringLiteral("serve") : positional.first();
    if (command == QLatin1String("whoami")) {
        out(GetMachineId());
        return 0;
    }
    if (!QStringList{QStringLiteral("serve"), QStringLiteral("register"), QStringLiteral("list"),
                     QStringLiteral("remove")}
             .contains(command))
        return failWith(QStringLiteral("bilinmeyen komut: ") + command);

    QString error;
    // An address of another kind ("mysql://…") is refused, never taken for a file name.
    const auto address = DatabaseAddress::parse(parser.value(dbOption), &error);
    if (!address)
        return failWith(error);
    const QString dbName = address->display();
    bool processesOk = false;
    const int processes = parser.value(processesOption).toInt(&processesOk);
    if (!processesOk || processes < 1 || processes > 64)
        return failWith(QStringLiteral("--processes 1 ile 64 arasında olmalı"));
    if (processes > 1 && address->engine != Engine::PostgreSQL)
        return failWith(QStringLiteral("--processes yalnız PostgreSQL ile kullanılır: süreçler oturumları ve "
                                       "sayaçları veritabanında paylaşır, bir SQLite dosyasını ise aynı anda "
                                       "tek süreç yazmalı"));
    if (address->engine == Engine::SQLite) {
        QDir().mkpath(QFileInfo(address->path).absolutePath());
        if (parser.isSet(resetOption) && !removeDatabaseFiles(address->path))
            return failWith(QStringLiteral("veritabanı silinemedi: ") + dbName);
    }

    Database db(*address);
    if (!db.open(&error))
        return failWith(dbName + QStringLiteral(": ") + error);
    if (address->engine == Engine::PostgreSQL && parser.isSet(resetOption) && !dropSchema(db, &error))
        return failWith(QStringLiteral("veritabanı silinemedi: ") + dbName + QStringLiteral(": ") + error);
    if (!createSchema(db, &error))
        return failWith(error);
    if (!hasDemoData(db)) {
        DemoOptions demo;
        if (parser.value(sizeOption) == QLatin1String("small"))
            demo.stockCount = 2000;
        else if (parser.value(sizeOption) != QLatin1String("full"))
            return failWith(QStringLiteral("--demo-size full ya da small olmalı"));
        out(QStringLiteral("Demo verisi oluşturuluyor (%1 stok)...").arg(demo.stockCount));
        QElapsedTimer timer;
        timer.start();
        if (!generateDemoData(db, demo, &error))
            return failWith(QStringLiteral("demo verisi oluşturulamadı: ") + error);
        out(QStringLiteral("Demo verisi hazır (%1 ms): %2").arg(timer.elapsed()).arg(dbName));
    }
    Store store(db);

    if (command == QLatin1String("register")) {
        if (!parser.isSet(machineOption) || parser.value(machineOption).trimmed().isEmpty() ||
            !parser.isSet(userOption))
            return failWith(QStringLiteral("register için --machine-id ve --user gerekli"));
        const auto done =
            store.registerMachine(parser.value(machineOption).trimmed(), parser.value(userOption).trimmed());
        if (!done)
            return failWith(done.error());
        out(QStringLiteral("%1 -> %2 kaydedildi")
                .arg(parser.value(machineOption).trimmed(), parser.value(userOption).trimmed()));
        return 0;
    }
    if (command == QLatin1String("remove")) {
        if (!parser.isSet(machineOption))
            return failWith(QStringLiteral("remove için --machine-id gerekli"));
        const auto removed = store.removeMachine(parser.value(machineOption).trimmed());
        if (!removed)
            return failWith(removed.error());
        if (!removed.value())
            return failWith(QStringLiteral("kayıtlı değil: ") + parser.value(machineOption));
        out(QStringLiteral("%1 silindi").arg(parser.value(machineOption).trimmed()));
        return 0;
    }
    if (command == QLatin1String("list")) {
        for (const MachineRow& m : store.machines())
            out(QStringLiteral("%1\t%2\ttip %3\t%4")
                    .arg(m.machineId, m.user)
                    .arg(m.musteriTipi)
                    .arg(dayCountToDateTime(m.registered).toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
        return 0;
    }

    if (parser.isSet(versionOption)) {
        bool ok = false;
        const int v = parser.value(versionOption).toInt(&ok);
        if (!ok || v < 1)
            return failWith(QStringLiteral("--client-version bir pozitif tamsayı olmalı"));
        if (!store.setSetting(QStringLiteral("version"), QString::number(v), &error))
            return failWith(error);
    }
    ServerConfig config;
    config.clientVersion = store.setting(QStringLiteral("version"), QStringLiteral("24")).toInt();
    config.searchLimit = std::max(1, parser.value(searchLimitOption).toInt());
    ServerMethods methods(db, config);
    DataSnapHandler dataSnap(methods, std::max(0, parser.value(cacheOption).toInt()));
    WebHandler web(methods, parser.value(setupOption), &dataSnap);
    if (parser.isSet(setupOption)) {
        const SetupPackage package = describeSetupFile(parser.value(setupOption), &error);
        if (package.isDebian())
            out(QStringLiteral("güncelleme paketi: %1 %2 (sha256 %3)")
                    .arg(package.package, package.version, QString::fromLatin1(package.sha256)));
        else
            out(QStringLiteral("güncelleme paketi yok: ") + error);
        web.setSetupPackage(package);
        error.clear();
    }

    HttpServerOptions options;
    options.address = parser.value(bindOption);
    options.threads = std::max(1, parser.value(threadsOption).toInt());
    options.bodyLimit = std::max<qlonglong>(1024, parser.value(bodyLimitOption).toLongLong());
    options.idleTimeout = std::chrono::seconds(std::max(1, parser.value(timeoutOption).toInt()));
    options.compressionLevel = std::clamp(parser.value(compressionOption).toInt(), 0, 9);
    options.compressLoopback = parser.isSet(compressLoopbackOption);
    options.reusePort = processes > 1 || parser.isSet(reusePortOption);
    HttpServer restServer;
    HttpServer webServer;
    options.port = quint16(parser.value(portOption).toUInt());
    if (!restServer.start(
            options, [&dataSnap](const HttpRequest& r) { return dataSnap.handle(r); }, &error))
        return failWith(error);
    HttpServerOptions webOptions = options;
    webOptions.threads = 2;
    webOptions.port = quint16(parser.value(webPortOption).toUInt());
    if (!webServer.start(
            webOptions, [&web](const HttpRequest& r) { return web.handle(r); }, &error))
        return failWith(error);
    out(QStringLiteral("datasnap-port: %1").arg(restServer.port()));
    out(QStringLiteral("web-port: %1").arg(webServer.port()));
    out(QStringLiteral(
            "Kestrova sunucusu hazır: http://%1:%2/datasnap/rest/TServerMethods1/ (istemci sürümü %3)")
            .arg(options.address == QLatin1String("0.0.0.0") ? QStringLiteral("127.0.0.1") : options.address)
            .arg(restServer.port())
            .arg(config.clientVersion));

    // The other processes listen on the same ports with the same options, share the database and
    // are started again when one ends.
    Processes others;
    if (processes > 1) {
        QStringList arguments = {QStringLiteral("serve"), QStringLiteral("--reuse-port")};
        for (const QCommandLineOption* o : {&dbOption, &bindOption, &threadsOption, &bodyLimitOption,
                                            &timeoutOption, &searchLimitOption, &cacheOption, &compressionOption,
                                            &setupOption})
            if (parser.isSet(*o))
                arguments << QStringLiteral("--") + o->names().constFirst() << parser.value(*o);
        if (options.compressLoopback)
            arguments << QStringLiteral("--compress-loopback");
        arguments << QStringLiteral("--port") << QString::number(restServer.port()) << QStringLiteral("--web-port")
                  << QString::number(webServer.port());
        others.start(processes - 1, arguments);
    }

    // SIGINT/SIGTERM end the event loop; SQLite's WAL keeps every committed change either way.
    if (::pipe(g_signalPipe) == 0) {
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
        auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    }
    const int rc = app.exec();
    others.stop();
    restServer.stop();
    webServer.stop();
    return rc;
}
