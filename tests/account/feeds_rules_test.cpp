// The product feeds against a fake server: picture texts, action texts, the campaign width rule,
// the account-kind rules, the announcements grid and the opening advert dialog's paging.
#include "account/AramaUygula.h"
#include "account/Duyurular.h"
#include "account/Tacilisreklam.h"
#include "account/UrunListesi.h"
#include "common/MessageDialog.h"
#include "common/NumberFormat.h"
#include "common/Shell.h"
#include "model/RecordJson.h"
#include "remote/EnsureConnected.h"
#include "remote/ServerConnection.h"
#include "remote/testing/LocalResponder.h"
#include "screen/AppSupport.h"
#include "screen/TableScreen.h"
#include "screen/testing/PlainHost.h"
#include "widgets/grid/DataGrid.h"

#include <QApplication>
#include <QBuffer>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>

using namespace kestrova;
using namespace kestrova::testing;

namespace {

// Encodes a solid-colour image, 60×40 by default, as JPEG in memory. The tests compare decoded
// announcement bytes with a fresh encoding of the same colour.
QByteArray jpegOf(QColor colour, QSize size = QSize(60, 40))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

// Upper-case hexadecimal of the bytes, the form in which the fake server sends pictures.
QString hexOf(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex().toUpper());
}

// What the fake server answers; set by the tests, read by the responder's threads.
struct Fake
{
    std::mutex lock;
    // The advert count AcilisReklamAdet answers; 3 gives positions "1 / 3" to "3 / 3".
    qint32 advertCount = 3;
    QList<qint32> advertsAsked;
    QList<qint32> campaignKinds; // KampanyaliVer's second parameter
    // While true, AcilisReklamAdet keeps its caller waiting, which holds a dialog in its loading
    // state.
    std::atomic_bool hold{false};
    std::atomic_int advertCalls{0};
    std::atomic_int countsAnswered{0}; // AcilisReklamAdet calls past the hold
};
// serve is a free function handed to the responder, so it reaches the fixture's Fake through this
// pointer, which SetUp sets.
Fake* g_fake = nullptr;

// Builds a table with one column per campaign grid column. Number columns become Double, Picture
// columns Int32 and every other column Text. Each row fills ADI, BARKOD, FIYAT and K; row 2, for
// example, gets FIYAT 1236.5 and BARKOD "KST-2".
MemTable campaignRows(int rows)
{
    MemTable t;
    QList<ColumnDef> columns;
    for (const GridColumn& c : UrunListesi::kampanyaliColumns())
        columns.append({c.field, c.kind == CellKind::Number    ? FieldType::Double
                                 : c.kind == CellKind::Picture ? FieldType::Int32
                                                               : FieldType::Text});
    t.setColumns(columns);
    for (int r = 0; r < rows; ++r) {
        t.appendRow();
        t.setText(r, t.columnIndex(u"ADI"), QStringLiteral("FREN BALATASI ÖN TAKIM %1").arg(r));
        t.setText(r, t.columnIndex(u"BARKOD"), QStringLiteral("KST-%1").arg(r));
        t.setDouble(r, t.columnIndex(u"FIYAT"), 1234.5 + r);
        t.setInt(r, t.columnIndex(u"K"), 1);
    }
    return t;
}

// Answers by method name. Any other method fails with the error "yok", which the client sees as a
// failed call.
bool serve(const MethodSpec& m, const std::vector<wire::Value>& in, std::vector<wire::Value>& out,
           QString& error)
{
    Fake& f = *g_fake;
    if (m.name == "AcilisReklamAdet") {
        // Polls every 5 ms until hold is released. countsAnswered rises only after that, so tests
        // can see when a held request ended.
        while (f.hold)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ++f.countsAnswered;
        std::lock_guard guard(f.lock);
        out = {f.advertCount};
        return true;
    }
    if (m.name == "AcilisREklamVer") {
        // sira counts from 0, so the title is one more: sira 0 gives "Reklam 1".
        const qint32 sira = std::get<qint32>(in[0]);
        ++f.advertCalls;
        std::lock_guard guard(f.lock);
        f.advertsAsked.append(sira);
        TAcilisEkran e;
        e.setSiraNo(sira);
        e.setBaslik(QStringLiteral("Reklam %1").arg(sira + 1));
        static const char* const actions[] = {"#KAMPANYA#", "https://www.kestrova.com.tr", "", "FREN"};
        // Actions repeat every four positions. With the default count of 3, pages 1 to 3 get
        // "#KAMPANYA#", the web address and the empty text.
        e.setArama(QString::fromLatin1(actions[sira % 4]));
        // Odd positions get a red picture and even ones a blue picture.
        e.setResim(hexOf(jpegOf(sira % 2 ? Qt::red : Qt::blue)));
        out = {wire::JsonText{json::recordToJsonText(&e)}};
        return true;
    }
    if (m.name == "KampanyaliVer") {
        std::lock_guard guard(f.lock);
        f.campaignKinds.append(std::get<qint32>(in[1]));
        // Always seven rows, which gives the "7=Kampanyalı" caption and the footer count of 7.
        out = {campaignRows(7)};
        return true;
    }
    if (m.name == "YenilerVer") {
        // A single row, so the new-stocks caption is "1=Yeni Stoklar".
        MemTable t;
        t.setColumns({{"BARKOD", FieldType::Text}, {"STOK_STOKNO", FieldType::Int32}});
        t.appendRow();
        t.setText(0, 0, QStringLiteral("X"));
        t.setInt(0, 1, 9);
        out = {t};
        return true;
    }
    if (m.name == "AcilisEkranlarVer2") {
        // Three announcements: a valid picture with "#YENİ#", a picture text that is not
        // hexadecimal with an action starting with a blank, and one without a picture or an
        // action.
        TAcilisEkran a, b, c;
        a.setResim(hexOf(jpegOf(Qt::green)));
        a.setBaslik(QStringLiteral("Yeşil"));
        a.setArama(QStringLiteral("#YENİ#"));
        b.setResim(QStringLiteral("ZZ12")); // not hexadecimal: the row stays, without its picture
        b.setBaslik(QStringLiteral("Bozuk"));
        b.setArama(QStringLiteral(" #KAMPANYA#"));
        c.setBaslik(QStringLiteral("Resimsiz"));
        TAcilisEkranlariki all;
        all.setEkranlar({a, b, c});
        out = {wire::JsonText{json::recordToJsonText(&all)}};
        return true;
    }
    error = QStringLiteral("yok");
    return false;
}

// Records each target and reports success without opening anything.
class RecordingShell final : public Shell
{
public:
    bool open(const QString& target, const QStringList&) override
    {
        opened.append(target);
        return true;
    }
    QStringList opened;
};

struct Feeds : ::testing::Test
{
    void SetUp() override
    {
        // Set before anything can call the responder, since serve reads it on the responder's
        // threads.
        g_fake = &fake;
        MessageDialog::reset();
        MessageDialog::setUnattended(true);
        // A no-op sleeper makes reconnect attempts continue at once; the old one is restored in
        // TearDown.
        oldSleeper = setConnectSleeper([](std::chrono::milliseconds) {});
        Shell::setInstance(&shell);
        // Points bagc at the local responder's port.
        ConnectionProfile profile;
        profile.hostName = QStringLiteral("127.0.0.1");
        profile.port = responder.port();
        bagc.setProfile(profile);
        // Captures the host's stock searches, so tests can compare them without running a search.
        host.StokAra.provide([this](const QString& text) { searches.append(text); });
    }
    void TearDown() override
    {
        // Releases any responder thread still polling in serve, so none is left waiting when the
        // fixture is torn down.
        fake.hold = false;
        Shell::setInstance(nullptr);
        setConnectSleeper(oldSleeper);
        MessageDialog::setUnattended(false);
        MessageDialog::reset();
    }
    // Runs twenty rounds of pending events, so queued work started by a call gets to finish before
    // checks.
    static void settle()
    {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }

    // fake is declared before responder, so it is built first and destroyed last, after the
    // responder's threads are gone.
    Fake fake;
    LocalResponder responder{methodHandler(serve)};
    ServerConnection bagc;
    Sleeper oldSleeper;
    RecordingShell shell;
    // The host is declared after bagc and is built on it.
    PlainHost host{bagc};
    QStringList searches;
};

} // namespace

// Empty text gives empty bytes, and pairs of either case give one byte each. An odd last character
// is a byte of its own ("ABC" gives AB, 0C). Any character that is not a hexadecimal digit, a
// blank, '-' or 'x' included, gives no result.
TEST(HexCoz, ReadsPairsOfEitherCaseAndALastSingleCharacter)
{
    struct Case
    {
        const char* text;
        std::optional<QByteArray> bytes;
    };
    const Case cases[] = {
        {"", QByteArray()},
        {"FFD8", QByteArray("\xFF\xD8", 2)},
        {"ffd8", QByteArray("\xFF\xD8", 2)},
        {"aB0c", QByteArray("\xAB\x0C", 2)},
        {"00", QByteArray(1, '\0')},
        {"ABC", QByteArray("\xAB\x0C", 2)}, // the odd last character is a byte of its own
        {"7", QByteArray("\x07", 1)},
        {"G1", std::nullopt},
        {"A1 2", std::nullopt},
        {"12-3", std::nullopt},
        {"0x12", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HexCoz(QString::fromLatin1(c.text)), c.bytes) << c.text;
    // Non-ASCII digits are not hexadecimal either.
    EXPECT_EQ(HexCoz(QStringLiteral("١٢")), std::nullopt);
    const QByteArray jpeg = jpegOf(Qt::red);
    // Round trip: the upper-case hex of a real JPEG decodes back to the same bytes.
    EXPECT_EQ(HexCoz(hexOf(jpeg)), jpeg);
}

TEST_F(Feeds, AramaUygulaChoosesTabWebAddressOrSearch)
{
    struct Case
    {
        QString text;
        std::optional<Tab> tab; // current tab afterwards
        QString opened;         // what the shell was asked to open
        QString searched;       // the stock search's text
    };
    const QList<Case> cases = {
        {QStringLiteral("#KAMPANYA#"), Tab::KampanyaliStoklar, {}, {}},
        {QStringLiteral("#YENİ#"), Tab::YeniStoklar, {}, {}},
        {QStringLiteral(" #KAMPANYA#"), Tab::Sepet, {}, QStringLiteral(" #KAMPANYA#")},
        {QStringLiteral("#kampanya#"), Tab::Sepet, {}, QStringLiteral("#kampanya#")},
        {QStringLiteral("#YENI#"), Tab::Sepet, {}, QStringLiteral("#YENI#")},
        {QStringLiteral("https://www.kestrova.com.tr"),
         Tab::Sepet,
         QStringLiteral("https://www.kestrova.com.tr"),
         {}},
        {QStringLiteral("http://x"), Tab::Sepet, QStringLiteral("http://x"), {}},
        {QStringLiteral("HTTP://x"), Tab::Sepet, {}, QStringLiteral("HTTP://x")},
        {QStringLiteral("FREN BALATASI"), Tab::Sepet, {}, QStringLiteral("FREN BALATASI")},
        {QString(), Tab::Sepet, {}, {}},
        {QStringLiteral("   "), Tab::Sepet, {}, {}},
    };
    // AramaUygula only works once the announcements screen exists; the cast silences the unused
    // variable.
    auto* duyurular = new Duyurular(host);
    (void)duyurular;
    for (const Case& c : cases) {
        // Every case starts from the basket tab with empty records, so each expectation covers one
        // text only.
        host.setTab(Tab::Sepet);
        shell.opened.clear();
        searches.clear();
        EXPECT_TRUE(host.AramaUygula(c.text)) << "the announcements screen provides it";
        EXPECT_EQ(host.currentTab(), c.tab) << c.text.toStdString();
        EXPECT_EQ(shell.opened, c.opened.isEmpty() ? QStringList() : QStringList{c.opened})
            << c.text.toStdString();
        EXPECT_EQ(searches, c.searched.isEmpty() ? QStringList() : QStringList{c.searched})
            << c.text.toStdString();
    }
    // Lets any work queued by the cases run before the fixture is torn down.
    settle();
}

// A host without StokAra runs a search through its search box and search button instead. "#YENİ#"
// is not a search, so the click count stays at 1.
TEST_F(Feeds, WithoutAStockSearchEntryPointTheSearchBoxAndAraRunIt)
{
    ServerConnection connection;
    PlainHost bare(connection);
    QStringList clicked;
    // Records the box's text at the moment the button is clicked.
    QObject::connect(bare.aratus(), &QPushButton::clicked, [&] { clicked.append(bare.araedit()->text()); });
    AramaUygula(bare, QStringLiteral("FREN BALATASI"));
    EXPECT_EQ(clicked, QStringList{QStringLiteral("FREN BALATASI")});
    AramaUygula(bare, QStringLiteral("#YENİ#"));
    EXPECT_EQ(clicked.size(), 1);
}

// Only the exact prefix "http" counts: "httpx" opens, while "htt", a leading blank and an empty
// text are refused. Only the one accepted text reaches the shell.
TEST_F(Feeds, AdresAcOpensOnlyTextsThatBeginWithHttp)
{
    EXPECT_TRUE(AdresAc(QStringLiteral("httpx")));
    EXPECT_FALSE(AdresAc(QStringLiteral("htt")));
    EXPECT_FALSE(AdresAc(QStringLiteral(" http://a")));
    EXPECT_FALSE(AdresAc(QString()));
    EXPECT_EQ(shell.opened, QStringList{QStringLiteral("httpx")});
}

// Above the narrow width, columns share the grid width minus 30 by weight. At the narrow width
// they fit their contents instead. A disabled grid leaves widths alone.
TEST_F(Feeds, CampaignWidthRuleWeighsAboveTheNarrowWidthAndFitsAtIt)
{
    auto* list = UrunListesi::kampanyali(host);
    host.signIn(0);
    host.window()->resize(1400, 800);
    host.window()->show();
    host.setTab(Tab::KampanyaliStoklar);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->loader()->loaded(); }));
    EXPECT_EQ(host.tabCaption(Tab::KampanyaliStoklar), QStringLiteral("7=Kampanyalı"));
    DataGrid& grid = *list->grid();
    // The fifteen visible weights add up to 25.
    const int sum = 1 + 2 + 3 + 1 + 1 + 2 + 2 + 2 + 2 + 2 + 1 + 1 + 1 + 2 + 2; // the visible weights

    // 1153 is one pixel above the narrow width; 1152 below is at it.
    host.resizeTo(1153);
    list->cxkampanyaliResize();
    // One weight unit. With a grid 1105 wide, for example, unit = 1075 / 25 = 43, so ADI (weight
    // 3) gets 129.
    const int unit = (grid.width() - 30) / sum;
    ASSERT_GT(unit, 0);
    EXPECT_EQ(grid.columnWidth(u"ADI"), 3 * unit);
    EXPECT_EQ(grid.columnWidth(u"BARKOD"), 2 * unit);
    EXPECT_EQ(grid.columnWidth(u"DURUM"), unit);

    // Narrow: every shown column fits its contents instead of its weight.
    host.resizeTo(1152);
    list->cxkampanyaliResize();
    QTableView& view = *grid.view();
    // A column already sized to its contents keeps its width when resized to contents again. That
    // shows fitting, not weighting, set it.
    for (const QString& field : grid.visibleFields()) {
        const int width = grid.columnWidth(field);
        view.resizeColumnToContents(grid.columnOf(field));
        EXPECT_EQ(grid.columnWidth(field), width) << field.toStdString();
    }
    EXPECT_NE(grid.columnWidth(u"ADI"), 3 * unit);
    // Going back above the narrow width brings the weighted widths back.
    host.resizeTo(1153);
    list->cxkampanyaliResize();
    EXPECT_EQ(grid.columnWidth(u"ADI"), 3 * unit);

    // While a load runs the grid is disabled and the rule rests.
    grid.setColumnWidth(u"ADI", 61);
    grid.setEnabled(false);
    list->cxkampanyaliResize();
    EXPECT_EQ(grid.columnWidth(u"ADI"), 61);
    grid.setEnabled(true);

    std::lock_guard guard(fake.lock);
    // Signing in with account kind 0 made exactly one KampanyaliVer call, with 0 as its second
    // parameter.
    EXPECT_EQ(fake.campaignKinds, QList<qint32>{0});
}

// Per account kind: kind 4 loses the campaign tab and the campaign columns. Only kinds 1 and 2 see
// the quantity columns.
TEST_F(Feeds, AccountKindsShowOrWithholdTheirColumns)
{
    struct Case
    {
        int kind;
        bool campaignTab;
        bool campaignColumns; // K and KAMPFIYAT of the new stocks
        bool quantities;      // KALAN, ALINANSIPARIS, VERILENSIPARIS
    };
    const Case cases[] = {
        {0, true, true, false}, {1, true, true, true},    {2, true, true, true},
        {3, true, true, false}, {4, false, false, false},
    };
    for (const Case& c : cases) {
        // A fresh connection, host and screens per kind, so no column state carries over from the
        // previous case.
        ServerConnection connection;
        PlainHost h(connection);
        auto* yeni = UrunListesi::yeniler(h);
        auto* kamp = UrunListesi::kampanyali(h);
        new Duyurular(h);
        h.signIn(c.kind);
        EXPECT_EQ(h.hasTab(Tab::KampanyaliStoklar), c.campaignTab) << c.kind;
        // "#KAMPANYA#" leads nowhere when the tab is gone.
        h.setTab(Tab::Sepet);
        // With the tab gone, "#KAMPANYA#" leaves the basket tab current.
        h.AramaUygula(QStringLiteral("#KAMPANYA#"));
        EXPECT_EQ(h.currentTab(), c.campaignTab ? Tab::KampanyaliStoklar : Tab::Sepet) << c.kind;
        // "Offered" is checked as well as "visible", so a withheld column cannot be brought back
        // through the column chooser.
        for (const char16_t* field : {u"K", u"KAMPFIYAT"}) {
            EXPECT_EQ(yeni->grid()->isColumnVisible(field), c.campaignColumns) << c.kind;
            EXPECT_EQ(yeni->grid()->isColumnOffered(field), c.campaignColumns) << c.kind;
        }
        for (const char16_t* field : {u"KALAN", u"ALINANSIPARIS", u"VERILENSIPARIS"}) {
            for (UrunListesi* list : {yeni, kamp}) {
                EXPECT_EQ(list->grid()->isColumnVisible(field), c.quantities) << c.kind;
                EXPECT_EQ(list->grid()->isColumnOffered(field), c.quantities) << c.kind;
            }
        }
        // The links to the basket are never shown nor offered.
        EXPECT_FALSE(kamp->grid()->isColumnOffered(u"STOK_STOKNO"));
        EXPECT_FALSE(yeni->grid()->isColumnOffered(u"OEM1"));
        EXPECT_TRUE(kamp->grid()->isColumnOffered(u"OEM1"));
    }
}

// Fixes the visible column order of both lists, their chooser extras and row height, the campaign
// footer and price format, and what a double-click hands to the stock detail.
TEST_F(Feeds, ListsShowTheirColumnsInOrderWithRowHeightAndFooterCount)
{
    auto* yeni = UrunListesi::yeniler(host);
    auto* kamp = UrunListesi::kampanyali(host);
    host.signIn(0);
    EXPECT_EQ(yeni->grid()->visibleFields(),
              QStringLiteral(
                  "BARKOD FINISHKOD ADI RESIM BIRIM MODEL ANAGRUP OZELKOD K LISTEFIYAT1 KAMPFIYAT INDIRIM "
                  "NETFIYAT KDVDAHIL")
                  .split(u' '));
    EXPECT_EQ(kamp->grid()->visibleFields(),
              QStringLiteral(
                  "DURUM BARKOD ADI RESIM BIRIM MARKA MODEL OZELKOD ESKIFIYAT FIYAT Y K INDIRIM NETFIYAT "
                  "KDVDAHIL")
                  .split(u' '));
    EXPECT_TRUE(yeni->grid()->chooserFields().contains(QStringLiteral("FIYAT")));
    EXPECT_TRUE(kamp->grid()->chooserFields().contains(QStringLiteral("ANAGRUP")));
    for (UrunListesi* list : {yeni, kamp})
        EXPECT_EQ(list->grid()->rowHeight(), 50);

    host.setTab(Tab::KampanyaliStoklar);
    ASSERT_TRUE(QTest::qWaitFor([&] { return kamp->loader()->loaded(); }));
    // The footer is computed after the rows arrive.
    EXPECT_TRUE(QTest::qWaitFor([&] { return kamp->grid()->footerText(u"BARKOD") == u"7"; }, 10000))
        << kamp->grid()->footerText(u"BARKOD").toStdString();
    EXPECT_EQ(kamp->table().displayFormat(kamp->table().columnIndex(u"FIYAT")),
              QStringLiteral("#,###,##0.00"));
    // The expected text comes from formatFloat with the same pattern, so the check does not depend
    // on the locale's separators.
    EXPECT_EQ(kamp->grid()->cellText(0, u"FIYAT"), formatFloat(u"#,###,##0.00", 1234.5));

    // A double-click opens the stock detail with the list, its table and the row.
    QList<std::tuple<StockList, MemTable*, int>> opened;
    // Captures the list, the table address and the row, instead of opening the stock detail.
    host.StokAyrintiAc.provide([&](StockList list, MemTable& table, int row) {
        opened.append({list, &table, row});
    });
    // Row 3 of the campaign list is opened before the new stocks load; row 0 of the new stocks
    // after.
    Q_EMIT kamp->grid()->rowDoubleClicked(3, QStringLiteral("ADI"));
    host.setTab(Tab::YeniStoklar);
    ASSERT_TRUE(QTest::qWaitFor([&] { return yeni->loader()->loaded(); }));
    EXPECT_EQ(host.tabCaption(Tab::YeniStoklar), QStringLiteral("1=Yeni Stoklar"));
    Q_EMIT yeni->grid()->rowDoubleClicked(0, QStringLiteral("BARKOD"));
    ASSERT_EQ(opened.size(), 2);
    // The table pointer must be the list's own table, so the stock detail works on the shown rows
    // and not on a copy.
    EXPECT_EQ(opened[0], std::make_tuple(StockList::Kampanyali, &kamp->table(), 3));
    EXPECT_EQ(opened[1], std::make_tuple(StockList::Yeniler, &yeni->table(), 0));
}

// The three fake announcements fill a one-column picture grid. Double-clicks on the row without an
// action, the one with a leading blank and the "#YENİ#" one are checked in turn.
TEST_F(Feeds, AnnouncementsFillTheGridAndApplyTheirActionOnDoubleClick)
{
    auto* duyurular = new Duyurular(host);
    auto* yeni = UrunListesi::yeniler(host);
    host.signIn(0);
    // A caption set from the start-up count must survive the load, even though only three rows
    // arrive.
    host.setTabCaption(Tab::Duyurular, QStringLiteral("4=Duyurular"));
    host.setTab(Tab::Duyurular);
    ASSERT_TRUE(QTest::qWaitFor([&] { return duyurular->loader()->loaded(); }));
    const MemTable& t = duyurular->table();
    // All three rows stay, including those whose picture is unusable or missing.
    ASSERT_EQ(t.rowCount(), 3);
    // Row 0's picture text is decoded back to the exact JPEG bytes that were sent.
    EXPECT_EQ(t.bytesAt(0, 0), jpegOf(Qt::green));
    EXPECT_TRUE(t.isNull(1, 0)) << "a picture text that is not hexadecimal is skipped";
    EXPECT_TRUE(t.isNull(2, 0));
    EXPECT_EQ(t.textAt(1, 1), QStringLiteral("Bozuk"));
    EXPECT_EQ(t.textAt(1, 2), QStringLiteral(" #KAMPANYA#"));
    EXPECT_EQ(host.tabCaption(Tab::Duyurular), QStringLiteral("4=Duyurular")) << "the start-up count stays";
    DataGrid& grid = *duyurular->grid();
    EXPECT_EQ(grid.visibleFields(), QStringList{QStringLiteral("RESIM")});
    // One picture column 605 wide, rows 405 high, with no sorting and no column chooser.
    EXPECT_EQ(grid.columnWidth(u"RESIM"), 605);
    EXPECT_EQ(grid.rowHeight(), 405);
    EXPECT_FALSE(grid.isSortingAllowed());
    EXPECT_TRUE(grid.chooserFields().isEmpty());

    // No action text: nothing. A blank-led token: a stock search. "#YENİ#": the new stocks tab, loaded.
    grid.setFocusedRow(2);
    duyurular->cxGridduyuruBandedDuyuruDblClick();
    EXPECT_EQ(host.currentTab(), Tab::Duyurular);
    EXPECT_TRUE(searches.isEmpty());
    grid.setFocusedRow(1);
    duyurular->cxGridduyuruBandedDuyuruDblClick();
    EXPECT_EQ(searches, QStringList{QStringLiteral(" #KAMPANYA#")});
    grid.setFocusedRow(0);
    duyurular->cxGridduyuruBandedDuyuruDblClick();
    EXPECT_EQ(host.currentTab(), Tab::YeniStoklar);
    ASSERT_TRUE(QTest::qWaitFor([&] { return yeni->loader()->loaded(); }));
    EXPECT_EQ(host.tabCaption(Tab::YeniStoklar), QStringLiteral("1=Yeni Stoklar"));
}

// Paging runs between 1 and the count. The server is asked from 0, and moves past either end do
// nothing and make no call.
TEST_F(Feeds, AdvertDialogPagesBetweenOneAndTheCount)
{
    Tacilisreklam dialog(host.window(), bagc);
    dialog.show();
    // During the first load the buttons are disabled and the loading animation shows.
    EXPECT_TRUE(dialog.isLoading());
    EXPECT_FALSE(dialog.Button1->isEnabled());
    EXPECT_FALSE(dialog.Button2->isEnabled());
    EXPECT_TRUE(dialog.gifstokara->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.isLoading(); }));
    EXPECT_EQ(dialog.Label2->text(), QStringLiteral("1 / 3"));
    EXPECT_EQ(dialog.Label1->text(), QStringLiteral("Reklam 1"));
    EXPECT_EQ(dialog.arama, QStringLiteral("#KAMPANYA#"));
    EXPECT_FALSE(dialog.cxImage1->pixmap().isNull());
    EXPECT_TRUE(dialog.Button1->isEnabled());
    EXPECT_FALSE(dialog.gifstokara->isVisible());
    // The dialog's size is fixed at 606 × 480.
    EXPECT_EQ(dialog.size(), QSize(606, 480));

    // Previous on the first does nothing.
    dialog.Button1Click();
    EXPECT_FALSE(dialog.isLoading());
    QTest::keyClick(dialog.Button2, Qt::Key_Left);
    EXPECT_FALSE(dialog.isLoading());
    EXPECT_EQ(fake.advertCalls, 1);

    // Right arrow = next (from whichever control has the focus); the position shows at once.
    QTest::keyClick(dialog.zoom, Qt::Key_Right);
    EXPECT_TRUE(dialog.isLoading());
    EXPECT_EQ(dialog.Label2->text(), QStringLiteral("2 / 3"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.isLoading(); }));
    EXPECT_EQ(dialog.Label1->text(), QStringLiteral("Reklam 2"));
    dialog.Button2Click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.isLoading(); }));
    EXPECT_EQ(dialog.Label2->text(), QStringLiteral("3 / 3"));
    // Page 3 is server position 2, whose action is the empty text.
    EXPECT_EQ(dialog.arama, QString());

    // Next on the last does nothing.
    dialog.Button2Click();
    QTest::keyClick(&dialog, Qt::Key_Right);
    EXPECT_FALSE(dialog.isLoading());
    EXPECT_EQ(dialog.Label2->text(), QStringLiteral("3 / 3"));
    dialog.Button1Click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.isLoading(); }));
    EXPECT_EQ(dialog.Label2->text(), QStringLiteral("2 / 3"));
    {
        std::lock_guard guard(fake.lock);
        // Pages 1, 2, 3 and back to 2 asked for positions 0, 1, 2 and 1.
        EXPECT_EQ(fake.advertsAsked, (QList<qint32>{0, 1, 2, 1})) << "the server counts from 0";
    }
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(MessageDialog::shown().isEmpty());
}

// While the count request is held, arrow keys and other keys neither page nor close. After the
// load, any other key closes with Rejected.
TEST_F(Feeds, AdvertKeysRestWhileLoadingAndAnyOtherKeyCloses)
{
    fake.hold = true;
    Tacilisreklam dialog(host.window(), bagc);
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Right);
    QTest::keyClick(dialog.Button1xxx, Qt::Key_A);
    QTest::keyClick(&dialog, Qt::Key_Left);
    EXPECT_TRUE(dialog.isVisible()) << "keys other than Escape and Enter do nothing while an advert loads";
    // The position label stays empty until the count arrives.
    EXPECT_EQ(dialog.Label2->text(), QString());
    fake.hold = false;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.isLoading(); }));
    EXPECT_EQ(dialog.Label2->text(), QStringLiteral("1 / 3"));
    // Only the first advert was fetched, so the arrow keys pressed while loading were not queued.
    EXPECT_EQ(fake.advertCalls, 1);

    int result = -1;
    QObject::connect(&dialog, &QDialog::finished, [&](int r) { result = r; });
    // A plain letter key after loading closes the dialog.
    QTest::keyClick(dialog.Button2, Qt::Key_A);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(result, QDialog::Rejected);
}

// Escape and Enter close the dialog at once while an advert is still loading (a server that does not
// answer must not hold it on the screen); what the load brings afterwards goes nowhere.
TEST_F(Feeds, AdvertEscapeAndEnterCloseWhileLoading)
{
    // Each key is tried with a fresh held dialog, since the previous one was closed.
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
        fake.hold = true;
        {
            Tacilisreklam dialog(host.window(), bagc);
            dialog.show();
            // The held count request keeps the dialog loading.
            ASSERT_TRUE(dialog.isLoading());
            int result = -1;
            QObject::connect(&dialog, &QDialog::finished, [&](int r) { result = r; });
            // The key goes where a user's key would go: the focused control, or the dialog when
            // nothing has focus.
            QTest::keyClick(dialog.focusWidget() ? dialog.focusWidget() : &dialog, key);
            EXPECT_FALSE(dialog.isVisible()) << key;
            EXPECT_EQ(result, QDialog::Rejected) << key;
            EXPECT_TRUE(dialog.isLoading()) << "closed before the advert came";
        }
        // Releasing the hold lets the count request finish after its dialog is destroyed. The
        // count of answered requests proves that it finished.
        const int before = fake.countsAnswered;
        fake.hold = false;
        // The held count ends on its worker; its answer has no dialog to go to.
        EXPECT_TRUE(QTest::qWaitFor([&] { return fake.countsAnswered > before; }, 10000));
        // A short wait lets anything queued from that late answer run while no dialog exists.
        QTest::qWait(50);
    }
}

// Tab walks the controls and a modifier pressed alone (Shift of Shift+Tab) is no key press: neither
// closes the dialog, which any other key does.
TEST_F(Feeds, AdvertTabAndModifiersKeepTheDialogOpen)
{
    Tacilisreklam dialog(host.window(), bagc);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.isLoading(); }));
    // Focus starts on Button2, so the movement caused by Tab and Backtab can be checked.
    dialog.Button2->setFocus();
    // Shift and Control pressed alone keep the dialog open.
    QTest::keyClick(dialog.Button2, Qt::Key_Shift);
    QTest::keyClick(dialog.Button2, Qt::Key_Control);
    QTest::keyClick(dialog.Button2, Qt::Key_Tab);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(QApplication::focusWidget(), dialog.Button2) << "Tab moved the focus";
    // Shift+Backtab brings the focus back to Button2, so Tab and Backtab are undone in pairs
    // without closing.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(QApplication::focusWidget(), dialog.Button2);
    QTest::keyClick(dialog.Button2, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
}

// Clicking the picture of an address opens it and keeps the dialog. Any other text that is not
// blank closes with Accepted and becomes answer(). Empty or blank text closes with Rejected.
TEST_F(Feeds, AdvertPictureClickOpensTheAddressOrAnswersTheActionText)
{
    struct Case
    {
        QString arama;
        bool stays;
        int result;
        QString opened;
    };
    const QList<Case> cases = {
        {QStringLiteral("https://www.kestrova.com.tr"), true, -1,
         QStringLiteral("https://www.kestrova.com.tr")},
        {QStringLiteral("#KAMPANYA#"), false, QDialog::Accepted, {}},
        {QStringLiteral("FREN"), false, QDialog::Accepted, {}},
        {QStringLiteral("  "), false, QDialog::Rejected, {}},
        {QString(), false, QDialog::Rejected, {}},
    };
    for (const Case& c : cases) {
        shell.opened.clear();
        Tacilisreklam dialog(host.window(), bagc);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.isLoading(); }));
        // The action text is overwritten after loading, so each case controls what the click sees.
        dialog.arama = c.arama;
        int result = -1;
        QObject::connect(&dialog, &QDialog::finished, [&](int r) { result = r; });
        QTest::mouseClick(dialog.cxImage1, Qt::LeftButton);
        EXPECT_EQ(dialog.isVisible(), c.stays) << c.arama.toStdString();
        EXPECT_EQ(result, c.result) << c.arama.toStdString();
        EXPECT_EQ(shell.opened, c.opened.isEmpty() ? QStringList() : QStringList{c.opened});
        if (c.result == QDialog::Accepted)
            EXPECT_EQ(dialog.answer(), c.arama);
    }
}

// startupFinished carries the advert count. 0 shows nothing, 3 shows the dialog, and a second
// signal does not show it again.
TEST_F(Feeds, OpeningAdvertsFollowTheStartUpJobOnlyWhenCounted)
{
    new Duyurular(host);
    UrunListesi::kampanyali(host);
    host.signIn(0);
    host.setTab(Tab::StokListesi);

    // Count 0: no dialog.
    Q_EMIT host.startupFinished(0);
    settle();
    // No visible advert dialog may exist among the top-level widgets.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(dynamic_cast<Tacilisreklam*>(w) && w->isVisible());
    EXPECT_EQ(fake.advertCalls, 0);

    // Count 3: the dialog at "1 / 3"; clicking the picture of a "#KAMPANYA#" advert opens that tab.
    QString position;
    // Polled from the dialog's own loop once it shows.
    auto* poll = new QTimer(&host);
    QObject::connect(poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* shown = dynamic_cast<Tacilisreklam*>(w);
            // Waits until a dialog is shown and its first advert has loaded.
            if (!shown || !shown->isVisible() || shown->isLoading())
                continue;
            poll->stop();
            position = shown->Label2->text();
            QTest::mouseClick(shown->cxImage1, Qt::LeftButton);
        }
    });
    poll->start(10);
    // The dialog must open at "1 / 3". The first advert's "#KAMPANYA#" click must switch to the
    // campaign tab.
    Q_EMIT host.startupFinished(3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.currentTab() == Tab::KampanyaliStoklar; }));
    EXPECT_EQ(position, QStringLiteral("1 / 3"));

    // Once per run.
    const int calls = fake.advertCalls;
    // The same count again makes no further advert call.
    Q_EMIT host.startupFinished(3);
    settle();
    EXPECT_EQ(fake.advertCalls, calls);
}

TEST_F(Feeds, AdvertThatCannotLoadShowsTheMessageAndFreesTheButtons)
{
    QStringList failures;
    // Captures connection failure messages instead of showing them. The old notifier is restored
    // at the end.
    const FailureNotifier old =
        setConnectionFailureNotifier([&](const QString& message) { failures.append(message); });
    Tacilisreklam dialog(host.window(), bagc);
    dialog.show();
    // The first dialog loads while the responder is reachable.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.isLoading(); }));
    ASSERT_EQ(dialog.Label1->text(), QStringLiteral("Reklam 1"));
    {
        // A second responder exists only to get a port. When the block ends it closes, and bagc is
        // left pointing at that port.
        LocalResponder gone(methodHandler(serve));
        ConnectionProfile profile = bagc.profile();
        profile.port = gone.port();
        bagc.setProfile(profile);
    } // nothing listens there now
    Tacilisreklam offline(host.window(), bagc);
    offline.show();
    // The offline load still ends. The position stays empty, both buttons are enabled again and
    // the animation is hidden.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !offline.isLoading(); }));
    EXPECT_EQ(offline.Label2->text(), QString());
    EXPECT_TRUE(offline.Button1->isEnabled());
    EXPECT_TRUE(offline.Button2->isEnabled());
    EXPECT_FALSE(offline.gifstokara->isVisible());
    // The failure is reported once, with the standard connection failure text.
    EXPECT_EQ(failures, QStringList{connectionFailureText()});
    // The first dialog's clone still reaches the server.
    dialog.Button2Click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.isLoading(); }));
    // Page 2 loads through the connection the first dialog set up while the server was reachable.
    EXPECT_EQ(dialog.Label2->text(), QStringLiteral("2 / 3"));
    setConnectionFailureNotifier(old);
}
