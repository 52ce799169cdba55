// The server's limits, each against its bad input: malformed JSON and invalid UTF-8, transfer codings
// it does not understand, the answer cache (keys, bytes, the session checked first), the size and rate
// of mails, the rate of unknown machine identifiers, and accepting when file descriptors run out.

#include "ServerFixture.h"
#include "model/RecordJson.h"

#include <QProcess>
#include <QTcpSocket>
#include <QThread>
#include <functional>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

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

// Sends raw bytes on a new connection and reads one answer (status 0: none came).
Reply exchange(quint16 port, const QByteArray& raw, QTcpSocket* keep = nullptr)
{
    QTcpSocket own;
    QTcpSocket& socket = keep ? *keep : own;
    if (socket.state() != QAbstractSocket::ConnectedState) {
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        if (!socket.waitForConnected(5000))
            return {};
    }
    socket.write(raw);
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

QByteArray post(const QByteArray& method, const QByteArray& body, const QByteArray& session = {})
{
    return "POST " + kBase + "%22" + method + "%22 HTTP/1.1\r\nHost: x\r\n" +
           (session.isEmpty() ? QByteArray() : "Pragma: dssession=" + session + "\r\n") +
           "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\n\r\n" + body;
}

class LimitsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ServerConfig config;
        config.unknownMachinesPerMinute = 3;
        config.anonymousMailsPerHour = 2;
        config.largestMail = 4096;
        s_server = new ReferenceServer({}, 2000, config);
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(s_server->ok) << s_server->lastError.toStdString(); }
    quint16 port() const { return s_server->rest.port(); }

    // A session signed in on `machine` over HTTP, and the record its client holds.
    std::pair<QByteArray, QByteArray> signedIn(const QString& machine, int carino = 0)
    {
        auto connection = s_server->connect();
        TServerMethods1Client client(*connection);
        TSonucBilgisi b = signIn(client, machine);
        if (carino)
            b.setCARINO(carino);
        return {connection->sessionId().toLatin1(), json::recordToJsonText(&b)};
    }
    int basketLines(int carino) { return Store(s_server->db()).basketLineCount(carino); }
    static ReferenceServer* s_server;
};

ReferenceServer* LimitsTest::s_server = nullptr;

TEST_F(LimitsTest, OnlyWholeValidJsonIsRead)
{
    const auto [session, record] = signedIn(QStringLiteral("M-DEMO"));
    const QByteArray line = "{\"_parameters\":[" + record + ",1001,5,\"\",\"\",1,18,1,0,1,0]";
    const int before = basketLines(1001);
    const QByteArrayList bads = {
        line + "] ", line + ",}",  line + " \"junk\":1}", line + "}}",
        line,        line + "} x", QByteArray("[1,2"),    QByteArray("{\"_parameters\":[\"\xC3\x28\"]}")};
    for (const QByteArray& bad : bads) {
        const Reply r = exchange(port(), post("SepetEkle", bad, session));
        EXPECT_EQ(r.status, 500) << bad.right(20).constData();
    }
    EXPECT_EQ(basketLines(1001), before);
    // The same call, well formed, adds its line.
    EXPECT_EQ(exchange(port(), post("SepetEkle", line + "}", session)).status, 200);
    EXPECT_EQ(basketLines(1001), before + 1);
    EXPECT_EQ(exchange(port(), post("EchoString", "{\"_parameters\":[\"\xC3\xA7\"]}")).body,
              QByteArray("{\"result\":[\"\xC3\xA7\"]}"));
}

TEST_F(LimitsTest, InvalidUtf8InTheAddressIsRefused)
{
    const Reply bad = exchange(port(), "GET " + kBase + "EchoString/%C3%28 HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(bad.status, 500);
    EXPECT_TRUE(bad.body.contains("UTF-8")) << bad.body.constData();
    EXPECT_EQ(exchange(port(), "GET " + kBase + "EchoString/%FF HTTP/1.1\r\nHost: x\r\n\r\n").status, 500);
    const Reply good = exchange(port(), "GET " + kBase + "EchoString/%C3%A7 HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(good.status, 200);
    EXPECT_EQ(good.body, QByteArray("{\"result\":[\"\xC3\xA7\"]}"));
}

TEST_F(LimitsTest, UnsupportedTransferCodingsAreRefusedAndTheConnectionClosed)
{
    // What follows the headers would otherwise be read as a second request.
    const QByteArray smuggled = "GET " + kBase + "EchoString/ikinci HTTP/1.1\r\nHost: x\r\n\r\n";
    for (const QByteArray& coding : {QByteArray("gzip, chunked"), QByteArray("chunked, identity"),
                                     QByteArray("identity"), QByteArray("gzip")}) {
        QTcpSocket socket;
        const Reply r = exchange(port(),
                                 "POST " + kBase +
                                     "%22EchoString%22 HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: " + coding +
                                     "\r\n\r\n" + smuggled,
                                 &socket);
        // 400 where the parser itself refuses the coding, 501 where it leaves the body unread.
        EXPECT_TRUE(r.status == 400 || r.status == 501) << coding.constData() << ' ' << r.status;
        // No second answer: the server closed the connection.
        socket.waitForReadyRead(500);
        EXPECT_FALSE(socket.readAll().contains("ikinci")) << coding.constData();
        EXPECT_TRUE(socket.state() == QAbstractSocket::UnconnectedState || !socket.waitForReadyRead(200));
    }
    // A single chunked coding is read as it should be.
    const QByteArray body = "{\"_parameters\":[\"ab\"]}";
    const Reply chunked =
        exchange(port(), "POST " + kBase +
                             "%22EchoString%22 HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: "
                             "chunked\r\n\r\n" +
                             QByteArray::number(body.size(), 16) + "\r\n" + body + "\r\n0\r\n\r\n");
    EXPECT_EQ(chunked.status, 200);
    EXPECT_EQ(chunked.body, QByteArray("{\"result\":[\"ab\"]}"));
}

TEST_F(LimitsTest, TheAnswerCacheIsKeyedByDecodedInputsAndChecksTheSessionFirst)
{
    const QString machine = QStringLiteral("M-GECICI-CACHE");
    Store store(s_server->db());
    ASSERT_TRUE(store.registerMachine(machine, QStringLiteral("DEMO")).ok());
    const auto [session, record] = signedIn(machine);
    const QByteArray body = "{\"_parameters\":[\"FREN\"," + record + "]}";
    const Reply first = exchange(port(), post("StokAraDulvane", body, session));
    ASSERT_EQ(first.status, 200);
    const qsizetype bytes = s_server->methods->answerCacheBytes();
    EXPECT_GT(bytes, 0);
    // Blanks around the body and between its tokens make no new entry.
    for (int pad = 1; pad <= 20; ++pad) {
        const QByteArray padded = QByteArray(pad, ' ') + "{ \"_parameters\" : [ \"FREN\" , " + record +
                                  " ] }" + QByteArray(pad, '\n');
        const Reply again = exchange(port(), post("StokAraDulvane", padded, session));
        ASSERT_EQ(again.status, 200);
        EXPECT_EQ(again.body, first.body);
    }
    EXPECT_EQ(s_server->methods->answerCacheBytes(), bytes);
    // A removed machine gets no kept answer: its session is checked before the cache.
    ASSERT_TRUE(store.removeMachine(machine).value());
    const Reply refused = exchange(port(), post("StokAraDulvane", body, session));
    EXPECT_EQ(refused.status, 500);
    EXPECT_TRUE(refused.body.contains("Oturum")) << refused.body.constData();
}

TEST(ExpiringCacheLimits, BytesAreBoundedAndExpiredEntriesGoOnInsert)
{
    ExpiringCache<QByteArray, QByteArray> cache(std::chrono::milliseconds(100), 1000, 10000);
    for (int i = 0; i < 100; ++i) {
        cache.insert(QByteArray::number(i), QByteArray(900, 'x'), 0, 900);
        EXPECT_LE(cache.bytes(), 10000);
    }
    cache.insert(QByteArray("big"), QByteArray(20000, 'x'), 0, 20000); // larger than the whole bound
    EXPECT_FALSE(cache.find("big", 0));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    cache.insert("fresh", "y", 0, 1);
    EXPECT_EQ(cache.size(), 1); // the expired ones went with this insert, not at the entry limit
    EXPECT_EQ(cache.bytes(), 1);
}

TEST_F(LimitsTest, MailsAreBoundedInSizeAndBeforeSignInInRate)
{
    auto mail = [&](const QByteArray& text, const QByteArray& session = {}) {
        QByteArray body = "{\"_parameters\":[\"NEW-PC\",\"B2B Yeni Kullanıcı İstek\",\"" + text + "\"";
        for (int i = 0; i < 13; ++i)
            body += ",\"x\"";
        return exchange(port(), post("MailGonserCari", body + "]}", session));
    };
    EXPECT_EQ(mail(QByteArray(5000, 'a')).status, 500); // over 4 KB in this suite's server
    EXPECT_EQ(mail("FIRMA 1").status, 200);
    EXPECT_EQ(mail("FIRMA 2").status, 200);
    const Reply third = mail("FIRMA 3");
    EXPECT_EQ(third.status, 500);
    EXPECT_TRUE(third.body.contains("çok fazla istek")) << third.body.constData();
    // A signed-in computer's requests are not counted per address.
    const QByteArray session = signedIn(QStringLiteral("M-BAYI3")).first;
    EXPECT_EQ(mail("FIRMA 4", session).status, 200);
}

// Last in this suite: it uses up the address's tries of unknown identifiers.
TEST_F(LimitsTest, ZUnknownMachineIdentifiersAreLimitedPerAddress)
{
    auto connection = s_server->connect();
    TServerMethods1Client client(*connection);
    for (int i = 0; i < 3; ++i) {
        const auto answer = client.BuyukGetir(QStringLiteral("GUESS-%1").arg(i));
        ASSERT_TRUE(answer) << client.lastError().toStdString();
        EXPECT_FALSE(answer->Varmi());
    }
    EXPECT_FALSE(client.BuyukGetir(QStringLiteral("GUESS-3")));
    EXPECT_TRUE(client.lastError().contains(QStringLiteral("Çok fazla"))) << client.lastError().toStdString();
    // Past the limit a registered identifier does not sign in from that address either: a guess that
    // hits cannot be told from one that misses.
    EXPECT_FALSE(client.BuyukGetir(QStringLiteral("M-DEMO")));
}

// The table of addresses is bounded without forgetting those still counting, and all addresses
// together get no more than the ceiling.
TEST(RateLimits, AFullTableForgetsNobodyStillCountingAndTheCeilingHoldsForAll)
{
    RateLimit limit(std::chrono::minutes(1), 1000, 3);
    for (const QByteArray key : {"a", "b", "c"})
        for (int i = 0; i < 2; ++i)
            EXPECT_TRUE(limit.allow(key, 2));
    EXPECT_TRUE(limit.exhausted("a", 2));
    // Ten thousand more addresses: the table stays at its size and "a" stays exhausted.
    for (int i = 0; i < 10000; ++i)
        limit.allow("x" + QByteArray::number(i), 2);
    EXPECT_EQ(limit.keys(), 3);
    EXPECT_TRUE(limit.exhausted("a", 2));
    EXPECT_FALSE(limit.allow("a", 2));
    EXPECT_FALSE(limit.allow("b", 2));

    RateLimit ceiling(std::chrono::minutes(1), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(ceiling.allow("addr" + QByteArray::number(i), 30)) << i;
    EXPECT_FALSE(ceiling.allow("another", 30));
    EXPECT_TRUE(ceiling.exhausted("yet another", 30));
}

// Unknown identifiers from many addresses at once: past the ceiling every sign-in waits.
TEST(RateLimits, UnknownIdentifiersFromManyAddressesMeetTheCeiling)
{
    ServerConfig config;
    config.unknownMachinesPerMinute = 3;
    config.unknownMachinesPerMinuteInAll = 10;
    ReferenceServer server({}, 500, config);
    ASSERT_TRUE(server.ok) << server.lastError.toStdString();
    ServerMethods& methods = *server.methods;
    for (int i = 0; i < 10; ++i) {
        Caller caller;
        caller.address = "10.0.0." + QByteArray::number(i);
        EXPECT_TRUE(methods.call(QStringLiteral("BuyukGetir"), {QStringLiteral("GUESS-%1").arg(i)}, caller))
            << i;
    }
    Caller next;
    next.address = "10.0.1.1";
    const auto refused = methods.call(QStringLiteral("BuyukGetir"), {QStringLiteral("GUESS-X")}, next);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().contains(QStringLiteral("Çok fazla"))) << refused.error().toStdString();
    EXPECT_FALSE(methods.call(QStringLiteral("BuyukGetir"), {QStringLiteral("M-DEMO")}, next));
    EXPECT_FALSE(next.signedIn());
}

// Clients that hold bodies or connections open cannot take the server's memory: past the caps per
// address the server answers 503, and everything is given back when they go.
TEST(ConnectionCaps, HeldBodiesAndConnectionsArePerAddressAndAnswer503)
{
    HttpServer server;
    HttpServerOptions options;
    options.address = QStringLiteral("127.0.0.1");
    options.threads = 2;
    options.bodyLimit = 512 * 1024;
    options.maxBodyBytesPerAddress = 1024 * 1024;
    options.maxConnectionsPerAddress = 6;
    options.idleTimeout = std::chrono::seconds(20);
    QString error;
    ASSERT_TRUE(server.start(
        options,
        [](const HttpRequest& r) {
            HttpResponse answer;
            answer.body = "{\"result\":[" + QByteArray::number(r.body.size()) + "]}";
            return answer;
        },
        &error))
        << error.toStdString();
    auto header = [](qsizetype length) -> QByteArray {
        return "POST /x HTTP/1.1\r\nHost: x\r\nContent-Length: " + QByteArray::number(length) + "\r\n\r\n";
    };
    auto waitFor = [](const std::function<bool()>& done) {
        for (int i = 0; i < 200 && !done(); ++i)
            QThread::msleep(20);
        return done();
    };
    // Two bodies of 512 KB held one byte short: the address's 1 MB is taken.
    std::vector<std::unique_ptr<QTcpSocket>> holders;
    for (int i = 0; i < 2; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QStringLiteral("127.0.0.1"), server.port());
        ASSERT_TRUE(socket->waitForConnected(5000));
        socket->write(header(512 * 1024) + QByteArray(512 * 1024 - 1, 'a'));
        socket->waitForBytesWritten(5000);
        holders.push_back(std::move(socket));
    }
    ASSERT_TRUE(waitFor([&] { return server.bodyBytes() == 1024 * 1024; })) << server.bodyBytes();
    // Another body is refused at once, before a byte of it is read; a request without one is served.
    EXPECT_EQ(exchange(server.port(), header(512 * 1024)).status, 503);
    EXPECT_EQ(exchange(server.port(), header(10) + "0123456789").status, 503);
    EXPECT_EQ(exchange(server.port(), "GET /x HTTP/1.1\r\nHost: x\r\n\r\n").status, 200);
    // The holders finish their bodies: served, and their room is free again.
    for (auto& socket : holders) {
        socket->write("a");
        socket->waitForBytesWritten(5000);
    }
    for (auto& socket : holders)
        EXPECT_TRUE(socket->waitForReadyRead(5000) && socket->readAll().startsWith("HTTP/1.1 200"));
    EXPECT_TRUE(waitFor([&] { return server.bodyBytes() == 0; })) << server.bodyBytes();
    EXPECT_EQ(exchange(server.port(), header(10) + "0123456789").status, 200);

    // Connections: the two holders and four more are the address's six; the seventh is refused. The
    // exchanges' connections are gone first (the server may notice a client's close a moment late).
    ASSERT_TRUE(waitFor([&] { return server.openConnections() == 2; })) << server.openConnections();
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < 4; ++i) {
        idle.push_back(std::make_unique<QTcpSocket>());
        idle.back()->connectToHost(QStringLiteral("127.0.0.1"), server.port());
        ASSERT_TRUE(idle.back()->waitForConnected(5000));
    }
    ASSERT_TRUE(waitFor([&] { return server.openConnections() == 6; })) << server.openConnections();
    EXPECT_EQ(exchange(server.port(), "GET /x HTTP/1.1\r\nHost: x\r\n\r\n").status, 503);
    idle.clear();
    holders.clear();
    EXPECT_TRUE(waitFor([&] { return server.openConnections() == 0; })) << server.openConnections();
    EXPECT_EQ(exchange(server.port(), "GET /x HTTP/1.1\r\nHost: x\r\n\r\n").status, 200);
    server.stop();
}

// With no file descriptor left the accept loop waits between tries instead of spinning, and answers
// again as soon as descriptors are free.
TEST(AcceptLoop, BacksOffWhenFileDescriptorsRunOut)
{
    HttpServer server;
    HttpServerOptions options;
    options.address = QStringLiteral("127.0.0.1");
    options.threads = 2;
    QString error;
    ASSERT_TRUE(server.start(
        options,
        [](const HttpRequest&) {
            HttpResponse r;
            r.body = "{\"result\":[]}";
            return r;
        },
        &error))
        << error.toStdString();
    // Clients in other processes connect a moment after this process has used up its descriptors, so
    // their connections wait in the backlog while accept fails.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(QProcess::startDetached(
            QStringLiteral("bash"),
            {QStringLiteral("-c"),
             QStringLiteral("sleep 0.3; exec 3<>/dev/tcp/127.0.0.1/%1; sleep 2").arg(server.port())}));
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    std::vector<int> held;
    rlimit low = old;
    low.rlim_cur = std::min<rlim_t>(old.rlim_cur, 256);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    for (;;) {
        const int fd = ::dup(0);
        if (fd < 0)
            break;
        held.push_back(fd);
    }
    QThread::msleep(1000);
    const quint64 errors = server.acceptErrors();
    for (const int fd : held)
        ::close(fd);
    setrlimit(RLIMIT_NOFILE, &old);
    EXPECT_GT(errors, 0u);   // accept did fail
    EXPECT_LT(errors, 100u); // but it waited between tries instead of spinning
    // Descriptors again: a new client is served.
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), server.port());
    ASSERT_TRUE(socket.waitForConnected(5000));
    socket.write("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
    bool answered = false;
    for (int i = 0; i < 50 && !answered; ++i)
        answered = socket.waitForReadyRead(100) && socket.readAll().startsWith("HTTP/1.1 200");
    EXPECT_TRUE(answered);
    server.stop();
}

} // namespace
