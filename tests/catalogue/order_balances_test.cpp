// The order balances dialog: totals, the price and balance dialogs, the account-kind rules, the
// seller's note, the footer fetched for the line the focus rests on, the messages after a change, and
// the flows against the reference server (lower, delete, reprice, another account's balances).
#include "OrderTestSupport.h"
#include "app/Tseccari.h"
#include "catalogue/SiparisOzeti.h"
#include "catalogue/Tbakiyedegistir.h"
#include "catalogue/Tbakiyesiparisler.h"
#include "catalogue/Tfiyatdegistir.h"
#include "common/FileDialog.h"
#include "common/MessageDialog.h"
#include "common/NumberFormat.h"
#include "common/TableHelpers.h"
#include "model/RecordJson.h"
#include "remote/BackgroundJob.h"
#include "remote/EnsureConnected.h"
#include "remote/testing/LocalResponder.h"
#include "screen/AppSupport.h"
#include "screen/testing/PlainHost.h"
#include "widgets/grid/DataGrid.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <cmath>
#include <gtest/gtest.h>

using namespace kestrova;
using namespace kestrova::test;
using kestrova::testing::PlainHost;

namespace {

// Builds a three-column table of TUTAR, INDIRIMTUTAR and KDV from the given tuples, one row per
// tuple, in that column order. The table has no NETTUTAR or VERGITUTARI column, so the totals code
// must work out the net and VAT from these three fields alone.
MemTable linesOf(std::initializer_list<std::tuple<double, double, double>> lines) // TUTAR, INDIRIMTUTAR, KDV
{
    MemTable t;
    t.setColumns({{QStringLiteral("TUTAR"), FieldType::Double},
                  {QStringLiteral("INDIRIMTUTAR"), FieldType::Double},
                  {QStringLiteral("KDV"), FieldType::Double}});
    for (const auto& [tutar, indirim, kdv] : lines) {
        const int r = t.appendRow();
        t.setDouble(r, 0, tutar);
        t.setDouble(r, 1, indirim);
        t.setDouble(r, 2, kdv);
    }
    return t;
}

} // namespace

// Totals ------------------------------------------------------------------------------------------

TEST(OrderTotals, TableOfCases)
{
    // Kept alive for the whole test so that every expected string uses the Turkish separators: a
    // comma for decimals and a dot for thousands.
    TurkishNumbers turkish;
    // Each case gives the five panel texts in display order. For "net 1234,5": 1000 + 234,5 =
    // 1.234,50, and 18 % of that is 222,21, which gives 1.456,71. In "rounded each step", each
    // 0,004 line rounds to 0,00 on its own, so the total stays 0,00 rather than 0,008 rounding up
    // to 0,01.
    const struct
    {
        const char* name;
        MemTable lines;
        QStringList shown; // Toplam, İndirim Toplam, Ara Toplam, Vergi, Genel Toplam
    } cases[] = {
        {"empty", linesOf({}), {"0,00", "0,00", "0,00", "0,00", "00,00"}},
        {"net 1234,5",
         linesOf({{1000, 0, 18}, {234.5, 0, 18}}),
         {"1.234,50", "0,00", "1.234,50", "222,21", "1.456,71"}},
        {"net 100 at 8 %: the lines' rate, not a flat 18 %",
         linesOf({{60, 0, 8}, {50, 10, 8}}),
         {"110,00", "10,00", "100,00", "8,00", "108,00"}},
        {"rounded each step",
         linesOf({{0.004, 0, 18}, {0.004, 0, 18}}),
         {"0,00", "0,00", "0,00", "0,00", "00,00"}},
    };
    for (const auto& c : cases) {
        // A new panel for every case, so no text is left over from the case before it.
        SiparisDipPaneli panel;
        panel.ToplamGoster(SiparisToplamHesapla(c.lines));
        const QStringList shown{panel.aratoplaml->text(), panel.indiriml->text(), panel.nettutarl->text(),
                                panel.vergil->text(), panel.geneltoplaml->text()};
        // The case name goes into the failure message, because the loop otherwise gives no sign of
        // which row failed.
        EXPECT_EQ(shown, c.shown) << c.name;
    }
}

namespace {

// A line as the server sends it, with its own net and VAT; NaN leaves a cell null.
struct RatedLine
{
    // Field order matches the column order that ratedLines sets up, so the values array can be
    // indexed by column number.
    double tutar, indirim, net, kdv, vergi;
};

// With withRates false, only three columns exist. The kdv and vergi values given for each line are
// then never read, so the totals must fall back to a flat rate.
MemTable ratedLines(std::initializer_list<RatedLine> lines, bool withRates = true)
{
    MemTable t;
    QList<ColumnDef> columns{{QStringLiteral("TUTAR"), FieldType::Double},
                             {QStringLiteral("INDIRIMTUTAR"), FieldType::Double},
                             {QStringLiteral("NETTUTAR"), FieldType::Double}};
    if (withRates)
        columns +=
            {{QStringLiteral("KDV"), FieldType::Double}, {QStringLiteral("VERGITUTARI"), FieldType::Double}};
    t.setColumns(columns);
    for (const RatedLine& l : lines) {
        const int r = t.appendRow();
        // Indexed by column: the loop below stops at columnCount(), which skips the last two
        // values when rates are off.
        const double values[] = {l.tutar, l.indirim, l.net, l.kdv, l.vergi};
        for (int c = 0; c < t.columnCount(); ++c) {
            // A NaN leaves the cell unset. This is how a case can test a line whose server row has
            // a null net or VAT.
            if (!std::isnan(values[c]))
                t.setDouble(r, c, values[c]);
        }
    }
    return t;
}

} // namespace

TEST(OrderTotals, TheLinesOwnVatAndNetWhereTheyHaveThem)
{
    TurkishNumbers turkish;
    // Used as the marker for a null cell in ratedLines.
    const double null = std::nan("");
    // Mixed rates: 100 at 18 % gives 18, and 45 at 8 % gives 3,60, so the VAT is 21,60 and the
    // grand total is 166,60. For a stored VAT of 1,80 on 10,05, the computed 1,809 would have
    // shown 1,81. A null VAT on a 100 line at 8 % gives 8, and 8 + 1,80 = 9,80. A null net falls
    // back to 50 − 10 = 40.
    const struct
    {
        const char* name;
        MemTable lines;
        QStringList shown; // Toplam, İndirim Toplam, Ara Toplam, Vergi, Genel Toplam
    } cases[] = {
        // The basket that showed "Vergi 88,10" and "Tutar 577,56" under a flat 18 %.
        {"one 8 % line",
         ratedLines({{489.46, 0, 489.46, 8, 39.16}}),
         {"489,46", "0,00", "489,46", "39,16", "528,62"}},
        {"8 % and 18 % lines",
         ratedLines({{100, 0, 100, 18, 18}, {50, 5, 45, 8, 3.6}}),
         {"150,00", "5,00", "145,00", "21,60", "166,60"}},
        {"the VAT as the line stores it",
         ratedLines({{10.05, 0, 10.05, 18, 1.8}}),
         {"10,05", "0,00", "10,05", "1,80", "11,85"}},
        {"a line without a VAT amount takes its rate",
         ratedLines({{100, 0, 100, 8, null}, {10, 0, 10, 18, 1.8}}),
         {"110,00", "0,00", "110,00", "9,80", "119,80"}},
        {"no line says its rate: flat 18 %",
         ratedLines({{100, 0, 100, 0, 0}}, false),
         {"100,00", "0,00", "100,00", "18,00", "118,00"}},
        {"a line without a net: amount less discount",
         ratedLines({{50, 10, null, 8, 3.2}}),
         {"50,00", "10,00", "40,00", "3,20", "43,20"}},
    };
    for (const auto& c : cases) {
        SiparisDipPaneli panel;
        panel.ToplamGoster(SiparisToplamHesapla(c.lines));
        const QStringList shown{panel.aratoplaml->text(), panel.indiriml->text(), panel.nettutarl->text(),
                                panel.vergil->text(), panel.geneltoplaml->text()};
        EXPECT_EQ(shown, c.shown) << c.name;
    }
}

TEST(OrderTotals, OnlyTheLinesAskedFor)
{
    const MemTable lines = linesOf({{100, 0, 18}, {50, 0, 18}});
    // The predicate keeps only row 1. That gives a total of 50 and a grand total of 50 × 1,18 =
    // 59, which shows that row 0's 100 is left out.
    const SiparisToplami t = SiparisToplamHesapla(lines, [](int row) { return row == 1; });
    EXPECT_DOUBLE_EQ(t.toplam, 50);
    EXPECT_DOUBLE_EQ(t.genel, 59);
}

// Seller's note ---------------------------------------------------------------------------------------

TEST(SellersNote, ShownToRepresentativesOnlyAndNeverWhenBlank)
{
    // kind is the account kind passed to accountKindOf. Only kinds 1 and 2 with a note that is not
    // blank get the separator and the "Satıcı Notu:" block added to our message. A note of spaces
    // counts as blank.
    const struct
    {
        int kind;
        const char* note;
        const char* memo;
    } cases[] = {
        {1, "Acil", "Tamam\n----------------------\nSatıcı Notu:\nAcil"},
        {2, "Acil", "Tamam\n----------------------\nSatıcı Notu:\nAcil"},
        {1, "   ", "Tamam"},
        {2, "", "Tamam"},
        {0, "Acil", "Tamam"},
        {3, "Acil", "Tamam"},
        {4, "Acil", "Tamam"},
    };
    for (const auto& c : cases) {
        TSiparisDipAyrinti dip;
        dip.setBizimMesaj(QStringLiteral("Tamam"));
        dip.setSaticiNotu(QString::fromUtf8(c.note));
        // The rule changes dip in place before the panel shows it. This order is needed because
        // the panel only reads the record.
        SaticiNotuKurali(dip, accountKindOf(c.kind));
        SiparisDipPaneli panel;
        panel.DipGoster(dip);
        EXPECT_EQ(panel.bizimmesaj->toPlainText(), QString::fromUtf8(c.memo))
            << c.kind << " '" << c.note << "'";
    }
}

// Price dialog ---------------------------------------------------------------------------------------

TEST(PriceDialog, NetAndVatInclusivePrices)
{
    TurkishNumbers turkish;
    // Worked examples: 100 with 10 % discount gives a net of 90,00, and 90 × 1,18 = 106,20. A 100
    // % discount takes the price to zero, and zero is expected in the "00,00" form. 1234,5 × 1,18
    // gives 1.456,71.
    const struct
    {
        double price, rate;
        const char* net;
        const char* vat;
    } cases[] = {
        {100, 10, "90,00", "106,20"},
        {100, 0, "100,00", "118,00"},
        {5, 100, "00,00", "00,00"},
        {1234.5, 0, "1.234,50", "1.456,71"},
    };
    for (const auto& c : cases) {
        const auto o = Tfiyatdegistir::hesapla(c.price, c.rate);
        EXPECT_EQ(o.net, QString::fromUtf8(c.net)) << c.price << "/" << c.rate;
        EXPECT_EQ(o.kdvDahil, QString::fromUtf8(c.vat)) << c.price << "/" << c.rate;
    }
}

TEST(PriceDialog, TheVatInclusivePriceTakesTheLinesRate)
{
    TurkishNumbers turkish;
    const struct
    {
        double price, rate, kdv;
        const char* vat;
    } cases[] = {
        {100, 10, 8, "97,20"},
        {100, 0, 18, "118,00"},
        {100, 0, 0, "100,00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Tfiyatdegistir::hesapla(c.price, c.rate, c.kdv).kdvDahil, QString::fromUtf8(c.vat))
            << c.kdv;
    // The dialog computes with the rate it was given.
    Tfiyatdegistir dialog(nullptr, 100, 10, 8);
    // A key press is what makes the dialog recompute. Building the dialog alone leaves the labels
    // as they were.
    QTest::keyClick(dialog._fiyat, Qt::Key_End);
    EXPECT_EQ(dialog.LABELKDV->text(), QStringLiteral("97,20"));
}

TEST(PriceDialog, KeysRecomputeAndTheRateStaysAtMost100)
{
    TurkishNumbers turkish;
    Tfiyatdegistir dialog(nullptr, 100, 0);
    // The price opens formatted with two decimals and the " TL" suffix.
    EXPECT_EQ(dialog._fiyat->text(), QStringLiteral("100,00 TL"));
    EXPECT_EQ(dialog.LBLNET->text(), QStringLiteral("Net Fiyat:")) << "nothing before the first key";
    dialog._iskonto->clear();
    // Typed through the keyboard so the same key handling that recomputes the labels runs here as
    // well.
    QTest::keyClicks(dialog._iskonto, QStringLiteral("10"));
    EXPECT_EQ(dialog.LBLNET->text(), QStringLiteral("90,00"));
    EXPECT_EQ(dialog.LABELKDV->text(), QStringLiteral("106,20"));
    // Adding "5" makes "105". The field holds it at 100, and a full discount brings the net to
    // zero.
    QTest::keyClicks(dialog._iskonto, QStringLiteral("5"));
    EXPECT_EQ(dialog._iskonto->text(), QStringLiteral("100"));
    EXPECT_EQ(dialog.LBLNET->text(), QStringLiteral("00,00"));
    // setText alone does not recompute; the End key that follows is what brings "abc" through the
    // parse, which falls back to 0.
    dialog._fiyat->setText(QStringLiteral("abc"));
    QTest::keyClick(dialog._fiyat, Qt::Key_End);
    EXPECT_EQ(dialog.LBLNET->text(), QStringLiteral("00,00")) << "an unreadable price counts as 0";
    dialog._iskonto->setText(QStringLiteral("12,5"));
    dialog._fiyat->setText(QStringLiteral("1.000,00 TL"));
    // The answer is read from the field texts at click time. Both the formatted "1.000,00 TL" and
    // the decimal comma in "12,5" must parse back to plain numbers.
    dialog.degistir->click();
    const auto answer = dialog.answer();
    ASSERT_TRUE(answer);
    EXPECT_DOUBLE_EQ(answer->fiyat, 1000);
    EXPECT_DOUBLE_EQ(answer->iskonto, 12.5);
}

// Balance quantity dialog ------------------------------------------------------------------------------

namespace {

// One balance line with BARKOD, ordered MIKTAR, delivered TESLIMEDILEN, on-hand ELDEKI and current
// KALAN (1500 − 2,5 = 1497,5). FormatFloatFields is applied afterwards, so the dialog reads the
// numbers in their display formats.
MemTable oneBalanceLine()
{
    MemTable t;
    t.setColumns({{QStringLiteral("BARKOD"), FieldType::Text},
                  {QStringLiteral("MIKTAR"), FieldType::Double},
                  {QStringLiteral("TESLIMEDILEN"), FieldType::Double},
                  {QStringLiteral("ELDEKI"), FieldType::Double},
                  {QStringLiteral("KALAN"), FieldType::Double}});
    t.appendRow();
    t.setText(0, 0, QStringLiteral("B-1"));
    t.setDouble(0, 1, 1500);
    t.setDouble(0, 2, 2.5);
    t.setDouble(0, 3, 12345.5);
    t.setDouble(0, 4, 1497.5);
    FormatFloatFields(t);
    return t;
}

} // namespace

TEST(BalanceDialog, RangePlainNumbersAndHiddenStockForDealers)
{
    TurkishNumbers turkish;
    const MemTable line = oneBalanceLine();
    // The last argument is the one that differs between dealer and representative here. With 0,
    // the stock field is hidden and the quantity field runs from 1 to 1000.
    Tbakiyedegistir dealer(nullptr, line, 0, 0);
    // 1497,5 is above the field's maximum, so the value opened is clamped to 1000.
    EXPECT_EQ(dealer.adet->value(), 1000) << "the current balance 1497,5, within the field's range";
    // Values outside the range are clamped: 0, −5 and 1 are kept as 1, 1001 becomes 1000, and 77
    // stays as it is.
    for (const auto& [typed, kept] :
         {std::pair{0, 1}, {-5, 1}, {1, 1}, {1000, 1000}, {1001, 1000}, {77, 77}}) {
        dealer.adet->setValue(typed);
        EXPECT_EQ(dealer.adet->value(), kept) << typed;
    }
    EXPECT_EQ(dealer.barkod->text(), QStringLiteral("B-1"));
    // Plain numbers drop the grouping and the trailing zeros: 1500 rather than 1.500,00, and 2,5
    // rather than 2,50.
    EXPECT_EQ(dealer.alinan->text(), QStringLiteral("1500"));
    EXPECT_EQ(dealer.teslimedilen->text(), QStringLiteral("2,5"));
    EXPECT_EQ(dealer.eskibakiye->text(), QStringLiteral("1497,5"));
    EXPECT_TRUE(dealer.elimizde->isHidden());

    MemTable small = oneBalanceLine();
    small.setDouble(0, small.columnIndex(u"KALAN"), 7);
    EXPECT_EQ(Tbakiyedegistir(nullptr, small, 0, 0).adet->value(), 7) << "opens on the current balance";

    Tbakiyedegistir representative(nullptr, line, 0, 1);
    EXPECT_FALSE(representative.elimizde->isHidden());
    // The stock, shown only to the representative, keeps the money format with grouping:
    // 12.345,50.
    EXPECT_EQ(representative.elimizde->text(), QStringLiteral("12.345,50"));
    representative.adet->setValue(3);
    // Return accepts the dialog, and answer() then gives the quantity typed.
    QTest::keyClick(representative.adet, Qt::Key_Return);
    EXPECT_EQ(representative.result(), QDialog::Accepted);
    EXPECT_EQ(representative.answer(), 3);
}

// Account-kind rules ----------------------------------------------------------------------------------

TEST(BalanceRules, ColumnsAndPriceItemByKindAndOpener)
{
    ServerConnection bagc;
    PlainHost host(bagc);
    struct Case
    {
        int kind;
        BakiyeAcan acan;
        bool ilkfiyat, eldeki, durum, alinan, fiyatDegistir;
    };
    // One row for each kind under the list opener, and kinds 1 and 2 again under the
    // customer-choice opener. Only the choice opener shows the ALINANSIPARIS and VERILENSIPARIS
    // columns. Only kind 2 gets ILKFIYAT and the price-change item. Kind 3 is the only case here
    // that hides DURUM.
    const Case cases[] = {
        {0, BakiyeAcan::Liste, false, false, true, false, false},
        {1, BakiyeAcan::Liste, false, true, true, false, false},
        {2, BakiyeAcan::Liste, true, true, true, false, true},
        {3, BakiyeAcan::Liste, false, false, false, false, false},
        {4, BakiyeAcan::Liste, false, false, true, false, false},
        {1, BakiyeAcan::CariSecimi, false, true, true, true, false},
        {2, BakiyeAcan::CariSecimi, true, true, true, true, true},
    };
    for (const Case& c : cases) {
        TSonucBilgisi bilgi;
        bilgi.setMusteriTipi(c.kind);
        // A new dialog per case, built with only the account kind set in bilgi. The column rules
        // are checked as they stand right after construction.
        Tbakiyesiparisler dialog(host.window(), host, bagc, bilgi, c.acan);
        const DataGrid& g = *dialog.cxGrid2;
        // Names the kind and the opener in each failure, because the same checks repeat for every
        // row of the table.
        const auto label = ::testing::Message()
                           << "kind " << c.kind << (c.acan == BakiyeAcan::Liste ? " list" : " choice");
        EXPECT_EQ(g.isColumnVisible(u"ILKFIYAT"), c.ilkfiyat) << label;
        // A column can be offered without being visible. Both are checked for ILKFIYAT and DURUM
        // so that a hidden column also stays out of the user's choice.
        EXPECT_EQ(g.isColumnOffered(u"ILKFIYAT"), c.ilkfiyat) << label;
        EXPECT_EQ(g.isColumnVisible(u"ELDEKI"), c.eldeki) << label;
        EXPECT_EQ(g.isColumnVisible(u"DURUM"), c.durum) << label;
        EXPECT_EQ(g.isColumnOffered(u"DURUM"), c.durum) << label;
        EXPECT_EQ(g.isColumnVisible(u"ALINANSIPARIS"), c.alinan) << label;
        EXPECT_EQ(g.isColumnVisible(u"VERILENSIPARIS"), c.alinan) << label;
        EXPECT_EQ(dialog.FiyatDegistir1->isVisible(), c.fiyatDegistir) << label;
        // Delete and change-balance are visible in every case of the table.
        EXPECT_TRUE(dialog.BakiyeyiSil1->isVisible());
        EXPECT_TRUE(dialog.BakiyeDegistir1->isVisible());
    }
}

namespace {

// Waits until the dialog's call has been answered (the reload after a change included).
template <class D> bool answered(D& dialog)
{
    return QTest::qWaitFor(
        [&] {
            // The if constexpr choice picks yukleniyor() for the balances dialog and gonderiyor()
            // for the small dialogs that have no load state. One helper can then wait on either.
            // It gives false if the call is still open after 20 seconds.
            if constexpr (requires { dialog.yukleniyor(); })
                return !dialog.yukleniyor();
            else
                return !dialog.gonderiyor();
        },
        20000);
}

} // namespace

// A fake server: footers counted, changes answered well, badly or not at all ----------------------------

namespace {

// These are atomics because serveFake runs on the responder's thread while the test reads and sets
// them from the GUI thread.
std::atomic_int g_footerCalls{0};
std::atomic_bool g_refuseChanges{false};
std::atomic_int g_changeAnswer{1}; // what a change that is not refused answers
std::atomic_int g_changeCalls{0};
// Lets a test hold a load or a change in flight long enough to act on the dialog while it waits.
std::atomic_bool g_hold{false}; // loads and changes wait (on the responder's thread) while it is set
constexpr int kFakeLines = 500;

// The handler answers by method name. It fills out and returns true on success, or sets error and
// returns false, which reaches the client as a server error.
bool serveFake(const MethodSpec& m, const std::vector<wire::Value>& in, std::vector<wire::Value>& out,
               QString& error)
{
    // Waits by polling every 2 ms instead of with a condition variable. It is simple enough for a
    // test that holds only briefly.
    auto waitWhileHeld = [] {
        while (g_hold)
            QThread::msleep(2);
    };
    if (m.name == u"BakiyelerVer") {
        waitWhileHeld();
        // 500 lines, each with its own IDNO from 1000 upward and STOKHAR_NO equal to its row. Each
        // has KALAN 5, so the KALAN footer sums to 2500.
        MemTable t;
        t.setColumns({{QStringLiteral("IDNO"), FieldType::Int32},
                      {QStringLiteral("STOKHAR_NO"), FieldType::Int32},
                      {QStringLiteral("TUTAR"), FieldType::Double},
                      {QStringLiteral("INDIRIMTUTAR"), FieldType::Double},
                      {QStringLiteral("MIKTAR"), FieldType::Double},
                      {QStringLiteral("KALAN"), FieldType::Double},
                      {QStringLiteral("BIRIMFIYAT"), FieldType::Double}});
        for (int r = 0; r < kFakeLines; ++r) {
            t.appendRow();
            t.setInt(r, 0, 1000 + r);
            t.setInt(r, 1, r);
            t.setDouble(r, 2, 10);
            t.setDouble(r, 3, 0);
            t.setDouble(r, 4, 5);
            t.setDouble(r, 5, 5);
            t.setDouble(r, 6, 2);
        }
        out = {t};
        return true;
    }
    if (m.name == u"SiparisAytintisiDip") {
        ++g_footerCalls;
        TSiparisDipAyrinti dip;
        // The state text carries the second argument, so a test can see which line's footer came
        // back. For example, row 499 asks for IDNO 1499 and gets "D1499".
        dip.setDurumu(QStringLiteral("D%1").arg(std::get<qint32>(in[1])));
        out = {wire::JsonText{json::recordToJsonText(&dip)}};
        return true;
    }
    if (m.name == u"BakiyeDegistir" || m.name == u"BakiyeFiyatDegistir") {
        // Counted before the hold, so a change held on the server thread is already counted while
        // the test checks the dialog.
        ++g_changeCalls;
        waitWhileHeld();
        if (g_refuseChanges) {
            error = QStringLiteral("Reddedildi");
            return false;
        }
        // A non-zero answer means the server took the change. Setting g_changeAnswer to 0 makes
        // the client show its own refusal text.
        out = {qint32(g_changeAnswer.load())};
        return true;
    }
    // Any other method fails, so an unexpected call shows up as an error and does not go through
    // silently.
    error = QStringLiteral("yok");
    return false;
}

struct FakeServerTest : ::testing::Test
{
    void SetUp() override
    {
        // The globals outlive each test, so every flag and counter is reset here. Otherwise a held
        // or refusing server would carry into the next test.
        g_footerCalls = 0;
        g_refuseChanges = false;
        g_changeAnswer = 1;
        g_changeCalls = 0;
        g_hold = false;
        MessageDialog::reset();
        failOnUnansweredMessages();
        bagc.setHostName(QStringLiteral("127.0.0.1"));
        // The connection goes to this fixture's responder, which listens on a port it chose
        // itself.
        bagc.setPort(responder.port());
        // Kind 2 with account 7, which keeps the price change on and gives every call an account
        // to send.
        bilgi.setMusteriTipi(2);
        bilgi.setCARINO(7);
    }
    void TearDown() override
    {
        // Stops any work still running before the dialogs and responder are destroyed.
        cancelDrivers();
        MessageDialog::reset();
    }
    bool waitFooter(Tbakiyesiparisler& d)
    {
        // dipYolda() is true while a footer request is out. A 10-second limit keeps a lost answer
        // from hanging the test.
        return QTest::qWaitFor([&] { return !d.dipYolda(); }, 10000);
    }

    kestrova::testing::LocalResponder responder{kestrova::testing::methodHandler(serveFake)};
    ServerConnection bagc;
    TSonucBilgisi bilgi;
};

// Collects the text of every message shown so far, in order, for whole-list comparisons.
QStringList shownTexts()
{
    QStringList texts;
    for (const auto& m : MessageDialog::shown())
        texts << m.text;
    return texts;
}

} // namespace

TEST_F(FakeServerTest, FastScrollingFetchesOnlyTheFooterWhereTheFocusRests)
{
    PlainHost host(bagc, bilgi);
    Tbakiyesiparisler dialog(host.window(), host, bagc, bilgi);
    ASSERT_TRUE(test::loadBalances(dialog));
    // The whole fake list arrives. The footer for the first focused line is requested as part of
    // loading.
    ASSERT_EQ(dialog.bakiyesepet.rowCount(), kFakeLines);
    // The first line's footer is under way; the focus now runs over every line without a pause.
    for (int row = 1; row < kFakeLines; ++row)
        dialog.cxGrid2->setFocusedRow(row);
    ASSERT_TRUE(waitFooter(dialog));
    // Only two calls: the first line's, already sent before the scrolling, and the last line's,
    // where the focus stopped. The 498 lines passed over send nothing.
    EXPECT_EQ(g_footerCalls.load(), 2) << "the first line's answer is dropped, the last line's is fetched";
    EXPECT_EQ(dialog.dipCagrilari(), 2);
    EXPECT_EQ(dialog.dip->durumu->text(), QStringLiteral("D%1").arg(1000 + kFakeLines - 1));
    // 500 lines × KALAN 5 = 2500 in the money format.
    EXPECT_EQ(dialog.cxGrid2->footerText(u"KALAN"), formatFloat(kMoneyFormat, 2500));

    // Back to a line of another order: one more call; the same order again: none.
    dialog.cxGrid2->setFocusedRow(3);
    ASSERT_TRUE(waitFooter(dialog));
    EXPECT_EQ(dialog.dip->durumu->text(), QStringLiteral("D1003"));
    dialog.cxGrid2->setFocusedRow(3);
    ASSERT_TRUE(waitFooter(dialog));
    EXPECT_EQ(g_footerCalls.load(), 3);
    EXPECT_TRUE(MessageDialog::shown().isEmpty());
}

// The success message follows a change only when the server took it; a refusal (an error, or an
// answer of 0) is shown and leaves the small dialog open with what was typed, an unreachable server gets
// the connection message, and nothing is reloaded from a server never reached.
TEST_F(FakeServerTest, SuccessMessagesOnlyAfterAChangeTheServerTook)
{
    // Unreachable is made by pointing the connection at a port that has just been closed, after
    // the list has been loaded from the working responder.
    enum class Server { Takes, Refuses, AnswersZero, Unreachable };
    const QString balanceRefused =
        QStringLiteral("Bakiye Değiştirilemedi !\r\nYeni bakiye teslim edilmemiş miktarı aşamaz.");
    const QString priceRefused = QStringLiteral(
        "Fiyat Değiştirilemedi !\r\nFiyat sıfırdan küçük, indirim oranı 0 ile 100 dışında olamaz.");
    const struct
    {
        Server server;
        bool price;
        QStringList messages; // after the question and the small dialog
        MsgKind kind;
    } cases[] = {
        {Server::Takes, false, {"Bakiye Değiştirildi !"}, MsgKind::Information},
        {Server::Refuses, false, {"Reddedildi"}, MsgKind::Error},
        {Server::AnswersZero, false, {balanceRefused}, MsgKind::Warning},
        {Server::Unreachable, false, {connectionFailureText()}, MsgKind::Error},
        {Server::Takes, true, {"Fiyat Değiştirildi !"}, MsgKind::Information},
        {Server::Refuses, true, {"Reddedildi"}, MsgKind::Error},
        {Server::AnswersZero, true, {priceRefused}, MsgKind::Warning},
        {Server::Unreachable, true, {connectionFailureText()}, MsgKind::Error},
    };
    // The responder in the inner block is destroyed when the block ends. Its port is left with no
    // listener, which gives a connection failure.
    quint16 closedPort = 0;
    {
        kestrova::testing::LocalResponder gone(kestrova::testing::methodHandler(serveFake));
        closedPort = gone.port();
    }
    for (const auto& c : cases) {
        MessageDialog::reset();
        // Set before the dialog opens, so the server's behaviour for this case is fixed before any
        // change call.
        g_refuseChanges = c.server == Server::Refuses;
        g_changeAnswer = c.server == Server::AnswersZero ? 0 : 1;
        bagc.setPort(responder.port());
        PlainHost host(bagc, bilgi);
        Tbakiyesiparisler dialog(host.window(), host, bagc, bilgi);
        ASSERT_TRUE(test::loadBalances(dialog));
        ASSERT_TRUE(waitFooter(dialog));
        if (c.server == Server::Unreachable)
            bagc.setPort(closedPort);
        // Requests served so far. The checks below allow one more, the change itself, and no
        // reload after it.
        const int loads = responder.requestsServed();
        bool stayedOpen = false;
        QString kept;
        if (c.price) {
            // Runs when the price dialog shows. If the server did not take the change, the dialog
            // is still visible with its text, and Vazgeç closes it so that the outer call can
            // return.
            whenShown<Tfiyatdegistir>([&](Tfiyatdegistir* d) {
                d->_fiyat->setText(QStringLiteral("7,25"));
                d->degistir->click();
                EXPECT_TRUE(answered(*d));
                stayedOpen = d->isVisible();
                kept = d->_fiyat->text();
                if (stayedOpen)
                    d->vazgec->click();
            });
            // The price flow asks no question first, so the only queued answer is the OK for the
            // message that follows.
            MessageDialog::setNextAnswer(mrOk);
            dialog.FiyatDegistirClick();
            ASSERT_TRUE(answered(dialog));
        } else {
            // The balance flow asks for confirmation first: Yes is used for that question, and the
            // OK afterwards for the result message.
            MessageDialog::setNextAnswer(mrYes);
            whenShown<Tbakiyedegistir>([&](Tbakiyedegistir* d) {
                d->adet->setValue(3);
                d->degistir->click();
                EXPECT_TRUE(answered(*d));
                stayedOpen = d->isVisible();
                kept = d->adet->text();
                if (stayedOpen)
                    d->vazgec->click();
            });
            MessageDialog::setNextAnswer(mrOk);
            dialog.BakiyeDegistirClick();
            ASSERT_TRUE(answered(dialog));
        }
        const char* label = c.price ? " price" : " balance";
        QStringList messages = shownTexts();
        // Drops the confirmation question that only the balance flow shows, so both flows compare
        // just the messages that follow the change.
        if (!c.price && !messages.isEmpty())
            messages.removeFirst(); // the question
        EXPECT_EQ(messages, c.messages) << int(c.server) << label;
        EXPECT_EQ(MessageDialog::shown().last().kind, c.kind) << int(c.server) << label;
        EXPECT_EQ(stayedOpen, c.server != Server::Takes) << int(c.server) << label;
        if (c.server != Server::Takes) {
            // The price field may come back re-formatted, for example with " TL", so only its
            // start is compared. The spin box text must stay exactly 3.
            EXPECT_TRUE(c.price ? kept.startsWith(QStringLiteral("7,25")) : kept == QStringLiteral("3"))
                << int(c.server) << label << " kept " << kept.toStdString();
            EXPECT_LE(responder.requestsServed(), loads + 1) << "no reload after a change not made";
        }
        // Cancels the work for this case before the next case builds a new dialog on the same
        // connection.
        cancelDrivers();
    }
}

TEST_F(FakeServerTest, CancellingChangesNothing)
{
    PlainHost host(bagc, bilgi);
    Tbakiyesiparisler dialog(host.window(), host, bagc, bilgi);
    ASSERT_TRUE(test::loadBalances(dialog));
    ASSERT_TRUE(waitFooter(dialog));
    const int requests = responder.requestsServed();
    // Declining the delete question sends nothing.
    MessageDialog::setNextAnswer(mrNo);
    dialog.BakiyeyiSilClick();
    // Declining the change question means the small dialog never opens.
    MessageDialog::setNextAnswer(mrNo);
    dialog.BakiyeDegistirClick();
    // Accepting the question and then pressing Vazgeç in the small dialog also sends nothing.
    MessageDialog::setNextAnswer(mrYes);
    whenShown<Tbakiyedegistir>([](Tbakiyedegistir* d) { d->vazgec->click(); });
    dialog.BakiyeDegistirClick();
    whenShown<Tfiyatdegistir>([](Tfiyatdegistir* d) { d->vazgec->click(); });
    dialog.FiyatDegistirClick();
    EXPECT_EQ(responder.requestsServed(), requests);
    // Three questions in all: delete, and the two change questions. The price dialog asks none.
    ASSERT_EQ(MessageDialog::shown().size(), 3);
    EXPECT_EQ(MessageDialog::shown()[0].focus, MsgButton::No) << "deleting asks with No focused";
    EXPECT_EQ(MessageDialog::shown()[1].focus, MsgButton::Yes);
}

TEST_F(FakeServerTest, ExcelKaydetWritesTheGrid)
{
    PlainHost host(bagc, bilgi);
    Tbakiyesiparisler dialog(host.window(), host, bagc, bilgi);
    ASSERT_TRUE(test::loadBalances(dialog));
    ASSERT_TRUE(waitFooter(dialog));
    QTemporaryDir folder;
    const QString chosen = folder.filePath(QStringLiteral("bakiyeler.xls"));
    // Gives the file dialog its answer in advance, so no real dialog opens.
    FileDialog::setNextFileName(chosen);
    dialog.excelkaydet->click();
    ASSERT_EQ(FileDialog::requests().size(), 1);
    EXPECT_EQ(FileDialog::requests()[0].filter, QStringLiteral("Excel|*.xlsx"));
    // The file actually written has the name that DataGrid::xlsxFileName derives from the name
    // chosen. A size above zero shows that the grid was written.
    EXPECT_GT(QFileInfo(DataGrid::xlsxFileName(chosen)).size(), 0);
    // On cancel, nothing is written and no message appears.
    FileDialog::setNextCancel();
    dialog.excelkaydet->click();
    EXPECT_TRUE(MessageDialog::shown().isEmpty()) << "cancelling writes nothing and says nothing";
    // Clears the queued answers and recorded requests so the next test starts with an empty file
    // dialog.
    FileDialog::reset();
}

TEST_F(FakeServerTest, UnreachableServerAtOpeningShowsTheConnectionMessage)
{
    {
        // The responder in the inner block closes as the block ends, so the dialog opens against a
        // port with no listener.
        kestrova::testing::LocalResponder gone(kestrova::testing::methodHandler(serveFake));
        bagc.setPort(gone.port());
    }
    PlainHost host(bagc, bilgi);
    Tbakiyesiparisler dialog(host.window(), host, bagc, bilgi);
    // OK for the single connection message.
    MessageDialog::setNextAnswer(mrOk);
    EXPECT_FALSE(test::loadBalances(dialog));
    ASSERT_EQ(MessageDialog::shown().size(), 1);
    EXPECT_EQ(MessageDialog::shown()[0].text, connectionFailureText());
    // After the failed load, the list stays empty and the footer shows the total formatted for
    // zero.
    EXPECT_EQ(dialog.bakiyesepet.rowCount(), 0);
    EXPECT_EQ(dialog.dip->geneltoplaml->text(), formatFloat(kTotalFormat, 0));
}

// The list loads while the dialog is shown: the dialog is modal and its grid waits; closed before the
// answer came, it gets nothing and nothing is said.
TEST_F(FakeServerTest, ADialogClosedWhileItsListLoadsGetsNoAnswer)
{
    PlainHost host(bagc, bilgi);
    // Set before opening so the list request waits on the server thread while the dialog is on
    // screen.
    g_hold = true;
    bool modal = false, gridWaits = false, loading = false;
    // Records the dialog's state while the load is still waiting, then closes it. The answer can
    // then only arrive after the dialog is gone.
    whenShown<Tbakiyesiparisler>([&](Tbakiyesiparisler* d) {
        modal = d->isModal();
        gridWaits = !d->cxGrid2->isEnabled();
        loading = d->yukleniyor();
        d->kapat->click();
    });
    // Returns once the modal dialog has been closed by the callback above.
    BakiyeSiparisleriAc(host, host.window(), bilgi, BakiyeAcan::Liste);
    // Releases the held load so the background job can finish and post its answer.
    g_hold = false;
    // Waits for the background pool, so the answer has been produced before the check below.
    ASSERT_TRUE(backgroundThreads()->waitForDone(20000));
    QCoreApplication::processEvents(); // where the answer would be delivered
    EXPECT_TRUE(modal);
    EXPECT_TRUE(gridWaits);
    EXPECT_TRUE(loading);
    EXPECT_TRUE(MessageDialog::shown().isEmpty()) << shownTexts().join('|').toStdString();
}

// While a new balance is on its way the small dialog stays open and modal: "Değiştir" again, Enter and
// Escape do nothing, and the balance is sent once.
TEST_F(FakeServerTest, ABalanceOnItsWayIsSentOnceAndTheDialogWaitsForIt)
{
    PlainHost host(bagc, bilgi);
    Tbakiyesiparisler dialog(host.window(), host, bagc, bilgi);
    ASSERT_TRUE(test::loadBalances(dialog));
    ASSERT_TRUE(waitFooter(dialog));
    bool waited = false;
    // The hold is set inside the callback, just before the first click. The list and footer loads
    // therefore ran normally, and only the change waits.
    whenShown<Tbakiyedegistir>([&](Tbakiyedegistir* d) {
        d->adet->setValue(2);
        g_hold = true;
        // The first click sends the change. The second click, Return, Escape, accept() and
        // reject() all come while it waits and must each be ignored.
        d->degistir->click();
        d->degistir->click();
        QTest::keyClick(d->adet, Qt::Key_Return);
        QTest::keyClick(d, Qt::Key_Escape);
        d->accept();
        d->reject();
        // All four must hold while the change waits: still visible, still modal, still sending,
        // and the quantity field disabled.
        waited = d->isVisible() && d->isModal() && d->gonderiyor() && !d->adet->isEnabled();
        g_hold = false;
        EXPECT_TRUE(answered(*d));
    });
    // Queued in use order: Yes for the question, then OK for the success message.
    MessageDialog::setNextAnswer(mrYes);
    MessageDialog::setNextAnswer(mrOk);
    dialog.BakiyeDegistirClick();
    ASSERT_TRUE(answered(dialog));
    EXPECT_TRUE(waited);
    // One call despite the repeated triggers. The count is taken in serveFake before the hold, so
    // a second call would have shown up.
    EXPECT_EQ(g_changeCalls.load(), 1);
    EXPECT_EQ(MessageDialog::shown().last().text, QStringLiteral("Bakiye Değiştirildi !"));
}

// Against the reference server ------------------------------------------------------------------------

namespace {

// Runs against the reference server through ReferenceFixture's connection, bagc, so the data
// depends on the sign-in used.
struct ReferenceTest : ReferenceFixture
{
    // The balances of `bilgi`'s account, loaded, with the first footer shown.
    std::unique_ptr<Tbakiyesiparisler> open(PlainHost& host, const TSonucBilgisi& bilgi)
    {
        // Made on the heap, so a test can swap one dialog for another while looping over accounts.
        auto dialog = std::make_unique<Tbakiyesiparisler>(host.window(), host, bagc, bilgi);
        // EXPECT rather than ASSERT, because a fatal assertion cannot return a value from this
        // helper.
        EXPECT_TRUE(test::loadBalances(*dialog));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog->dipYolda(); }, 10000));
        return dialog;
    }
    static double cell(const MemTable& t, int row, QStringView field)
    {
        return t.value(row, field).toDouble();
    }
    static int rowOfLine(const MemTable& t, int stokhar)
    {
        // Rows are found by STOKHAR_NO because a reload after a change may reorder the list. A
        // negative result means the line is gone.
        return findRow(t, u"STOKHAR_NO", [stokhar](const QVariant& v) { return v.toInt() == stokhar; });
    }
};

} // namespace

TEST_F(ReferenceTest, DealerLowersABalanceAndDeletesAnother)
{
    ASSERT_TRUE(signIn("DEMO", bagc, bilgi));
    PlainHost host(bagc, bilgi);
    auto dialog = open(host, bilgi);
    MemTable& t = dialog->bakiyesepet;
    ASSERT_GT(t.rowCount(), 1) << "the demo account has open balances";
    EXPECT_FALSE(dialog->dip->durumu->text().isEmpty()) << "the focused line's order footer";
    const SiparisToplami totals = SiparisToplamHesapla(t);
    // The footer has to match the totals worked out again from the loaded table, using the same
    // function.
    EXPECT_EQ(dialog->dip->geneltoplaml->text(), formatFloat(kTotalFormat, totals.genel));

    // A balance of at least 2 keeps the lowered value at 1 or more, inside the dialog's minimum.
    const int row = findRow(t, u"KALAN", [](const QVariant& v) { return v.toDouble() >= 2; });
    ASSERT_GE(row, 0);
    const int stokhar = t.value(row, u"STOKHAR_NO").toInt();
    const int lowered = int(cell(t, row, u"KALAN")) - 1;
    dialog->cxGrid2->setFocusedRow(row);
    MessageDialog::setNextAnswer(mrYes);
    whenShown<Tbakiyedegistir>([lowered](Tbakiyedegistir* d) {
        d->adet->setValue(lowered);
        d->degistir->click();
    });
    MessageDialog::setNextAnswer(mrOk);
    dialog->BakiyeDegistirClick();
    ASSERT_TRUE(answered(*dialog));
    EXPECT_EQ(MessageDialog::lastShown()->text, QStringLiteral("Bakiye Değiştirildi !"));
    // Looked up again, because the list was reloaded after the change.
    const int after = rowOfLine(t, stokhar);
    ASSERT_GE(after, 0);
    EXPECT_DOUBLE_EQ(cell(t, after, u"KALAN"), lowered);

    const int rows = t.rowCount();
    dialog->cxGrid2->setFocusedRow(after);
    MessageDialog::reset();
    MessageDialog::setNextAnswer(mrYes);
    // One Yes answers the delete question. No success message follows, so only that question is
    // counted.
    dialog->BakiyeyiSilClick();
    ASSERT_TRUE(answered(*dialog));
    EXPECT_EQ(MessageDialog::shown().size(), 1) << "no message follows a deletion";
    EXPECT_EQ(t.rowCount(), rows - 1);
    EXPECT_LT(rowOfLine(t, stokhar), 0);
}

TEST_F(ReferenceTest, ABalanceAboveWhatIsUndeliveredIsRefusedAndNotReportedAsChanged)
{
    ASSERT_TRUE(signIn("DEMO", bagc, bilgi));
    PlainHost host(bagc, bilgi);
    auto dialog = open(host, bilgi);
    MemTable& t = dialog->bakiyesepet;
    // The predicate finds each line's row again from its STOKHAR_NO. It picks one whose
    // undelivered quantity, MIKTAR − TESLIMEDILEN, is below 1000, so the value one above it still
    // fits the field's maximum. For example, 12 ordered and 2 delivered gives tooMuch 11.
    const int row = findRow(t, u"STOKHAR_NO", [&](const QVariant& v) {
        const int r = rowOfLine(t, v.toInt());
        return cell(t, r, u"MIKTAR") - cell(t, r, u"TESLIMEDILEN") < 1000;
    });
    ASSERT_GE(row, 0);
    const int stokhar = t.value(row, u"STOKHAR_NO").toInt();
    const double kalan = cell(t, row, u"KALAN");
    const int tooMuch = int(cell(t, row, u"MIKTAR") - cell(t, row, u"TESLIMEDILEN")) + 1;
    dialog->cxGrid2->setFocusedRow(row);
    MessageDialog::reset();
    MessageDialog::setNextAnswer(mrYes);
    MessageDialog::setNextAnswer(mrOk);
    int opened = -1;
    bool stayedOpen = false;
    int kept = -1;
    whenShown<Tbakiyedegistir>([&](Tbakiyedegistir* d) {
        // Read before setting, to check that the field opens on the current KALAN.
        opened = d->adet->value();
        d->adet->setValue(tooMuch);
        d->degistir->click();
        EXPECT_TRUE(answered(*d));
        stayedOpen = d->isVisible();
        kept = d->adet->value();
        // Refused, so the dialog is still open and Vazgeç lets the outer call return.
        if (stayedOpen)
            d->vazgec->click();
    });
    dialog->BakiyeDegistirClick();
    ASSERT_TRUE(answered(*dialog));
    EXPECT_EQ(opened, int(kalan)) << "the field opens on the current balance";
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(kept, tooMuch);
    QStringList texts;
    for (const auto& m : MessageDialog::shown())
        texts << m.text;
    // Only the question and the refusal. A success text would make three messages, or replace the
    // refusal.
    ASSERT_EQ(texts.size(), 2) << texts.join('|').toStdString();
    EXPECT_TRUE(texts[1].startsWith(QStringLiteral("Bakiye Değiştirilemedi !"))) << texts[1].toStdString();
    EXPECT_FALSE(texts.contains(QStringLiteral("Bakiye Değiştirildi !")));
    // The line's KALAN is unchanged after the refusal.
    EXPECT_DOUBLE_EQ(cell(t, rowOfLine(t, stokhar), u"KALAN"), kalan);
}

TEST_F(ReferenceTest, OnlyKind2RepricesABalanceLine)
{
    TurkishNumbers turkish;
    // Each user's signed-in kind decides the branch below. Messages are reset per user so that the
    // checks see only that user's run.
    for (const char* user : {"MUDUR", "TEMSILCI"}) {
        MessageDialog::reset();
        ASSERT_TRUE(signIn(user, bagc, bilgi));
        const QList<int> accounts = customerAccounts(bagc, bilgi);
        ASSERT_FALSE(accounts.isEmpty());
        TSonucBilgisi account = bilgi;
        PlainHost host(bagc, bilgi);
        std::unique_ptr<Tbakiyesiparisler> dialog;
        // Tries the customer accounts in order and stops at the first with balance lines. After
        // the loop, dialog always holds the last one opened.
        for (int carino : accounts) {
            account.setCARINO(carino);
            dialog = open(host, account);
            if (dialog->bakiyesepet.rowCount() > 0)
                break;
        }
        ASSERT_GT(dialog->bakiyesepet.rowCount(), 0) << user;
        MemTable& t = dialog->bakiyesepet;
        const int stokhar = t.value(0, u"STOKHAR_NO").toInt();
        const double price = cell(t, 0, u"BIRIMFIYAT");
        dialog->cxGrid2->setFocusedRow(0);
        // Queued before either branch. Only the kind 2 branch opens the price dialog with it.
        whenShown<Tfiyatdegistir>([](Tfiyatdegistir* d) {
            d->_fiyat->setText(QStringLiteral("321,50"));
            d->_iskonto->setText(QStringLiteral("10"));
            d->degistir->click();
        });
        MessageDialog::setNextAnswer(mrOk);
        // Only kind 2 sees the price item, and the repriced line must keep the price 321,50 and
        // discount 10 that were typed.
        if (bilgi.MusteriTipi() == 2) {
            dialog->FiyatDegistirClick();
            ASSERT_TRUE(answered(*dialog));
            EXPECT_EQ(MessageDialog::lastShown()->text, QStringLiteral("Fiyat Değiştirildi !"));
            EXPECT_EQ(MessageDialog::lastShown()->kind, MsgKind::Information);
            EXPECT_DOUBLE_EQ(cell(t, rowOfLine(t, stokhar), u"BIRIMFIYAT"), 321.5);
            EXPECT_DOUBLE_EQ(cell(t, rowOfLine(t, stokhar), u"INDIRIMORANI1"), 10);
        } else {
            ASSERT_EQ(bilgi.MusteriTipi(), 1);
            EXPECT_FALSE(dialog->FiyatDegistir1->isVisible());
            // Even when reached, the server refuses; the error is shown, not a success.
            dialog->FiyatDegistirClick();
            EXPECT_TRUE(MessageDialog::shown().isEmpty()) << "kind 1 has no price change";
            cancelDrivers();
            // A copy of the account record marked as kind 2 opens the dialog with the price item,
            // so the request does reach the server. The server's refusal is what is checked here.
            TSonucBilgisi forged = account;
            forged.setMusteriTipi(2);
            Tbakiyesiparisler asKind2(host.window(), host, bagc, forged);
            ASSERT_TRUE(test::loadBalances(asKind2));
            asKind2.cxGrid2->setFocusedRow(rowOfLine(asKind2.bakiyesepet, stokhar));
            whenShown<Tfiyatdegistir>([](Tfiyatdegistir* d) {
                d->_fiyat->setText(QStringLiteral("1,00"));
                d->degistir->click();
                EXPECT_TRUE(answered(*d));
                if (d->isVisible())
                    d->vazgec->click(); // refused: the dialog stayed open
            });
            asKind2.FiyatDegistirClick();
            ASSERT_TRUE(answered(asKind2));
            ASSERT_TRUE(MessageDialog::lastShown());
            EXPECT_EQ(MessageDialog::lastShown()->kind, MsgKind::Error);
            EXPECT_NE(MessageDialog::lastShown()->text, QStringLiteral("Fiyat Değiştirildi !"));
            // The price is compared with the value read before any attempt, so the refused change
            // left the line as it was.
            EXPECT_DOUBLE_EQ(
                cell(asKind2.bakiyesepet, rowOfLine(asKind2.bakiyesepet, stokhar), u"BIRIMFIYAT"), price);
        }
        cancelDrivers();
    }
}

TEST_F(ReferenceTest, CustomerSelectionOpensAnotherAccountsBalances)
{
    ASSERT_TRUE(signIn("MUDUR", bagc, bilgi));
    PlainHost host(bagc, bilgi);
    // Called with the host before the customer-choice dialog is built.
    createBakiyeSiparisleri(host);
    Tseccari choose(host.window(), bagc, host.bilgi(), &host);
    EXPECT_TRUE(choose.B1->isEnabled());
    // Loads the account list. busy() stays true until it arrives.
    choose.sBitBtn2Click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !choose.busy(); }, 20000));
    ASSERT_GT(choose.CARILER.rowCount(), 1);
    // Picks an account other than the signed-in one, so the dialog that opens must be showing
    // another account's data.
    const int row = findRow(choose.CARILER, u"CARINO",
                            [&](const QVariant& v) { return v.toInt() > 0 && v.toInt() != bilgi.CARINO(); });
    ASSERT_GE(row, 0);
    const int carino = choose.CARILER.value(row, u"CARINO").toInt();
    choose.grid->setFocusedRow(row);
    int shownFor = -1;
    int foreignLines = -1;
    bool ordersShown = false;
    whenShown<Tbakiyesiparisler>([&](Tbakiyesiparisler* d) {
        // The list loads while the dialog is shown. The callback waits on it before counting lines
        // that belong to any other account.
        EXPECT_TRUE(answered(*d)) << "the list loads while the dialog is shown";
        shownFor = d->bilgi().CARINO();
        foreignLines = 0;
        for (int r = 0; r < d->bakiyesepet.rowCount(); ++r)
            foreignLines += d->bakiyesepet.value(r, u"CARINO").toInt() != carino;
        ordersShown = d->cxGrid2->isColumnVisible(u"ALINANSIPARIS") && d->cxGrid2->isColumnVisible(u"ELDEKI");
        d->kapat->click();
    });
    // Opens the balances for the focused account. It returns once the callback has closed the
    // dialog.
    choose.B1Click();
    EXPECT_EQ(shownFor, carino);
    EXPECT_EQ(foreignLines, 0);
    EXPECT_TRUE(ordersShown);
    // Opening another account's balances does not change the account in the host's session record.
    EXPECT_EQ(host.sbilgi().CARINO(), bilgi.CARINO()) << "the session record keeps its account";
}
