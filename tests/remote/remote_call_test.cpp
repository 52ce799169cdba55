#include "remote/RemoteCall.h"
#include "remote/testing/LocalResponder.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

using namespace kestrova;
using namespace kestrova::testing;

namespace {

bool serve(const MethodSpec& m, const std::vector<wire::Value>& in, std::vector<wire::Value>& out,
           QString& error)
{
    if (m.name == "SepetSecimGuncelle") { // a call that changes data
        out = {};
        return true;
    }
    if (m.name != "YenilerVer") {
        error = QStringLiteral("yok");
        return false;
    }
    MemTable t;
    t.setColumns({{"STOKNO", FieldType::Int32}});
    for (int r = 0; r < std::get<qint32>(in[0]); ++r) {
        t.appendRow();
        t.setInt(r, 0, r);
    }
    out = {t};
    return true;
}

ConnectionProfile localProfile(quint16 port)
{
    ConnectionProfile profile;
    profile.hostName = QStringLiteral("127.0.0.1");
    profile.port = port;
    return profile;
}

// A port where nothing listens any more.
quint16 refusedPort()
{
    LocalResponder gone(methodHandler(serve));
    return gone.port();
}

void pumpUntil(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace

TEST(RemoteCall, BackgroundLoadOnACloneCompletesWithTheTable)
{
    LocalResponder responder(methodHandler(serve));
    ServerConnection bagc(localProfile(responder.port()));
    QObject window;
    std::optional<CallOutcome<MemTable>> got;
    callInBackground<MemTable>(
        &window, bagc, Connect::RetrySilently,
        [](TServerMethods1Client& c, MemTable& t) { return c.YenilerVer(12, t); },
        [&](CallOutcome<MemTable>& r) { got = std::move(r); });
    pumpUntil([&] { return got.has_value(); });
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->connected);
    EXPECT_TRUE(got->ok) << got->error.toStdString();
    EXPECT_EQ(got->value.rowCount(), 12);
    EXPECT_FALSE(bagc.isOpen()) << "the clone was used, bagc untouched";

    // A failing call: connected, not ok, with the server's text.
    auto r = callRemote<MemTable>(bagc, Via::Main, Connect::RetrySilently,
                                  [](TServerMethods1Client& c, MemTable& t) { return c.SepetVer(1, t); });
    EXPECT_TRUE(r.connected);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "yok");
    EXPECT_FALSE(bagc.isOpen()) << "closed after the call";
}

TEST(RemoteCall, UnreachableServerIsAConnectionFailure)
{
    const Sleeper old = setConnectSleeper([](std::chrono::milliseconds) {});
    ServerConnection bagc(localProfile(refusedPort()));
    int calls = 0;
    auto r = callRemote<MemTable>(bagc, Via::Main, Connect::RetrySilently,
                                  [&](TServerMethods1Client& c, MemTable& t) {
                                      ++calls;
                                      return c.YenilerVer(1, t);
                                  });
    setConnectSleeper(old);
    EXPECT_FALSE(r.connected);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(r.error.isEmpty());
}

// Each policy on a port where nothing listens: how many attempts (one pause follows every failed
// attempt) and whether the failure message is shown.
TEST(RemoteCall, ConnectionPoliciesAgainstARefusedPort)
{
    std::atomic_int pauses = 0;
    int messages = 0;
    const Sleeper oldSleeper = setConnectSleeper([&](std::chrono::milliseconds) { ++pauses; });
    const FailureNotifier oldNotifier = setConnectionFailureNotifier([&](const QString& text) {
        EXPECT_EQ(text, connectionFailureText());
        ++messages;
    });
    const ConnectionProfile profile = localProfile(refusedPort());
    struct Case
    {
        Connect policy;
        Via via;
        int pauses;
        int messages;
    };
    const Case cases[] = {
        {Connect::Retry, Via::Main, 11, 1},         {Connect::Retry, Via::Clone, 11, 1},
        {Connect::RetrySilently, Via::Main, 11, 0}, {Connect::RetrySilently, Via::Clone, 11, 0},
        {Connect::OpenOnce, Via::Main, 0, 0},       {Connect::OpenOnce, Via::Clone, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.policy));
        pauses = 0;
        messages = 0;
        ServerConnection bagc(profile);
        int calls = 0;
        const auto r = callRemote(bagc, c.via, c.policy, [&](TServerMethods1Client&) { ++calls; });
        EXPECT_FALSE(r.connected);
        EXPECT_FALSE(r.succeeded());
        EXPECT_FALSE(r.error.isEmpty());
        EXPECT_EQ(calls, 0);
        EXPECT_EQ(pauses, c.pauses);
        EXPECT_EQ(messages, c.messages);
    }
    // In the background the message is still shown once, on the UI thread, and the work then ends.
    pauses = 0;
    messages = 0;
    ServerConnection bagc(profile);
    QObject owner;
    std::optional<bool> connected;
    callInBackground(
        &owner, bagc, Connect::Retry, [](TServerMethods1Client&) {},
        [&](CallOutcome<void>& r) { connected = r.connected; });
    pumpUntil([&] { return connected.has_value(); });
    EXPECT_EQ(connected, false);
    EXPECT_EQ(pauses, 11);
    EXPECT_EQ(messages, 1);
    setConnectSleeper(oldSleeper);
    setConnectionFailureNotifier(oldNotifier);
}

TEST(RemoteCall, CallFormsWithAndWithoutResults)
{
    LocalResponder responder(methodHandler(serve));
    ServerConnection bagc(localProfile(responder.port()));
    for (Connect policy : {Connect::Retry, Connect::RetrySilently, Connect::OpenOnce}) {
        // No result, answer not looked at.
        const auto plain = callRemote(bagc, Via::Main, policy, [](TServerMethods1Client& c) {
            MemTable t;
            c.SepetVer(1, t);
        });
        EXPECT_TRUE(plain.succeeded());
        // No result, but success is the call's.
        const auto failing = callRemote(bagc, Via::Clone, policy, [](TServerMethods1Client& c) {
            MemTable t;
            return c.SepetVer(1, t);
        });
        EXPECT_TRUE(failing.connected);
        EXPECT_FALSE(failing.ok);
        EXPECT_EQ(failing.error, "yok");
        // A result filled by the lambda.
        const auto table =
            callRemote<MemTable>(bagc, Via::Main, policy,
                                 [](TServerMethods1Client& c, MemTable& t) { return c.YenilerVer(4, t); });
        EXPECT_TRUE(table.succeeded());
        EXPECT_EQ(table.value.rowCount(), 4);
        // A result in the typed operations' optional form.
        const auto rows = callRemote<int>(bagc, Via::Clone, policy, [](TServerMethods1Client& c) {
            MemTable t;
            return c.YenilerVer(3, t) ? std::optional<int>(t.rowCount()) : std::nullopt;
        });
        EXPECT_TRUE(rows.succeeded());
        EXPECT_EQ(rows.value, 3);
        EXPECT_FALSE(bagc.isOpen()) << "the main connection is closed after every call";
    }
}

TEST(RemoteCall, CompletionIsDroppedWhenItsOwnerIsGone)
{
    LocalResponder responder(methodHandler(serve));
    ServerConnection bagc(localProfile(responder.port()));
    auto owner = std::make_unique<QObject>();
    std::atomic_bool worked = false;
    bool completed = false;
    callInBackground<MemTable>(
        owner.get(), bagc, Connect::RetrySilently,
        [&](TServerMethods1Client& c, MemTable& t) {
            worked = c.YenilerVer(2, t);
            return worked.load();
        },
        [&](CallOutcome<MemTable>&) { completed = true; });
    owner.reset();
    pumpUntil([&] { return worked.load(); });
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_TRUE(worked);
    EXPECT_FALSE(completed);
}

// A screen's own connection kept open between its jobs: one TCP connection for job after job; a
// server that closed it meanwhile (an idle timeout) costs a new connection, not a failed job.
TEST(RemoteCall, AKeptOpenConnectionServesJobAfterJob)
{
    std::atomic<int> requests{0};
    std::atomic<bool> dropNext{false};
    const Handler methods = methodHandler(serve);
    LocalResponder responder([&](const RawRequest& request) {
        ++requests;
        CannedAnswer answer = methods(request);
        if (dropNext.exchange(false))
            answer.mode = CannedAnswer::Mode::DropBeforeAnswer;
        return answer;
    });
    ServerConnection bagc(localProfile(responder.port()));
    std::shared_ptr<ServerConnection> kept = bagc.clone();
    QObject screen;
    auto job = [&](qint32 rows) {
        std::optional<CallOutcome<MemTable>> got;
        callInBackground<MemTable>(
            &screen, kept, Connect::RetrySilently,
            [rows](TServerMethods1Client& c, MemTable& t) { return c.YenilerVer(rows, t); },
            [&](CallOutcome<MemTable>& r) { got = std::move(r); });
        pumpUntil([&] { return got.has_value(); });
        return got;
    };
    for (qint32 rows : {3, 5, 7}) {
        const auto got = job(rows);
        ASSERT_TRUE(got && got->succeeded()) << rows;
        EXPECT_EQ(got->value.rowCount(), rows);
    }
    EXPECT_EQ(responder.connectionsAccepted(), 1);
    EXPECT_TRUE(kept->isOpen());
    EXPECT_FALSE(bagc.isOpen());

    dropNext = true; // the server closed the idle connection
    const auto again = job(4);
    ASSERT_TRUE(again && again->succeeded()) << (again ? again->error.toStdString() : "no completion");
    EXPECT_EQ(again->value.rowCount(), 4);
    EXPECT_EQ(responder.connectionsAccepted(), 2);
    EXPECT_EQ(requests.load(), 5);

    // The server's own error is the job's, as on a fresh connection.
    std::optional<CallOutcome<MemTable>> failed;
    callInBackground<MemTable>(
        &screen, kept, Connect::RetrySilently,
        [](TServerMethods1Client& c, MemTable& t) { return c.SepetVer(1, t); },
        [&](CallOutcome<MemTable>& r) { failed = std::move(r); });
    pumpUntil([&] { return failed.has_value(); });
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->connected);
    EXPECT_FALSE(failed->ok);
    EXPECT_EQ(failed->error, "yok");
}

// Background calls take the profile's idle connections: job after job uses one, many at once no
// more than the pool holds. A kept connection that the server lost is replaced: a read it dropped
// unanswered is sent again, a write never (it may have run); one that the server closed while idle
// is noticed before anything is sent, so a write then goes once on a new connection.
TEST(RemoteCall, BackgroundCallsShareAPoolOfKeptConnections)
{
    std::atomic<int> reads{0}, writes{0};
    std::atomic<CannedAnswer::Mode> nextRead{CannedAnswer::Mode::Normal}, nextWrite{CannedAnswer::Mode::Normal};
    const Handler methods = methodHandler(serve);
    LocalResponder responder([&](const RawRequest& request) {
        CannedAnswer answer = methods(request);
        const bool write = request.target.find("SepetSecimGuncelle") != std::string::npos;
        ++(write ? writes : reads);
        answer.mode = (write ? nextWrite : nextRead).exchange(CannedAnswer::Mode::Normal);
        return answer;
    });
    ServerConnection bagc(localProfile(responder.port()));
    QObject screen;
    auto read = [&](std::optional<CallOutcome<MemTable>>& got) {
        callInBackground<MemTable>(
            &screen, bagc, Connect::RetrySilently,
            [](TServerMethods1Client& c, MemTable& t) { return c.YenilerVer(3, t); },
            [&got](CallOutcome<MemTable>& r) { got = std::move(r); });
    };
    auto readNow = [&] {
        std::optional<CallOutcome<MemTable>> got;
        read(got);
        pumpUntil([&] { return got.has_value(); });
        return got && got->succeeded() && got->value.rowCount() == 3;
    };
    auto writeNow = [&] {
        std::optional<CallOutcome<void>> got;
        callInBackground(
            &screen, bagc, Connect::RetrySilently,
            [](TServerMethods1Client& c) { return c.SepetSecimGuncelle(1, 1); },
            [&](CallOutcome<void>& r) { got = std::move(r); });
        pumpUntil([&] { return got.has_value(); });
        return got.value_or(CallOutcome<void>{});
    };

    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(readNow()) << i;
    EXPECT_EQ(responder.connectionsAccepted(), 1);
    EXPECT_EQ(bagc.pool()->idleCount(), 1);
    EXPECT_FALSE(bagc.isOpen()) << "bagc itself is not used";

    std::vector<std::optional<CallOutcome<MemTable>>> many(8);
    for (auto& got : many)
        read(got);
    pumpUntil([&] { return std::all_of(many.begin(), many.end(), [](const auto& g) { return g.has_value(); }); });
    for (const auto& got : many)
        EXPECT_TRUE(got && got->succeeded());
    EXPECT_LE(responder.connectionsAccepted(), ConnectionPool::kCapacity);
    EXPECT_LE(bagc.pool()->idleCount(), ConnectionPool::kCapacity);
    EXPECT_EQ(bagc.pool()->inUse(), 0);

    // A read dropped unanswered on a kept connection: sent again on a new one.
    int before = reads, connections = responder.connectionsAccepted();
    nextRead = CannedAnswer::Mode::DropBeforeAnswer;
    EXPECT_TRUE(readNow());
    EXPECT_EQ(reads - before, 2);
    EXPECT_EQ(responder.connectionsAccepted(), connections + 1);

    // A write dropped unanswered: a failed call, sent once; the next write works.
    before = writes;
    nextWrite = CannedAnswer::Mode::DropBeforeAnswer;
    const CallOutcome<void> dropped = writeNow();
    EXPECT_TRUE(dropped.connected);
    EXPECT_FALSE(dropped.ok);
    EXPECT_FALSE(dropped.error.isEmpty());
    EXPECT_EQ(writes - before, 1);
    EXPECT_TRUE(writeNow().succeeded());
    EXPECT_EQ(writes - before, 2);

    // The server closes a kept connection after answering (its idle time-out): the write that takes
    // it next goes once, on a new connection.
    nextRead = CannedAnswer::Mode::CloseQuietlyAfter;
    EXPECT_TRUE(readNow());
    QThread::msleep(200); // the server's FIN reaches the idle socket
    before = writes;
    connections = responder.connectionsAccepted();
    const CallOutcome<void> afterClose = writeNow();
    EXPECT_TRUE(afterClose.succeeded()) << afterClose.error.toStdString();
    EXPECT_EQ(writes - before, 1);
    EXPECT_EQ(responder.connectionsAccepted(), connections + 1);
}

// The pool itself: bounded, LIFO, another server's or stale connections are never handed out.
TEST(RemoteCall, ThePoolKeepsAFewOpenConnectionsOfItsProfile)
{
    LocalResponder responder(methodHandler(serve));
    LocalResponder other(methodHandler(serve));
    ServerConnection bagc(localProfile(responder.port()));
    ConnectionPool pool(2, std::chrono::milliseconds(60000), std::chrono::milliseconds(0));
    std::vector<std::unique_ptr<ServerConnection>> taken;
    for (int i = 0; i < 3; ++i) {
        taken.push_back(pool.take(bagc.clone()));
        ASSERT_TRUE(taken.back()->open());
    }
    EXPECT_EQ(pool.inUse(), 3);
    ServerConnection* last = taken.back().get();
    for (auto& c : taken)
        pool.giveBack(std::move(c));
    EXPECT_EQ(pool.idleCount(), 2) << "the one past capacity is closed";
    auto again = pool.take(bagc.clone());
    EXPECT_TRUE(again->isOpen());
    EXPECT_EQ(again.get(), last) << "the most recently used first";
    pool.giveBack(std::move(again));

    ServerConnection elsewhere(localProfile(other.port()));
    auto fresh = pool.take(elsewhere.clone());
    EXPECT_FALSE(fresh->isOpen()) << "another server's connection is not handed out";
    EXPECT_EQ(fresh->profile().port, other.port());
    pool.giveBack(std::move(fresh));

    ConnectionPool brief(2, std::chrono::milliseconds(1), std::chrono::milliseconds(0));
    auto used = brief.take(bagc.clone());
    ASSERT_TRUE(used->open());
    brief.giveBack(std::move(used));
    QThread::msleep(20);
    EXPECT_FALSE(brief.take(bagc.clone())->isOpen()) << "closed after its idle time";
    EXPECT_EQ(brief.idleCount(), 0);
}

// Idle connections close on their own once their idle time has passed, with no call to notice it,
// so that a program left alone holds nothing open on the server; the pool goes on serving after that,
// and one destroyed while connections are idle closes them at once.
TEST(RemoteCall, IdleConnectionsCloseOnTheirOwn)
{
    LocalResponder responder(methodHandler(serve));
    ServerConnection bagc(localProfile(responder.port()));
    auto waitFor = [](const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!condition() && std::chrono::steady_clock::now() < deadline)
            QThread::msleep(5);
        return condition();
    };
    {
        ConnectionPool pool(3, std::chrono::milliseconds(100), std::chrono::milliseconds(0));
        for (int round = 1; round <= 2; ++round) {
            auto first = pool.take(bagc.clone());
            auto second = pool.take(bagc.clone());
            ASSERT_TRUE(first->open());
            ASSERT_TRUE(second->open());
            pool.giveBack(std::move(first));
            pool.giveBack(std::move(second));
            EXPECT_TRUE(waitFor([&] { return pool.idleCount() == 0; })) << "round " << round;
            EXPECT_TRUE(waitFor([&] { return responder.connectionsEnded() == 2 * round; }))
                << "round " << round << ": " << responder.connectionsEnded() << " closed";
        }
        EXPECT_EQ(responder.connectionsAccepted(), 4);
    }
    {
        ConnectionPool lasting(3, std::chrono::hours(1), std::chrono::milliseconds(0));
        auto kept = lasting.take(bagc.clone());
        ASSERT_TRUE(kept->open());
        lasting.giveBack(std::move(kept));
        EXPECT_EQ(lasting.idleCount(), 1);
    }
    EXPECT_TRUE(waitFor([&] { return responder.connectionsEnded() == 5; }));
}
