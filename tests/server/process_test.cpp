// The kestrova-server program: machine administration, start-up, and no committed change lost
// when the process is killed.

#include "ServerFixture.h"
#include "tests/support/ServerProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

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
    quint16 port = 0;
    QString output() const { return m_server.output(); }

private:
    QTemporaryDir m_log;
    test::ServerProcess m_server;
};

// A database address the server does not understand is refused, not turned into a file.
TEST(ServerProcess, RefusesADatabaseAddressItDoesNotUnderstand)
{
    QTemporaryDir dir;
    QProcess p;
    p.setWorkingDirectory(dir.path());
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(KESTROVA_SERVER_EXE),
            {QStringLiteral("--db"), QStringLiteral("postgresql://kestrova@127.0.0.1:5432/kestrova"),
             QStringLiteral("list")});
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString output = QString::fromLocal8Bit(p.readAll());
    EXPECT_NE(p.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("postgresql://kestrova@127.0.0.1:5432/kestrova")))
        << output.toStdString();
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty())
        << QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).join(u' ').toStdString();
}

TEST(ServerProcess, RegistersListsAndRemovesMachines)
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("p.sqlite"));
    const QStringList base = {QStringLiteral("--db"), db, QStringLiteral("--demo-size"),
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
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("k.sqlite"));
    const QStringList base = {QStringLiteral("--db"), db, QStringLiteral("--demo-size"),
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

} // namespace
