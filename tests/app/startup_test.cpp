// The start-up's four calls (news line, banner, advert count, tab counters) go out at once after the
// login. One of them refused or cut off by the server leaves the window filled with the others'
// answers, and the start-up ends saying what it said when the calls came one after the other:
// nothing for a call that failed, the one connection message only when the server cannot be reached
// (flow_test's StartUpWithoutAServerSaysSoOnce).
#include "AppTestSupport.h"
#include "account/Tacilisreklam.h"
#include "app/TForm1.h"
#include "app/Tgirisform.h"
#include "common/IniFile.h"
#include "common/MessageDialog.h"
#include "model/identity/Identity.h"
#include "remote/testing/LocalResponder.h"
#include "screen/ScreenHost.h"
#include "widgets/marquee/Marquee.h"

#include <QLabel>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>

using namespace kestrova;
using namespace kestrova::test;
using namespace kestrova::testing;

namespace {

QString tabText(TForm1& form, QWidget* page)
{
    QTabWidget* tabs = form.host().tabs();
    const int index = tabs->indexOf(page);
    return index < 0 ? QString() : tabs->tabText(index);
}

} // namespace

TEST(StartUp, OneOfTheCallsAtOnceFailingFillsTheRestAndSaysNothing)
{
    ReferenceServer& server = ReferenceServer::instance();
    ASSERT_TRUE(server.ok) << server.error.toStdString();
    prepareClient();
    ASSERT_TRUE(server.registerMachine(GetMachineId(), QStringLiteral("DEMO")));
    const auto restore = qScopeGuard([&] {
        qputenv("KESTROVA_SERVER", server.hostPort().toUtf8());
        MessageDialog::setUnattended(false);
        cancelDrivers();
    });
    struct Case
    {
        const char* method;
        bool refused; // an error answer; otherwise the connection drops before the answer
    };
    const std::vector<Case> cases = {
        {"KayanYaziGetir", true}, {"BannerResimVer", true},  {"AcilisReklamAdet", true},
        {"BalonGetir", true},     {"KayanYaziGetir", false}, {"BalonGetir", false},
    };
    for (const Case& c : cases) {
        const std::string method = std::string("%22") + c.method + "%22";
        std::atomic<int> asked{0};
        LocalResponder proxy([&](const RawRequest& r) {
            if (r.target.find(method) == std::string::npos)
                return forwardTo(server.port, r);
            ++asked;
            if (c.refused)
                return CannedAnswer{500, "application/json", "{\"error\":\"Sunucu hatası\"}"};
            CannedAnswer a = forwardTo(server.port, r);
            a.mode = CannedAnswer::Mode::DropBeforeAnswer;
            return a;
        });
        qputenv("KESTROVA_SERVER", QStringLiteral("127.0.0.1:%1").arg(proxy.port()).toUtf8());
        IniFile ini(SettingsFilePath());
        writeLogin(ini, QStringLiteral("DEMO"), QStringLiteral("1234"), true);
        ASSERT_TRUE(ini.save());
        MessageDialog::reset();
        MessageDialog::setUnattended(true);
        whenShown<Tgirisform>([](Tgirisform* d) { d->Button1Click(); });
        whenShown<Tacilisreklam>([](Tacilisreklam* d) { d->Button1xxxClick(); });
        auto form = std::make_unique<TForm1>();
        form->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->startupDone(); }, 30000)) << c.method;
        EXPECT_GE(asked.load(), 1) << c.method;

        QStringList texts;
        for (const auto& shown : MessageDialog::shown())
            texts << shown.text;
        EXPECT_TRUE(texts.isEmpty()) << c.method << ": " << texts.join(u'|').toStdString();
        const bool news = std::string_view(c.method) != "KayanYaziGetir";
        const bool counters = std::string_view(c.method) != "BalonGetir";
        EXPECT_EQ(part<TRealTimeMarquee>(*form, "kayanyazi")->Items().Count(), news ? 1 : 0) << c.method;
        EXPECT_EQ(tabText(*form, form->host().page(Tab::Sepet)).contains(QStringLiteral("=Sepet")), counters) << c.method;
        EXPECT_EQ(tabText(*form, form->host().page(Tab::YeniStoklar)).contains(QStringLiteral("=Yeni Stoklar")), counters)
            << c.method;
        // A failed count is no advert: the counter says 0.
        EXPECT_TRUE(tabText(*form, form->host().page(Tab::Duyurular)).endsWith(QStringLiteral("=Duyurular"))) << c.method;
        EXPECT_EQ(part<QLabel>(*form, "kullanicilbl")->text(), QStringLiteral("DEMO")) << c.method;
        cancelDrivers();
        form.reset();
        proxy.stop();
    }
}
