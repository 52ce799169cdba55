/*
 * Tests TableLoader against a LocalResponder whose serve function answers only YenilerVer. A
 * Screen fills a TableLoad with the tab, the grid, the target table, the trigger, the server call,
 * an allowed check, a done callback and an optional beside call with join, then hands it to a
 * TableLoader. The tests check the busy state (spinner, disabled detached updating grid), the
 * caption counter, the reload rules of each trigger and failure with a single message. They also
 * check that a second answer is joined into the rows, and that a completion after the host is gone
 * is dropped. The fixture makes MessageDialog unattended and recording, and turns the connect
 * sleeper into a no-op.
 */
#include "common/MessageDialog.h"
#include "remote/EnsureConnected.h"
#include "remote/ServerConnection.h"
#include "remote/TServerMethods1Client.h"
#include "remote/testing/LocalResponder.h"
#include "screen/AppSupport.h"
#include "screen/TableScreen.h"
#include "screen/testing/PlainHost.h"
#include "widgets/grid/DataGrid.h"

#include <QCoreApplication>
#include <QTest>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>

using namespace kestrova;
using namespace kestrova::testing;

namespace {

// Counts YenilerVer requests that reached serve and succeeded; tests compare it with the loads
// that actually hit the server.
std::atomic_int g_calls{0};

// YenilerVer answers `carino` rows with a float column; account 99 is refused.
bool serve(const MethodSpec& m, const std::vector<wire::Value>& in, std::vector<wire::Value>& out,
           QString& error)
{
    // Any other method, or account 99, fails with the error "yok".
    if (m.name != "YenilerVer" || std::get<qint32>(in[0]) == 99) {
        error = QStringLiteral("yok");
        return false;
    }
    ++g_calls;
    MemTable t;
    t.setColumns({{"STOKNO", FieldType::Int32}, {"FIYAT", FieldType::Double}});
    // The row count equals the account number: carino 12 gives STOKNO 0 to 11, each with FIYAT
    // 1234.5.
    for (int r = 0; r < std::get<qint32>(in[0]); ++r) {
        t.appendRow();
        t.setInt(r, 0, r);
        t.setDouble(r, 1, 1234.5);
    }
    out = {t};
    return true;
}

struct Screen : QObject
{
    Screen(ScreenHost& host, LoadTrigger trigger, const std::function<void(TableLoad&)>& more = {})
        : QObject(&host)
    {
        grid = new DataGrid(host.page(Tab::YeniStoklar));
        grid->setColumns({GridColumn{QStringLiteral("STOKNO")}, GridColumn{QStringLiteral("FIYAT")}});
        grid->attach(&YENILER);
        TableLoad load;
        load.tab = Tab::YeniStoklar;
        load.grid = grid;
        load.table = &YENILER;
        load.trigger = trigger;
        // The account is read from the record passed in at each load, so a customer changed
        // between showings is used by the next load.
        load.call = [](TServerMethods1Client& c, const TSonucBilgisi& b, MemTable& t) {
            return c.YenilerVer(b.CARINO(), t);
        };
        load.allowed = [this] { return permitted; };
        // completions is copied as a shared_ptr, so the counter outlives the Screen and a test can
        // check it after the Screen is deleted.
        load.done = [this, completions = completions](bool ok) {
            ++*completions;
            results.append(ok);
        };
        // Lets a test add beside and join to the load before the loader is built.
        if (more)
            more(load);
        loader = new TableLoader(host, std::move(load), this);
    }
    // The grid belongs to the page and may outlive the Screen, so it is detached before the member
    // table YENILER is destroyed.
    ~Screen() override { grid->detach(); }
    MemTable YENILER;
    DataGrid* grid = nullptr;
    TableLoader* loader = nullptr;
    QList<bool> results;
    bool permitted = true;
    std::shared_ptr<int> completions = std::make_shared<int>(0);
};

struct TableScreenTest : ::testing::Test
{
    void SetUp() override
    {
        g_calls = 0;
        MessageDialog::reset();
        MessageDialog::setUnattended(true);
        // Keeps the previous sleeper so TearDown can restore it.
        oldSleeper = setConnectSleeper([](std::chrono::milliseconds) {});
        ConnectionProfile profile;
        profile.hostName = QStringLiteral("127.0.0.1");
        profile.port = responder.port();
        bagc.setProfile(profile);
    }
    void TearDown() override
    {
        setConnectSleeper(oldSleeper);
        MessageDialog::setUnattended(false);
        MessageDialog::reset();
    }
    void refuseConnections()
    {
        // The temporary responder takes a port and is destroyed at the end of the scope, leaving
        // bagc pointed at a port with no listener.
        LocalResponder gone(methodHandler(serve));
        bagc.setPort(gone.port());
    } // stopped: nothing listens there now

    LocalResponder responder{methodHandler(serve)};
    ServerConnection bagc;
    Sleeper oldSleeper;
};

} // namespace

TEST_F(TableScreenTest, EveryShowingLoadsWithSpinnerDetachedGridAndCounter)
{
    PlainHost host(bagc);
    host.bilgi().setCARINO(12);
    auto* screen = new Screen(host, LoadTrigger::EveryShowing);
    host.setTab(Tab::YeniStoklar);
    // While the work runs: spinner on, grid disabled, detached, in update mode.
    EXPECT_TRUE(screen->loader->isLoading());
    EXPECT_FALSE(host.spinner(Tab::YeniStoklar)->isHidden());
    EXPECT_TRUE(host.spinner(Tab::YeniStoklar)->isAnimating());
    EXPECT_FALSE(screen->grid->isEnabled());
    EXPECT_FALSE(screen->grid->isAttached());
    EXPECT_TRUE(screen->grid->isUpdating());
    // load() returns false while a load is already running.
    EXPECT_FALSE(screen->loader->load()) << "one load at a time";

    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->loader->isLoading(); }));
    EXPECT_EQ(screen->results, QList<bool>{true});
    EXPECT_EQ(screen->YENILER.rowCount(), 12);
    // The double column gets the display format "#,###,##0.00".
    EXPECT_EQ(screen->YENILER.displayFormat(1), QStringLiteral("#,###,##0.00"));
    EXPECT_TRUE(screen->grid->isAttached());
    EXPECT_TRUE(screen->grid->isEnabled());
    EXPECT_FALSE(screen->grid->isUpdating());
    EXPECT_TRUE(host.spinner(Tab::YeniStoklar)->isHidden());
    // The counter comes from the loaded row count, 12.
    EXPECT_EQ(host.tabCaption(Tab::YeniStoklar), QStringLiteral("12=Yeni Stoklar"));
    EXPECT_TRUE(MessageDialog::shown().isEmpty());

    // Shown again: loaded again, with the customer of now.
    host.setTab(Tab::Sepet);
    // The customer changes while another tab is shown; showing the tab again must load 3 rows for
    // account 3.
    host.bilgi().setCARINO(3);
    host.setTab(Tab::YeniStoklar);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->results.size() == 2; }));
    EXPECT_EQ(screen->YENILER.rowCount(), 3);
    EXPECT_EQ(host.tabCaption(Tab::YeniStoklar), QStringLiteral("3=Yeni Stoklar"));
    EXPECT_EQ(g_calls, 2);
}

TEST_F(TableScreenTest, FailedLoadKeepsTheTableAndShowsTheConnectionMessage)
{
    PlainHost host(bagc);
    host.bilgi().setCARINO(5);
    auto* screen = new Screen(host, LoadTrigger::FirstShowing);
    refuseConnections();
    host.setTab(Tab::YeniStoklar);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->results.size() == 1; }));
    EXPECT_EQ(screen->results, QList<bool>{false});
    // The connection is opened silently, so the only message is the one from the completion.
    ASSERT_EQ(MessageDialog::shown().size(), 1) << "the silent open shows nothing; the completion does";
    EXPECT_EQ(MessageDialog::shown()[0].text, connectionFailureText());
    EXPECT_EQ(MessageDialog::shown()[0].kind, MsgKind::Error);
    // A failed load leaves the caption without a counter and the grid usable.
    EXPECT_EQ(host.tabCaption(Tab::YeniStoklar), QStringLiteral("Yeni Stoklar"));
    EXPECT_TRUE(screen->grid->isEnabled());
    EXPECT_TRUE(screen->grid->isAttached());
    EXPECT_TRUE(host.spinner(Tab::YeniStoklar)->isHidden());

    // Not loaded yet: the next showing tries again; once loaded, showings do not reload.
    bagc.setPort(responder.port());
    host.setTab(Tab::Sepet);
    host.setTab(Tab::YeniStoklar);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->results.size() == 2; }));
    EXPECT_EQ(screen->YENILER.rowCount(), 5);
    host.setTab(Tab::Sepet);
    host.setTab(Tab::YeniStoklar);
    // Events are processed for a while to give an unwanted reload its chance; g_calls stays 1
    // because the refused attempt never reached serve.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(screen->loader->isLoading());
    EXPECT_EQ(screen->results.size(), 2);
    EXPECT_EQ(g_calls, 1);
}

// A second answer asked beside the rows is joined into them once both have come; either failing
// fails the load once, with one message, and leaves the rows as they were.
TEST_F(TableScreenTest, AnAnswerAskedBesideTheRowsIsJoinedAndEitherFailingFailsTheLoadOnce)
{
    PlainHost host(bagc);
    host.bilgi().setCARINO(3);
    int besideAccount = 2;
    QList<int> joined;
    // Both the rows and the beside answer come from YenilerVer: the rows for account 3, the beside
    // answer for besideAccount.
    auto* screen = new Screen(host, LoadTrigger::Button, [&](TableLoad& load) {
        load.beside = [&besideAccount](TServerMethods1Client& c, const TSonucBilgisi&, MemTable& t) {
            return c.YenilerVer(besideAccount, t);
        };
        load.join = [&joined](MemTable& rows, const MemTable& beside, const TSonucBilgisi& b) {
            joined << rows.rowCount() << beside.rowCount() << b.CARINO();
        };
    });
    ASSERT_TRUE(screen->loader->load());
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->results.size() == 1; }));
    EXPECT_EQ(screen->results, QList<bool>{true});
    // Trace: 3 rows for account 3, 2 beside rows for account 2, and CARINO 3.
    EXPECT_EQ(joined, (QList<int>{3, 2, 3}));
    EXPECT_EQ(screen->YENILER.rowCount(), 3);
    // Both requests reached the server.
    EXPECT_EQ(g_calls, 2);
    EXPECT_TRUE(MessageDialog::shown().isEmpty());

    for (const bool besideFails : {true, false}) {
        SCOPED_TRACE(besideFails ? "the answer beside refused" : "the rows refused");
        MessageDialog::reset();
        // When besideFails is true the beside call asks for refused account 99 while the rows ask
        // for 4; otherwise the rows ask for 99.
        besideAccount = besideFails ? 99 : 2;
        host.bilgi().setCARINO(besideFails ? 4 : 99);
        const qsizetype before = screen->results.size();
        ASSERT_TRUE(screen->loader->load());
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen->results.size() == before + 1; }));
        EXPECT_FALSE(screen->results.last());
        EXPECT_EQ(MessageDialog::shown().size(), 1);
        // Join is not called, and the table keeps the 3 rows from the earlier load instead of 4.
        EXPECT_EQ(joined.size(), 3) << "nothing joined";
        EXPECT_EQ(screen->YENILER.rowCount(), 3) << "the rows of the last load stay";
        EXPECT_FALSE(screen->loader->isLoading());
        EXPECT_TRUE(screen->grid->isEnabled());
    }
}

TEST_F(TableScreenTest, ButtonTriggerIgnoresShowingsAndAsksAllowed)
{
    PlainHost host(bagc);
    host.bilgi().setCARINO(2);
    auto* screen = new Screen(host, LoadTrigger::Button);
    // With the Button trigger, showing the tab starts nothing.
    host.setTab(Tab::YeniStoklar);
    EXPECT_FALSE(screen->loader->isLoading());
    // With allowed returning false, load() refuses without showing the spinner or disabling the
    // grid.
    screen->permitted = false; // as while a download runs
    EXPECT_FALSE(screen->loader->load());
    EXPECT_TRUE(host.spinner(Tab::YeniStoklar)->isHidden());
    EXPECT_TRUE(screen->grid->isEnabled());
    screen->permitted = true;
    EXPECT_TRUE(screen->loader->load());
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->results.size() == 1; }));
    // Account 2 gives 2 rows.
    EXPECT_EQ(screen->YENILER.rowCount(), 2);
}

TEST_F(TableScreenTest, CompletionAfterTheScreenIsGoneIsDropped)
{
    auto host = std::make_unique<PlainHost>(bagc);
    host->bilgi().setCARINO(4);
    auto* screen = new Screen(*host, LoadTrigger::EveryShowing);
    const std::shared_ptr<int> completions = screen->completions;
    ASSERT_TRUE(screen->loader->load());
    // Destroying the host deletes the Screen and its loader, because the Screen is the host's
    // child.
    host.reset(); // the screens go with their host, before the answer is handled
    // Waits until serve has counted the request, so the answer really comes back after the Screen
    // is gone.
    ASSERT_TRUE(QTest::qWaitFor([] { return g_calls == 1; })) << "the work itself still ran";
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The done callback never ran for the dropped completion.
    EXPECT_EQ(*completions, 0);
}
