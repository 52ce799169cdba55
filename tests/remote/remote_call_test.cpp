#include "remote/RemoteCall.h"
#include "remote/testing/LocalResponder.h"

#include <QCoreApplication>
#include <chrono>
#include <gtest/gtest.h>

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
    ConnectionProfile profile;
    profile.hostName = QStringLiteral("127.0.0.1");
    profile.port = responder.port();
    ServerConnection bagc(profile);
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
    ConnectionProfile profile;
    profile.hostName = QStringLiteral("127.0.0.1");
    {
        LocalResponder gone(methodHandler(serve));
        profile.port = gone.port();
    } // stopped: nothing listens there now
    ServerConnection bagc(profile);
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
