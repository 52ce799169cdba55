// The client against a local responder: keep-alive, prepared commands, sessions, and every way a
// server can answer badly.
#include "model/RecordJson.h"
#include "protocol/ContentCoding.h"
#include "protocol/TableCodec.h"
#include "remote/ServerConnection.h"
#include "remote/TServerMethods1Client.h"
#include "remote/testing/LocalResponder.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <thread>

using namespace kestrova;
using namespace kestrova::testing;

namespace {

// Points at the responder on the loopback address with two-second connect and call timeouts, so a
// case that hangs fails within seconds.
ConnectionProfile profileFor(const LocalResponder& responder)
{
    ConnectionProfile p;
    p.hostName = QStringLiteral("127.0.0.1");
    p.port = responder.port();
    p.connectTimeoutMs = 2000;
    p.callTimeoutMs = 2000;
    return p;
}

// Builds a three-column table of `rows` rows where row r holds r + 1, "ÇAMURLUK r" and r × 1.5, so
// row 3 is 4, "ÇAMURLUK 3" and 4.5; the non-ASCII text checks that encoding survives the trip.
MemTable basket(int rows)
{
    MemTable t;
    t.setColumns({{"SIRANO", FieldType::Int32}, {"STOKADI", FieldType::Text}, {"MIKTAR", FieldType::Double}});
    for (int r = 0; r < rows; ++r) {
        t.appendRow();
        t.setInt(r, 0, r + 1);
        t.setText(r, 1, QStringLiteral("ÇAMURLUK %1").arg(r));
        t.setDouble(r, 2, r * 1.5);
    }
    return t;
}

// A server that knows a handful of methods.
bool serve(const MethodSpec& m, const std::vector<wire::Value>& in, std::vector<wire::Value>& out,
           QString& error)
{
    // Dispatches on the method name and reads each input with the type the client sends for that
    // method; returning false with `error` set makes the call fail.
    if (m.name == "EchoString") {
        out = {std::get<QString>(in[0])};
    } else if (m.name == "SepetVer") {
        out = {basket(std::get<qint32>(in[0]))};
    } else if (m.name == "BuyukGetir") {
        if (std::get<QString>(in[0]).isEmpty()) {
            // An empty id answers null in place of a record, which RecordsStreamsAndOutParameters
            // expects the client to treat as a failed call.
            out = {std::monostate{}};
        } else {
            TSonucBilgisi s;
            s.setBILGISAYARID(std::get<QString>(in[0]));
            s.setCARINO(1203);
            s.setVersion(24);
            out = {wire::JsonText{json::recordToJsonText(&s)}};
        }
    } else if (m.name == "SepetSayisi") {
        // Echoes the account number of the record it was sent.
        std::optional<TSonucBilgisi> s;
        const auto& text = std::get<wire::JsonText>(in[0]).text;
        // A body that does not parse as a record, or parses to no record, fails the call with an
        // error text.
        if (!json::recordFromJson(QJsonDocument::fromJson(text).object(), s) || !s) {
            error = QStringLiteral("kayıt okunamadı");
            return false;
        }
        out = {s->CARINO()};
    } else if (m.name == "BelgeIndir") {
        const QByteArray file(1000, 'x');
        // Size, name and content: the test reads the first two back through BelgeIndir's out
        // parameters and the bytes as its result.
        out = {qint64(file.size()), QStringLiteral("katalog.pdf"), file};
    } else if (m.name == "VorlanisVer") {
        // The raw bytes begin with a zero byte, so an answer that stopped at the first NUL would
        // show.
        out = {QByteArray("\x00\x01\x02", 3)};
    } else if (m.name == "SepetSecimGuncelle") {
        out = {};
    } else {
        // Unknown methods fail with this text, which ServerErrorTextReachesTheCaller expects word
        // for word along with HTTP status 500.
        error = QStringLiteral("%1 desteklenmiyor").arg(m.name);
        return false;
    }
    return true;
}

} // namespace

TEST(Transport, CallsReuseOneConnectionAndOnePreparedCommand)
{
    LocalResponder responder(methodHandler(serve));
    ServerConnection connection(profileFor(responder));
    ASSERT_TRUE(connection.open());
    TServerMethods1Client client(connection);

    for (int i = 0; i < 3; ++i) {
        // Non-ASCII letters check that text survives the round trip in both directions.
        const auto echo = client.EchoString(QStringLiteral("Merhaba ĞÜŞ %1").arg(i));
        ASSERT_TRUE(echo) << client.lastError().toStdString();
        EXPECT_EQ(*echo, QStringLiteral("Merhaba ĞÜŞ %1").arg(i));
    }
    MemTable table;
    ASSERT_TRUE(client.SepetVer(4, table)) << client.lastError().toStdString();
    EXPECT_EQ(table.rowCount(), 4);
    EXPECT_EQ(table.textAt(3, 1), QStringLiteral("ÇAMURLUK 3"));
    EXPECT_TRUE(client.SepetSecimGuncelle(1, 1)) << client.lastError().toStdString();

    // Keep-alive: after five calls, both the client's connect count and the responder's count of
    // accepted connections stay at one.
    EXPECT_EQ(connection.connectCount(), 1);
    EXPECT_EQ(responder.connectionsAccepted(), 1);
    // One command is prepared for each distinct method (EchoString, SepetVer, SepetSecimGuncelle)
    // and then reused, so the echo command shows three executions.
    EXPECT_EQ(client.commandCount(), 3);
    const ServerMethodCommand* echo = client.command(QStringLiteral("EchoString"));
    ASSERT_NE(echo, nullptr);
    EXPECT_EQ(echo->text(), "TServerMethods1.EchoString");
    EXPECT_EQ(echo->executionCount(), 3);

    connection.close();
    // After an explicit close, the next call fails with an error instead of opening the socket
    // again.
    EXPECT_FALSE(client.EchoString(QStringLiteral("x")));
    EXPECT_FALSE(client.lastError().isEmpty());
}

TEST(Transport, RequestsGoToTheQuotedMethodWithParameters)
{
    std::string target, body;
    // Captures the raw target and body and answers a canned one-element result, so the exact
    // request the client writes can be compared.
    LocalResponder responder([&](const RawRequest& r) {
        target = r.target;
        body = r.body;
        return CannedAnswer{200, "application/json", "{\"result\":[7]}"};
    });
    ServerConnection connection(profileFor(responder));
    ASSERT_TRUE(connection.open());
    TServerMethods1Client client(connection);
    TSonucBilgisi live;
    live.setCARINO(1203);
    const auto count = client.SepetSayisi(live);
    ASSERT_TRUE(count);
    EXPECT_EQ(*count, 7);
    // The method name is wrapped in double quotes, percent-encoded as %22, under the class name on
    // the REST path.
    EXPECT_EQ(target, "/datasnap/rest/TServerMethods1/%22SepetSayisi%22");
    // Parameters travel as a JSON object whose _parameters array holds the record's own JSON text.
    EXPECT_EQ(body, "{\"_parameters\":[" + json::recordToJsonText(&live).toStdString() + "]}");
}

TEST(Transport, RecordsStreamsAndOutParameters)
{
    LocalResponder responder(methodHandler(serve));
    ServerConnection connection(profileFor(responder));
    ASSERT_TRUE(connection.open());
    TServerMethods1Client client(connection);

    // The record comes back through its JSON text, carrying the id that was sent and the version
    // 24 set by serve.
    const auto session = client.BuyukGetir(QStringLiteral("WD-123"));
    ASSERT_TRUE(session) << client.lastError().toStdString();
    EXPECT_EQ(session->BILGISAYARID(), "WD-123");
    EXPECT_EQ(session->Version(), 24);

    // null where a record is expected is a failed call
    EXPECT_FALSE(client.BuyukGetir(QString()));
    EXPECT_FALSE(client.lastError().isEmpty());

    TSonucBilgisi live;
    live.setCARINO(5150);
    EXPECT_EQ(client.SepetSayisi(live).value_or(-1), 5150);

    // Starts at -1 so the test can see that the out parameter was written.
    qint64 size = -1;
    QString name;
    const auto file = client.BelgeIndir(9, size, name);
    ASSERT_TRUE(file);
    EXPECT_EQ(size, 1000);
    EXPECT_EQ(name, "katalog.pdf");
    EXPECT_EQ(file->size(), 1000);

    const auto raw = client.VorlanisVer();
    ASSERT_TRUE(raw);
    EXPECT_EQ(*raw, QByteArray("\x00\x01\x02", 3));
}

TEST(Transport, ServerErrorTextReachesTheCaller)
{
    LocalResponder responder(methodHandler(serve));
    ServerConnection connection(profileFor(responder));
    ASSERT_TRUE(connection.open());
    TServerMethods1Client client(connection);
    MemTable table = basket(2);
    // The two-row table passed in must be left as it was when the call fails.
    EXPECT_FALSE(client.DepartmanlariGetir(table));
    EXPECT_EQ(client.lastError(), "DepartmanlariGetir desteklenmiyor");
    EXPECT_EQ(client.lastHttpStatus(), 500);
    EXPECT_EQ(table.rowCount(), 2);
    // the connection is still usable after an error answer
    EXPECT_TRUE(client.EchoString(QStringLiteral("x")));
}

TEST(Transport, BadAnswersAreFailedCallsAndTheTableIsKept)
{
    // A valid answer holding a 50-row table; cutting off its last 40 bytes leaves JSON that stops
    // inside the data.
    const std::string goodTable = "{\"result\":[" + wire::encodeTable(basket(50)).toStdString() + "]}";
    struct Case
    {
        const char* name;
        CannedAnswer answer;
    };
    // Invalid json has a trailing comma in a column array, wrong type gives text where a table
    // belongs, and column lengths gives A two values against B's one; the remaining cases break
    // off, stall, answer 404 or exceed the size limit.
    const std::vector<Case> cases = {
        {"invalid json", {200, "application/json", "{\"result\":[{\"table\":[[\"A\",6]],\"A\":[1,]}]}"}},
        {"wrong type", {200, "application/json", "{\"result\":[\"tablo\"]}"}},
        {"truncated body", {200, "application/json", goodTable.substr(0, goodTable.size() - 40)}},
        {"column lengths",
         {200, "application/json", "{\"result\":[{\"table\":[[\"A\",6],[\"B\",6]],\"A\":[1,2],\"B\":[1]}]}"}},
        {"dropped mid-answer", {200, "application/json", goodTable, CannedAnswer::Mode::DropMidBody}},
        {"dropped before answer", {200, "application/json", goodTable, CannedAnswer::Mode::DropBeforeAnswer}},
        {"not found", {404, "text/html", "<html>yok</html>"}},
        {"stalled", {200, "application/json", goodTable, CannedAnswer::Mode::Stall}},
        {"oversized", {200, "application/json", goodTable}},
    };
    for (const Case& c : cases) {
        LocalResponder responder([&](const RawRequest&) { return c.answer; });
        ConnectionProfile profile = profileFor(responder);
        // A short call timeout keeps the stalled case quick to fail.
        profile.callTimeoutMs = 300;
        if (std::string_view(c.name) == "oversized")
            profile.maxAnswerBytes = qint64(goodTable.size()) - 1;
        ServerConnection connection(profile);
        ASSERT_TRUE(connection.open());
        TServerMethods1Client client(connection);
        MemTable table = basket(2);
        EXPECT_FALSE(client.SepetVer(1, table)) << c.name;
        EXPECT_FALSE(client.lastError().isEmpty()) << c.name;
        // Whatever breaks, the two-row, three-column table keeps its contents; the error text is
        // added to the message to show why.
        EXPECT_EQ(table.rowCount(), 2) << c.name << ": " << client.lastError().toStdString();
        EXPECT_EQ(table.columnCount(), 3) << c.name;
        if (std::string_view(c.name) == "oversized") {
            EXPECT_NE(client.lastError().indexOf(QString::number(goodTable.size() - 1)), -1)
                << client.lastError().toStdString();
        }
        responder.stop();
    }
}

TEST(Transport, ReconnectsWhenTheServerClosesBetweenCalls)
{
    LocalResponder responder([](const RawRequest&) {
        // CloseAfter makes the server close the socket after every answer, so the second call
        // finds it closed and connects again, giving two connects.
        return CannedAnswer{200, "application/json", "{\"result\":[\"ok\"]}", CannedAnswer::Mode::CloseAfter};
    });
    ServerConnection connection(profileFor(responder));
    ASSERT_TRUE(connection.open());
    TServerMethods1Client client(connection);
    EXPECT_TRUE(client.EchoString(QStringLiteral("a")));
    EXPECT_TRUE(client.EchoString(QStringLiteral("b"))) << client.lastError().toStdString();
    EXPECT_EQ(connection.connectCount(), 2);
}

TEST(Transport, SessionIdIsSentBackAndAnExpiredOneRetriedOnce)
{
    std::vector<std::string> pragmas;
    std::atomic_int calls = 0;
    LocalResponder responder([&](const RawRequest& r) {
        pragmas.push_back(r.pragma);
        const int n = ++calls;
        CannedAnswer a{200, "application/json", "{\"result\":[\"ok\"]}"};
        // The first answer issues session 111.222, the second reports it expired with 403, and the
        // third issues 333.444; the two calls therefore make three requests, with the second call
        // retried once.
        if (n == 1)
            a.headers = {{"Pragma", "dssession=111.222,dssessionexpires=1200000"}};
        else if (n == 2)
            a = {403, "application/json", "{\"SessionExpired\":\"Oturum süresi doldu\"}"};
        else if (n == 3)
            a.headers = {{"Pragma", "dssession=333.444,dssessionexpires=1200000"}};
        return a;
    });
    ServerConnection connection(profileFor(responder));
    ASSERT_TRUE(connection.open());
    TServerMethods1Client client(connection);
    EXPECT_TRUE(client.EchoString(QStringLiteral("a")));
    // Only the id is kept, without the expiry that follows it in the header.
    EXPECT_EQ(connection.sessionId(), "111.222");
    EXPECT_TRUE(client.EchoString(QStringLiteral("b"))) << client.lastError().toStdString();
    EXPECT_EQ(connection.sessionId(), "333.444");
    ASSERT_EQ(pragmas.size(), 3u);
    EXPECT_EQ(pragmas[0], "");
    EXPECT_EQ(pragmas[1], "dssession=111.222");
    EXPECT_EQ(pragmas[2], ""); // the expired id was forgotten before the retry
}

TEST(Transport, CloneHasTheProfileButItsOwnSocket)
{
    LocalResponder responder(methodHandler(serve));
    ServerConnection bagc(profileFor(responder));
    // The clone copies the profile but starts closed; opening both and then closing the clone
    // leaves the original's socket usable for a call.
    auto clone = bagc.clone();
    EXPECT_EQ(clone->profile().hostName, "127.0.0.1");
    EXPECT_EQ(clone->profile().port, responder.port());
    EXPECT_EQ(clone->profile().connectionName, "DataSnapCONNECTION");
    EXPECT_FALSE(clone->isOpen());
    ASSERT_TRUE(bagc.open());
    ASSERT_TRUE(clone->open());
    clone->close();
    TServerMethods1Client client(bagc);
    EXPECT_TRUE(client.EchoString(QStringLiteral("a"))) << client.lastError().toStdString();
}

TEST(Transport, AKeptAliveConnectionThatTheServerDroppedIsReopenedOnce)
{
    std::atomic_int requests = 0;
    LocalResponder responder([&](const RawRequest&) {
        CannedAnswer a{200, "application/json", "{\"result\":[\"ok\"]}"};
        if (++requests == 2)
            a.mode = CannedAnswer::Mode::DropBeforeAnswer; // as a server does with an idle connection
        return a;
    });
    ServerConnection connection(profileFor(responder));
    ASSERT_TRUE(connection.open());
    TServerMethods1Client client(connection);
    // The second request is dropped on the kept-alive socket, and the client opens a new
    // connection and sends it again, so two calls make three requests over two connections.
    EXPECT_TRUE(client.EchoString(QStringLiteral("a")));
    EXPECT_TRUE(client.EchoString(QStringLiteral("b"))) << client.lastError().toStdString();
    EXPECT_EQ(requests, 3);
    EXPECT_EQ(connection.connectCount(), 2);
    // A fresh connection that drops is not retried: the request may have been carried out.
    requests = 1;
    connection.close();
    ASSERT_TRUE(connection.open());
    EXPECT_FALSE(client.EchoString(QStringLiteral("c")));
    EXPECT_EQ(requests, 2);
}

// A kept-alive connection whose answer breaks off (the server's process ended while writing it): a
// call that only reads goes again once on a new connection; one that changes data is reported, never
// sent twice.
TEST(Transport, AnAnswerCutOffOnAKeptConnectionIsReadAgainButNeverWrittenAgain)
{
    for (const auto mode : {CannedAnswer::Mode::DropMidBody, CannedAnswer::Mode::DropBeforeAnswer}) {
        SCOPED_TRACE(mode == CannedAnswer::Mode::DropMidBody ? "cut mid-body" : "dropped before the answer");
        std::atomic_int requests = 0;
        std::atomic_int cutAt = 2;
        const std::string table = "{\"result\":[" + wire::encodeTable(basket(3)).toStdString() + "]}";
        LocalResponder responder([&](const RawRequest& r) {
            // Requests to SepetEkle count as the data-changing call and answer 1; every other
            // request answers the three-row table.
            const bool write = r.target.find("SepetEkle") != std::string::npos;
            CannedAnswer a{200, "application/json", write ? "{\"result\":[1]}" : table};
            if (++requests == cutAt)
                a.mode = mode;
            return a;
        });
        ServerConnection connection(profileFor(responder));
        ASSERT_TRUE(connection.open());
        TServerMethods1Client client(connection);
        MemTable rows;
        ASSERT_TRUE(client.SepetVer(1, rows));
        // With cutAt at 2, the second read is cut on the kept connection and sent once more,
        // giving three requests and three rows.
        EXPECT_TRUE(client.SepetVer(1, rows)) << client.lastError().toStdString();
        EXPECT_EQ(rows.rowCount(), 3);
        EXPECT_EQ(requests, 3) << "the read went once more";

        // Request 4 is the SepetEkle call: it is cut, reported as failed rather than returning the
        // server's 1, and not resent, so the count stays at 4; the read after it then succeeds.
        cutAt = 4;
        const TSonucBilgisi who;
        EXPECT_NE(client.SepetEkle(who, 1, 100, {}, {}, 1, 18, 0, 0, 1, 0), 1);
        EXPECT_EQ(requests, 4) << "the change went once";
        EXPECT_TRUE(client.SepetVer(1, rows)) << "and the connection is usable again";
    }
}

namespace {

// Hands out a new session to every request that names none, and expires the ids in `expired`.
struct SessionServer
{
    // Guards every field below, since the handler may be reached for several clones at once.
    std::mutex mutex;
    int issued = 0;
    std::set<std::string> expired;
    std::vector<std::string> pragmas;

    CannedAnswer answer(const RawRequest& r)
    {
        std::lock_guard lock(mutex);
        pragmas.push_back(r.pragma);
        const std::string named =
            r.pragma.empty() ? std::string() : r.pragma.substr(std::string("dssession=").size());
        // A named expired id gets a 403 SessionExpired answer, an unnamed request gets a fresh id
        // such as S1 then S2, and a live id gets a plain answer with no new id.
        if (!named.empty() && expired.count(named))
            return {403, "application/json", "{\"SessionExpired\":\"Oturum sona erdi\"}"};
        CannedAnswer a{200, "application/json", "{\"result\":[\"ok\"]}"};
        if (named.empty())
            a.headers = {{"Pragma", "dssession=S" + std::to_string(++issued) + ",dssessionexpires=1200000"}};
        return a;
    }
};

// `count` clones of `bagc` (kept in `clones`), each on a thread of its own: opened, `calls` echoes,
// closed. Answers the failures.
int echoOnClones(const ServerConnection& bagc, int count, int calls,
                 std::vector<std::unique_ptr<ServerConnection>>& clones)
{
    // Clones are made up front on this thread and kept in `clones`, so they outlive the threads
    // and the caller can inspect their sessions.
    for (int i = 0; i < count; ++i)
        clones.push_back(bagc.clone());
    std::atomic_int failures = 0;
    std::vector<std::thread> threads;
    for (auto& clone : clones) {
        // Each thread gets the raw clone pointer and the shared atomic failure count; a clone that
        // will not open counts as one failure and makes no calls.
        threads.emplace_back([&failures, calls, c = clone.get()] {
            if (!c->open()) {
                ++failures;
                return;
            }
            TServerMethods1Client client(*c);
            for (int call = 0; call < calls; ++call)
                failures += client.EchoString(QStringLiteral("x")) ? 0 : 1;
            c->close();
        });
    }
    // Joins every thread before the count is read, so the result covers all calls.
    for (std::thread& t : threads)
        t.join();
    return failures;
}

} // namespace

TEST(Transport, ClonesShareOneSessionAcrossThreads)
{
    SessionServer server;
    LocalResponder responder([&](const RawRequest& r) { return server.answer(r); });
    ServerConnection bagc(profileFor(responder));
    std::vector<std::unique_ptr<ServerConnection>> clones;
    // Six clones making three calls each all succeed while the server issues one id, so the
    // session belongs to the connection and all of its clones.
    EXPECT_EQ(echoOnClones(bagc, 6, 3, clones), 0);
    EXPECT_EQ(server.issued, 1) << "the clones started together share the first one's session";
    for (auto& clone : clones)
        EXPECT_EQ(clone->sessionId(), "S1");
    EXPECT_EQ(bagc.sessionId(), "S1") << "the main connection shares it too";
    EXPECT_EQ(bagc.clone()->sessionId(), "S1") << "and so does a clone made later";

    // Another connection profile has a session of its own.
    ServerConnection elsewhere(profileFor(responder));
    EXPECT_EQ(elsewhere.sessionId(), "");
}

// Clones that wait for the first one's session all go once it is there, not one after another: the
// server sees two of their requests at the same time (each holds its answer until another comes, or
// for a while).
TEST(Transport, ClonesWaitingForTheSessionGoTogether)
{
    std::mutex mutex;
    std::condition_variable changed;
    int inFlight = 0, most = 0, issued = 0;
    // A request with no session is answered at once with a new id; one naming a session counts
    // itself in flight, records the highest count, and waits up to three seconds for that count to
    // reach two.
    LocalResponder responder([&](const RawRequest& r) {
        std::unique_lock lock(mutex);
        CannedAnswer a{200, "application/json", "{\"result\":[\"ok\"]}"};
        if (r.pragma.empty()) {
            a.headers = {{"Pragma", "dssession=S" + std::to_string(++issued) + ",dssessionexpires=1200000"}};
            return a;
        }
        most = std::max(most, ++inFlight);
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(3), [&] { return most >= 2; });
        --inFlight;
        return a;
    });
    ServerConnection bagc(profileFor(responder));
    std::vector<std::unique_ptr<ServerConnection>> clones;
    // Three clones make one call each: the first fetches S1, and the other two wait for it and
    // then both send S1. Had they gone in turn, each would sit out the three-second wait and
    // `most` would stay 1.
    EXPECT_EQ(echoOnClones(bagc, 3, 1, clones), 0);
    EXPECT_EQ(issued, 1);
    EXPECT_GE(most, 2) << "the clones behind the first went one at a time";
}

TEST(Transport, AnExpiredSharedSessionIsReplacedOnce)
{
    SessionServer server;
    LocalResponder responder([&](const RawRequest& r) { return server.answer(r); });
    ServerConnection bagc(profileFor(responder));
    auto a = bagc.clone();
    auto b = bagc.clone();
    ASSERT_TRUE(a->open());
    ASSERT_TRUE(b->open());
    TServerMethods1Client ca(*a);
    TServerMethods1Client cb(*b);
    ASSERT_TRUE(ca.EchoString(QStringLiteral("1")));
    // b already holds S1 although only a has called.
    EXPECT_EQ(b->sessionId(), "S1");
    {
        std::lock_guard lock(server.mutex);
        server.expired.insert("S1");
    }
    // S1 is refused with 403, so a drops it, retries without a session and receives S2.
    EXPECT_TRUE(ca.EchoString(QStringLiteral("2"))) << ca.lastError().toStdString();
    EXPECT_EQ(a->sessionId(), "S2");
    // The other clone uses the replacement at once: no second expiry, no third session.
    EXPECT_TRUE(cb.EchoString(QStringLiteral("3"))) << cb.lastError().toStdString();
    EXPECT_EQ(server.issued, 2);
    // The server saw four requests: a's first without a session, a with S1 (refused), a's retry
    // without one, then b with S2.
    const std::vector<std::string> expected = {"", "dssession=S1", "", "dssession=S2"};
    EXPECT_EQ(server.pragmas, expected);
}

// A method whose answer is raw bytes: a JSON error in its place fails the call instead of being kept as
// the file's contents; real bytes that happen to be JSON, sent as a stream, are still the data.
TEST(Transport, AJsonErrorInPlaceOfARawStreamIsAFailedCall)
{
    // The first answer is a JSON error sent as application/json; the second is the same shape of
    // text sent as application/octet-stream.
    std::atomic_int answer = 0;
    LocalResponder responder([&](const RawRequest&) {
        if (answer++ == 0)
            return CannedAnswer{200, "application/json; charset=utf-8", "{\"error\":\"Dosya yok\"}"};
        return CannedAnswer{200, "application/octet-stream", "{\"error\":\"veri\"}"};
    });
    ServerConnection connection(profileFor(responder));
    ASSERT_TRUE(connection.open());
    TServerMethods1Client client(connection);
    const MethodSpec* method = findMethod(u"VorlanisVer");
    // VorlanisVer is looked up as a method whose result is a raw stream, and the generic call() is
    // used so the outputs can be read directly.
    ASSERT_TRUE(method && method->rawStreamResult());
    std::vector<wire::Value> outputs;
    EXPECT_FALSE(client.call(*method, {}, outputs));
    // The error value from the JSON body becomes the error text.
    EXPECT_EQ(client.lastError(), QStringLiteral("Dosya yok"));
    ASSERT_TRUE(client.call(*method, {}, outputs)) << client.lastError().toStdString();
    // Sent as a stream, the JSON-looking bytes are kept as the result unchanged.
    EXPECT_EQ(std::get<QByteArray>(outputs[0]), QByteArray("{\"error\":\"veri\"}"));
}

// The client asks for gzip and deflate, reads compressed and plain answers alike (a server may
// ignore the request), and a body that does not decode fails that call only: the next one works on
// the same connection.
TEST(Transport, CompressedAndPlainAnswersAreDecodedAndABrokenOneIsAnError)
{
    // A 300-row table gives the codings a sizeable body, and every case's second answer is this
    // text, uncompressed.
    const std::string table = "{\"result\":[" + wire::encodeTable(basket(300)).toStdString() + "]}";
    const QByteArray tableBytes = QByteArray::fromStdString(table);
    const QByteArray gz = coding::gzip(tableBytes);
    const std::string gzipped(gz.constData(), size_t(gz.size()));
    // qCompress puts a four-byte length in front of a zlib stream; dropping it leaves the
    // zlib-wrapped data that is sent as deflate.
    const QByteArray zl = qCompress(tableBytes).mid(4); // Qt's form: a length, then a zlib stream
    const std::string zlibbed(zl.constData(), size_t(zl.size()));
    struct Case
    {
        const char* name;
        std::string body;
        const char* coding; // nullptr: no Content-Encoding
        bool works;
    };
    // Half a gzip stream, plain text labelled gzip and an unknown coding must each fail only their
    // own call.
    const std::vector<Case> cases = {
        {"gzip", gzipped, "gzip", true},
        {"deflate", zlibbed, "deflate", true},
        {"ignored by the server", table, nullptr, true},
        {"identity", table, "identity", true},
        {"truncated gzip", gzipped.substr(0, gzipped.size() / 2), "gzip", false},
        {"plain text called gzip", table, "gzip", false},
        {"unknown coding", gzipped, "br", false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> asked;
        std::atomic_int served = 0;
        LocalResponder responder([&](const RawRequest& r) {
            asked.push_back(r.acceptEncoding);
            // The first request gets the case's body and later ones get the plain table; served is
            // 1 only right after the first increment, so only that answer carries the
            // Content-Encoding header.
            CannedAnswer a{200, "application/json", served++ == 0 ? c.body : table};
            if (c.coding && served == 1)
                a.headers = {{"Content-Encoding", c.coding}};
            return a;
        });
        ServerConnection connection(profileFor(responder));
        ASSERT_TRUE(connection.open());
        TServerMethods1Client client(connection);
        MemTable t = basket(2);
        EXPECT_EQ(client.SepetVer(1, t), c.works) << c.name << ": " << client.lastError().toStdString();
        if (c.works) {
            EXPECT_EQ(t.rowCount(), 300) << c.name;
            EXPECT_EQ(t.textAt(299, 1), QStringLiteral("ÇAMURLUK 299")) << c.name;
        } else {
            EXPECT_FALSE(client.lastError().isEmpty()) << c.name;
            EXPECT_EQ(t.rowCount(), 2) << c.name;
        }
        // The connection goes on with the next call.
        MemTable again;
        EXPECT_TRUE(client.SepetVer(1, again)) << c.name << ": " << client.lastError().toStdString();
        EXPECT_EQ(again.rowCount(), 300) << c.name;
        // In every case, failing or not, both calls share one connection.
        EXPECT_EQ(connection.connectCount(), 1) << c.name;
        ASSERT_EQ(asked.size(), 2u) << c.name;
        // The client offers exactly gzip and deflate in its Accept-Encoding header.
        EXPECT_EQ(asked[0], "gzip, deflate") << c.name;
        responder.stop();
    }
}
