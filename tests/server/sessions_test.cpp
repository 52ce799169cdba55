// Sessions under hostile clients: a flood of anonymous requests signs nobody out, closing a session
// and the exit notice end it, a mail is recorded as sent from the session's own computer, and a NUL
// inside a text is refused.

#include "ServerFixture.h"
#include "model/RecordJson.h"

#include <QTcpSocket>

using namespace kestrova;
using namespace kestrova::server;
using namespace kestrova::server::testing;

namespace {

const QByteArray kBase = "/datasnap/rest/TServerMethods1/";

struct Reply
{
    int status = 0;
    QByteArray body;
};

// One request on a new connection; `session` goes in the Pragma header when given.
Reply request(quint16 port, const QByteArray& target, const QByteArray& body = {},
              const QByteArray& session = {})
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(5000))
        return {};
    socket.write((body.isEmpty() ? "GET " : "POST ") + target + " HTTP/1.1\r\nHost: x\r\n" +
                 (session.isEmpty() ? QByteArray() : "Pragma: dssession=" + session + "\r\n") +
                 "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
                 "\r\n\r\n" + body);
    socket.waitForBytesWritten(5000);
    QByteArray data;
    qsizetype headerEnd = -1;
    qsizetype length = -1;
    while (headerEnd < 0 || data.size() < headerEnd + 4 + length) {
        if (!socket.waitForReadyRead(5000))
            return {};
        data += socket.readAll();
        headerEnd = data.indexOf("\r\n\r\n");
        if (headerEnd >= 0 && length < 0) {
            const qsizetype at = data.toLower().indexOf("content-length:");
            length = at < 0 ? 0 : data.mid(at + 15, data.indexOf('\r', at) - at - 15).trimmed().toLongLong();
        }
    }
    return {data.mid(9, 3).toInt(), data.mid(headerEnd + 4, length)};
}

class SessionsTest : public ::testing::Test
{
protected:
    static constexpr qsizetype kCapacity = 40;
    static void SetUpTestSuite() { s_server = new ReferenceServer({}, 500, {}, kCapacity); }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(s_server->ok) << s_server->lastError.toStdString(); }
    quint16 port() const { return s_server->rest.port(); }
    static inline ReferenceServer* s_server = nullptr;
};

TEST_F(SessionsTest, AFloodOfAnonymousRequestsSignsNobodyOut)
{
    auto dealer = s_server->connect();
    TServerMethods1Client dealerClient(*dealer);
    const TSonucBilgisi b = signIn(dealerClient, QStringLiteral("M-DEMO"));
    auto manager = s_server->connect();
    TServerMethods1Client managerClient(*manager);
    signIn(managerClient, QStringLiteral("M-MUDUR"));
    const QString dealerSession = dealer->sessionId();
    const QString managerSession = manager->sessionId();
    // Five times the table's size of requests without a session, each given a new one.
    for (int i = 0; i < 5 * kCapacity; ++i)
        ASSERT_EQ(request(port(), kBase + "EchoString/x").status, 200) << i;
    EXPECT_LE(s_server->dataSnap().sessionCount(), kCapacity);
    // Both signed-in sessions still answer as themselves, not signed in again under a new id.
    MemTable orders;
    EXPECT_TRUE(dealerClient.OncekiSiparisler2(b.CARINO(), orders)) << dealerClient.lastError().toStdString();
    EXPECT_EQ(dealer->sessionId(), dealerSession);
    EXPECT_TRUE(managerClient.OncekiSiparisler2(1010, orders)) << managerClient.lastError().toStdString();
    EXPECT_EQ(manager->sessionId(), managerSession);
    // The anonymous ones went oldest first: the newest still answer.
    const Reply newest = request(port(), kBase + "EchoString/y");
    EXPECT_EQ(newest.status, 200);
}

TEST_F(SessionsTest, ClosingASessionAndTheExitNoticeEndIt)
{
    const QByteArray signedInMethod = kBase + "%22TusSonuclariVer%22";
    auto params = [](const TSonucBilgisi& b) -> QByteArray {
        return "{\"_parameters\":[" + json::recordToJsonText(&b) + "]}";
    };
    // CloseSession: the session is gone; naming it again is SessionExpired.
    {
        auto connection = s_server->connect();
        TServerMethods1Client client(*connection);
        const TSonucBilgisi b = signIn(client, QStringLiteral("M-DEMO"));
        const QByteArray id = connection->sessionId().toLatin1();
        EXPECT_EQ(request(port(), signedInMethod, params(b), id).status, 200);
        const Reply closed = request(port(), "/datasnap/rest/CloseSession/", {}, id);
        EXPECT_EQ(closed.status, 200);
        const Reply after = request(port(), signedInMethod, params(b), id);
        EXPECT_EQ(after.status, 403);
        EXPECT_TRUE(after.body.contains("SessionExpired"));
    }
    // The exit notice signs the session out.
    {
        auto connection = s_server->connect();
        TServerMethods1Client client(*connection);
        const TSonucBilgisi b = signIn(client, QStringLiteral("M-DEMO"));
        const QByteArray id = connection->sessionId().toLatin1();
        ASSERT_TRUE(client.CikisGonder(b)) << client.lastError().toStdString();
        const Reply after = request(port(), signedInMethod, params(b), id);
        EXPECT_EQ(after.status, 500);
        EXPECT_TRUE(after.body.contains("Oturum açılmamış")) << after.body.constData();
    }
    // The client's exit: the notice, then the session closed; the connection forgets it and does not
    // sign in again by itself.
    {
        auto connection = s_server->connect();
        TServerMethods1Client client(*connection);
        const TSonucBilgisi b = signIn(client, QStringLiteral("M-DEMO"));
        const QByteArray id = connection->sessionId().toLatin1();
        ASSERT_TRUE(client.CikisGonder(b));
        ASSERT_TRUE(client.CloseSession()) << client.lastError().toStdString();
        EXPECT_TRUE(connection->sessionId().isEmpty());
        EXPECT_EQ(request(port(), signedInMethod, params(b), id).status, 403);
        EXPECT_FALSE(client.TusSonuclariVer(b));
        EXPECT_TRUE(client.lastError().contains(QStringLiteral("Oturum açılmamış")))
            << client.lastError().toStdString();
    }
    // Closing no session opens none.
    const qsizetype before = s_server->dataSnap().sessionCount();
    EXPECT_EQ(request(port(), "/datasnap/rest/CloseSession/").status, 200);
    EXPECT_EQ(s_server->dataSnap().sessionCount(), before);
}

TEST_F(SessionsTest, AMailIsRecordedFromTheSessionsOwnComputer)
{
    auto connection = s_server->connect();
    TServerMethods1Client client(*connection);
    signIn(client, QStringLiteral("M-BAYI3"));
    const QString x = QStringLiteral("x");
    ASSERT_TRUE(client.MailGonserCariNormal(QStringLiteral("M-MUDUR"), QStringLiteral("Konu"), x, x, x, x, x,
                                            x, x, x, x, x, x, x, x, QString(), QStringLiteral("Mesaj")))
        << client.lastError().toStdString();
    Query q(s_server->db(),
            QStringLiteral("SELECT bilgisayarid FROM mailler WHERE yontem = 'MailGonserCariNormal'"
                           " ORDER BY sirano DESC LIMIT 1"));
    ASSERT_TRUE(q.first());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("M-BAYI3"));
}

TEST_F(SessionsTest, ANulInsideATextIsRefused)
{
    struct Case
    {
        QByteArray target;
        QByteArray body;
    };
    for (const Case& c : std::vector<Case>{{kBase + "%22EchoString%22", "{\"_parameters\":[\"a\\u0000b\"]}"},
                                           {kBase + "%22EchoString%22", "\"a\\u0000\""},
                                           {kBase + "EchoString/a%00b", {}}}) {
        const Reply r = request(port(), c.target, c.body);
        EXPECT_EQ(r.status, 500) << c.target.constData() << ' ' << c.body.constData();
        EXPECT_TRUE(r.body.contains("NUL")) << r.body.constData();
    }
    // Other control characters stay texts.
    const Reply tab = request(port(), kBase + "%22EchoString%22", "{\"_parameters\":[\"a\\tb\"]}");
    EXPECT_EQ(tab.status, 200);
    EXPECT_EQ(tab.body, QByteArray("{\"result\":[\"a\\tb\"]}"));
}

} // namespace
