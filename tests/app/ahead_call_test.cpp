// A start-up call made while the login is shown: its answer is used once, also when it comes after
// the window asked for it, and asked again when it is too old, came from another server than the
// one signed in to, or never reached a server.
#include "app/AheadCall.h"
#include "remote/testing/LocalResponder.h"

#include <QTest>
#include <atomic>
#include <gtest/gtest.h>

using namespace kestrova;
using namespace kestrova::testing;

namespace {

// Answers the news line with its own name; holds its answers back while `held`.
struct NewsServer
{
    explicit NewsServer(QString name, quint16 port = 0)
        : responder(methodHandler([this, name](const MethodSpec& m, const std::vector<wire::Value>&,
                                               std::vector<wire::Value>& out, QString& error) {
                        ++asked;
                        while (held)
                            QThread::msleep(2);
                        if (m.name != u"KayanYaziGetir") {
                            error = QStringLiteral("yok");
                            return false;
                        }
                        out = {name};
                        return true;
                    }),
                    port)
    {
    }
    ConnectionProfile profile() const
    {
        ConnectionProfile p;
        p.hostName = QStringLiteral("127.0.0.1");
        p.port = responder.port();
        return p;
    }
    std::atomic<int> asked{0};
    std::atomic<bool> held{false};
    LocalResponder responder;
};

bool news(TServerMethods1Client& client, QString& text)
{
    const std::optional<QString> answer = client.KayanYaziGetir();
    if (answer)
        text = *answer;
    return answer.has_value();
}

} // namespace

TEST(AheadCall, AnswersAreUsedOnceWhenRecentFromTheSameServerAndReached)
{
    enum class When { Answered, OnItsWay, TooOld, OtherServer, Unreached };
    struct Case
    {
        const char* name;
        When when;
        const char* shown;           // what the window gets
        int askedFirst, askedSecond; // requests each server saw
    };
    const std::vector<Case> cases = {
        {"answered before the window asks", When::Answered, "birinci", 1, 0},
        {"still on its way when the window asks", When::OnItsWay, "birinci", 1, 0},
        {"answered too long ago", When::TooOld, "birinci", 2, 0},
        {"from the server before the profile changed", When::OtherServer, "ikinci", 1, 1},
        {"the server could not be reached ahead", When::Unreached, "birinci", 1, 0},
    };
    for (const Case& c : cases) {
        quint16 unreachedPort = 0;
        if (c.when == When::Unreached) { // a port where nothing answers until the login is over
            NewsServer gone(QString{});
            unreachedPort = gone.responder.port();
        }
        ConnectionProfile unreached;
        unreached.hostName = QStringLiteral("127.0.0.1");
        unreached.port = unreachedPort;
        std::optional<NewsServer> first;
        if (c.when != When::Unreached)
            first.emplace(QStringLiteral("birinci"));
        NewsServer second(QStringLiteral("ikinci"));
        ServerConnection bagc(first ? first->profile() : unreached);
        QObject window;
        if (first)
            first->held = c.when == When::OnItsWay;
        auto* ahead = new AheadCall<QString>(&window, bagc, news, c.when == When::TooOld ? 0 : 60000);
        if (c.when == When::OnItsWay)
            ASSERT_TRUE(QTest::qWaitFor([&] { return first->asked > 0; }, 10000)) << c.name;
        else
            ASSERT_TRUE(QTest::qWaitFor([&] { return ahead->answered(); }, 10000)) << c.name;
        if (c.when == When::OtherServer)
            bagc.setProfile(second.profile());
        if (c.when == When::Unreached)
            first.emplace(QStringLiteral("birinci"), unreachedPort);

        std::optional<CallOutcome<QString>> got;
        int uses = 0;
        ahead->take(bagc, Connect::OpenOnce, [&](CallOutcome<QString>& answer) {
            ++uses;
            got = std::move(answer);
        });
        first->held = false;
        ASSERT_TRUE(QTest::qWaitFor([&] { return got.has_value(); }, 10000)) << c.name;
        EXPECT_TRUE(got->succeeded()) << c.name << ": " << got->error.toStdString();
        EXPECT_EQ(got->value, QString::fromLatin1(c.shown)) << c.name;
        QTest::qWait(50); // a second delivery would come as a queued completion
        EXPECT_EQ(uses, 1) << c.name;
        EXPECT_EQ(first->asked.load(), c.askedFirst) << c.name;
        EXPECT_EQ(second.asked.load(), c.askedSecond) << c.name;
    }
}
