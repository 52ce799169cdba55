#include "remote/RemoteCall.h"
#include "remote/testing/LocalResponder.h"

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <optional>

using namespace kestrova;
using namespace kestrova::testing;

namespace {

bool serve(const MethodSpec& m, const std::vector<wire::Value>& in, std::vector<wire::Value>& out,
           QString& error)
{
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
