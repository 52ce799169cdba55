// What the client sends again, against the reference server: a call that changes data is never sent
// twice, even when a proxy drops the connection after forwarding it; a session that expired is signed
// in again silently and the call repeated.

#include "ServerFixture.h"
#include "remote/testing/LocalResponder.h"

#include <QTcpSocket>
#include <atomic>

using namespace kestrova;
using namespace kestrova::server;
using namespace kestrova::server::testing;
using namespace kestrova::testing;

namespace {

ConnectionProfile profileOn(quint16 port)
{
    ConnectionProfile p;
    p.hostName = QStringLiteral("127.0.0.1");
    p.port = port;
    p.connectTimeoutMs = 2000;
    p.callTimeoutMs = 20000;
    return p;
}

TEST(Resend, AChangeWhoseAnswerWasLostIsNotSentAgain)
{
    ReferenceServer server;
    ASSERT_TRUE(server.ok) << server.lastError.toStdString();
    std::atomic<int> baskets{0}, reads{0};
    std::atomic<bool> dropAnswers{false};
    // A proxy that forwards each request and, when told, drops the connection instead of answering.
    LocalResponder proxy([&](const RawRequest& r) {
        CannedAnswer a = forwardTo(server.rest.port(), r);
        if (r.target.find("SepetEkle") != std::string::npos)
            ++baskets;
        if (r.target.find("SepetVer") != std::string::npos)
            ++reads;
        if (dropAnswers)
            a.mode = CannedAnswer::Mode::DropBeforeAnswer;
        return a;
    });
    ServerConnection connection(profileOn(proxy.port()));
    ASSERT_TRUE(connection.open());
    TServerMethods1Client client(connection);
    const TSonucBilgisi dealer = signIn(client, QStringLiteral("M-DEMO"));
    ASSERT_TRUE(client.SepetHepsiniSil(dealer)) << client.lastError().toStdString();

    dropAnswers = true;
    EXPECT_EQ(client.SepetEkle(dealer, dealer.CARINO(), 5, {}, {}, 1, 18, 1, 0, dealer.Sirano(), 0),
              std::nullopt);
    EXPECT_EQ(baskets, 1); // sent once: the server may have run it (and here it did)
    dropAnswers = false;
    MemTable basket;
    ASSERT_TRUE(client.SepetVer(dealer.CARINO(), basket)) << client.lastError().toStdString();
    EXPECT_EQ(basket.rowCount(), 1); // exactly one line

    // A call that only reads is sent again after such a drop.
    const int before = reads;
    std::atomic<int> dropsLeft{1};
    LocalResponder once([&](const RawRequest& r) {
        CannedAnswer a = forwardTo(server.rest.port(), r);
        if (r.target.find("SepetVer") != std::string::npos && dropsLeft-- > 0)
            a.mode = CannedAnswer::Mode::DropBeforeAnswer;
        return a;
    });
    ServerConnection second(profileOn(once.port()));
    ASSERT_TRUE(second.open());
    TServerMethods1Client reader(second);
    signIn(reader, QStringLiteral("M-DEMO"));
    EXPECT_TRUE(reader.SepetVer(dealer.CARINO(), basket)) << reader.lastError().toStdString();
    EXPECT_EQ(basket.rowCount(), 1);
    EXPECT_EQ(reads, before);
    EXPECT_LT(dropsLeft, 0); // the first was dropped, the second answered
}

// A dealer leaves the program open over lunch: the server has forgotten the session. The next call,
// on the connection or a clone, signs in again with the machine identifier and goes through.
TEST(Resend, AnExpiredSessionIsSignedInAgainSilently)
{
    ReferenceServer server;
    ASSERT_TRUE(server.ok) << server.lastError.toStdString();
    auto connection = server.connect();
    TServerMethods1Client client(*connection);
    const TSonucBilgisi dealer = signIn(client, QStringLiteral("M-DEMO"));
    MemTable basket;
    ASSERT_TRUE(client.SepetVer(dealer.CARINO(), basket)) << client.lastError().toStdString();
    const QString firstSession = connection->sessionId();

    server.forgetSessions();
    EXPECT_TRUE(client.SepetVer(dealer.CARINO(), basket)) << client.lastError().toStdString();
    EXPECT_NE(connection->sessionId(), firstSession);
    // A change goes through the same way: the server ran nothing on the expired session.
    server.forgetSessions();
    EXPECT_EQ(client.SepetEkle(dealer, dealer.CARINO(), 7, {}, {}, 1, 18, 1, 0, dealer.Sirano(), 0), 1)
        << client.lastError().toStdString();
    server.forgetSessions();
    auto clone = connection->clone();
    ASSERT_TRUE(clone->open());
    TServerMethods1Client background(*clone);
    EXPECT_TRUE(background.SepetVer(dealer.CARINO(), basket)) << background.lastError().toStdString();
    EXPECT_EQ(clone->sessionId(), connection->sessionId()); // still one session for both

    // A computer removed meanwhile is not signed in again: the call fails with the server's refusal.
    ASSERT_TRUE(Store(server.db()).removeMachine(QStringLiteral("M-DEMO")).value());
    server.forgetSessions();
    EXPECT_FALSE(client.SepetVer(dealer.CARINO(), basket));
    EXPECT_EQ(client.lastHttpStatus(), 500);
}

} // namespace
