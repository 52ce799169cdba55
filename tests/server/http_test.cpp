// The reference server over HTTP: both request forms, DataSnap errors, bad and hostile input,
// concurrent clients, and the plain web port.

#include "ServerFixture.h"
#include "model/RecordJson.h"
#include "protocol/ContentCoding.h"

#include <QDate>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QThread>
#include <atomic>
#include <sys/socket.h>
#include <thread>

using namespace kestrova;
using namespace kestrova::server;
using namespace kestrova::server::testing;

namespace {

// One parsed answer: the numeric status, the header block without the blank line that ends it, and
// the body.
struct Reply
{
    int status = 0;
    QByteArray headers;
    QByteArray body;
};

// Reads one HTTP/1.1 answer with a Content-Length body from an open socket.
bool readReply(QTcpSocket& socket, Reply& reply, int timeoutMs = 10000)
{
    // Reads until the blank line appears, since a header can arrive over several reads. The
    // time-out applies to each wait, not to the whole answer.
    QByteArray data;
    qsizetype headerEnd = -1;
    while ((headerEnd = data.indexOf("\r\n\r\n")) < 0) {
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
        data += socket.readAll();
    }
    reply.headers = data.left(headerEnd);
    // In a status line such as "HTTP/1.1 200 OK", characters 9 to 11 are the code, so "200"
    // becomes 200.
    reply.status = reply.headers.mid(9, 3).toInt();
    qsizetype length = 0;
    // Lines split on '\n' keep their '\r', which trimmed() removes. mid(15) skips the 15
    // characters of "content-length:". Without that header the length stays 0 and the body is
    // whatever already arrived.
    for (const QByteArray& line : reply.headers.split('\n'))
        if (line.toLower().startsWith("content-length:"))
            length = line.mid(15).trimmed().toLongLong();
    QByteArray body = data.mid(headerEnd + 4);
    // Bytes read past the blank line count toward the body. On a time-out it returns false, and
    // reply keeps only what was filled so far.
    while (body.size() < length) {
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
        body += socket.readAll();
    }
    reply.body = body;
    return true;
}

// `session`: the DataSnap session to name in the Pragma header (none when empty).
Reply send(quint16 port, const QByteArray& method, const QByteArray& target, const QByteArray& body = {},
           const QByteArray& contentType = "application/json", const QByteArray& session = {})
{
    // Each call uses a new connection. If connecting fails, it returns a Reply with status 0,
    // which no status check accepts.
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    Reply reply;
    if (!socket.waitForConnected(5000))
        return reply;
    QByteArray request = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                         (session.isEmpty() ? QByteArray() : "Pragma: dssession=" + session + "\r\n") +
                         "Content-Type: " + contentType +
                         "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    socket.write(request);
    socket.waitForBytesWritten(5000);
    // The result of readReply is ignored. A time-out shows up as status 0 or a short body in the
    // caller's checks.
    readReply(socket, reply);
    return reply;
}

// Returns the "error" member of a JSON body. It is empty when the body is not a JSON object or has
// no such member.
QString errorText(const Reply& r)
{
    const QJsonDocument doc = QJsonDocument::fromJson(r.body);
    return doc.object().value(QStringLiteral("error")).toString();
}

// A session signed in on `machine` and the session record its client holds.
struct SignedIn
{
    QByteArray record;
    QByteArray session;
};

SignedIn signedIn(ReferenceServer& server, const QString& machine)
{
    auto connection = server.connect();
    TServerMethods1Client client(*connection);
    const TSonucBilgisi b = signIn(client, machine);
    return {json::recordToJsonText(&b), connection->sessionId().toLatin1()};
}

int stockCount(Database& db)
{
    Query q(db, QStringLiteral("SELECT COUNT(*) FROM stoklar"));
    return q.first() ? q.value(0).toInt() : -1;
}

// The usual prefix. One case below sends a differently cased prefix on purpose.
const QByteArray kBase = "/datasnap/rest/TServerMethods1/";

// The payment form as the page posts it.
QByteArray paymentForm(int carino, const QByteArray& amount, const QByteArray& card)
{
    // The expiry is two years ahead as MM/yy, with the slash percent-encoded as %2F. The amount
    // and card number go in already encoded: "150%2C50" is 150,50, and '+' stands for a space in
    // "4111+1111+1111+1111".
    const QByteArray expiry =
        QDate::currentDate().addYears(2).toString(QStringLiteral("MM/yy")).toLatin1().replace("/", "%2F");
    return "carinosu=" + QByteArray::number(carino) + "&tutar=" + amount +
           "&kartsahibi=ali+veli&kartno=" + card + "&skt=" + expiry + "&cvv=123";
}

QByteArray receiptToken(const Reply& paid)
{
    // 28 is the length of "sanalposmakbuz.pdf?belirtec=", and the token is the 32 characters after
    // it. The result is empty when the page has no receipt link.
    const qsizetype at = paid.body.indexOf("sanalposmakbuz.pdf?belirtec=");
    return at < 0 ? QByteArray() : paid.body.mid(at + 28, 32);
}

// All tests in the suite share one reference server, its database and its sessions. Tests
// therefore compare counts before and after, and undo changes other tests could see, such as
// baskets, renamed rows and the receipt lifetime.
class ServerHttpTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        HttpServerOptions options;
        // The 64 KiB body limit lies between the 32 KiB body accepted and the 200 KiB body refused
        // in OversizedBodiesAreRefusedAndOthersStillServed.
        options.bodyLimit = 64 * 1024;
        // The one-second idle time-out is what closes the silent connection in
        // SlowAndHalfClosedConnectionsCostOnlyThemselves within its five-second wait.
        options.idleTimeout = std::chrono::seconds(1);
        options.threads = 4;
        s_server = new ReferenceServer(options);
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }
    // Checked before each test, so a server that failed to start fails every test with its own
    // error instead of with connection errors.
    void SetUp() override { ASSERT_TRUE(s_server->ok) << s_server->lastError.toStdString(); }
    quint16 port() const { return s_server->rest.port(); }
    quint16 webPort() const { return s_server->web.port(); }
    // Rows in sanalpos, one per recorded card payment. The payment tests compare this count before
    // and after.
    static int paymentCount()
    {
        Query q(s_server->db(), QStringLiteral("SELECT COUNT(*) FROM sanalpos"));
        return q.first() ? q.value(0).toInt() : -1;
    }
    static ReferenceServer* s_server;
};

ReferenceServer* ServerHttpTest::s_server = nullptr;

// Each row sends one call and, where an answer is given, expects that exact body. The quoted name
// (%22…%22) and the plain name must reach the same method.
TEST_F(ServerHttpTest, PathAndBodyFormsQuotedAndPlainGiveTheSameAnswer)
{
    struct Case
    {
        const char* method;
        QByteArray target;
        QByteArray body;
        int status;
        const char* answer;
    };
    // PUT answers 201 where GET and POST answer 200. A bare JSON value as the body is taken as the
    // only parameter. Prefix and class name match regardless of letter case, percent-encoded UTF-8
    // is decoded ("%C3%A7%20x" becomes "ç x"), and a trailing slash is ignored.
    const std::vector<Case> cases = {
        {"GET", kBase + "EchoString/abc", {}, 200, R"({"result":["abc"]})"},
        {"POST", kBase + "%22EchoString%22", R"({"_parameters":["abc"]})", 200, R"({"result":["abc"]})"},
        {"GET", kBase + "%22EchoString%22/abc", {}, 200, R"({"result":["abc"]})"},
        {"PUT", kBase + "%22EchoString%22", R"({"_parameters":["abc"]})", 201, R"({"result":["abc"]})"},
        {"POST", kBase + "%22EchoString%22", R"("tek değer")", 200, R"({"result":["tek değer"]})"},
        {"GET", "/DataSnap/REST/tservermethods1/EchoString/%C3%A7%20x", {}, 200, R"({"result":["ç x"]})"},
        {"GET", kBase + "ReverseString/abc/", {}, 200, R"({"result":["cba"]})"},
        {"GET", kBase + "SepetSayisi/null", {}, 500, nullptr},                      // a null session record
        {"POST", kBase + "EchoString", R"({"_parameters":["abc"]})", 500, nullptr}, // calls updateEchoString
        {"GET", kBase + "KargolarVer/1", {}, 200, nullptr},
        {"POST", kBase + "%22KargolarVer%22", R"({"_parameters":[1]})", 200, nullptr},
    };
    // Holds the path-form KargolarVer answer. The case order matters, because the body-form case
    // compares against it, so the path form must come first.
    QByteArray cargoByPath;
    for (const Case& c : cases) {
        const Reply r = send(port(), c.method, c.target, c.body);
        EXPECT_EQ(r.status, c.status)
            << c.method << ' ' << c.target.constData() << ": " << r.body.constData();
        if (c.answer) {
            EXPECT_EQ(r.body, QByteArray(c.answer)) << c.target.constData();
        }
        if (c.status == 500) {
            EXPECT_FALSE(errorText(r).isEmpty()) << c.target.constData();
        }
        if (c.target.endsWith("KargolarVer/1")) {
            cargoByPath = r.body;
        } else if (c.target.contains("KargolarVer")) {
            EXPECT_EQ(r.body, cargoByPath);
        }
    }
}

TEST_F(ServerHttpTest, SessionsAreGivenKeptAndExpiredAsADataSnapServerDoes)
{
    auto pragmaOf = [](const Reply& r) {
        for (const QByteArray& line : r.headers.split('\n'))
            if (line.toLower().startsWith("pragma:"))
                return line.mid(7).trimmed();
        return QByteArray();
    };
    auto sendWith = [&](const QByteArray& pragma) {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), port());
        Reply reply;
        if (!socket.waitForConnected(5000))
            return reply;
        socket.write("GET " + kBase + "EchoString/x HTTP/1.1\r\nHost: h\r\nPragma: " + pragma + "\r\n\r\n");
        readReply(socket, reply);
        return reply;
    };
    const Reply first = send(port(), "GET", kBase + "EchoString/x");
    const QByteArray given = pragmaOf(first);
    ASSERT_TRUE(given.startsWith("dssession=")) << first.headers.constData();
    // The session is handed out as "dssession=<id>,dssessionexpires=1200000".
    EXPECT_TRUE(given.contains(",dssessionexpires=1200000"));
    // The id starts after the 10 characters of "dssession=" and runs to the comma.
    const QByteArray id = given.mid(10, given.indexOf(',') - 10);
    const Reply again = sendWith("dssession=" + id);
    EXPECT_EQ(again.status, 200);
    // A known session is kept: the same id and expiry come back unchanged.
    EXPECT_EQ(pragmaOf(again), given);
    // An id the server never gave gets 403 with the SessionExpired body instead of a fresh
    // session.
    const Reply stale = sendWith("dssession=0123456789abcdef");
    EXPECT_EQ(stale.status, 403);
    EXPECT_EQ(stale.body, QByteArray("{\"SessionExpired\":\"Oturum sona erdi\"}"));

    // The real client, holding a session the server no longer knows (as after a restart), starts a
    // new one.
    auto connection = s_server->connect();
    TServerMethods1Client client(*connection);
    ASSERT_EQ(client.EchoString(QStringLiteral("a")), QStringLiteral("a"));
    const QString before = connection->sessionId();
    ASSERT_FALSE(before.isEmpty());
    // Drops every session the server holds, so the client's next call carries an unknown id. The
    // call must still succeed, under a new session.
    s_server->forgetSessions();
    EXPECT_EQ(client.EchoString(QStringLiteral("b")), QStringLiteral("b"))
        << client.lastError().toStdString();
    EXPECT_NE(connection->sessionId(), before);
}

// Every failing request must get both the expected status and a non-empty JSON "error" text. The
// final request shows the server still answers after all of them.
TEST_F(ServerHttpTest, FailuresAnswerAsADataSnapServerDoes)
{
    struct Case
    {
        const char* method;
        QByteArray target;
        QByteArray body;
        int status;
    };
    // An unknown method or class gives 500 while an unknown prefix gives 404. The cache path and
    // PATCH give 501, and a filter in the query string gives 409. Parameter count and type errors,
    // including a value beyond int32 in the path, give 500.
    const std::vector<Case> cases = {
        {"GET", kBase + "NoSuchMethod", {}, 500},
        {"GET", "/datasnap/rest/TOtherClass/EchoString/x", {}, 500},
        {"GET", "/other/rest/TServerMethods1/EchoString/x", {}, 404},
        {"GET", "/datasnap/cache/1/2", {}, 501},
        {"PATCH", kBase + "EchoString/x", {}, 501},
        {"POST", kBase + "%22EchoString%22", "{\"_parameters\":[\"x\"", 500},         // malformed JSON
        {"POST", kBase + "%22EchoString%22", "{\"_parameters\":[\"x\",\"y\"]}", 500}, // too many
        {"POST", kBase + "%22SepetVer%22", "{\"_parameters\":[\"bin\"]}", 500},       // text for an int32
        {"POST", kBase + "%22SepetVer%22", "{\"_parameters\":[1.5]}", 500},           // fraction for an int32
        {"POST", kBase + "%22SepetVer%22", "{\"_parameters\":[]}", 500},              // missing
        {"GET", kBase + "CariEkstreVer2/1001/46000", {}, 500},                        // one short
        {"POST", kBase + "%22CikisGonder%22", "{\"_parameters\":[{\"type\":1}]}", 500},
        {"POST", kBase + "%22CariEkstreVer2%22", "{\"_parameters\":[1001,\"x\",1]}", 500},
        {"POST", kBase + "%22EchoString%22", "\xff\xfe\x00", 500},
        {"GET", kBase + "SepetVer/99999999999", {}, 500},
        {"GET", kBase + "DepartmanlariGetir?t.r=1,5", {}, 409}, // a request filter
    };
    for (const Case& c : cases) {
        const Reply r = send(port(), c.method, c.target, c.body);
        EXPECT_EQ(r.status, c.status) << c.method << ' ' << c.target.constData() << ' ' << c.body.constData();
        EXPECT_FALSE(errorText(r).isEmpty()) << c.target.constData() << ": " << r.body.constData();
    }
    EXPECT_EQ(send(port(), "GET", kBase + "EchoString/hala").status, 200);
}

TEST_F(ServerHttpTest, OversizedBodiesAreRefusedAndOthersStillServed)
{
    // About 200 KiB, over the 64 KiB limit set for the suite.
    const QByteArray big = "{\"_parameters\":[\"" + QByteArray(200 * 1024, 'A') + "\"]}";
    const Reply r = send(port(), "POST", kBase + "%22EchoString%22", big);
    EXPECT_EQ(r.status, 413);
    const QByteArray small = "{\"_parameters\":[\"" + QByteArray(32 * 1024, 'B') + "\"]}";
    const Reply ok = send(port(), "POST", kBase + "%22EchoString%22", small);
    EXPECT_EQ(ok.status, 200);
    // The answer wraps the text in 12 characters before it and 3 after, so the size is the text
    // plus 15.
    EXPECT_EQ(ok.body.size(), 32 * 1024 + 15); // {"result":["…"]}
}

TEST_F(ServerHttpTest, SlowAndHalfClosedConnectionsCostOnlyThemselves)
{
    QTcpSocket slow;
    slow.connectToHost(QStringLiteral("127.0.0.1"), port());
    ASSERT_TRUE(slow.waitForConnected(5000));
    // The request line is left unfinished and never ended, so the server only ever sees a silent,
    // incomplete request.
    slow.write("GET /datasnap/rest/TServerMethods1/Echo");
    slow.waitForBytesWritten(1000);

    QTcpSocket halfClosed;
    halfClosed.connectToHost(QStringLiteral("127.0.0.1"), port());
    ASSERT_TRUE(halfClosed.waitForConnected(5000));
    // The header promises 100 body bytes but only 6 follow before the write side is shut.
    halfClosed.write("POST /datasnap/rest/TServerMethods1/%22EchoString%22 HTTP/1.1\r\nContent-Length: "
                     "100\r\n\r\n{\"_par");
    halfClosed.waitForBytesWritten(1000);
    ::shutdown(int(halfClosed.socketDescriptor()), SHUT_WR);

    // Meanwhile everybody else is served.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(send(port(), "GET", kBase + "EchoString/x").status, 200);

    // The half-closed request gets its error and the connection ends; the silent one is dropped
    // after the idle time-out.
    Reply answer;
    EXPECT_TRUE(readReply(halfClosed, answer, 5000));
    EXPECT_EQ(answer.status, 400);
    QElapsedTimer timer;
    timer.start();
    // Waits in 200 ms steps, for at most 5 s, until the server closes the silent connection after
    // its one-second idle time-out.
    while (slow.state() == QAbstractSocket::ConnectedState && timer.elapsed() < 5000)
        slow.waitForReadyRead(200);
    EXPECT_NE(slow.state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(send(port(), "GET", kBase + "EchoString/sonra").status, 200);
}

// Sends each hostile text into every text parameter of every method the screens call, plus
// EchoString and ReverseString. Each answer must be 200, or 500 with an error text, and no call
// may change the stock table.
TEST_F(ServerHttpTest, SqlMetacharactersInEveryTextParameterHarmNothing)
{
    const SignedIn signedDealer = signedIn(*s_server, QStringLiteral("M-DEMO"));
    const QByteArray& dealer = signedDealer.record;
    const int stocks = stockCount(s_server->db());
    const QStringList attacks = {QStringLiteral("'; DROP TABLE stoklar; --"),
                                 QStringLiteral("\" OR 1=1 --"),
                                 QStringLiteral("%_\\%"),
                                 QStringLiteral("' UNION SELECT sifre FROM kullanicilar --"),
                                 QStringLiteral("FRE\" OR \"A"),
                                 QStringLiteral("NEAR(FRE AND) *")};
    int calls = 0;
    // Methods without a text input are skipped, since they cannot carry the texts.
    for (const MethodSpec& method : allMethods()) {
        if (!method.calledByScreens && method.name != QLatin1String("EchoString") &&
            method.name != QLatin1String("ReverseString"))
            continue;
        const auto inputs = method.inputs();
        const bool hasText = std::any_of(inputs.begin(), inputs.end(),
                                         [](const ParamSpec* p) { return p->kind == ValueKind::Text; });
        if (!hasText)
            continue;
        for (const QString& attack : attacks) {
            QByteArray body = "{\"_parameters\":[";
            for (qsizetype i = 0; i < inputs.size(); ++i) {
                if (i)
                    body += ',';
                // Non-text inputs get fixed plausible values: account 1001 for int32, 1 for
                // doubles, and the signed-in dealer's record for records. Any other kind is sent
                // as null.
                switch (inputs[i]->kind) {
                case ValueKind::Text:
                    // Wrapping the text in a JSON array and cutting the brackets gives a quoted,
                    // escaped JSON string. For example, a " inside the text becomes \".
                    body +=
                        QJsonDocument(QJsonArray{attack}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
                    break;
                case ValueKind::Int32:
                    body += "1001";
                    break;
                case ValueKind::Double:
                    body += "1";
                    break;
                case ValueKind::Record:
                    body += dealer;
                    break;
                default:
                    body += "null";
                }
            }
            body += "]}";
            // Each call carries the dealer's session, so it runs as that dealer does.
            const Reply r = send(port(), "POST", kBase + "%22" + method.name.toLatin1() + "%22", body,
                                 "application/json", signedDealer.session);
            ++calls;
            // ASSERT ends the test at the first other status, since later calls could then fail
            // for the same reason.
            ASSERT_TRUE(r.status == 200 || r.status == 500) << method.name.toStdString() << ' ' << r.status;
            if (r.status == 500) {
                EXPECT_FALSE(errorText(r).isEmpty()) << method.name.toStdString();
            }
        }
    }
    // Six texts to a method, so more than 40 calls means the loop reached at least seven methods.
    EXPECT_GT(calls, 40);
    EXPECT_EQ(stockCount(s_server->db()), stocks);
    // The LIKE wildcards of a search text are literal characters, not patterns.
    const SignedIn manager = signedIn(*s_server, QStringLiteral("M-MUDUR"));
    // A search for "%" must find no account, which shows the % was matched as a literal character.
    const Reply customers =
        send(port(), "POST", kBase + "%22CariAra%22", "{\"_parameters\":[" + manager.record + ",\"%\"]}",
             "application/json", manager.session);
    ASSERT_EQ(customers.status, 200);
    EXPECT_TRUE(customers.body.contains("\"CARINO\":[]")) << customers.body.left(300).constData();
}

TEST_F(ServerHttpTest, ConcurrentClientsAddBasketLinesWithoutLosingAny)
{
    // This account's basket is cleared before and after, so the shared server keeps no lines from
    // this test.
    const int carino = 1020;
    auto connection = s_server->connect();
    TServerMethods1Client setup(*connection);
    TSonucBilgisi manager = signIn(setup, QStringLiteral("M-MUDUR"));
    // Threads capture this record by reference and only read it.
    manager.setCARINO(carino);
    ASSERT_TRUE(setup.SepetHepsiniSil(manager));
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    const int clients = 12, perClient = 15;
    for (int t = 0; t < clients; ++t)
        threads.emplace_back([&, t] {
            auto own = s_server->connect();
            TServerMethods1Client client(*own);
            signIn(client, QStringLiteral("M-MUDUR"));
            for (int i = 0; i < perClient; ++i) {
                // Stock numbers are 1 + (t * 15 + i) % 1500. At most that is 1 + 179, so every one
                // of the 180 lines has a different item. For example, t = 3 and i = 4 give item
                // 50. A result other than 1 counts as a failure.
                if (client.SepetEkle(manager, carino, 1 + (t * perClient + i) % 1500, {}, {}, 1, 18, 10, 0,
                                     manager.Sirano(), 0) != 1)
                    ++failures;
                if (client.EchoString(QStringLiteral("x")) != QStringLiteral("x"))
                    ++failures;
                // Pictures and receipts are drawn on first request, on whichever thread serves it.
                qint64 size = -1;
                // The reported size is written into size and must match the bytes received.
                const auto picture = client.ResimVer5(100 + t * perClient + i, size);
                if (!picture || picture->size() != size)
                    ++failures;
                // (t + i) % 5 sends every thread to the same five receipts, so several threads may
                // ask for the same receipt at once.
                const auto receipt = client.SAnalPosPdfVer(1 + (t + i) % 5, size);
                if (!receipt || receipt->size() != size || !receipt->startsWith("%PDF-"))
                    ++failures;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    MemTable basket;
    ASSERT_TRUE(setup.SepetVer(carino, basket));
    // 12 clients times 15 lines: all 180 must be there, none lost to a parallel write.
    EXPECT_EQ(basket.rowCount(), clients * perClient);
    ASSERT_TRUE(setup.SepetHepsiniSil(manager));
}

TEST_F(ServerHttpTest, VirtualPosPageTakesACardPaymentWithAReceipt)
{
    // The page shows the form for the number and nothing of the account: neither its name nor its
    // balance, and an unknown number looks the same.
    const Reply form = send(webPort(), "GET", "/onlineodeme.aspx?carinosu=1001");
    ASSERT_EQ(form.status, 200);
    EXPECT_TRUE(form.body.contains("name=\"kartno\""));
    EXPECT_TRUE(form.body.contains("1001"));
    const auto card = Store(s_server->db()).accountCard(1001);
    ASSERT_TRUE(card);
    EXPECT_FALSE(form.body.contains(card->CARIADI().toUtf8())) << form.body.left(400).constData();
    EXPECT_FALSE(form.body.contains("Bakiye"));
    // An unknown account number gets a page identical to the one for 1001 once the number itself
    // is swapped, so the page shows nothing about whether the account exists.
    const Reply unknown = send(webPort(), "GET", "/onlineodeme.aspx?carinosu=424242");
    EXPECT_EQ(unknown.status, 200);
    EXPECT_EQ(QByteArray(unknown.body).replace("424242", "1001"), form.body);
    // A non-numeric number is refused with 400.
    EXPECT_EQ(send(webPort(), "GET", "/onlineodeme.aspx?carinosu=abc").status, 400);

    // Paid from the program's own tab: its web view sends the session signed in for the account.
    const SignedIn dealer = signedIn(*s_server, QStringLiteral("M-DEMO"));
    const int before = paymentCount();
    // This card number fails the check-digit test, as CardAndAmountChecks shows. The page answers
    // 200 with a message, and nothing is recorded.
    const QByteArray bad = paymentForm(1001, "150%2C50", "4111111111111112");
    const Reply refused = send(webPort(), "POST", "/onlineodeme.aspx", bad,
                               "application/x-www-form-urlencoded", dealer.session);
    EXPECT_EQ(refused.status, 200);
    EXPECT_TRUE(refused.body.contains("Kart numarası geçersiz"));
    EXPECT_EQ(paymentCount(), before);

    const Reply paid =
        send(webPort(), "POST", "/onlineodeme.aspx", paymentForm(1001, "150%2C50", "4111+1111+1111+1111"),
             "application/x-www-form-urlencoded", dealer.session);
    ASSERT_EQ(paid.status, 200);
    ASSERT_TRUE(paid.body.contains("Makbuz No: ")) << paid.body.constData();
    EXPECT_EQ(paymentCount(), before + 1);
    // The newest payment and its movement: the card's last four digits, the credited amount
    // (150,50 parsed as 150.5), the movement kind and the account.
    Query q(s_server->db(),
            QStringLiteral("SELECT p.sirano, p.kartson4, h.alacak, h.turadi, h.carino FROM sanalpos p JOIN"
                           " hareketler h ON h.idno = p.idno ORDER BY p.sirano DESC LIMIT 1"));
    ASSERT_TRUE(q.first());
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("1111"));
    EXPECT_DOUBLE_EQ(q.value(2).toDouble(), 150.5);
    EXPECT_EQ(q.value(3).toString(), QStringLiteral("Tahsilat"));
    EXPECT_EQ(q.value(4).toInt(), 1001);
    // The receipt comes by the token of the answer's link, never by its sequential number, and only
    // to the session that paid.
    EXPECT_EQ(send(webPort(), "GET", "/sanalposmakbuz.pdf?no=" + q.value(0).toByteArray(), {}, "text/plain",
                   dealer.session)
                  .status,
              404);
    const QByteArray token = receiptToken(paid);
    ASSERT_EQ(token.size(), 32);
    const Reply pdf =
        send(webPort(), "GET", "/sanalposmakbuz.pdf?belirtec=" + token, {}, "text/plain", dealer.session);
    EXPECT_EQ(pdf.status, 200);
    EXPECT_TRUE(pdf.body.startsWith("%PDF-"));
    // The same token with no session, with another user's session, or with one changed character
    // gives 404.
    EXPECT_EQ(send(webPort(), "GET", "/sanalposmakbuz.pdf?belirtec=" + token).status, 404);
    const SignedIn other = signedIn(*s_server, QStringLiteral("M-MUDUR"));
    EXPECT_EQ(send(webPort(), "GET", "/sanalposmakbuz.pdf?belirtec=" + token, {}, "text/plain", other.session)
                  .status,
              404);
    QByteArray guessed = token;
    // Swapping 'a' and 'b' in the first character guarantees the token differs from the real one.
    guessed[0] = guessed[0] == 'a' ? 'b' : 'a';
    EXPECT_EQ(
        send(webPort(), "GET", "/sanalposmakbuz.pdf?belirtec=" + guessed, {}, "text/plain", dealer.session)
            .status,
        404);

    // The link expires.
    s_server->webHandler().setReceiptLifetime(std::chrono::seconds(0));
    const Reply late =
        send(webPort(), "POST", "/onlineodeme.aspx", paymentForm(1001, "10", "4111111111111111"),
             "application/x-www-form-urlencoded", dealer.session);
    // The lifetime is restored before the ASSERT below, so an early return cannot leave the shared
    // server with zero.
    s_server->webHandler().setReceiptLifetime(std::chrono::minutes(30));
    ASSERT_TRUE(late.body.contains("Makbuz No: "));
    EXPECT_EQ(send(webPort(), "GET", "/sanalposmakbuz.pdf?belirtec=" + receiptToken(late), {}, "text/plain",
                   dealer.session)
                  .status,
              404);
}

// Without a session signed in for the account the page records nothing and names nobody, and every
// account number, known or not, gets the same answer.
TEST_F(ServerHttpTest, VirtualPosPageTakesNoPaymentFromStrangers)
{
    const int before = paymentCount();
    const QByteArray card = "4111111111111111";
    // Posts a tiny payment, 0,01, for the account and returns the page with its number replaced by
    // "N", so pages for different numbers can be compared byte for byte.
    auto post = [&](int carino, const QByteArray& session) {
        const Reply r = send(webPort(), "POST", "/onlineodeme.aspx", paymentForm(carino, "0%2C01", card),
                             "application/x-www-form-urlencoded", session);
        EXPECT_EQ(r.status, 200);
        EXPECT_FALSE(r.body.contains("Makbuz")) << carino;
        return QByteArray(r.body).replace(QByteArray::number(carino), "N");
    };
    const QByteArray stranger = post(1001, {});
    EXPECT_TRUE(stranger.contains("kaydedilmedi")) << stranger.constData();
    const auto card1001 = Store(s_server->db()).accountCard(1001);
    ASSERT_TRUE(card1001);
    EXPECT_FALSE(stranger.contains(card1001->CARIADI().toUtf8()));
    for (const int carino : {999, 1002, 1045, 424242})
        EXPECT_EQ(post(carino, {}), stranger) << carino;
    // A session nobody gave, an anonymous one, and a dealer's for another account: the same.
    EXPECT_EQ(post(1001, "0123456789abcdef0123456789abcdef"), stranger);
    const Reply anonymous = send(port(), "GET", kBase + "EchoString/x");
    const qsizetype at = anonymous.headers.indexOf("dssession=");
    ASSERT_GE(at, 0);
    // A session the REST port gave to an unsigned client, whose id is the 32 characters after
    // "dssession=".
    const QByteArray anonymousSession = anonymous.headers.mid(at + 10, 32);
    EXPECT_EQ(post(1001, anonymousSession), stranger);
    // M-DEMO pays for 1001 in the previous test, so these other numbers are accounts this session
    // is not signed in for.
    const SignedIn dealer = signedIn(*s_server, QStringLiteral("M-DEMO"));
    for (const int carino : {1002, 1045, 424242})
        EXPECT_EQ(post(carino, dealer.session), stranger) << carino;
    EXPECT_EQ(paymentCount(), before);
    // A receipt is no easier: no token, no PDF.
    EXPECT_EQ(send(webPort(), "GET", "/sanalposmakbuz.pdf?belirtec=").status, 404);
}

// Amounts are bounded per payment and per account and hour.
TEST_F(ServerHttpTest, VirtualPosPaymentsAreBoundedPerPaymentAndPerHour)
{
    // Account 1003 with its own dealer, so the hourly sum here is not mixed with the 1001 payments
    // of the other tests.
    const SignedIn dealer = signedIn(*s_server, QStringLiteral("M-BAYI4"));
    const int carino = 1003;
    const ServerConfig& config = s_server->methods->config();
    auto pay = [&](const QByteArray& amount) {
        return send(webPort(), "POST", "/onlineodeme.aspx", paymentForm(carino, amount, "5555555555554444"),
                    "application/x-www-form-urlencoded", dealer.session);
    };
    const int before = paymentCount();
    // One more than the largest single payment, written without decimals, is refused outright.
    const Reply tooMuch = pay(QByteArray::number(config.largestCardPayment + 1, 'f', 0));
    EXPECT_TRUE(tooMuch.body.contains("Tek ödemede")) << tooMuch.body.constData();
    EXPECT_EQ(paymentCount(), before);
    // Largest payments until the hour's sum is used up: the next is refused, however small.
    const QByteArray largest = QByteArray::number(config.largestCardPayment, 'f', 0);
    int accepted = 0;
    Reply last;
    // Pays the largest amount up to four times. The loop stops at the first refusal, and the check
    // below requires that refusal to be the hourly one.
    for (int i = 0; i < 4; ++i) {
        last = pay(largest);
        if (!last.body.contains("Makbuz No: "))
            break;
        ++accepted;
    }
    EXPECT_GE(accepted, 1);
    EXPECT_TRUE(last.body.contains("bir saatte")) << last.body.constData();
    // Once the hour's sum is used up, even 1 is refused.
    EXPECT_TRUE(pay("1").body.contains("bir saatte"));
    const auto hour =
        Store(s_server->db())
            .cardPaymentsSince(carino, dateTimeToDayCount(QDateTime::currentDateTime().addSecs(-3600)));
    // The sum of the last hour stays within the hourly bound. Half a cent allows for rounding in a
    // sum of doubles.
    EXPECT_LE(hour.amount, config.cardPaymentsPerHour + 0.005);
    EXPECT_EQ(paymentCount(), before + accepted);
}

TEST_F(ServerHttpTest, InstallerIsServedWhenConfigured)
{
    // Removes the installer first, so the 404 shows it is served only when the file exists.
    QFile::remove(s_server->setupFile());
    EXPECT_EQ(send(webPort(), "GET", "/exe/KestrovaSetup.exe").status, 404);
    QFile file(s_server->setupFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A 5002-byte file, "MZ" plus 5000 bytes, which must come back whole.
    file.write(QByteArray("MZ") + QByteArray(5000, '\x01'));
    file.close();
    const Reply r = send(webPort(), "GET", "/exe/KestrovaSetup.exe");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body.size(), 5002);
    EXPECT_TRUE(r.body.startsWith("MZ"));
    EXPECT_EQ(send(webPort(), "GET", "/nothing").status, 404);
}

TEST(ServerWebForm, CardAndAmountChecks)
{
    // Only the last digit separates the valid 4111111111111111 from 4111111111111112, so the check
    // digit is tested. A 15-digit number and a letter are also refused.
    EXPECT_TRUE(WebHandler::validCardNumber(QStringLiteral("4111111111111111")));
    EXPECT_TRUE(WebHandler::validCardNumber(QStringLiteral("5555555555554444")));
    EXPECT_FALSE(WebHandler::validCardNumber(QStringLiteral("4111111111111112")));
    EXPECT_FALSE(WebHandler::validCardNumber(QStringLiteral("411111111111111")));
    EXPECT_FALSE(WebHandler::validCardNumber(QStringLiteral("41111111111111a1")));
    // A fixed today makes the expiry checks independent of the clock. An expiry in today's month
    // is still valid, while the month before it, month 13, and a one-digit month are refused.
    const QDate today(2026, 12, 12);
    EXPECT_TRUE(WebHandler::validExpiry(QStringLiteral("12/26"), today));
    EXPECT_TRUE(WebHandler::validExpiry(QStringLiteral("01/27"), today));
    EXPECT_FALSE(WebHandler::validExpiry(QStringLiteral("11/26"), today));
    EXPECT_FALSE(WebHandler::validExpiry(QStringLiteral("13/27"), today));
    EXPECT_FALSE(WebHandler::validExpiry(QStringLiteral("1/27"), today));
    struct Amount
    {
        const char* text;
        double value; // 0: refused
    };
    // A comma decimal and dot thousands are read ("1.234,56" is 1234.56), a dot followed by
    // exactly three digits is read as thousands ("1.234" is 1234), and "1234.56" takes the dot as
    // a decimal point. Zero, negative, ambiguous and too-large amounts are refused.
    for (const Amount& a : std::vector<Amount>{{"150,50", 150.5},
                                               {"1.234,56", 1234.56},
                                               {"1234.56", 1234.56},
                                               {"1.234", 1234},
                                               {"75", 75},
                                               {"0", 0},
                                               {"-5", 0},
                                               {"1,234,56", 0},
                                               {"abc", 0},
                                               {"12,345", 0},
                                               {"2000000", 0}}) {
        const auto parsed = WebHandler::parseAmount(QString::fromLatin1(a.text));
        // A value of 0 marks a refusal, since zero is itself refused and so never an expected
        // result.
        if (a.value == 0) {
            EXPECT_FALSE(parsed) << a.text;
        } else {
            EXPECT_EQ(parsed.value_or(-1), a.value) << a.text;
        }
    }
}

} // namespace

// Catalogue answers are kept for an identical call: the same method with the same decoded inputs answers
// as before even when the table behind it changed, whatever form or padding its request had.
TEST_F(ServerHttpTest, CatalogueAnswersAreKeptForAnIdenticalCall)
{
    // The first answer is taken before the department table changes.
    const Reply first = send(port(), "GET", kBase + "DepartmanlariGetir");
    ASSERT_EQ(first.status, 200);
    // Renames the first department directly in the database, which the cached answer must not
    // show.
    Query rename(s_server->db(), QStringLiteral("UPDATE departmanlar SET adi = adi || ' YENI' WHERE sirano = "
                                                "(SELECT MIN(sirano) FROM departmanlar)"));
    ASSERT_TRUE(rename.exec());
    // No body, an empty parameter list, and the same list with spaces or trailing newlines all
    // decode to the same inputs, so each must get the stored answer.
    for (const QByteArray& body :
         {QByteArray(), QByteArray("{\"_parameters\":[]}"), QByteArray("   {\"_parameters\":[]}      "),
          QByteArray("{\"_parameters\":[]}\n\n\n\n")}) {
        const Reply again = send(port(), "POST", kBase + "%22DepartmanlariGetir%22", body);
        ASSERT_EQ(again.status, 200) << body.constData();
        EXPECT_EQ(again.body, first.body) << body.constData();
    }
    // Removes the 5 characters of " YENI" to put the name back for later tests on the shared
    // server.
    Query back(s_server->db(), QStringLiteral("UPDATE departmanlar SET adi = substr(adi, 1, length(adi) - 5) "
                                              "WHERE adi LIKE '% YENI'"));
    EXPECT_TRUE(back.exec());
}

// Text answers from 1 KB go gzip-compressed to a client that accepts it; small answers, clients that
// do not ask, and pictures or raw streams go as they are. A client on the same machine gets them as
// they are unless the server is told to compress for it too.
TEST(ServerCompression, TextAnswersOfSomeSizeAreCompressedForClientsThatAsk)
{
    QByteArray big;
    // 400 JSON fragments of UTF-8 text, far above the 1 KB threshold.
    for (int i = 0; i < 400; ++i)
        big += "{\"STOKADI\":\"ÇAMURLUK SAĞ ÖN " + QByteArray::number(i) + "\"},";
    QByteArray picture(50 * 1024, '\0');
    // 50 KiB filled with an arithmetic byte pattern, served as a picture or as a raw stream.
    for (qsizetype i = 0; i < picture.size(); ++i)
        picture[i] = char((i * 7919) % 251);
    HttpServerOptions options;
    options.address = QStringLiteral("127.0.0.1");
    options.threads = 2;
    // /big and /small keep the default content type, /picture is image/jpeg, and any other path is
    // application/octet-stream.
    const RequestHandler answer = [&](const HttpRequest& r) {
            HttpResponse a;
            if (r.target == "/big") {
                a.body = big;
            } else if (r.target == "/small") {
                a.body = "{\"result\":[1]}";
            } else if (r.target == "/picture") {
                a.contentType = "image/jpeg";
                a.body = picture;
            } else {
                a.contentType = "application/octet-stream";
                a.body = picture;
            }
            return a;
    };
    // Sends a bare GET with an Accept-Encoding header only when one is given, and reads the
    // answer.
    auto get = [](const HttpServer& server, const QByteArray& target, const QByteArray& acceptEncoding,
                  Reply& r) {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), server.port());
        if (!socket.waitForConnected(5000))
            return false;
        socket.write("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                     (acceptEncoding.isEmpty() ? QByteArray() : "Accept-Encoding: " + acceptEncoding + "\r\n") +
                     "\r\n");
        return readReply(socket, r);
    };
    QString error;
    {
        HttpServer local;
        ASSERT_TRUE(local.start(options, answer, &error)) << error.toStdString();
        Reply r;
        ASSERT_TRUE(get(local, "/big", "gzip, deflate", r));
        EXPECT_FALSE(r.headers.toLower().contains("content-encoding"));
        EXPECT_EQ(r.body, big);
    }
    HttpServer server;
    options.compressLoopback = true;
    ASSERT_TRUE(server.start(options, answer, &error)) << error.toStdString();
    struct Case
    {
        QByteArray target;
        QByteArray acceptEncoding; // empty: the header is not sent
        bool compressed;
    };
    // "gzip;q=0" declares gzip unacceptable, so the big answer goes as it is. /small is under 1
    // KB, and /picture and /stream are not text, so those go as they are too.
    const std::vector<Case> cases = {
        {"/big", "gzip, deflate", true},       {"/big", "", false},
        {"/big", "gzip;q=0, deflate", false},  {"/small", "gzip, deflate", false},
        {"/picture", "gzip, deflate", false},  {"/stream", "gzip", false},
    };
    for (const Case& c : cases) {
        Reply r;
        ASSERT_TRUE(get(server, c.target, c.acceptEncoding, r)) << c.target.constData();
        EXPECT_EQ(r.status, 200);
        const bool gzipped = r.headers.toLower().contains("content-encoding: gzip");
        EXPECT_EQ(gzipped, c.compressed) << c.target.constData() << ' ' << c.acceptEncoding.constData();
        QByteArray body = r.body;
        if (gzipped) {
            // A gzipped answer must be under a third of the original, then decode, within a 16 MiB
            // limit, back to exactly the original bytes.
            EXPECT_LT(body.size(), big.size() / 3);
            ASSERT_TRUE(coding::decode("gzip", body, 1 << 24, error)) << error.toStdString();
        }
        const QByteArray& expected =
            c.target == "/big" ? big : c.target == "/small" ? QByteArray("{\"result\":[1]}") : picture;
        EXPECT_EQ(body, expected) << c.target.constData();
    }
}
