// The client's call path against the reference server: every connection policy, calls on the main
// connection and on clones, and one server session for all of them.
#include "ServerFixture.h"
#include "remote/RemoteCall.h"

#include <QCoreApplication>
#include <QTest>

using namespace kestrova;
using namespace kestrova::server::testing;

namespace {

// Points a profile at the loopback address and the port the reference server's REST listener took;
// the other profile fields keep their defaults.
ConnectionProfile profileOf(const ReferenceServer& server)
{
    ConnectionProfile profile;
    profile.hostName = QStringLiteral("127.0.0.1");
    profile.port = server.rest.port();
    return profile;
}

} // namespace

TEST(CallPath, EveryPolicyReachesTheReferenceServer)
{
    ReferenceServer server;
    ASSERT_TRUE(server.ok) << server.lastError.toStdString();
    // One connection serves all six policy and route pairs, so each pass starts from whatever the
    // previous pass left.
    ServerConnection bagc(profileOf(server));
    for (Connect policy : {Connect::Retry, Connect::RetrySilently, Connect::OpenOnce}) {
        for (Via via : {Via::Main, Via::Clone}) {
            const auto session = callRemote<TSonucBilgisi>(bagc, via, policy, [](TServerMethods1Client& c) {
                return c.BuyukGetir(QStringLiteral("M-DEMO"));
            });
            ASSERT_TRUE(session.succeeded()) << session.error.toStdString();
            EXPECT_GT(session.value.CARINO(), 0);
            const auto unknown = callRemote<TSonucBilgisi>(bagc, via, policy, [](TServerMethods1Client& c) {
                // An unregistered computer is still an answer, not a failure: the call succeeds
                // and only Varmi() tells it apart.
                return c.BuyukGetir(QStringLiteral("M-YOK"));
            });
            ASSERT_TRUE(unknown.succeeded()) << unknown.error.toStdString();
            EXPECT_TRUE(session.value.Varmi());
            EXPECT_FALSE(unknown.value.Varmi()) << "an unregistered computer";
            // Whatever the policy or route, the main connection is expected to be closed again
            // once callRemote returns.
            EXPECT_FALSE(bagc.isOpen());
        }
    }
}

TEST(CallPath, BackgroundClonesShareTheMainConnectionsSession)
{
    ReferenceServer server;
    ASSERT_TRUE(server.ok) << server.lastError.toStdString();
    ServerConnection bagc(profileOf(server));
    QObject owner;
    int done = 0;
    int succeeded = 0;
    // Four calls run on clones in the background; each callback counts itself and its success, and
    // the shared counters are read only after the wait below.
    for (int i = 0; i < 4; ++i) {
        callInBackground<QString>(
            &owner, bagc, Connect::RetrySilently, [](TServerMethods1Client& c) { return c.KayanYaziGetir(); },
            [&](CallOutcome<QString>& r) {
                ++done;
                succeeded += r.succeeded() ? 1 : 0;
            });
    }
    // qWaitFor keeps processing events, which lets the callbacks run; it gives up after 20000 ms.
    ASSERT_TRUE(QTest::qWaitFor([&] { return done == 4; }, 20000));
    EXPECT_EQ(succeeded, 4);
    const QString session = bagc.sessionId();
    EXPECT_FALSE(session.isEmpty()) << "the clones' session is the main connection's";
    // A later call on the main connection, and a fresh clone, must both keep the session the
    // background clones established.
    const auto more = callRemote(bagc, Via::Main, Connect::Retry,
                                 [](TServerMethods1Client& c) { return c.KayanYaziGetir().has_value(); });
    EXPECT_TRUE(more.succeeded());
    EXPECT_EQ(bagc.sessionId(), session);
    EXPECT_EQ(bagc.clone()->sessionId(), session);
}
