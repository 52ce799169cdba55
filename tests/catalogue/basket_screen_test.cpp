// The basket tab against a fake server that answers the basket methods and counts every call.

#include "catalogue/Sepet.h"
#include "common/FileDialog.h"
#include "common/MessageDialog.h"
#include "remote/RemoteCall.h"
#include "remote/EnsureConnected.h"
#include "remote/ServerConnection.h"
#include "remote/testing/LocalResponder.h"
#include "screen/testing/PlainHost.h"
#include "tests/app/AppTestSupport.h"
#include "tests/catalogue/BasketTestSupport.h"
#include "widgets/grid/DataGrid.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <map>

using namespace kestrova;
using namespace kestrova::testing;

namespace {

// One basket line as the tests describe it; basketOf derives every other column of the row from
// these four values.
struct Line
{
    // The mark: sepetToplamlari counts a line only when this is 1, so a value of 2 is left out of
    // the totals just as 0 is.
    int sec;
    // Both the line's key on the fake server and the seed for its derived columns:
    // SepetSecimGuncelle and SepetSatirSil look the line up by this value in column 1.
    int sirano;
    double tutar;
    double indirim;
};

// Builds a basket table whose column order must match the indices used below: SEC is 0, SIRANO 1
// and so on up to KALAN at 10. For {1, 11, 100, 10} the row gets STOKNO 511, BARKOD "KOD-11",
// STOKADI "PARÇA 11", MIKTAR 2, NETTUTAR 90, DURUM 1 and KALAN 4. An empty list gives an opened
// table with the columns and no rows.
MemTable basketOf(const QList<Line>& lines)
{
    MemTable t;
    t.setColumns({{"SEC", FieldType::Int32},
                  {"SIRANO", FieldType::Int32},
                  {"STOKNO", FieldType::Int32},
                  {"BARKOD", FieldType::Text},
                  {"STOKADI", FieldType::Text},
                  {"MIKTAR", FieldType::Double},
                  {"TUTAR", FieldType::Double},
                  {"INDIRIMTUTAR", FieldType::Double},
                  {"NETTUTAR", FieldType::Double},
                  {"DURUM", FieldType::Int32},
                  {"KALAN", FieldType::Double}});
    for (const Line& l : lines) {
        const int r = t.appendRow();
        t.setInt(r, 0, l.sec);
        t.setInt(r, 1, l.sirano);
        t.setInt(r, 2, 500 + l.sirano);
        t.setText(r, 3, QStringLiteral("KOD-%1").arg(l.sirano));
        t.setText(r, 4, QStringLiteral("PARÇA %1").arg(l.sirano));
        t.setDouble(r, 5, 2);
        t.setDouble(r, 6, l.tutar);
        t.setDouble(r, 7, l.indirim);
        // NETTUTAR is computed rather than passed in, so the grid footer over all lines of the
        // default basket is 90 + 50 + 15 = 155.
        t.setDouble(r, 8, l.tutar - l.indirim);
        t.setInt(r, 9, 1);
        t.setDouble(r, 10, 4);
    }
    t.open();
    return t;
}

// Builds a KOD/ADI code list numbered from firstCode upward. {"A", "B"} gives codes 1 and 2, and
// an empty list gives no rows. The loop index serves as the row index because the table starts
// empty and each appendRow adds the next row.
MemTable codeNames(const QStringList& names, int firstCode = 1)
{
    MemTable t;
    t.setColumns({{"KOD", FieldType::Int32}, {"ADI", FieldType::Text}});
    for (int i = 0; i < names.size(); ++i) {
        t.appendRow();
        t.setInt(i, 0, firstCode + i);
        t.setText(i, 1, names[i]);
    }
    return t;
}

// The fake distributor: one basket, delivery options, cargo types 1 and 2 with their firms.
struct FakeServer
{
    // Guards every member below, because serve runs on the responder's thread while the test
    // thread reads counts, marks and orders.
    QMutex mutex;
    MemTable basket = basketOf({{1, 11, 100, 10}, {0, 12, 50, 0}, {1, 13, 20, 5}});
    // With two entries the screen preselects the second, so orders sent in the tests carry
    // delivery code 2.
    QStringList teslim{QStringLiteral("Mağazadan"), QStringLiteral("Kargo ile")};
    // The boolean that SiparisKaydet returns when siparisError is empty. false makes the screen
    // report "Sipariş Göndermede Hata" without a reload.
    bool siparisAnswer = true;
    QString siparisError; // when set, SiparisKaydet answers with this error
    bool dropSiparis = false;
    QList<int> refusedMarks;      // lines whose mark the server refuses with an error
    bool deleteElsewhere = false; // SepetSatirSil finds the line already gone and answers 0
    // Incremented before dispatch, so failed, refused and unknown calls are counted too.
    std::map<QString, int> calls;
    QList<std::pair<int, int>> marks; // (sirano, secim) as received
    QList<QVariantList> orders;       // (teslim, kargo, aciklama, verenid, firma)

    // Returns 0 for a method never called, since the map's operator[] inserts a zero entry for an
    // unseen name.
    int count(const char* method)
    {
        QMutexLocker lock(&mutex);
        return calls[QString::fromLatin1(method)];
    }

    // Answers one method call by name. It returns false with error set for a refused mark, for a
    // SiparisKaydet while siparisError is set, and for any unknown method. Otherwise it fills out
    // and returns true.
    bool serve(const MethodSpec& m, const std::vector<wire::Value>& in, std::vector<wire::Value>& out,
               QString& error)
    {
        QMutexLocker lock(&mutex);
        ++calls[m.name];
        const QString name = m.name;
        // Hands out the current table, so a test that assigns fake.basket changes what the next
        // load shows.
        if (name == u"SepetVer") {
            out = {basket};
        } else if (name == u"SepetSecimGuncelle") {
            // in[0] is the line's SIRANO and in[1] the new mark. std::get throws
            // std::bad_variant_access if the call carries other types.
            const int sirano = std::get<qint32>(in[0]);
            const int secim = std::get<qint32>(in[1]);
            // Checked before anything is recorded, so a refused line keeps its old mark on the
            // server and does not appear in marks.
            if (refusedMarks.contains(sirano)) {
                error = QStringLiteral("Satır sipariş ediliyor, seçimi değiştirilemez");
                return false;
            }
            marks.append({sirano, secim});
            // An unknown SIRANO is still recorded in marks but changes no row.
            const int row = basket.findRow(1, sirano);
            if (row >= 0)
                basket.setInt(row, 0, secim);
            out = {};
        } else if (name == u"SepetSatirSil") {
            // Simulates another program deleting the line first, so the lookup that follows finds
            // nothing and the answer becomes 0.
            if (deleteElsewhere)
                basket.removeRow(basket.findRow(1, std::get<qint32>(in[1])));
            const int row = basket.findRow(1, std::get<qint32>(in[1]));
            if (row >= 0)
                basket.removeRow(row);
            // Answers 1 when a row was removed and 0 when the line was already gone. The screen
            // turns the 0 into "Satır silinemedi !".
            out = {qint32(row >= 0 ? 1 : 0)};
        } else if (name == u"SepetHepsiniSil") {
            // Always succeeds, even on an empty basket. The screen asks nothing for an empty
            // basket anyway.
            basket.clearRows();
            out = {qint32(1)};
        } else if (name == u"TeslimVer") {
            out = {codeNames(teslim)};
        } else if (name == u"KargoVer") {
            // Two cargo types with codes 1 and 2, because codeNames numbers from 1.
            out = {codeNames({QStringLiteral("Anlaşmalı"), QStringLiteral("Ambar")})};
        } else if (name == u"KargolarVer") {
            MemTable t;
            t.setColumns(
                {{"SIRANO", FieldType::Int32}, {"ADI", FieldType::Text}, {"UYARI", FieldType::Text}});
            // in[0] is the cargo type code. Type 1 gives YURTİÇİ (firm 1, no warning) and ARAS
            // (firm 2, "Cuma yok."); every other code gives only AMBAR A (firm 4, "Salı.").
            const int kind = std::get<qint32>(in[0]);
            const QList<std::tuple<int, const char16_t*, const char16_t*>> firms =
                kind == 1
                    ? QList<std::tuple<int, const char16_t*, const char16_t*>>{{1, u"YURTİÇİ", u""},
                                                                               {2, u"ARAS", u"Cuma yok."}}
                    : QList<std::tuple<int, const char16_t*, const char16_t*>>{{4, u"AMBAR A", u"Salı."}};
            for (const auto& [sirano, adi, uyari] : firms) {
                const int r = t.appendRow();
                t.setInt(r, 0, sirano);
                t.setText(r, 1, QString::fromUtf16(adi));
                t.setText(r, 2, QString::fromUtf16(uyari));
            }
            out = {t};
        } else if (name == u"SiparisKaydet" && !siparisError.isEmpty()) {
            error = siparisError;
            return false;
        } else if (name == u"SiparisKaydet") {
            // Only in[2] to in[6] are read, in the order delivery, cargo type, message, Sirano,
            // firm. in[0] and in[1] are ignored.
            orders.append({std::get<qint32>(in[2]), std::get<qint32>(in[3]), std::get<QString>(in[4]),
                           std::get<qint32>(in[5]), std::get<qint32>(in[6])});
            out = {siparisAnswer};
        } else {
            error = QStringLiteral("yok: ") + name;
            return false;
        }
        return true;
    }
};

// Answers MessageDialog's boxes in order and records them; files through FileDialog's seam.
struct BasketScreenTest : ::testing::Test
{
    // Order matters. The Turkish locale makes amounts read "123,90"; dialogs answer from queues;
    // the no-op sleeper keeps connect retries from waiting; the profile points at the in-process
    // responder. The session fields appear in the confirmation summary and in orders. The window
    // is shown and activated so that focus checks work.
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
        MessageDialog::reset();
        MessageDialog::setUnattended(true);
        FileDialog::reset();
        FileDialog::setUnattended(true);
        // Keeps the previous sleeper so TearDown can put it back after tests that install their
        // own.
        oldSleeper = setConnectSleeper([](std::chrono::milliseconds) {});
        ConnectionProfile profile;
        profile.hostName = QStringLiteral("127.0.0.1");
        profile.port = responder.port();
        bagc.setProfile(profile);
        host = std::make_unique<PlainHost>(bagc);
        host->bilgi().setCARINO(1001);
        host->bilgi().setADI(QStringLiteral("DEMO"));
        host->bilgi().setCariAdi(QStringLiteral("DEMO OTOMOTİV"));
        host->bilgi().setSirano(7);
        // The host owns the screen: it is never deleted here, and it goes away when host is reset.
        screen = new Sepet(*host);
        // Account kind 0, for which the kind test shows DURUM visible and KALAN hidden.
        host->signIn(0);
        host->window()->show();
        host->window()->activateWindow();
        // EXPECT rather than ASSERT, so a window that never gets activated fails the test without
        // stopping it.
        EXPECT_TRUE(QTest::qWaitForWindowActive(host->window()));
    }
    void TearDown() override
    {
        // Destroys the host, and the screen with it, before the global dialog, sleeper and locale
        // hooks are restored.
        host.reset();
        setConnectSleeper(oldSleeper);
        MessageDialog::setUnattended(false);
        MessageDialog::reset();
        FileDialog::setUnattended(false);
        FileDialog::reset();
        QLocale::setDefault(QLocale::c());
    }

    // Waits until the tab's calls have been answered.
    void settle() { ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isBusy(); }, 20000)); }
    // Shows the basket tab (basket, delivery options and cargo types load).
    void showBasket()
    {
        // Showing the tab is what loads the basket, the delivery options and the cargo types, so
        // the test switches to another tab first whenever it needs a fresh load.
        host->setTab(Tab::Sepet);
        settle();
    }
    // tableRow is the row in the screen's basket table, not necessarily the row shown in the grid.
    // The helper settles so any mark call has been answered.
    void doubleClick(int tableRow, QStringView field)
    {
        test::doubleClickCell(*screen->grid, tableRow, field);
        settle();
    }
    QList<QRadioButton*> radios(QWidget* box) { return box->findChildren<QRadioButton*>(); }
    // Chooses cargo type `position` and firm `firm` (combo index) as a user would.
    void chooseCargo(int position, int firm)
    {
        // Clicking a cargo type fetches its firms with KargolarVer, so the helper settles before
        // choosing a firm. Combo index 0 is the blank " " entry, so firm 1 is the first real firm.
        radios(screen->boxkargo)[position]->click();
        settle();
        // No settle here: choosing a firm only updates the warning label, and the tests read it
        // right after.
        screen->kargocombo->setCurrentIndex(firm);
    }
    QStringList shownTexts()
    {
        QStringList texts;
        for (const auto& s : MessageDialog::shown())
            texts << s.text;
        return texts;
    }
    // Reads the mark from the screen's own copy of the basket, by table row, so the value reflects
    // local changes made before the server answers.
    int sec(int row) { return int(screen->sepet.intAt(row, screen->sepet.columnIndex(u"SEC"))); }

    // Declared before the responder, so fake is constructed before any call can reach it and
    // destroyed only after the responder.
    FakeServer fake;
    // A call held here waits (on the responder's thread) until the test lets it through.
    std::atomic_bool holdSiparis{false};
    LocalResponder responder{methodHandler([this](const MethodSpec& m, const std::vector<wire::Value>& in,
                                                  std::vector<wire::Value>& out, QString& error) {
        // Polls every 2 ms before taking fake's mutex, so count() from the test thread is not
        // blocked while a SiparisKaydet is held.
        while (m.name == u"SiparisKaydet" && holdSiparis)
            QThread::msleep(2);
        return fake.serve(m, in, out, error);
    })};
    // Gets its profile in SetUp. Tests that need a dead or dropping server move only its port.
    ServerConnection bagc;
    Sleeper oldSleeper;
    std::unique_ptr<PlainHost> host;
    Sepet* screen = nullptr;
};

} // namespace

// Runs without the fixture, so it sets and restores the locale itself. The expected fields are
// toplam, indirim, net, vergi and genel, and the VAT is 18% of net. The case {1,1,120,20} with
// {0,2,999,99} counts only the first line: net 100, VAT 18, total 118. In the last case only the
// line marked 1 counts: net 9, VAT 1,62, total 10,62.
TEST(BasketTotals, OverMarkedLinesWithRoundingAndFlatVat)
{
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    struct Case
    {
        const char* name;
        QList<Line> lines;
        SepetToplamlari expected;
    };
    // The rounding case expects 0,22 rather than the 0,21 that rounding the plain sum would give.
    // "net 0,05" shows the VAT 0,009 rounded up to 0,01.
    const Case cases[] = {
        {"empty basket", {}, {0, 0, 0, 0, 0}},
        {"one of two lines marked", {{1, 1, 120, 20}, {0, 2, 999, 99}}, {120, 20, 100, 18, 118}},
        {"net 0,05", {{1, 1, 0.05, 0}}, {0.05, 0, 0.05, 0.01, 0.06}},
        {"rounding after each addition", {{1, 1, 0.105, 0}, {1, 2, 0.105, 0}}, {0.22, 0, 0.22, 0.04, 0.26}},
        {"a mark other than 1 does not count", {{2, 1, 50, 0}, {1, 2, 10, 1}}, {10, 1, 9, 1.62, 10.62}},
    };
    for (const Case& c : cases) {
        const SepetToplamlari t = sepetToplamlari(basketOf(c.lines));
        EXPECT_NEAR(t.toplam, c.expected.toplam, 1e-9) << c.name;
        EXPECT_NEAR(t.indirim, c.expected.indirim, 1e-9) << c.name;
        EXPECT_NEAR(t.net, c.expected.net, 1e-9) << c.name;
        EXPECT_NEAR(t.vergi, c.expected.vergi, 1e-9) << c.name;
        EXPECT_NEAR(t.genel, c.expected.genel, 1e-9) << c.name;
    }
    QLocale::setDefault(QLocale::c());
}

TEST_F(BasketScreenTest, LoadShowsCaptionFlagTotalsAndOrderLists)
{
    int announced = -1;
    // Records the last line count announced through basketChanged, so the empty reload below can
    // be seen to announce 0.
    QObject::connect(host.get(), &ScreenHost::basketChanged, [&](int lines) { announced = lines; });
    showBasket();
    EXPECT_EQ(screen->sepet.rowCount(), 3);
    EXPECT_EQ(host->tabCaption(Tab::Sepet), QStringLiteral("3=Sepet"));
    EXPECT_TRUE(screen->sepettevar());
    EXPECT_EQ(announced, 3);
    EXPECT_EQ(host->sepet(), &screen->sepet);
    // Marked: 100 - 10 and 20 - 5.
    EXPECT_EQ(screen->aratoplaml->text(), QStringLiteral("120,00"));
    EXPECT_EQ(screen->indiriml->text(), QStringLiteral("15,00"));
    EXPECT_EQ(screen->nettutarl->text(), QStringLiteral("105,00"));
    // 18% of the marked net 105 is 18,90, and 105 + 18,90 gives the 123,90 total.
    EXPECT_EQ(screen->vergil->text(), QStringLiteral("18,90"));
    EXPECT_EQ(screen->geneltoplaml->text(), QStringLiteral("123,90"));
    EXPECT_EQ(screen->sepet.displayFormat(screen->sepet.columnIndex(u"TUTAR")),
              QStringLiteral("#,###,##0.00"));
    EXPECT_EQ(screen->grid->footerText(u"NETTUTAR"), QStringLiteral("155,00"));
    // Expects 3, matching the three basket lines.
    EXPECT_EQ(screen->grid->footerText(u"VERILISTARIHI"), QStringLiteral("3"));
    EXPECT_EQ(screen->grid->rowHeight(), 40);
    // Delivery options and cargo types come with every showing.
    EXPECT_EQ(radios(screen->teslimbox).size(), 2);
    EXPECT_EQ(radios(screen->boxkargo).size(), 2);
    EXPECT_EQ(fake.count("TeslimVer"), 1);

    // Empties the server's basket, then leaves the tab and comes back so the showing reloads and
    // every amount label drops to "0,00".
    fake.basket = basketOf({});
    host->setTab(Tab::StokListesi);
    showBasket();
    EXPECT_EQ(host->tabCaption(Tab::Sepet), QStringLiteral("0=Sepet"));
    EXPECT_FALSE(screen->sepettevar());
    EXPECT_EQ(announced, 0);
    for (QLabel* l :
         {screen->aratoplaml, screen->indiriml, screen->nettutarl, screen->vergil, screen->geneltoplaml})
        EXPECT_EQ(l->text(), QStringLiteral("0,00"));
    // Second showing, second fetch: the option lists are not kept between showings.
    EXPECT_EQ(fake.count("TeslimVer"), 2);
    EXPECT_EQ(fake.count("KargoVer"), 2);
    // The joined texts are printed only if an unexpected box was shown.
    EXPECT_TRUE(MessageDialog::shown().isEmpty()) << shownTexts().join('|').toStdString();
}

// Each kind gets its own host and Sepet on the fixture connection. The Sepet goes with `other` at
// the end of each pass. Kind 0 shows only DURUM, kinds 1 and 2 show both columns, and kind 3
// neither.
TEST_F(BasketScreenTest, AccountKindRulesForStatusAndRemaining)
{
    struct Case
    {
        int kind;
        bool durum;
        bool kalan;
    };
    for (const Case c :
         {Case{0, true, false}, Case{1, true, true}, Case{2, true, true}, Case{3, false, false}}) {
        PlainHost other(bagc);
        auto* basket = new Sepet(other);
        other.signIn(c.kind);
        EXPECT_EQ(basket->grid->isColumnVisible(u"DURUM"), c.durum) << c.kind;
        EXPECT_EQ(basket->grid->isColumnVisible(u"KALAN"), c.kalan) << c.kind;
    }
}

TEST_F(BasketScreenTest, MarkCellFlipsWithoutReloadOtherCellOpensTheChange)
{
    QList<int> changed;
    // The hook records which line the change was opened for, and checks that the basket's cursor
    // already stands on that line when it is called.
    host->SepetSatiriDegistir.provide([&](int sirano) {
        changed << sirano;
        EXPECT_EQ(host->sepet()->field(u"SIRANO").toInt(), sirano) << "cursor on the line";
    });
    showBasket();
    const int loads = fake.count("SepetVer");

    doubleClick(0, u"SEC"); // marked line 11: unmarked
    EXPECT_EQ(sec(0), 0);
    EXPECT_EQ(screen->geneltoplaml->text(), QStringLiteral("17,70")); // only 20 - 5 left
    doubleClick(1, u"SEC");                                           // unmarked line 12: marked
    EXPECT_EQ(sec(1), 1);
    EXPECT_EQ(screen->aratoplaml->text(), QStringLiteral("70,00"));
    EXPECT_EQ(fake.marks, (QList<std::pair<int, int>>{{11, 0}, {12, 1}}));
    EXPECT_EQ(fake.count("SepetVer"), loads) << "a mark does not reload";
    EXPECT_TRUE(changed.isEmpty());

    doubleClick(2, u"BARKOD");
    EXPECT_EQ(changed, QList<int>{13});
    EXPECT_EQ(fake.marks.size(), 2);

    // "Satır Değiştir" on the focused "Seç" cell does the same as the double-click.
    screen->grid->view()->setCurrentIndex(
        screen->grid->view()->model()->index(screen->grid->shownRowOf(2), screen->grid->columnOf(u"SEC")));
    screen->SatirDegistir();
    settle();
    EXPECT_EQ(sec(2), 0);
    EXPECT_EQ(fake.marks.last(), (std::pair<int, int>{13, 0}));
}

TEST_F(BasketScreenTest, MarkAllAndNoneOneCallPerLineThenTotalsAndSearchFocus)
{
    showBasket();
    // Gives the search box text so the test can see focus come back with that text selected when a
    // run ends.
    host->araedit()->setText(QStringLiteral("FREN"));
    struct Case
    {
        void (Sepet::*action)();
        int mark;
        const char* genel;
    };
    // Marking all gives gross 170, net 155, VAT 27,90 and total 182,90. Removing all marks leaves
    // 0,00.
    for (const Case c : {Case{&Sepet::HepsiniSec, 1, "182,90"}, Case{&Sepet::SecimleriKaldir, 0, "0,00"}}) {
        // Cleared per case so each case compares only its own calls.
        fake.marks.clear();
        (screen->*c.action)();
        // Busy until the marks are on the server: the tab's controls wait.
        EXPECT_TRUE(screen->isBusy());
        EXPECT_FALSE(screen->grid->isEnabled());
        EXPECT_FALSE(screen->Button1->isEnabled());
        // The marks change locally at once, before any answer, while the server calls are still
        // out.
        for (int row = 0; row < 3; ++row)
            EXPECT_EQ(sec(row), c.mark);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isBusy(); }));
        // One call per line in table order, each carrying the new mark.
        EXPECT_EQ(fake.marks, (QList<std::pair<int, int>>{{11, c.mark}, {12, c.mark}, {13, c.mark}}));
        EXPECT_EQ(screen->geneltoplaml->text(), QString::fromLatin1(c.genel));
        EXPECT_TRUE(screen->grid->isEnabled());
        EXPECT_TRUE(screen->Button1->isEnabled());
        EXPECT_TRUE(host->araedit()->hasFocus());
        EXPECT_EQ(host->araedit()->selectedText(), QStringLiteral("FREN"));
    }
}

// A reload asked for while marks are still being sent waits for them. It then loads exactly once,
// so the loaded basket already holds every mark.
TEST_F(BasketScreenTest, ReloadAskedDuringAMarkRunFollowsTheMarks)
{
    showBasket();
    const int loads = fake.count("SepetVer");
    screen->HepsiniSec();
    host->SepetYukle(); // e.g. a line added from the stock list meanwhile
    EXPECT_EQ(fake.count("SepetVer"), loads);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isBusy(); }));
    EXPECT_EQ(fake.count("SepetVer"), loads + 1);
    EXPECT_EQ(fake.count("SepetSecimGuncelle"), 3);
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(sec(row), 1) << "the reload saw the marks";
}

TEST_F(BasketScreenTest, DeletionsOnlyOnYes)
{
    struct Case
    {
        const char* name;
        void (Sepet::*action)();
        const char* question;
        const char* method;
        const char* done;
        int linesAfter;
    };
    const Case cases[] = {
        {"Satır Sil", &Sepet::SatirSil, "Satırı silmek istiyor musunuz \r\nKOD-12-PARÇA 12", "SepetSatirSil",
         "Satır silindi !", 2},
        {"Hepsini Sil", &Sepet::HepsiniSil, "Tüm Sepeti Silmek İstiyor musunuz ", "SepetHepsiniSil",
         "Sepet Silindi !", 0},
    };
    for (const Case& c : cases) {
        // Every answer other than Yes must leave the basket alone. On Yes a second box reports the
        // result.
        for (const int answer : {int(mrNo), int(mrCancel), int(mrYes)}) {
            // Leaving the tab forces showBasket to reload the freshly reset basket from the
            // server.
            host->setTab(Tab::StokListesi);
            fake.basket = basketOf({{1, 11, 100, 10}, {0, 12, 50, 0}, {1, 13, 20, 5}});
            showBasket();
            screen->grid->setFocusedRow(1);
            MessageDialog::reset();
            // Queued answers are taken by the boxes in order: first the question, then on Yes an
            // mrOk for the information box.
            MessageDialog::setNextAnswer(answer);
            if (answer == mrYes)
                MessageDialog::setNextAnswer(mrOk);
            const int before = fake.count(c.method);
            (screen->*c.action)();
            settle();
            const auto shown = MessageDialog::shown();
            ASSERT_GE(shown.size(), 1) << c.name;
            EXPECT_EQ(shown[0].text, QString::fromUtf8(c.question)) << c.name;
            EXPECT_EQ(shown[0].kind, MsgKind::Question);
            EXPECT_EQ(shown[0].buttons, mbYesNo);
            // The question defaults to No, so pressing Enter does not delete.
            EXPECT_EQ(shown[0].focus, MsgButton::No);
            if (answer != mrYes) {
                EXPECT_EQ(shown.size(), 1) << c.name;
                EXPECT_EQ(fake.count(c.method), before) << c.name << " answer " << answer;
                EXPECT_EQ(screen->sepet.rowCount(), 3) << c.name;
                continue;
            }
            EXPECT_EQ(fake.count(c.method), before + 1) << c.name;
            ASSERT_EQ(shown.size(), 2) << c.name;
            EXPECT_EQ(shown[1].text, QString::fromUtf8(c.done));
            EXPECT_EQ(shown[1].kind, MsgKind::Information);
            EXPECT_EQ(screen->sepet.rowCount(), c.linesAfter) << c.name << ": reloaded";
            if (c.linesAfter == 2)
                EXPECT_EQ(screen->sepet.findRow(screen->sepet.columnIndex(u"SIRANO"), 12), -1)
                    << "the focused line";
        }
    }
}

TEST_F(BasketScreenTest, ALineTheServerDidNotDeleteIsNotReportedAsDeleted)
{
    showBasket();
    fake.deleteElsewhere = true; // gone from another program meanwhile: the server answers 0
    screen->grid->setFocusedRow(1);
    MessageDialog::reset();
    MessageDialog::setNextAnswer(mrYes);
    MessageDialog::setNextAnswer(mrOk);
    screen->SatirSil();
    settle();
    ASSERT_EQ(MessageDialog::shown().size(), 2) << shownTexts().join('|').toStdString();
    EXPECT_EQ(MessageDialog::shown()[1].text, QStringLiteral("Satır silinemedi !"));
    EXPECT_EQ(MessageDialog::shown()[1].kind, MsgKind::Warning);
    // Still reloads: the server's basket now has two lines even though this delete removed
    // nothing.
    EXPECT_EQ(screen->sepet.rowCount(), 2) << "the reload shows the server's basket";
}

TEST_F(BasketScreenTest, ARefusedMarkIsShownOnceAndTheBasketShowsTheServersMarks)
{
    struct Case
    {
        const char* name;
        std::function<void()> action;
    };
    const Case cases[] = {
        {"one line's mark", [this] { doubleClick(1, u"SEC"); }},
        {"Hepsini Seç", [this] { screen->HepsiniSec(); }},
    };
    for (const Case& c : cases) {
        host->setTab(Tab::StokListesi);
        fake.basket = basketOf({{1, 11, 100, 10}, {0, 12, 50, 0}, {1, 13, 20, 5}});
        fake.refusedMarks = {12};
        showBasket();
        const int loads = fake.count("SepetVer");
        MessageDialog::reset();
        // A single mrOk is queued: a second box would find no queued answer.
        MessageDialog::setNextAnswer(mrOk);
        c.action();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isBusy(); })) << c.name;
        ASSERT_EQ(MessageDialog::shown().size(), 1) << c.name << ": " << shownTexts().join('|').toStdString();
        EXPECT_EQ(MessageDialog::shown()[0].text,
                  QStringLiteral("Satır sipariş ediliyor, seçimi değiştirilemez"));
        EXPECT_EQ(MessageDialog::shown()[0].kind, MsgKind::Error);
        EXPECT_EQ(fake.count("SepetVer"), loads + 1) << c.name << ": reloaded";
        // Line 12 stays unmarked on the server, and so on the screen and in the totals.
        EXPECT_EQ(sec(1), 0) << c.name;
        EXPECT_EQ(screen->geneltoplaml->text(), QStringLiteral("123,90")) << c.name;
    }
    fake.refusedMarks.clear();
}

TEST_F(BasketScreenTest, AMarkThatNeverReachedTheServerIsTakenBack)
{
    // The test installs the connection-failure notifier as an error box, so failed connects show
    // up in MessageDialog::shown(); the scope guard removes it at the end.
    setConnectionFailureNotifier(
        [](const QString& message) { ShowMessageDialog(message, MsgKind::Error, mbOK); });
    const auto restore = qScopeGuard([] { setConnectionFailureNotifier({}); });
    showBasket();
    {
        // The responder lives only inside this block, so the connection is left pointing at a port
        // with no listener. With the no-op sleeper from SetUp the retries do not wait.
        LocalResponder gone(methodHandler([](const MethodSpec&, const std::vector<wire::Value>&,
                                             std::vector<wire::Value>&, QString&) { return false; }));
        bagc.setPort(gone.port());
    }
    for (const auto& action : std::initializer_list<std::function<void()>>{
             [this] { doubleClick(0, u"SEC"); }, [this] { screen->SecimleriKaldir(); }}) {
        MessageDialog::reset();
        MessageDialog::setNextAnswer(mrOk);
        action();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isBusy(); }));
        ASSERT_EQ(MessageDialog::shown().size(), 1) << shownTexts().join('|').toStdString();
        EXPECT_EQ(MessageDialog::shown()[0].text, connectionFailureText());
        EXPECT_EQ(sec(0), 1);
        EXPECT_EQ(sec(2), 1);
        EXPECT_EQ(screen->geneltoplaml->text(), QStringLiteral("123,90"));
    }
}

TEST_F(BasketScreenTest, DeleteAllOnAnEmptyBasketAsksNothing)
{
    fake.basket = basketOf({});
    showBasket();
    // No settle: with no lines nothing is asked and no call is started.
    screen->HepsiniSil();
    EXPECT_TRUE(MessageDialog::shown().isEmpty());
    EXPECT_EQ(fake.count("SepetHepsiniSil"), 0);
}

TEST_F(BasketScreenTest, DeliveryPreselection)
{
    struct Case
    {
        QStringList options;
        int checked; // -1: none
    };
    // Three or two options preselect the second, one option selects the first, and none selects
    // nothing.
    for (const Case& c : {Case{{"A", "B", "C"}, 1}, Case{{"A", "B"}, 1}, Case{{"A"}, 0}, Case{{}, -1}}) {
        fake.teslim = c.options;
        host->setTab(Tab::StokListesi);
        showBasket();
        const auto buttons = radios(screen->teslimbox);
        ASSERT_EQ(buttons.size(), c.options.size());
        for (int i = 0; i < buttons.size(); ++i)
            EXPECT_EQ(buttons[i]->isChecked(), i == c.checked) << c.options.size() << " options, entry " << i;
        // selectedNumber returns the option's code, which codeNames numbers from 1, or -1 when
        // nothing is checked.
        EXPECT_EQ(screen->teslimler().selectedNumber(), c.checked < 0 ? -1 : c.checked + 1);
        EXPECT_FALSE(screen->kargoTurleri().hasSelection()) << "no cargo type chosen after a refill";
    }
}

TEST_F(BasketScreenTest, CargoTypeChangeEmptiesWarningAndReplacesFirms)
{
    showBasket();
    // Type 1, combo index 2: the blank entry, YURTİÇİ, then ARAS with its warning.
    chooseCargo(0, 2);
    EXPECT_EQ(screen->kargocombo->count(), 3);
    EXPECT_EQ(screen->kargocombo->itemText(0), QStringLiteral(" "));
    EXPECT_EQ(screen->kargocombo->currentText(), QStringLiteral("ARAS"));
    EXPECT_EQ(screen->uyarikargo->text(), QStringLiteral("Cuma yok."));
    screen->kargocombo->setCurrentIndex(1); // a firm without a warning
    EXPECT_EQ(screen->uyarikargo->text(), QString());
    screen->kargocombo->setCurrentIndex(2);

    // Type 2 has only AMBAR A. The warning is emptied and no firm is current until the user
    // chooses one.
    radios(screen->boxkargo)[1]->click();
    settle();
    EXPECT_EQ(screen->uyarikargo->text(), QString());
    EXPECT_EQ(screen->kargocombo->count(), 2);
    EXPECT_EQ(screen->kargocombo->itemText(1), QStringLiteral("AMBAR A"));
    EXPECT_EQ(screen->kargocombo->currentIndex(), -1) << "stands on nothing";
    // One firm fetch per cargo type chosen.
    EXPECT_EQ(fake.count("KargolarVer"), 2);
}

TEST_F(BasketScreenTest, SendChecksInOrder)
{
    struct Case
    {
        const char* name;
        std::function<void(BasketScreenTest&)> prepare;
        const char* warning;
    };
    // Each case breaks the first check that fails, with every earlier one satisfied: nothing
    // marked, no delivery option, no cargo type, no firm, then the blank firm. Both firm cases
    // give the same warning.
    const Case cases[] = {
        {"nothing marked",
         [](BasketScreenTest& t) {
             t.fake.basket = basketOf({{0, 11, 100, 10}});
             t.showBasket();
         },
         "Gönderilecek Parça Yok "},
        {"no delivery",
         [](BasketScreenTest& t) {
             t.fake.teslim = {};
             t.showBasket();
         },
         "Lütfen Teslim Durumu Seçiniz !"},
        {"no cargo type", [](BasketScreenTest& t) { t.showBasket(); }, "Lütfen Kargo Türünü Seçiniz !"},
        {"no firm",
         [](BasketScreenTest& t) {
             t.showBasket();
             t.radios(t.screen->boxkargo)[0]->click();
             t.settle();
         },
         "Lütfen Kargo  Seçiniz !"},
        {"blank firm",
         [](BasketScreenTest& t) {
             t.showBasket();
             t.chooseCargo(0, 0);
         },
         "Lütfen Kargo  Seçiniz !"},
    };
    for (const Case& c : cases) {
        host->setTab(Tab::StokListesi);
        // The defaults are set before prepare, which may override the basket or the options and
        // then shows the tab.
        fake.basket = basketOf({{1, 11, 100, 10}});
        fake.teslim = {QStringLiteral("A"), QStringLiteral("B")};
        c.prepare(*this);
        MessageDialog::reset();
        MessageDialog::setNextAnswer(mrOk);
        // The warnings come before any server call, so they can be read right after the click with
        // no settle.
        screen->Button1->click();
        const auto shown = MessageDialog::shown();
        ASSERT_EQ(shown.size(), 1) << c.name;
        EXPECT_EQ(shown[0].text, QString::fromUtf8(c.warning)) << c.name;
        EXPECT_EQ(shown[0].kind, MsgKind::Warning);
        EXPECT_EQ(shown[0].buttons, mbOK);
        EXPECT_EQ(fake.count("SiparisKaydet"), 0) << c.name;
        EXPECT_TRUE(screen->Button1->isEnabled()) << c.name;
    }
    // Checked after the last case, the blank firm, whose warning moves focus to the firm
    // drop-down.
    EXPECT_TRUE(screen->kargocombo->hasFocus()) << "the firm check focuses the drop-down";
}

TEST_F(BasketScreenTest, ConfirmationSummaryAndAnswers)
{
    showBasket();
    // Cargo type 2 with its only firm, AMBAR A. The delivery option is the preselected second one,
    // "Kargo ile".
    chooseCargo(1, 1);
    screen->aciklamagir->setPlainText(QStringLiteral("Acele"));

    // "Hayır": nothing sent, the message stays; the button is disabled while the question is open.
    QString summary;
    QFont summaryFont;
    bool buttonWhileOpen = true;
    // Runs while the confirmation is open: it captures the summary, its font and Button1's state,
    // then answers "hayir".
    test::whenShown<QDialog>([&](QDialog* d) {
        summary = d->findChild<QLabel*>(QStringLiteral("ozet"))->text();
        summaryFont = d->findChild<QLabel*>(QStringLiteral("ozet"))->font();
        buttonWhileOpen = screen->Button1->isEnabled();
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Sipariş Onay"));
        EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("soru"))->text(),
                  QStringLiteral("Yukarıda bilgileri verilen siparişi onaylıyor musunuz ?"));
        d->findChild<QPushButton*>(QStringLiteral("hayir"))->click();
    });
    screen->Button1->click();
    // Tutar is the total with VAT, 123,90, for the default marks.
    EXPECT_EQ(summary,
              QStringLiteral("Kullanıcı: DEMO\r\nCari     : DEMO OTOMOTİV\r\nTeslim   : Kargo ile\r\n"
                             "Kargo    : Ambar\r\nTutar    : 123,90\r\nKargo    : AMBAR A\r\n"
                             "Açıklama : Acele"));
    EXPECT_TRUE(summaryFont.bold());
    EXPECT_EQ(summaryFont.pixelSize(), 16);
    EXPECT_TRUE(QFontInfo(summaryFont).fixedPitch());
    EXPECT_FALSE(buttonWhileOpen);
    EXPECT_TRUE(screen->Button1->isEnabled());
    EXPECT_EQ(fake.count("SiparisKaydet"), 0);
    EXPECT_EQ(screen->aciklamagir->toPlainText(), QStringLiteral("Acele"));
    EXPECT_TRUE(MessageDialog::shown().isEmpty());

    // The colons of the seven lines line up in the fixed-pitch font.
    const QFontMetrics metrics(summaryFont);
    // The CRLF split gives the seven summary lines. Each label is padded so that the text before
    // its first colon is as wide as "Kullanıcı".
    for (const QString& line : summary.split(QStringLiteral("\r\n")))
        EXPECT_EQ(metrics.horizontalAdvance(line.left(line.indexOf(u':'))),
                  metrics.horizontalAdvance(QStringLiteral("Kullanıcı")))
            << line.toStdString();
}

TEST_F(BasketScreenTest, SendOutcomes)
{
    struct Case
    {
        const char* name;
        bool answer;
        const char* message;
        MsgKind kind;
    };
    for (const Case& c : {Case{"stored", true, "Siparişiniz Gönderildi !", MsgKind::Information},
                          Case{"refused", false, "Sipariş Göndermede Hata", MsgKind::Error}}) {
        // true must give the success box, a reload and a cleared message. false must give the
        // error box and keep both basket and message.
        fake.siparisAnswer = c.answer;
        host->setTab(Tab::StokListesi);
        showBasket();
        // Cargo type 1 with ARAS, whose firm number 2 is what the order carries.
        chooseCargo(0, 2);
        screen->aciklamagir->setPlainText(QStringLiteral("Not"));
        const int loads = fake.count("SepetVer");
        const int sent = fake.orders.size();
        MessageDialog::reset();
        MessageDialog::setNextAnswer(mrOk);
        // Confirms the summary dialog. The only queued mrOk is for the result box.
        test::whenShown<QDialog>(
            [](QDialog* d) { d->findChild<QPushButton*>(QStringLiteral("evet"))->click(); });
        screen->Button1->click();
        settle();
        ASSERT_EQ(fake.orders.size(), sent + 1) << c.name;
        // delivery 2 (second preselected), cargo type 1, message, the session's Sirano, firm 2
        EXPECT_EQ(fake.orders.last(), (QVariantList{2, 1, QStringLiteral("Not"), 7, 2})) << c.name;
        ASSERT_EQ(MessageDialog::shown().size(), 1) << c.name;
        EXPECT_EQ(MessageDialog::shown()[0].text, QString::fromUtf8(c.message));
        EXPECT_EQ(MessageDialog::shown()[0].kind, c.kind);
        // Only a stored order reloads the basket.
        EXPECT_EQ(fake.count("SepetVer"), loads + (c.answer ? 1 : 0)) << c.name;
        EXPECT_EQ(screen->aciklamagir->toPlainText(), c.answer ? QString() : QStringLiteral("Not")) << c.name;
        EXPECT_TRUE(screen->Button1->isEnabled());
    }
}

TEST_F(BasketScreenTest, ASendThatCannotConnectSaysSoOnce)
{
    setConnectionFailureNotifier(
        [](const QString& message) { ShowMessageDialog(message, MsgKind::Error, mbOK); });
    const auto restore = qScopeGuard([] { setConnectionFailureNotifier({}); });
    showBasket();
    chooseCargo(0, 1);
    screen->aciklamagir->setPlainText(QStringLiteral("Not"));
    {
        LocalResponder gone(methodHandler([](const MethodSpec&, const std::vector<wire::Value>&,
                                             std::vector<wire::Value>&, QString&) { return false; }));
        bagc.setPort(gone.port());
    }
    MessageDialog::reset();
    MessageDialog::setNextAnswer(mrOk);
    // Two answers are queued, yet exactly one box is expected: the connection-failure text, with
    // no send error after it.
    MessageDialog::setNextAnswer(mrOk);
    test::whenShown<QDialog>([](QDialog* d) { d->findChild<QPushButton*>(QStringLiteral("evet"))->click(); });
    screen->Button1->click();
    settle();
    EXPECT_EQ(shownTexts(), QStringList{connectionFailureText()});
    // The message is kept, so the user can send again.
    EXPECT_EQ(screen->aciklamagir->toPlainText(), QStringLiteral("Not"));
    EXPECT_TRUE(screen->Button1->isEnabled());
}

TEST_F(BasketScreenTest, ASentOrderLeavesNoCargoTypeFirmOrWarning)
{
    showBasket();
    radios(screen->boxkargo)[0]->click();
    settle();
    screen->kargocombo->setCurrentIndex(2); // ARAS, with its warning
    ASSERT_EQ(screen->uyarikargo->text(), QStringLiteral("Cuma yok."));
    MessageDialog::reset();
    MessageDialog::setNextAnswer(mrOk);
    test::whenShown<QDialog>([](QDialog* d) { d->findChild<QPushButton*>(QStringLiteral("evet"))->click(); });
    screen->Button1->click();
    settle();
    // The only box is the success one, so the order was stored.
    ASSERT_EQ(shownTexts(), QStringList{QStringLiteral("Siparişiniz Gönderildi !")});
    EXPECT_FALSE(screen->kargoTurleri().hasSelection());
    EXPECT_EQ(screen->kargocombo->count(), 0);
    EXPECT_TRUE(screen->uyarikargo->text().isEmpty());
    // Besides the selection, combo and warning, the screen's firm table is emptied as well.
    EXPECT_EQ(screen->kargo.rowCount(), 0);
}

TEST_F(BasketScreenTest, ADroppedAnswerIsNotSentAgain)
{
    std::atomic_int siparisRequests{0};
    // Serves every request other than the order through the fake, so loading and the firm lists
    // work normally.
    const Handler serve = methodHandler([this](const MethodSpec& m, const std::vector<wire::Value>& in,
                                               std::vector<wire::Value>& out,
                                               QString& error) { return fake.serve(m, in, out, error); });
    // Every request whose target names SiparisKaydet is counted and its connection dropped before
    // any answer. The order then has no answer, and the screen must not send it a second time.
    LocalResponder dropping([&](const RawRequest& r) {
        if (r.target.find("SiparisKaydet") != std::string::npos) {
            ++siparisRequests;
            return CannedAnswer(200, "application/json", "", CannedAnswer::Mode::DropBeforeAnswer);
        }
        return serve(r);
    });
    bagc.setPort(dropping.port());
    showBasket();
    chooseCargo(0, 1);
    MessageDialog::reset();
    MessageDialog::setNextAnswer(mrOk);
    test::whenShown<QDialog>([](QDialog* d) { d->findChild<QPushButton*>(QStringLiteral("evet"))->click(); });
    screen->Button1->click();
    settle();
    EXPECT_EQ(siparisRequests, 1);
    ASSERT_EQ(MessageDialog::shown().size(), 1);
    EXPECT_EQ(MessageDialog::shown()[0].text, QStringLiteral("Sipariş Göndermede Hata"));
    // No reload follows the failed send, so the basket still has its three lines.
    EXPECT_EQ(screen->sepet.rowCount(), 3);
}

TEST_F(BasketScreenTest, ExcelExportReadBack)
{
    showBasket();
    QTemporaryDir dir;
    // The dialog returns a ".xls" name, but the file is read back as "sepet.xlsx", under the
    // extension of the "*.xlsx" filter.
    FileDialog::setNextFileName(dir.filePath(QStringLiteral("sepet.xls")));
    screen->Button2->click();
    ASSERT_EQ(FileDialog::requests().size(), 1);
    EXPECT_EQ(FileDialog::requests()[0].filter, QStringLiteral("Excel|*.xlsx"));
    QProcess unzip;
    // unzip -p writes the first worksheet's XML to stdout. This needs an unzip program on the
    // PATH.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), dir.filePath(QStringLiteral("sepet.xlsx")),
                                          QStringLiteral("xl/worksheets/sheet1.xml")});
    ASSERT_TRUE(unzip.waitForFinished(30000));
    const QString sheet = QString::fromUtf8(unzip.readAllStandardOutput());
    for (const char* text :
         {"Stok Kod", "Stok Açıklama", "Net Tutar", "KOD-11", "KOD-12", "KOD-13", "PARÇA 13"})
        EXPECT_TRUE(sheet.contains(QString::fromUtf8(text))) << text;
    EXPECT_FALSE(sheet.contains(QStringLiteral("Cari Kod"))) << "hidden columns stay out";
    EXPECT_TRUE(MessageDialog::shown().isEmpty());

    // A cancelled save must not bring up any box.
    FileDialog::setNextCancel();
    screen->Button2->click();
    EXPECT_TRUE(MessageDialog::shown().isEmpty()) << "a cancelled save says nothing";
}

TEST_F(BasketScreenTest, WeightsOnWideScreensContentsOnNarrowOnes)
{
    showBasket();
    // The host is widened as well as the grid, and processEvents lets the resize take effect
    // before the widths are read.
    host->resizeTo(1280);
    screen->grid->resize(1200, 300);
    QCoreApplication::processEvents();
    // On the wide grid the widths go by weight: SEC 1, BARKOD 2, STOKADI 3 and NETTUTAR 1.
    const int unit = screen->grid->columnWidth(u"SEC");
    EXPECT_GT(unit, 20);
    EXPECT_EQ(screen->grid->columnWidth(u"BARKOD"), 2 * unit);
    EXPECT_EQ(screen->grid->columnWidth(u"STOKADI"), 3 * unit);
    EXPECT_EQ(screen->grid->columnWidth(u"NETTUTAR"), unit);

    // Narrow: every column fits its contents, so the code column is as wide as its text needs.
    host->resizeTo(1000);
    screen->grid->resize(900, 300);
    QCoreApplication::processEvents();
    const QFontMetrics metrics(screen->grid->view()->font());
    EXPECT_NE(screen->grid->columnWidth(u"BARKOD"), 2 * screen->grid->columnWidth(u"SEC"));
    // On the narrow grid the name column must be at least as wide as the longest name, "PARÇA 13".
    EXPECT_GE(screen->grid->columnWidth(u"STOKADI"), metrics.horizontalAdvance(QStringLiteral("PARÇA 13")));
}

// While the send waits for a server that does not answer, the window goes on: events are handled, the
// tab is busy and "Gönder" disabled; the failure is said once when the attempts are over.
TEST_F(BasketScreenTest, ASendToAStoppedServerLeavesTheWindowResponsiveAndSaysItOnce)
{
    setConnectionFailureNotifier(
        [](const QString& message) { ShowMessageDialog(message, MsgKind::Error, mbOK); });
    const auto restore = qScopeGuard([] { setConnectionFailureNotifier({}); });
    showBasket();
    chooseCargo(0, 1);
    {
        // Same dead port as in the other connection tests, so every attempt fails.
        LocalResponder gone(methodHandler([](const MethodSpec&, const std::vector<wire::Value>&,
                                             std::vector<wire::Value>&, QString&) { return false; }));
        bagc.setPort(gone.port());
    }
    // The attempts wait (on the worker) until the test has seen the window go on.
    std::atomic_bool attemptsMayEnd{false};
    // Each wait between attempts blocks the worker until the test allows it. The lambda captures a
    // local flag, so it is replaced with a no-op below before the flag goes out of scope.
    setConnectSleeper([&](std::chrono::milliseconds) {
        while (!attemptsMayEnd)
            QThread::msleep(2);
    });
    MessageDialog::reset();
    MessageDialog::setNextAnswer(mrOk);
    MessageDialog::setNextAnswer(mrOk);
    test::whenShown<QDialog>([](QDialog* d) { d->findChild<QPushButton*>(QStringLiteral("evet"))->click(); });
    screen->Button1->click();
    // The click has already returned, and the send is still going on the worker.
    EXPECT_TRUE(screen->isBusy()) << "the click returned while the send is out";
    bool timerRan = false;
    // A zero-delay timer can only fire if the GUI event loop keeps running while the send waits.
    QTimer::singleShot(0, [&] { timerRan = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return timerRan; }, 5000)) << "the event loop runs meanwhile";
    EXPECT_TRUE(screen->isBusy());
    EXPECT_FALSE(screen->Button1->isEnabled());
    EXPECT_FALSE(screen->grid->isEnabled());
    EXPECT_TRUE(MessageDialog::shown().isEmpty());
    // Must come before settle, or the busy state would never end and settle would time out.
    attemptsMayEnd = true;
    settle();
    // Replaces the sleeper that captures the local flag; TearDown later restores the original.
    setConnectSleeper([](std::chrono::milliseconds) {});
    EXPECT_EQ(shownTexts(), QStringList{connectionFailureText()});
    EXPECT_TRUE(screen->Button1->isEnabled());
    EXPECT_EQ(fake.count("SiparisKaydet"), 0);
}

// A second "Gönder" while the first is out, by a click, by Enter or by the handler itself, sends nothing.
TEST_F(BasketScreenTest, ASecondSendWhileTheFirstIsOutSendsNothing)
{
    showBasket();
    chooseCargo(0, 1);
    MessageDialog::reset();
    // Only one mrOk is queued, for the success box of the single order.
    MessageDialog::setNextAnswer(mrOk);
    int confirmations = 0;
    test::whenShown<QDialog>([&](QDialog* d) {
        ++confirmations;
        d->findChild<QPushButton*>(QStringLiteral("evet"))->click();
    });
    // Holds the first order in the responder, so the tab stays busy while the three repeats are
    // tried.
    holdSiparis = true;
    screen->Button1->click();
    ASSERT_TRUE(screen->isBusy());
    // Repeats by a click, by Enter on the focused button, and by calling the handler itself, which
    // must refuse too.
    screen->Button1->click();
    QTest::keyClick(screen->Button1, Qt::Key_Return);
    screen->Button1Click();
    // Gives any stray call time to reach the server before the hold is released.
    QTest::qWait(20);
    holdSiparis = false;
    settle();
    kestrova::test::cancelDrivers();
    EXPECT_EQ(confirmations, 1);
    EXPECT_EQ(fake.count("SiparisKaydet"), 1);
    EXPECT_EQ(fake.orders.size(), 1);
    EXPECT_EQ(shownTexts(), QStringList{QStringLiteral("Siparişiniz Gönderildi !")});
}

// The basket closed (its window gone) while a call is out: the answer arrives to no one.
TEST_F(BasketScreenTest, AnAnswerAfterTheBasketIsGoneIsDropped)
{
    showBasket();
    chooseCargo(0, 1);
    MessageDialog::reset();
    test::whenShown<QDialog>([](QDialog* d) { d->findChild<QPushButton*>(QStringLiteral("evet"))->click(); });
    // Holds the order at the server, so the answer can only arrive after the screen is gone.
    holdSiparis = true;
    screen->Button1->click();
    ASSERT_TRUE(screen->isBusy());
    host.reset(); // the screen goes with its host
    // Nulled so nothing later uses the destroyed screen. TearDown's host.reset() on an empty
    // pointer does nothing.
    screen = nullptr;
    holdSiparis = false;
    // Waits for both pools, so the call and any follow-up work have finished before the events are
    // processed.
    ASSERT_TRUE(remoteCallThreads()->waitForDone(20000));
    ASSERT_TRUE(backgroundThreads()->waitForDone(20000));
    QCoreApplication::processEvents(); // where the answer would be delivered
    EXPECT_EQ(fake.count("SiparisKaydet"), 1);
    EXPECT_TRUE(MessageDialog::shown().isEmpty()) << shownTexts().join('|').toStdString();
    // Busy state must not leave an override cursor once its screen is gone.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "no busy cursor left behind";
}

// A send the server refuses with an error says the send failed and the server's reason, in one box.
TEST_F(BasketScreenTest, ASendTheServerRefusesSaysItsReasonOnce)
{
    fake.siparisError = QStringLiteral("Cari hesap kilitli");
    showBasket();
    chooseCargo(0, 1);
    screen->aciklamagir->setPlainText(QStringLiteral("Not"));
    MessageDialog::reset();
    MessageDialog::setNextAnswer(mrOk);
    test::whenShown<QDialog>([](QDialog* d) { d->findChild<QPushButton*>(QStringLiteral("evet"))->click(); });
    screen->Button1->click();
    settle();
    ASSERT_EQ(MessageDialog::shown().size(), 1) << shownTexts().join('|').toStdString();
    // The server's error text follows the fixed failure text after a CRLF, in the same box.
    EXPECT_EQ(MessageDialog::shown()[0].text, QStringLiteral("Sipariş Göndermede Hata\r\nCari hesap kilitli"));
    EXPECT_EQ(MessageDialog::shown()[0].kind, MsgKind::Error);
    EXPECT_EQ(screen->aciklamagir->toPlainText(), QStringLiteral("Not"));
    EXPECT_TRUE(screen->Button1->isEnabled());
}
