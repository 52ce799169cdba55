// The previous-orders tab, the order detail and the order movements: loads on every showing, the seller's
// note by account kind, the detail's lines, footer and totals, the movements of one stock and of all,
// and what a failed connection leaves.
#include "account/OncekiSiparisler.h"
#include "account/Tayrinti_siparis.h"
#include "account/Ttumsiparisler.h"
#include "catalogue/SiparisOzeti.h"
#include "catalogue/Tbakiyesiparisler.h"
#include "common/MessageDialog.h"
#include "common/NumberFormat.h"
#include "model/RecordJson.h"
#include "remote/EnsureConnected.h"
#include "remote/testing/LocalResponder.h"
#include "screen/AppSupport.h"
#include "screen/TableScreen.h"
#include "screen/testing/PlainHost.h"
#include "tests/account/OrderDetailSupport.h"
#include "tests/catalogue/OrderTestSupport.h"
#include "widgets/grid/DataGrid.h"

#include <QAction>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>

using namespace kestrova;
using namespace kestrova::test;
using kestrova::testing::PlainHost;

namespace {

// A fake server: counts the previous-order loads and answers a footer with a seller's note.
std::atomic_int g_loads{0};

// Answers three method names and fails any other with an error text. OncekiSiparisler2 counts each
// call in g_loads and returns IDNOs 50 to 52, each with a two-line VERENINNOTU and a SATICINOTU.
// SiparisAyrintisi returns one line with a TUTAR of 10. SiparisAytintisiDip returns a footer
// record as JSON whose seller's note is "Gizli".
bool serveFake(const MethodSpec& m, const std::vector<wire::Value>& in, std::vector<wire::Value>& out,
               QString& error)
{
    if (m.name == u"OncekiSiparisler2") {
        ++g_loads;
        MemTable t;
        t.setColumns({{QStringLiteral("IDNO"), FieldType::Int32},
                      {QStringLiteral("VERENINNOTU"), FieldType::Text},
                      {QStringLiteral("SATICINOTU"), FieldType::Text}});
        for (int r = 0; r < 3; ++r) {
            t.appendRow();
            t.setInt(r, 0, 50 + r);
            t.setText(r, 1, QStringLiteral("uzun bir not\nikinci satır"));
            t.setText(r, 2, QStringLiteral("satıcının notu"));
        }
        out = {t};
        return true;
    }
    if (m.name == u"SiparisAyrintisi") {
        MemTable t;
        t.setColumns({{QStringLiteral("IDNO"), FieldType::Int32}, {QStringLiteral("TUTAR"), FieldType::Double}});
        t.appendRow();
        // The requested order id in[1] comes back as the line's IDNO, so siparisAyrintisi(bagc, 1,
        // 50) gets a line for order 50.
        t.setInt(0, 0, std::get<qint32>(in[1]));
        t.setDouble(0, 1, 10);
        out = {t};
        return true;
    }
    if (m.name == u"SiparisAytintisiDip") {
        TSiparisDipAyrinti dip;
        dip.setBizimMesaj(QStringLiteral("Alındı"));
        dip.setSaticiNotu(QStringLiteral("Gizli"));
        out = {wire::JsonText{json::recordToJsonText(&dip)}};
        return true;
    }
    error = QStringLiteral("yok");
    return false;
}

struct PreviousOrdersFake : ::testing::Test
{
    // SetUp zeroes the load count. The no-op sleeper lets connection retries run without waiting.
    // The old notifier is kept so TearDown can put it back.
    void SetUp() override
    {
        g_loads = 0;
        MessageDialog::reset();
        failOnUnansweredMessages();
        setConnectSleeper([](std::chrono::milliseconds) {});
        // As the main window does: the retrying open shows its message as an error box.
        oldNotifier = setConnectionFailureNotifier([](const QString& message) { errorBox(message); });
        bagc.setHostName(QStringLiteral("127.0.0.1"));
        bagc.setPort(responder.port());
    }
    void TearDown() override
    {
        setConnectionFailureNotifier(oldNotifier);
        cancelDrivers();
        MessageDialog::reset();
    }
    static bool loaded(OncekiSiparisler& s)
    {
        // Waits until the loader is no longer loading, whether it succeeded or not, for at most 10
        // s.
        return QTest::qWaitFor([&] { return !s.loader->isLoading(); }, 10000);
    }

    // The responder's port is the one bagc points at for every fake test.
    kestrova::testing::LocalResponder responder{kestrova::testing::methodHandler(serveFake)};
    ServerConnection bagc;
    FailureNotifier oldNotifier;
};

} // namespace

TEST_F(PreviousOrdersFake, EveryShowingReloadsAndTheSellersNoteIsForRepresentatives)
{
    // Each account kind gets a fresh host and screen, and the counter is reset, so the count of
    // two loads is per kind.
    for (int kind = 0; kind <= 4; ++kind) {
        g_loads = 0;
        PlainHost host(bagc);
        auto* screen = new OncekiSiparisler(host);
        host.signIn(kind);
        host.setTab(Tab::OncekiSiparisler);
        // The spinner shows as soon as the tab is opened, before the load ends.
        EXPECT_FALSE(host.spinner(Tab::OncekiSiparisler)->isHidden()) << "gifoncekiler turns while loading";
        ASSERT_TRUE(loaded(*screen));
        // Leaving the tab and coming back must load again; a cached table would leave the count at
        // 1.
        host.setTab(Tab::Sepet);
        host.setTab(Tab::OncekiSiparisler);
        ASSERT_TRUE(loaded(*screen));
        EXPECT_EQ(g_loads.load(), 2) << "kind " << kind;
        EXPECT_EQ(screen->ONCEKILER.rowCount(), 3);
        EXPECT_TRUE(host.spinner(Tab::OncekiSiparisler)->isHidden());
        // SATICINOTU is both shown and offered in the grid only when the kind is a representative.
        // KUR is never offered, and CARIKOD always is.
        const bool representative = isRepresentative(accountKindOf(kind));
        EXPECT_EQ(screen->grid->isColumnVisible(u"SATICINOTU"), representative) << "kind " << kind;
        EXPECT_EQ(screen->grid->isColumnOffered(u"SATICINOTU"), representative) << "kind " << kind;
        EXPECT_EQ(screen->grid->columnWidth(u"VERENINNOTU"), 200);
        EXPECT_EQ(screen->grid->columnWidth(u"ALANNOTU"), 200);
        EXPECT_FALSE(screen->grid->isColumnOffered(u"KUR"));
        EXPECT_TRUE(screen->grid->isColumnOffered(u"CARIKOD"));
        EXPECT_EQ(host.tabCaption(Tab::OncekiSiparisler), QStringLiteral("Önceki Siparişler"));
    }
    EXPECT_TRUE(MessageDialog::shown().isEmpty());
}

TEST_F(PreviousOrdersFake, DetailFooterKeepsTheSellersNoteForRepresentativesOnly)
{
    for (int kind = 0; kind <= 4; ++kind) {
        auto order = siparisAyrintisi(bagc, 1, 50);
        ASSERT_TRUE(order);
        const Tayrinti_siparis detail(nullptr, std::move(*order), accountKindOf(kind));
        // The fake footer always carries "Gizli", and the detail keeps it only for kinds 1 and 2.
        // Every other kind gets an empty string.
        EXPECT_EQ(detail.asagi.SaticiNotu(), kind == 1 || kind == 2 ? QStringLiteral("Gizli") : QString())
            << kind;
    }
}

TEST_F(PreviousOrdersFake, NothingToInspectOnAnEmptyGridAndNoDetailWithoutAConnection)
{
    PlainHost host(bagc);
    auto* screen = new OncekiSiparisler(host);
    host.signIn(0);
    // Before any load there is no focused row, so S1Click shows nothing.
    screen->S1Click();
    EXPECT_TRUE(MessageDialog::shown().isEmpty()) << "no focused row, nothing happens";

    host.setTab(Tab::OncekiSiparisler);
    ASSERT_TRUE(loaded(*screen));
    screen->grid->setFocusedRow(1);
    {
        kestrova::testing::LocalResponder gone(kestrova::testing::methodHandler(serveFake));
        bagc.setPort(gone.port());
    }
    bool detailShown = false;
    whenShown<Tayrinti_siparis>([&](Tayrinti_siparis* d) {
        detailShown = true;
        d->close();
    });
    // The answer is for the connection error box that the next click raises.
    MessageDialog::setNextAnswer(mrOk);
    screen->S1Click();
    // The tab is disabled while the order is being fetched, and enabled again once the failure has
    // been reported.
    EXPECT_FALSE(host.page(Tab::OncekiSiparisler)->isEnabled()) << "the tab waits for the order";
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.page(Tab::OncekiSiparisler)->isEnabled(); }, 20000));
    ASSERT_EQ(MessageDialog::shown().size(), 1) << "one failure, one message: the footer is not asked for";
    for (const auto& m : MessageDialog::shown())
        EXPECT_EQ(m.text, connectionFailureText());
    EXPECT_FALSE(detailShown);
}

// Against the reference server ------------------------------------------------------------------------

namespace {

struct PreviousOrdersReference : ReferenceFixture
{
};

} // namespace

// DEMO signs in as a dealer, so the seller's note column is hidden and the detail's memo never
// carries it. The detail must show only lines of the opened order. Its VERILISTARIHI footer count
// must equal the line count, and its grand total must match SiparisToplamHesapla over the same
// lines.
TEST_F(PreviousOrdersReference, PreviousOrdersToDetailWithLinesAndFooter)
{
    TurkishNumbers turkish;
    ASSERT_TRUE(signIn("DEMO", bagc, bilgi));
    PlainHost host(bagc, bilgi);
    // The balances screen is set up before the popup's balances item is triggered at the end.
    createBakiyeSiparisleri(host);
    auto* screen = new OncekiSiparisler(host);
    host.signIn(bilgi.MusteriTipi());
    host.setTab(Tab::OncekiSiparisler);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->loader->loaded(); }, 20000));
    ASSERT_GT(screen->ONCEKILER.rowCount(), 0);
    EXPECT_FALSE(screen->grid->isColumnVisible(u"SATICINOTU")) << "a dealer";
    EXPECT_TRUE(MessageDialog::shown().isEmpty());

    screen->grid->setFocusedRow(0);
    const int idno = screen->ONCEKILER.value(0, u"IDNO").toInt();
    int lines = -1;
    QString durumu, genel, expectedGenel, memo;
    int footerCount = -1;
    // The values are copied out inside the handler because the dialog closes itself there. lines
    // stays at -1 until the detail has been shown.
    whenShown<Tayrinti_siparis>([&](Tayrinti_siparis* d) {
        lines = d->sepet.rowCount();
        durumu = d->dip->durumu->text();
        genel = d->dip->geneltoplaml->text();
        expectedGenel = formatFloat(kTotalFormat, SiparisToplamHesapla(d->sepet).genel);
        memo = d->dip->bizimmesaj->toPlainText();
        footerCount = d->cxGrid1->footerText(u"VERILISTARIHI").toInt();
        for (int r = 0; r < d->sepet.rowCount(); ++r)
            EXPECT_EQ(d->sepet.value(r, u"IDNO").toInt(), idno);
        d->kapat->click();
    });
    screen->S1Click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return lines >= 0; }, 20000));
    EXPECT_GT(lines, 0);
    EXPECT_EQ(footerCount, lines);
    EXPECT_FALSE(durumu.isEmpty());
    EXPECT_EQ(genel, expectedGenel);
    EXPECT_FALSE(memo.contains(QStringLiteral("Satıcı Notu:"))) << "never for a dealer";
    EXPECT_TRUE(MessageDialog::shown().isEmpty());

    // The popup's balances item opens the signed-in account's balances.
    int balancesFor = -1;
    whenShown<QDialog>([&](QDialog* d) {
        // balancesFor stays -1 if no dialog appears, and becomes 0 for a dialog with another name.
        balancesFor = d->objectName() == u"bakiyesiparisler" ? 1 : 0;
        d->close();
    });
    screen->B1->trigger();
    EXPECT_EQ(balancesFor, 1);
}

TEST_F(PreviousOrdersReference, OrderMovementsOfOneStockAndOfAll)
{
    // MUDUR views the first customer account, which becomes CARINO for every following call.
    ASSERT_TRUE(signIn("MUDUR", bagc, bilgi));
    const QList<int> accounts = customerAccounts(bagc, bilgi);
    ASSERT_FALSE(accounts.isEmpty());
    bilgi.setCARINO(accounts.first());
    PlainHost host(bagc, bilgi);
    auto* screen = new OncekiSiparisler(host);
    host.signIn(bilgi.MusteriTipi());

    MemTable all;
    bool eldeki = false;
    bool shown = false;
    whenShown<Ttumsiparisler>([&](Ttumsiparisler* d) {
        shown = true;
        all = d->bakiyesepet;
        eldeki = d->cxGrid1->isColumnVisible(u"ELDEKI") && d->cxGrid1->isColumnVisible(u"DURUM");
        d->kapat->click();
    });
    screen->T1->trigger();
    // The current tab is disabled while the movements of all stocks are fetched.
    EXPECT_FALSE(host.page(host.currentTab().value())->isEnabled()) << "the tab waits for the movements";
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown; }, 20000));
    ASSERT_GT(all.rowCount(), 1) << "every stock of the account";
    EXPECT_TRUE(eldeki) << "kind 2 sees the stock on hand and the status";
    const int stokno = all.value(0, u"STOK_STOKNO").toInt();
    // Counts the lines of the first line's stock in the full list. For example, five lines of
    // which two carry that STOK_STOKNO give 2, and the single-stock view must then hold exactly 2
    // lines, all of that stock.
    const int expected = [&] {
        int n = 0;
        for (int r = 0; r < all.rowCount(); ++r)
            n += all.value(r, u"STOK_STOKNO").toInt() == stokno;
        return n;
    }();

    MemTable one;
    shown = false;
    whenShown<Ttumsiparisler>([&](Ttumsiparisler* d) {
        shown = true;
        one = d->bakiyesepet;
        d->kapat->click();
    });
    EXPECT_TRUE(host.TumSiparislerAc(host.window(), stokno));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown; }, 20000));
    EXPECT_EQ(one.rowCount(), expected);
    for (int r = 0; r < one.rowCount(); ++r)
        EXPECT_EQ(one.value(r, u"STOK_STOKNO").toInt(), stokno);
    EXPECT_TRUE(MessageDialog::shown().isEmpty());
}

TEST_F(PreviousOrdersReference, OrderMovementsHideTheStatusFromKind3AndReportAFailedOpen)
{
    ASSERT_TRUE(signIn("BAYI3", bagc, bilgi));
    PlainHost host(bagc, bilgi);
    // The flags start true, so only the handler can turn them false.
    bool durum = true, durumOffered = true, eldeki = true;
    int lines = -1;
    whenShown<Ttumsiparisler>([&](Ttumsiparisler* d) {
        lines = d->bakiyesepet.rowCount();
        durum = d->cxGrid1->isColumnVisible(u"DURUM");
        durumOffered = d->cxGrid1->isColumnOffered(u"DURUM");
        eldeki = d->cxGrid1->isColumnVisible(u"ELDEKI");
        d->close();
    });
    TumSiparisleriGoster(host, host.window(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return lines >= 0; }, 20000));
    EXPECT_FALSE(durum);
    EXPECT_FALSE(durumOffered);
    EXPECT_FALSE(eldeki);
    EXPECT_TRUE(MessageDialog::shown().isEmpty());

    {
        kestrova::testing::LocalResponder gone(kestrova::testing::methodHandler(serveFake));
        // As in the fake tests, the destroyed responder leaves a port with nothing behind it.
        bagc.setPort(gone.port());
    }
    bool shown = false;
    whenShown<Ttumsiparisler>([&](Ttumsiparisler* d) {
        shown = true;
        d->close();
    });
    MessageDialog::setNextAnswer(mrOk);
    TumSiparisleriGoster(host, host.window(), 0);
    // Without a page to watch, the failure shows up only as the first recorded message, so the
    // test waits for that. The dialog never opens.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !MessageDialog::shown().isEmpty(); }, 20000));
    EXPECT_FALSE(shown);
    ASSERT_EQ(MessageDialog::shown().size(), 1);
    EXPECT_EQ(MessageDialog::shown()[0].kind, MsgKind::Error);
    EXPECT_FALSE(MessageDialog::shown()[0].text.isEmpty());
}
