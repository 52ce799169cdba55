// The kestrova-server program: machine administration, start-up, and no committed change lost
// when the process is killed.

#include "ServerFixture.h"
#include "tests/support/ServerProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <csignal>
#include <map>
#include <set>
#include <thread>

using namespace kestrova;
using namespace kestrova::server;
using namespace kestrova::server::testing;

namespace {

struct RunResult
{
    int exitCode = -1;
    QString output;
};

RunResult run(const QStringList& arguments)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(KESTROVA_SERVER_EXE), arguments);
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromLocal8Bit(p.readAll())};
}

// The server of one test (the shared ServerProcess), with a connection to it.
class RunningServer
{
public:
    explicit RunningServer(const QStringList& options)
        : m_server(QStringLiteral(KESTROVA_SERVER_EXE), m_log.filePath(QStringLiteral("server.log")))
    {
        if (m_server.start(options, 120000))
            port = m_server.port();
    }
    void kill() { m_server.kill(); } // SIGKILL: no chance to clean up
    std::unique_ptr<ServerConnection> connect() const
    {
        ConnectionProfile profile;
        profile.hostName = QStringLiteral("127.0.0.1");
        profile.port = port;
        auto c = std::make_unique<ServerConnection>(profile);
        c->open();
        return c;
    }
    // The first capture of `pattern` in the output, waiting for it up to `ms`; empty when it does not come.
    QString waitFor(const QRegularExpression& pattern, int ms = 60000)
    {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            const auto m = pattern.match(m_server.output());
            if (m.hasMatch())
                return m.captured(1);
            if (timer.elapsed() > ms || !m_server.running())
                return {};
            QThread::msleep(200);
        }
    }
    quint16 port = 0;
    QString output() const { return m_server.output(); }

private:
    QTemporaryDir m_log;
    test::ServerProcess m_server;
};

// A database address the server does not understand is refused, not turned into a file.
TEST(ServerProcess, RefusesADatabaseAddressItDoesNotUnderstand)
{
    for (const QString& address : {QStringLiteral("mysql://kestrova@127.0.0.1:3306/kestrova"),
                                  QStringLiteral("postgresql://127.0.0.1:5432/kestrova"), // no user
                                  QStringLiteral("postgresql://kestrova@127.0.0.1:5432/"), // no database
                                  QStringLiteral("postgresql://kestrova@127.0.0.1:5432/a/b")}) {
        QTemporaryDir dir;
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral(KESTROVA_SERVER_EXE), {QStringLiteral("--db"), address, QStringLiteral("list")});
        ASSERT_TRUE(p.waitForFinished(120000));
        const QString output = QString::fromLocal8Bit(p.readAll());
        EXPECT_NE(p.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains(address)) << output.toStdString();
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty())
            << QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).join(u' ').toStdString();
    }
}

// Several processes share sessions and counters through the database: one SQLite file cannot be
// written by several at once, so the option is refused there with the reason.
TEST(ServerProcess, SeveralProcessesNeedPostgreSQL)
{
    QTemporaryDir dir;
    const RunResult r = run({QStringLiteral("--db"), dir.filePath(QStringLiteral("s.sqlite")),
                             QStringLiteral("--processes"), QStringLiteral("2"), QStringLiteral("--port"),
                             QStringLiteral("0"), QStringLiteral("--web-port"), QStringLiteral("0")});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.output.contains(QStringLiteral("--processes yalnız PostgreSQL ile"))) << r.output.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("s.sqlite"))));
}

TEST(ServerProcess, RegistersListsAndRemovesMachines)
{
    TestDatabase db(QStringLiteral("p.sqlite"), 2000);
    ASSERT_TRUE(db.ok) << db.error.toStdString();
    const QStringList base = {QStringLiteral("--db"), db.text(), QStringLiteral("--demo-size"),
                              QStringLiteral("small")};
    RunResult r = run(base + QStringList{QStringLiteral("register"), QStringLiteral("--machine-id"),
                                         QStringLiteral("ABC-123"), QStringLiteral("--user"),
                                         QStringLiteral("TEMSILCI")});
    ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();
    r = run(base + QStringList{QStringLiteral("list")});
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.output.contains(QStringLiteral("ABC-123\tTEMSILCI\ttip 1"))) << r.output.toStdString();
    // Registering again moves the computer to another user.
    ASSERT_EQ(
        run(base + QStringList{QStringLiteral("register"), QStringLiteral("--machine-id"),
                               QStringLiteral("ABC-123"), QStringLiteral("--user"), QStringLiteral("DEMO")})
            .exitCode,
        0);
    r = run(base + QStringList{QStringLiteral("list")});
    EXPECT_TRUE(r.output.contains(QStringLiteral("ABC-123\tDEMO\ttip 0"))) << r.output.toStdString();
    EXPECT_NE(run(base + QStringList{QStringLiteral("register"), QStringLiteral("--machine-id"),
                                     QStringLiteral("X"), QStringLiteral("--user"), QStringLiteral("NOBODY")})
                  .exitCode,
              0);
    EXPECT_NE(
        run(base + QStringList{QStringLiteral("register"), QStringLiteral("--user"), QStringLiteral("DEMO")})
            .exitCode,
        0);
    ASSERT_EQ(run(base + QStringList{QStringLiteral("remove"), QStringLiteral("--machine-id"),
                                     QStringLiteral("ABC-123")})
                  .exitCode,
              0);
    EXPECT_NE(run(base + QStringList{QStringLiteral("remove"), QStringLiteral("--machine-id"),
                                     QStringLiteral("ABC-123")})
                  .exitCode,
              0);
    r = run(base + QStringList{QStringLiteral("list")});
    EXPECT_FALSE(r.output.contains(QStringLiteral("ABC-123")));
    EXPECT_NE(run(base + QStringList{QStringLiteral("bogus")}).exitCode, 0);
}

TEST(ServerProcess, AKilledServerLosesNoCommittedBasketLineOrOrder)
{
    TestDatabase db(QStringLiteral("k.sqlite"), 2000);
    ASSERT_TRUE(db.ok) << db.error.toStdString();
    const QStringList base = {QStringLiteral("--db"), db.text(), QStringLiteral("--demo-size"),
                              QStringLiteral("small")};
    ASSERT_EQ(run(base + QStringList{QStringLiteral("register"), QStringLiteral("--machine-id"),
                                     QStringLiteral("K-1"), QStringLiteral("--user"), QStringLiteral("DEMO")})
                  .exitCode,
              0);
    int orderId = 0;
    int lineNo = 0;
    {
        RunningServer server(base + QStringList{QStringLiteral("--client-version"), QStringLiteral("25")});
        ASSERT_NE(server.port, 0) << server.output().toStdString();
        auto connection = server.connect();
        TServerMethods1Client client(*connection);
        TSonucBilgisi dealer = signIn(client, QStringLiteral("K-1"));
        EXPECT_EQ(dealer.Version(), 25);
        ASSERT_TRUE(client.SepetHepsiniSil(dealer));
        ASSERT_EQ(client.SepetEkle(dealer, dealer.CARINO(), 7, {}, {}, 2, 18, 0, 0, dealer.Sirano(), 0), 1);
        ASSERT_EQ(client.SiparisKaydet(dealer, dealer.CARINO(), 1, 1, QStringLiteral("öldürmeden önce"),
                                       dealer.Sirano(), 1),
                  true);
        ASSERT_EQ(client.SepetEkle(dealer, dealer.CARINO(), 8, {}, {}, 3, 18, 0, 0, dealer.Sirano(), 0), 1);
        MemTable orders, basket;
        ASSERT_TRUE(client.OncekiSiparisler2(dealer.CARINO(), orders));
        orderId = int(orders.intAt(0, orders.columnIndex(u"IDNO")));
        ASSERT_TRUE(client.SepetVer(dealer.CARINO(), basket));
        ASSERT_EQ(basket.rowCount(), 1);
        lineNo = int(basket.intAt(0, basket.columnIndex(u"SIRANO")));
        server.kill();
    }
    RunningServer again(base);
    ASSERT_NE(again.port, 0) << again.output().toStdString();
    auto connection = again.connect();
    TServerMethods1Client client(*connection);
    TSonucBilgisi dealer = signIn(client, QStringLiteral("K-1"));
    EXPECT_EQ(dealer.Version(), 25); // the published version is a stored setting
    MemTable basket, lines;
    ASSERT_TRUE(client.SepetVer(dealer.CARINO(), basket));
    ASSERT_EQ(basket.rowCount(), 1);
    EXPECT_EQ(basket.intAt(0, basket.columnIndex(u"SIRANO")), lineNo);
    EXPECT_EQ(basket.intAt(0, basket.columnIndex(u"STOKNO")), 8);
    ASSERT_TRUE(client.SiparisAyrintisi(dealer.CARINO(), orderId, lines));
    ASSERT_EQ(lines.rowCount(), 1);
    EXPECT_EQ(lines.intAt(0, lines.columnIndex(u"STOK_STOKNO")), 7);
    const auto footer = client.SiparisAytintisiDip(0, orderId);
    ASSERT_TRUE(footer);
    EXPECT_EQ(footer->SizinMesaj(), QStringLiteral("öldürmeden önce"));
    again.kill();

    // --reset starts over: the demo basket is back and the registration is gone.
    RunningServer fresh(base + QStringList{QStringLiteral("--reset")});
    ASSERT_NE(fresh.port, 0);
    auto c2 = fresh.connect();
    TServerMethods1Client client2(*c2);
    const auto unknown = client2.BuyukGetir(QStringLiteral("K-1"));
    ASSERT_TRUE(unknown);
    EXPECT_FALSE(unknown->Varmi());
}

// Two processes on one port over PostgreSQL, 20 clients adding basket lines and sending orders, and
// one process killed (SIGKILL) on the way: the clients carry on through the other (a dropped read is
// sent again, a dropped write reported), and afterwards every acknowledged line is in its basket or in
// exactly one order, no line is there twice, and every acknowledged order exists.
TEST(ServerProcess, TwoProcessesOnOnePortLoseNothingWhenOneIsKilled)
{
    if (!onPostgres())
        GTEST_SKIP() << "several server processes need PostgreSQL; the PostgreSQL run of this test "
                        "(KESTROVA_TEST_BACKEND=postgresql) covers it";
    TestDatabase db(QStringLiteral("f.sqlite"), 2000);
    ASSERT_TRUE(db.ok) << db.error.toStdString();
    const QStringList base = {QStringLiteral("--db"), db.text(), QStringLiteral("--demo-size"),
                              QStringLiteral("small")};
    ASSERT_EQ(run(base + QStringList{QStringLiteral("list")}).exitCode, 0);
    constexpr int kClients = 20;
    constexpr int kLines = 30;
    constexpr int kFirstAccount = 1013; // accounts without demo basket lines
    int lastDemoOrder = 0;
    {
        Database direct(db.address);
        Store store(direct);
        for (int i = 0; i < kClients; ++i)
            ASSERT_TRUE(store.registerMachine(QStringLiteral("F-%1").arg(i), QStringLiteral("MUDUR")).ok());
        Query q(direct, QStringLiteral("SELECT MAX(idno) FROM siparisler"));
        ASSERT_TRUE(q.first());
        lastDemoOrder = q.value(0).toInt();
    }

    RunningServer server(base + QStringList{QStringLiteral("--processes"), QStringLiteral("2")});
    ASSERT_NE(server.port, 0) << server.output().toStdString();
    const qint64 other = server.waitFor(QRegularExpression(QStringLiteral("process: (\\d+)"))).toLongLong();
    ASSERT_GT(other, 0) << server.output().toStdString();

    struct Tally
    {
        std::set<int> acknowledged, unsure; // lines (by stock number)
        int ordersAcknowledged = 0, ordersUnsure = 0;
        int failedReads = 0, writesAfterKill = 0;
        QString readError;
    };
    std::vector<Tally> tallies(kClients);
    std::atomic<int> calls{0};
    std::atomic<bool> killed{false};
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i)
        clients.emplace_back([&, i] {
            Tally& t = tallies[size_t(i)];
            auto connection = server.connect();
            TServerMethods1Client client(*connection);
            const TSonucBilgisi manager = signIn(client, QStringLiteral("F-%1").arg(i));
            const int carino = kFirstAccount + i;
            for (int n = 0; n < kLines; ++n) {
                const int stokno = 100 + n;
                const bool after = killed;
                if (client.SepetEkle(manager, carino, stokno, {}, {}, 1, 18, 0, 0, manager.Sirano(), 0) == 1) {
                    t.acknowledged.insert(stokno);
                    t.writesAfterKill += after ? 1 : 0;
                } else {
                    t.unsure.insert(stokno);
                }
                ++calls;
                MemTable basket;
                if (!client.SepetVer(carino, basket)) {
                    ++t.failedReads;
                    t.readError = client.lastError();
                }
                ++calls;
                if (n % 5 == 4) {
                    const auto sent = client.SiparisKaydet(manager, carino, 1, 1, QStringLiteral("iki süreç"),
                                                           manager.Sirano(), 1);
                    if (sent == true)
                        ++t.ordersAcknowledged;
                    else if (!sent)
                        ++t.ordersUnsure;
                    ++calls;
                }
            }
        });
    while (calls < kClients * 15)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(::kill(pid_t(other), SIGKILL), 0);
    killed = true;
    for (std::thread& c : clients)
        c.join();

    Database direct(db.address);
    int failedWrites = 0;
    for (int i = 0; i < kClients; ++i) {
        const Tally& t = tallies[size_t(i)];
        const int carino = kFirstAccount + i;
        EXPECT_EQ(t.failedReads, 0) << "client " << i << ": " << t.readError.toStdString();
        EXPECT_GT(t.writesAfterKill, 0) << "client " << i << " did not carry on";
        failedWrites += int(t.unsure.size()) + t.ordersUnsure;
        std::map<int, int> seen;
        Query lines(direct, QStringLiteral("SELECT stokno FROM sepet WHERE carino = ? UNION ALL"
                                           " SELECT l.stokno FROM siparissatirlari l JOIN siparisler o"
                                           " ON o.idno = l.idno WHERE o.carino = ? AND o.idno > ?"));
        lines.bind(carino).bind(carino).bind(lastDemoOrder);
        ASSERT_TRUE(lines.exec()) << lines.error().toStdString();
        while (lines.next())
            ++seen[lines.value(0).toInt()];
        for (const auto& [stokno, count] : seen) {
            EXPECT_EQ(count, 1) << "client " << i << ": line " << stokno << " is there " << count << " times";
            EXPECT_TRUE(t.acknowledged.count(stokno) || t.unsure.count(stokno))
                << "client " << i << ": line " << stokno << " was never sent";
        }
        for (const int stokno : t.acknowledged)
            EXPECT_EQ(seen.count(stokno), 1u) << "client " << i << ": acknowledged line " << stokno << " lost";
        Query orders(direct, QStringLiteral("SELECT COUNT(*) FROM siparisler WHERE carino = ? AND idno > ?"));
        orders.bind(carino).bind(lastDemoOrder);
        ASSERT_TRUE(orders.first());
        EXPECT_GE(orders.value(0).toInt(), t.ordersAcknowledged) << "client " << i;
        EXPECT_LE(orders.value(0).toInt(), t.ordersAcknowledged + t.ordersUnsure) << "client " << i;
    }
    // What the kill cost: writes whose answer was lost with the process (reported, not repeated).
    std::printf("writes reported failed when the process was killed: %d\n", failedWrites);
}

} // namespace
