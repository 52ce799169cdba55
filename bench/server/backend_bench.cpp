// The kestrova-server program on its two database engines, 50 keep-alive clients on loopback:
// SQLite in one process, PostgreSQL in one process and PostgreSQL in two processes sharing the port.
// For each, the uncached search (every client cycles through 40 typical 3-letter texts, the answer
// cache off) and basket writes (SepetEkle; the basket emptied, untimed, every 20), as requests per
// second with median and 99th-percentile latency, and as ratios to SQLite in one process, all in the
// same run.
//
//   backend_bench build/server/kestrova-server [--postgres postgresql://user@host:port/maintenance-db]
//                 [--clients 50] [--seconds 3] [--demo-size full|small]
// Without --postgres the cluster of KESTROVA_TEST_POSTGRES is used (scripts/postgres-cluster.sh).
// The servers run in processes of their own: the "CPU per req" figures count the load only.

#include "bench/server/LoadRun.h"
#include "model/RecordJson.h"
#include "server/storage/DemoData.h"
#include "server/storage/Schema.h"
#include "server/storage/Store.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

using namespace kestrova;
using namespace kestrova::server;
using namespace kestrova::bench::load;

namespace {

// Runs `sql` on the cluster's maintenance database; the error text, empty when it ran.
QString onCluster(const DatabaseAddress& cluster, const QString& sql)
{
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("bench-admin"));
        db.setHostName(cluster.host);
        db.setPort(cluster.port);
        db.setUserName(cluster.user);
        db.setPassword(cluster.password);
        db.setDatabaseName(cluster.name);
        if (!db.open())
            error = db.lastError().text();
        else if (QSqlQuery q(db); !q.exec(sql))
            error = q.lastError().text();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-admin"));
    return error;
}

QString addressText(const DatabaseAddress& a)
{
    if (a.engine == Engine::SQLite)
        return a.path;
    return QStringLiteral("postgresql://%1%2@%3:%4/%5")
        .arg(a.user, a.password.isEmpty() ? QString() : u':' + a.password, a.host)
        .arg(a.port)
        .arg(a.name);
}

// The server program over a database, with `processes` processes; stopped when destroyed.
class ServerRun
{
public:
    ServerRun(const QString& program, const DatabaseAddress& db, int processes)
    {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(program, {QStringLiteral("--db"), addressText(db), QStringLiteral("--port"),
                                  QStringLiteral("0"), QStringLiteral("--web-port"), QStringLiteral("0"),
                                  QStringLiteral("--bind"), QStringLiteral("127.0.0.1"),
                                  QStringLiteral("--answer-cache"), QStringLiteral("0"),
                                  QStringLiteral("--processes"), QString::number(processes)});
        // Every process prints its port once it listens.
        static const QRegularExpression portLine(QStringLiteral("datasnap-port: (\\d+)"));
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 120000 && m_process.state() != QProcess::NotRunning) {
            m_process.waitForReadyRead(200);
            m_output += QString::fromLocal8Bit(m_process.readAll());
            int listening = 0;
            for (auto it = portLine.globalMatch(m_output); it.hasNext(); ++listening)
                port = quint16(it.next().captured(1).toUInt());
            if (listening >= processes)
                break;
        }
        if (m_process.state() == QProcess::NotRunning)
            port = 0;
    }
    ~ServerRun()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(20000))
            m_process.kill();
    }
    quint16 port = 0;
    QString output() const { return m_output; }

private:
    QProcess m_process;
    QString m_output;
};

struct Result
{
    QString name;
    Figures search, basket;
};

const std::string kBase = "/datasnap/rest/TServerMethods1/%22";

Call signInAs(const QString& machine)
{
    return Call{kBase + "BuyukGetir%22", params("\"" + machine.toUtf8() + "\"")};
}

// The session record a client sends, as the server answered the sign-in of `machine`.
QByteArray sessionRecord(quint16 port, const QString& machine, int carino)
{
    Client client(port);
    const std::string body = client.fetch(signInAs(machine));
    const QJsonArray result =
        QJsonDocument::fromJson(QByteArray::fromStdString(body)).object().value(u"result").toArray();
    std::optional<TSonucBilgisi> record;
    json::recordFromJson(result.at(0).toObject(), record);
    if (!record)
        return {};
    record->setBILGISAYARID(machine);
    if (carino)
        record->setCARINO(carino);
    return json::recordToJsonText(&*record);
}

std::optional<Result> measure(const QString& name, const QString& program, const DatabaseAddress& db,
                              int processes, int clients, double seconds)
{
    ServerRun server(program, db, processes);
    if (server.port == 0) {
        std::fprintf(stderr, "%s: the server did not start:\n%s\n", qPrintable(name), qPrintable(server.output()));
        return std::nullopt;
    }
    const QStringList dealerMachines = {QStringLiteral("BENCH-DEALER"), QStringLiteral("BENCH-BAYI3"),
                                        QStringLiteral("BENCH-BAYI4")};
    QByteArrayList dealers;
    for (const QString& machine : dealerMachines)
        dealers.append(sessionRecord(server.port, machine, 0));
    QByteArrayList managers;
    for (int a = 0; a < 40; ++a)
        managers.append(sessionRecord(server.port, QStringLiteral("BENCH-MANAGER"), 1001 + a));
    if (dealers.contains(QByteArray()) || managers.contains(QByteArray())) {
        std::fprintf(stderr, "%s: signing in failed\n", qPrintable(name));
        return std::nullopt;
    }
    const QStringList& texts = searchTexts();
    Result r;
    r.name = name;
    r.search = runScenario(
                   server.port, clients, seconds,
                   [&](int c) {
                       std::vector<Call> calls;
                       for (qsizetype i = 0; i < texts.size(); ++i)
                           calls.push_back({kBase + "StokAraDulvane%22",
                                            params("\"" + texts[(c + i) % texts.size()].toUtf8() + "\"," +
                                                   dealers[c % dealers.size()])});
                       return calls;
                   },
                   {}, Pace::OneCall,
                   [&](int c) { return signInAs(dealerMachines[c % dealerMachines.size()]); })
                   .figures();
    r.basket = runScenario(
                   server.port, clients, seconds,
                   [&](int c) {
                       const int carino = 1001 + c % 40;
                       return std::vector<Call>{
                           {kBase + "SepetEkle%22",
                            params(managers[c % 40] + "," + QByteArray::number(carino) + "," +
                                   QByteArray::number(1 + c * 37 % 2000) + ",\"\",\"\",2,18,125.5,10,5,0")}};
                   },
                   [&](int c) {
                       return std::vector<Call>{{kBase + "SepetHepsiniSil%22", params(managers[c % 40])}};
                   },
                   Pace::OneCall, [&](int) { return signInAs(QStringLiteral("BENCH-MANAGER")); })
                   .figures();
    return r;
}

// A fresh database with the demo data and the bench's machines.
bool prepare(const DatabaseAddress& address, int stockCount, QString* error)
{
    Database db(address);
    if (!db.open(error) || !generateDemoData(db, DemoOptions{stockCount, 24}, error))
        return false;
    Store store(db);
    for (const auto& [machine, user] : {std::pair{"BENCH-DEALER", "DEMO"},
                                        {"BENCH-BAYI3", "BAYI3"},
                                        {"BENCH-BAYI4", "BAYI4"},
                                        {"BENCH-MANAGER", "MUDUR"}})
        if (const auto done = store.registerMachine(QString::fromLatin1(machine), QString::fromLatin1(user));
            !done) {
            *error = done.error();
            return false;
        }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // the demo data draws pictures with fonts
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("server"), QStringLiteral("The kestrova-server program."));
    const QCommandLineOption postgresOption(
        QStringLiteral("postgres"), QStringLiteral("PostgreSQL cluster (its maintenance database)."),
        QStringLiteral("address"), qEnvironmentVariable("KESTROVA_TEST_POSTGRES"));
    const QCommandLineOption clientsOption(QStringLiteral("clients"), QStringLiteral("Keep-alive clients."),
                                           QStringLiteral("n"), QStringLiteral("50"));
    const QCommandLineOption secondsOption(QStringLiteral("seconds"), QStringLiteral("Seconds per scenario."),
                                           QStringLiteral("s"), QStringLiteral("3"));
    const QCommandLineOption sizeOption(QStringLiteral("demo-size"), QStringLiteral("full or small."),
                                        QStringLiteral("size"), QStringLiteral("full"));
    parser.addOptions({postgresOption, clientsOption, secondsOption, sizeOption});
    parser.process(app);
    if (parser.positionalArguments().size() != 1) {
        std::fprintf(stderr, "usage: backend_bench path/to/kestrova-server [--postgres address]\n");
        return 1;
    }
    const QString program = parser.positionalArguments().constFirst();
    const int clients = std::max(1, parser.value(clientsOption).toInt());
    const double seconds = std::max(0.5, parser.value(secondsOption).toDouble());
    const int stockCount = parser.value(sizeOption) == QLatin1String("small") ? 2000 : DemoOptions{}.stockCount;
    QString error;
    const auto cluster = DatabaseAddress::parse(parser.value(postgresOption), &error);
    if (!cluster || cluster->engine != Engine::PostgreSQL) {
        std::fprintf(stderr, "a PostgreSQL cluster is needed (--postgres or KESTROVA_TEST_POSTGRES): %s\n",
                     qPrintable(error));
        return 1;
    }

    QTemporaryDir dir;
    DatabaseAddress sqlite;
    sqlite.path = dir.filePath(QStringLiteral("bench.sqlite"));
    DatabaseAddress postgres = *cluster;
    postgres.name = QStringLiteral("kestrova_bench_%1").arg(QCoreApplication::applicationPid());
    if (const QString e = onCluster(*cluster, QStringLiteral("CREATE DATABASE ") + postgres.name); !e.isEmpty()) {
        std::fprintf(stderr, "creating the database: %s\n", qPrintable(e));
        return 1;
    }
    int rc = 0;
    for (const DatabaseAddress& a : {sqlite, postgres}) {
        QElapsedTimer timer;
        timer.start();
        if (!prepare(a, stockCount, &error)) {
            std::fprintf(stderr, "demo data: %s\n", qPrintable(error));
            rc = 1;
        }
        std::printf("demo data (%d stock items) on %s in %.1f s\n", stockCount,
                    a.engine == Engine::SQLite ? "SQLite" : "PostgreSQL", timer.elapsed() / 1000.0);
    }
    std::vector<Result> results;
    if (rc == 0) {
        std::printf("%d keep-alive clients, %.1f s per scenario, 8 request threads per process, %d cores\n",
                    clients, seconds, int(std::thread::hardware_concurrency()));
        for (const auto& [name, address, processes] :
             {std::tuple{QStringLiteral("SQLite x1"), sqlite, 1}, {QStringLiteral("PostgreSQL x1"), postgres, 1},
              {QStringLiteral("PostgreSQL x2"), postgres, 2}}) {
            auto r = measure(name, program, address, processes, clients, seconds);
            if (!r) {
                rc = 1;
                break;
            }
            results.push_back(*r);
            print(qPrintable(name + QStringLiteral(" search (no cache)")), r->search, "req");
            print(qPrintable(name + QStringLiteral(" SepetEkle")), r->basket, "req");
        }
    }
    if (results.size() == 3) {
        const Result& base = results[0];
        std::printf("\nratios to SQLite x1:     search throughput  search p99   basket throughput  basket p99\n");
        for (const Result& r : results)
            std::printf("%-24s %17.2f %12.2f %19.2f %11.2f\n", qPrintable(r.name),
                        r.search.perSecond / base.search.perSecond, r.search.p99 / base.search.p99,
                        r.basket.perSecond / base.basket.perSecond, r.basket.p99 / base.basket.p99);
        for (const Result& r : results)
            if (r.search.failures + r.basket.failures > 0)
                rc = 2;
    }
    onCluster(*cluster, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(postgres.name));
    return rc;
}
