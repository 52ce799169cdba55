/*
 * Checks the stock detail dialog Tstokayarinti and the free functions behind it: line arithmetic,
 * quantity reading, refusal of a line, and the pre-fill from a stock row or a basket line. The
 * pure functions are driven through case tables. The dialog tests share the StockDetail fixture,
 * whose LocalResponder answers only ResimVer5 from the global g_pictures map and whose
 * ServerConnection bagc points at that responder. g_pictureCalls and g_pictureDelayMs are used
 * both by servePictures and by the tests, and SetUp resets them before each test. MessageDialog
 * runs unattended, so the warnings and errors a dialog raises can be read back through shown().
 */
#include "catalogue/ResimIndirici.h"
#include "catalogue/StokSatiri.h"
#include "catalogue/Tstokayarinti.h"
#include "common/MessageDialog.h"
#include "common/NumberFormat.h"
#include "remote/EnsureConnected.h"
#include "remote/ServerConnection.h"
#include "remote/testing/LocalResponder.h"
#include "screen/testing/PlainHost.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>

using namespace kestrova;
using namespace kestrova::testing;

namespace {

// Scoped Turkish default locale, so the expected texts use a decimal comma ("100,00"); the
// destructor returns to the C locale, so later tests are not affected.
struct TurkishLocale
{
    TurkishLocale() { QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey)); }
    ~TurkishLocale() { QLocale::setDefault(QLocale::c()); }
};

// A stock row as the stock, new-stock and campaign lists bind it. KDVDAHIL differs from
// RoundTo2(NETFIYAT x 1.18) = 106.20 so that the table shows which one a list takes.
MemTable stockRow(int k)
{
    // The setters below address columns by index, so this column order is part of the fixture:
    // index 8 is INDIRIM, 10 is KDVDAHIL and 11 is K.
    MemTable t;
    t.setColumns({{"STOK_STOKNO", FieldType::Int32},
                  {"BARKOD", FieldType::Text},
                  {"ADI", FieldType::Text},
                  {"MARKA", FieldType::Text},
                  {"FINISHKOD", FieldType::Text},
                  {"MODEL", FieldType::Text},
                  {"KDV", FieldType::Double},
                  {"FIYAT", FieldType::Double},
                  {"INDIRIM", FieldType::Double},
                  {"NETFIYAT", FieldType::Double},
                  {"KDVDAHIL", FieldType::Double},
                  {"K", FieldType::Int32}});
    t.appendRow();
    t.setInt(0, 0, 42);
    t.setText(0, 1, QStringLiteral("DB.10042"));
    t.setText(0, 2, QStringLiteral("DEBRİYAJ SETİ"));
    t.setText(0, 3, QStringLiteral("VALEO"));
    t.setText(0, 4, QStringLiteral("F-42"));
    t.setText(0, 5, QStringLiteral("KANGOO"));
    t.setDouble(0, 6, 18);
    t.setDouble(0, 7, 100);
    t.setDouble(0, 8, 10);
    t.setDouble(0, 9, 90);
    t.setDouble(0, 10, 106.25);
    // K is the only value the caller varies; the cases use 0 and 1 to get the plain label or the
    // "Kampanyalı" label.
    t.setInt(0, 11, k);
    // Index 8 is INDIRIM, so the money display format goes on the discount column.
    t.setDisplayFormat(8, kMoneyFormat.toString());
    return t;
}

} // namespace

// Worked row: price 100 with 10% off gives 90, 90 x 1.18 gives 106.2, and 3 of them give 318.6.
TEST(StokSatiri, LineRecomputation)
{
    struct Case
    {
        double birimfiyat, indoran, kdvoran;
        int adet;
        double indtutar, kdvdahil, genel;
    };
    // The columns are price, discount rate, VAT rate and quantity, then the expected net,
    // VAT-inclusive and total amounts. The last two cases cover the 10,000 upper quantity (80 x
    // 1.08 = 86.4, x 10000 = 864000) and a zero price.
    const Case cases[] = {
        {100, 10, 18, 3, 90, 106.2, 318.6},
        {100, 10, 18, 1, 90, 106.2, 106.2},
        {0.25, 50, 18, 1, 0.12, 0.14, 0.14}, // RoundTo2(0.125) is 0.13: an exact half rounds up
        {100, 0.0001, 18, 1, 100, 118, 118}, // at or below 0.0001 the rate is ignored
        {100, 0.01, 18, 1, 99.99, 117.99, 117.99},
        {80, 0, 8, 10000, 80, 86.4, 864000},
        {0, 25, 18, 5, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const SatirTutarlari t = satirHesapla(c.birimfiyat, c.indoran, c.kdvoran, c.adet);
        EXPECT_DOUBLE_EQ(t.indtutar, c.indtutar) << c.birimfiyat << ' ' << c.indoran;
        EXPECT_DOUBLE_EQ(t.kdvdahiltutar, c.kdvdahil) << c.birimfiyat << ' ' << c.indoran;
        EXPECT_DOUBLE_EQ(t.geneltutar, c.genel) << c.birimfiyat << ' ' << c.indoran;
    }
    // The opening total is the quantity times the VAT-inclusive price already given, with no
    // recomputation from the net price.
    EXPECT_DOUBLE_EQ(acilisTutari(3, 106.2), 318.6);
}

TEST(StokSatiri, QuantityIsReadAndKeptWithinItsRange)
{
    // Surrounding spaces are trimmed. Empty, non-numeric, zero or negative text gives 1. Anything
    // above 10,000 is held at 10,000, including a number too large for an int.
    const std::pair<const char*, int> cases[] = {
        {"3", 3},         {" 7 ", 7},       {"", 1},
        {"abc", 1},       {"0", 1},         {"-5", 1},
        {"10000", 10000}, {"10001", 10000}, {"99999999999", 10000},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(adetOku(QString::fromLatin1(text)), expected) << '"' << text << '"';
}

TEST(StokSatiri, ALineThatCannotBeSentIsRefusedWithItsReason)
{
    // Set by hand here and reset at the end; the "10.000" case relies on the Turkish dot being
    // read as a thousands separator.
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    const QString adet = QStringLiteral("Adet 1 ile 10.000 arasında bir tam sayı olmalı !");
    const QString fiyat = QStringLiteral("Fiyat sıfırdan küçük olamaz !");
    const QString oran = QStringLiteral("İndirim oranı 0 ile 100 arasında olmalı !");
    // Each case gives the typed quantity, the price, the rate and whether price and rate may
    // change, then the field that is refused and the warning text. Yok means the line goes.
    const struct
    {
        const char* adet;
        double fiyat, oran;
        bool fiyatDegisir;
        SatirAlani alan;
        QString neden;
    } cases[] = {
        {"1", 100, 10, true, SatirAlani::Yok, {}},
        {"10000", 0, 0, true, SatirAlani::Yok, {}},
        {"10.000", 0, 100, true, SatirAlani::Yok, {}},
        {"0", 100, 10, true, SatirAlani::Adet, adet},
        {"10001", 100, 10, true, SatirAlani::Adet, adet},
        {"20000", 100, 10, false, SatirAlani::Adet, adet},
        {"", 100, 10, true, SatirAlani::Adet, adet},
        {"-3", 100, 10, true, SatirAlani::Adet, adet},
        {"2", -0.01, 10, true, SatirAlani::Fiyat, fiyat},
        {"2", 100, 150, true, SatirAlani::Oran, oran},
        {"2", 100, -1, true, SatirAlani::Oran, oran},
        {"2", 100, 100.01, true, SatirAlani::Oran, oran},
        // A dealer's price and rate are the server's own: nothing of them to refuse here.
        {"2", -5, 150, false, SatirAlani::Yok, {}},
    };
    // The boundaries are inclusive: a price of 0 and rates of 0 and 100 pass, while -0.01 and
    // 100.01 are refused. A bad quantity is refused even when the price may not change.
    for (const auto& c : cases) {
        const SatirReddi r = satirReddi(QString::fromLatin1(c.adet), c.fiyat, c.oran, c.fiyatDegisir);
        EXPECT_EQ(r.alan, c.alan) << c.adet << ' ' << c.fiyat << ' ' << c.oran;
        EXPECT_EQ(r.neden, c.neden) << c.adet << ' ' << c.fiyat << ' ' << c.oran;
    }
    QLocale::setDefault(QLocale::c());
}

TEST(StokSatiri, PreFillPerListAndCampaignMark)
{
    TurkishLocale turkish;
    struct Case
    {
        StockList list;
        int k;
        double indoran, kdvdahil;
        const char16_t* label;
    };
    // The Stok list keeps the row's KDVDAHIL (106.25), and a campaign row there gets rate 0.
    // Yeniler recomputes 106.2 unless K marks a campaign. Kampanyali always recomputes, and its
    // label has no percentage.
    const Case cases[] = {
        {StockList::Stok, 0, 10, 106.25, u"İndirim:  % 10,00"},
        {StockList::Stok, 1, 0, 106.25, u"Kampanyalı"},
        {StockList::Yeniler, 0, 10, 106.2, u"İndirim:  % 10,00"},
        {StockList::Yeniler, 1, 10, 106.25, u"Kampanyalı"},
        {StockList::Kampanyali, 0, 10, 106.2, u"İndirim:"},
        {StockList::Kampanyali, 1, 10, 106.2, u"İndirim:"},
    };
    // Across all lists the net amount stays NETFIYAT (90) and kdvlifiyat stays the row's own
    // 106.25; only the rate, the VAT-inclusive amount and the label depend on list and K.
    for (const Case& c : cases) {
        const MemTable t = stockRow(c.k);
        const StokAyrintiGirdisi g = stokEkleGirdisi(c.list, t, 0, AccountKind::Dealer);
        // Built only for the failure messages, so a failing case names its list and K.
        const std::string name = std::to_string(int(c.list)) + "/K=" + std::to_string(c.k);
        EXPECT_EQ(g.stokno, 42) << name;
        EXPECT_DOUBLE_EQ(g.birimfiyat, 100) << name;
        EXPECT_DOUBLE_EQ(g.indoran, c.indoran) << name;
        EXPECT_DOUBLE_EQ(g.indtutar, 90) << name;
        EXPECT_DOUBLE_EQ(g.kdvdahiltutar, c.kdvdahil) << name;
        EXPECT_DOUBLE_EQ(g.kdvlifiyat, 106.25) << name;
        EXPECT_DOUBLE_EQ(g.kdvoran, 18) << name;
        EXPECT_EQ(g.indirimoran, QString::fromUtf16(c.label)) << name;
        EXPECT_EQ(g.adet, 1) << name;
        EXPECT_EQ(g.barkod, QStringLiteral("DB.10042"));
        EXPECT_EQ(g.aciklama, QStringLiteral("DEBRİYAJ SETİ"));
        EXPECT_EQ(g.finishKod, QStringLiteral("F-42"));
    }
    // Only representatives may change price and rate.
    for (int kind = 0; kind <= 4; ++kind)
        EXPECT_EQ(stokEkleGirdisi(StockList::Stok, stockRow(0), 0, accountKindOf(kind)).fiyatDegisir,
                  isRepresentative(accountKindOf(kind)));
}

// Worked line: NETBIRIMFIYAT 90 x 1.18 gives 106.2, both for the VAT-inclusive amount and for
// kdvlifiyat, since the basket has no stored VAT-inclusive column.
TEST(StokSatiri, PreFillFromABasketLine)
{
    MemTable sepet;
    sepet.setColumns({{"SIRANO", FieldType::Int32},
                      {"STOKNO", FieldType::Int32},
                      {"BARKOD", FieldType::Text},
                      {"STOKADI", FieldType::Text},
                      {"KDV", FieldType::Double},
                      {"BIRIMFIYAT", FieldType::Double},
                      {"NETBIRIMFIYAT", FieldType::Double},
                      {"INDIRIMORANI1", FieldType::Double},
                      {"MIKTAR", FieldType::Double}});
    sepet.appendRow();
    // The nine values go to the nine columns above in the same order; MIKTAR 3.0 becomes the
    // integer quantity 3.
    const QVariant values[] = {7,    42, QStringLiteral("DB.10042"), QStringLiteral("SET"), 18.0, 100.0, 90.0,
                               10.0, 3.0};
    for (int c = 0; c < 9; ++c)
        sepet.setValue(0, c, values[c]);
    const StokAyrintiGirdisi g = sepetSatiriGirdisi(sepet, 0, AccountKind::Representative);
    EXPECT_EQ(g.stokno, 42);
    EXPECT_EQ(g.aciklama, QStringLiteral("SET"));
    EXPECT_DOUBLE_EQ(g.birimfiyat, 100);
    EXPECT_DOUBLE_EQ(g.indoran, 10);
    EXPECT_DOUBLE_EQ(g.indtutar, 90);
    EXPECT_DOUBLE_EQ(g.kdvdahiltutar, 106.2);
    EXPECT_DOUBLE_EQ(g.kdvlifiyat, 106.2);
    EXPECT_EQ(g.adet, 3);
    EXPECT_TRUE(g.fiyatDegisir);
}

namespace {

// Shared by the test body and servePictures: the call count proves how many downloads happened,
// and the delay keeps a request in progress.
std::atomic_int g_pictureCalls{0};
std::atomic_int g_pictureDelayMs{0};

// ResimVer5 for stock n: the case table's picture and announced size.
struct PictureCase
{
    QByteArray bytes;
    qint64 boy = 0;
};
// Keyed by stock number. QMap::value gives a default PictureCase for an unknown key, which means
// size 0 and no bytes.
QMap<int, PictureCase> g_pictures;

// Encodes a solid-colour image of the given size as JPEG in memory, giving real decodable bytes of
// a known length.
QByteArray jpegBytes(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

// Answers only ResimVer5 and fails every other method with an error text. in[0] is the stock
// number, and the reply is the announced size followed by the bytes.
bool servePictures(const MethodSpec& m, const std::vector<wire::Value>& in, std::vector<wire::Value>& out,
                   QString& error)
{
    if (m.name != "ResimVer5") {
        error = QStringLiteral("yok");
        return false;
    }
    ++g_pictureCalls;
    // Holds the reply back by g_pictureDelayMs, so a test can close the dialog while the server is
    // still working.
    QThread::msleep(g_pictureDelayMs);
    const PictureCase c = g_pictures.value(std::get<qint32>(in[0]));
    out = {c.boy, c.bytes};
    return true;
}

// Each dialog built here downloads its picture from the fixture's responder. The message and
// connect hooks are set in SetUp and put back in TearDown, so a failing test leaves no hooks
// behind.
struct StockDetail : ::testing::Test
{
    void SetUp() override
    {
        g_pictureCalls = 0;
        g_pictureDelayMs = 0;
        MessageDialog::reset();
        MessageDialog::setUnattended(true);
        // A no-op sleeper keeps connection retries from waiting in real time; the previous one is
        // kept so TearDown can restore it.
        oldSleeper = setConnectSleeper([](std::chrono::milliseconds) {});
        bagc.setHostName(QStringLiteral("127.0.0.1"));
        // The members are built before SetUp runs, so the responder already listens when its port
        // is read here.
        bagc.setPort(responder.port());
    }
    void TearDown() override
    {
        setConnectSleeper(oldSleeper);
        MessageDialog::setUnattended(false);
        MessageDialog::reset();
    }
    // Pre-filled as from the Stok list with K = 0, so the tests start from 100 / 10% / 106.25.
    // Only the stock number changes, and it picks the g_pictures case.
    StokAyrintiGirdisi girdi(int stokno, int kind)
    {
        StokAyrintiGirdisi g = stokEkleGirdisi(StockList::Stok, stockRow(0), 0, accountKindOf(kind));
        g.stokno = stokno;
        return g;
    }

    TurkishLocale turkish;
    LocalResponder responder{methodHandler(servePictures)};
    ServerConnection bagc;
    Sleeper oldSleeper;
};

} // namespace

// Kinds 0 to 4 cover every account kind that accountKindOf gives here; price and rate are editable
// only for representatives, and the computed fields never are.
TEST_F(StockDetail, EditorFieldsByAccountKind)
{
    for (int kind = 0; kind <= 4; ++kind) {
        Tstokayarinti d(nullptr, bagc, girdi(1, kind));
        const bool rep = isRepresentative(accountKindOf(kind));
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Sepete Ekle"));
        EXPECT_EQ(d.birimfiyat->isReadOnly(), !rep) << kind;
        EXPECT_EQ(d.indoran->isReadOnly(), !rep) << kind;
        EXPECT_TRUE(d.indtutar->isReadOnly());
        EXPECT_TRUE(d.kdvdahiltutar->isReadOnly());
        EXPECT_TRUE(d.geneltutar->isReadOnly());
        EXPECT_TRUE(d.adet->isEnabled());
        EXPECT_EQ(d.birimfiyat->text(), QStringLiteral("100,00"));
        EXPECT_EQ(d.indoran->text(), QStringLiteral("10,00"));
        EXPECT_EQ(d.indtutar->text(), QStringLiteral("90,00"));
        EXPECT_EQ(d.kdvdahiltutar->text(), QStringLiteral("106,25"));
        // 106,25 is the pre-filled VAT-inclusive price times quantity 1; nothing has been
        // recomputed yet.
        EXPECT_EQ(d.geneltutar->text(), QStringLiteral("106,25"))
            << "opening: quantity x VAT-inclusive price";
        EXPECT_EQ(d.indirimoran->text(), QStringLiteral("İndirim:  % 10,00"));
        EXPECT_EQ(d.ParcaliTus1->text(), QStringLiteral("Sipariş ekle"));
        EXPECT_EQ(d.ParcaliTus2->text(), QStringLiteral("Vazgeç"));
        // The arrows keep to 1 .. 10,000.
        d.adet->stepDown();
        EXPECT_EQ(d.adet->value(), 1);
        d.adet->setValue(10000);
        d.adet->stepUp();
        EXPECT_EQ(d.adet->value(), 10000);
    }
}

// Kind 1 opens price and rate for editing, which the key clicks below need.
TEST_F(StockDetail, TypingRecomputesTheLine)
{
    Tstokayarinti d(nullptr, bagc, girdi(1, 1));
    // Changing the quantity recomputes from price and rate, so the VAT-inclusive amount becomes
    // 106,20 rather than the pre-filled 106,25, and 3 x 106,20 gives 318,60.
    d.adet->setValue(3);
    EXPECT_EQ(d.indtutar->text(), QStringLiteral("90,00"));
    EXPECT_EQ(d.kdvdahiltutar->text(), QStringLiteral("106,20"));
    EXPECT_EQ(d.geneltutar->text(), QStringLiteral("318,60"));
    d.birimfiyat->clear();
    QTest::keyClicks(d.birimfiyat, QStringLiteral("0,25"));
    d.indoran->clear();
    QTest::keyClicks(d.indoran, QStringLiteral("50"));
    d.adet->setValue(1);
    // 0,25 with 50% off shows 0,12, the same as the matching row of the line table.
    EXPECT_EQ(d.indtutar->text(), QStringLiteral("0,12"));
    QTest::keyClicks(d.birimfiyat, QStringLiteral("x-")); // only digits and separators go in
    EXPECT_EQ(d.birimfiyat->text(), QStringLiteral("0,25"));
    const auto a = d.answer();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->adet, 1);
    EXPECT_DOUBLE_EQ(a->birimfiyat, 0.25);
    EXPECT_DOUBLE_EQ(a->indoran, 50);
    // A rate above 100 is sent as 100.
    d.indoran->setText(QStringLiteral("150"));
    EXPECT_DOUBLE_EQ(d.answer()->indoran, 100);
}

TEST_F(StockDetail, EnterAndEscapeKeys)
{
    // The quantity is selected on opening: typing replaces it, Enter confirms.
    Tstokayarinti q(nullptr, bagc, girdi(1, 0));
    q.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&q));
    EXPECT_TRUE(q.adet->hasFocus());
    // The spin box's inner editor holds "1" selected, so the "4" typed next replaces it instead of
    // making "14".
    EXPECT_EQ(q.adet->findChild<QLineEdit*>()->selectedText(), QStringLiteral("1"));
    QTest::keyClicks(q.adet, QStringLiteral("4"));
    EXPECT_EQ(q.geneltutar->text(), QStringLiteral("424,80")) << "4 x 106,20 once the quantity changed";
    QTest::keyClick(q.adet, Qt::Key_Return);
    EXPECT_EQ(q.result(), QDialog::Accepted);
    EXPECT_FALSE(q.isVisible());
    EXPECT_EQ(q.answer()->adet, 4);

    // Enter moves between price and rate, selecting, and does not confirm.
    Tstokayarinti d(nullptr, bagc, girdi(1, 2));
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    d.birimfiyat->setFocus();
    QTest::keyClick(d.birimfiyat, Qt::Key_Return);
    EXPECT_TRUE(d.indoran->hasFocus());
    EXPECT_EQ(d.indoran->selectedText(), QStringLiteral("10,00"));
    // The keypad Enter behaves as Return: focus returns to the price with its text selected, and
    // the dialog stays open.
    QTest::keyClick(d.indoran, Qt::Key_Enter);
    EXPECT_TRUE(d.birimfiyat->hasFocus());
    EXPECT_EQ(d.birimfiyat->selectedText(), QStringLiteral("100,00"));
    EXPECT_TRUE(d.isVisible());

    Tstokayarinti e(nullptr, bagc, girdi(1, 0));
    e.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&e));
    QTest::keyClick(&e, Qt::Key_Escape);
    EXPECT_EQ(e.result(), QDialog::Rejected);
    EXPECT_FALSE(e.isVisible());
}

TEST_F(StockDetail, AQuantityPriceOrRateOutOfRangeIsSaidAndTheDialogStaysOpen)
{
    // Each case has a name for failure messages, the user actions, and the single warning those
    // actions must raise.
    struct Case
    {
        const char* name;
        std::function<void(Tstokayarinti&)> type;
        QString warning;
    };
    const Case cases[] = {
        {"quantity 0, Enter",
         [](Tstokayarinti& d) {
             d.adet->selectAll();
             QTest::keyClicks(d.adet, QStringLiteral("0"));
             QTest::keyClick(d.adet, Qt::Key_Return);
         },
         QStringLiteral("Adet 1 ile 10.000 arasında bir tam sayı olmalı !")},
        {"quantity 20000, Sipariş ekle",
         [](Tstokayarinti& d) {
             d.adet->selectAll();
             QTest::keyClicks(d.adet, QStringLiteral("20000"));
             QTest::mouseClick(d.ParcaliTus1, Qt::LeftButton);
         },
         QStringLiteral("Adet 1 ile 10.000 arasında bir tam sayı olmalı !")},
        {"rate 150",
         [](Tstokayarinti& d) {
             d.indoran->setText(QStringLiteral("150"));
             d.ParcaliTus1->click();
         },
         QStringLiteral("İndirim oranı 0 ile 100 arasında olmalı !")},
        {"a negative price",
         [](Tstokayarinti& d) {
             d.birimfiyat->setText(QStringLiteral("-5,00"));
             d.ParcaliTus1->click();
         },
         QStringLiteral("Fiyat sıfırdan küçük olamaz !")},
    };
    // A fresh dialog each time, and reset() clears the messages of the previous case, so the size
    // check sees only this case's warning.
    for (const Case& c : cases) {
        MessageDialog::reset();
        Tstokayarinti d(nullptr, bagc, girdi(1, 1));
        d.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
        d.adet->setFocus();
        // Read before typing, so a quantity case can show that the refused text stays in the
        // field.
        const QString quantityBefore = d.adet->cleanText();
        c.type(d);
        ASSERT_EQ(MessageDialog::shown().size(), 1) << c.name;
        EXPECT_EQ(MessageDialog::shown()[0].text, c.warning) << c.name;
        EXPECT_EQ(MessageDialog::shown()[0].kind, MsgKind::Warning) << c.name;
        EXPECT_TRUE(d.isVisible()) << c.name;
        EXPECT_NE(d.result(), QDialog::Accepted) << c.name;
        if (c.warning.startsWith(u"Adet")) {
            EXPECT_NE(d.adet->cleanText(), quantityBefore) << c.name << ": the typed quantity stays";
        }
        // Closes the still-open dialog before the next case builds its own.
        d.reject();
    }
    // Within the ranges the line goes.
    MessageDialog::reset();
    Tstokayarinti d(nullptr, bagc, girdi(1, 1));
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    // The upper limits themselves, quantity 10,000 and rate 100, pass without a message.
    d.adet->setValue(10000);
    d.indoran->setText(QStringLiteral("100"));
    d.ParcaliTus1->click();
    EXPECT_TRUE(MessageDialog::shown().isEmpty());
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.answer()->adet, 10000);
}

TEST_F(StockDetail, PictureIsShownOnlyWhenWholeAndDecodable)
{
    const QByteArray jpeg = jpegBytes(QSize(640, 480));
    // More than three chunks, so the whole picture takes several progress steps.
    ASSERT_GT(jpeg.size(), 3 * ResimIndirici::kParca);
    QByteArray exact(2048, 'x'); // a multiple of the chunk size: the empty last read ends it
    // Stock 1 is whole. Stock 2 is empty. Stock 3 announces 10 bytes more than it sends and stock
    // 4 announces 10 fewer. Stock 5 is whole but is not a picture.
    g_pictures = {
        {1, {jpeg, jpeg.size()}},      {2, {QByteArray(), 0}},     {3, {jpeg, jpeg.size() + 10}},
        {4, {jpeg, jpeg.size() - 10}}, {5, {exact, exact.size()}},
    };
    struct Case
    {
        int stokno;
        bool picture;
        bool progressShown;
        qint64 lastProgress;
    };
    // For stocks 3 and 4 the progress ends at the bytes actually received, not at the announced
    // size. Stock 2 shows no progress and never moves it, so last stays -1.
    const Case cases[] = {
        {1, true, true, jpeg.size()},  {2, false, false, -1},          {3, false, true, jpeg.size()},
        {4, false, true, jpeg.size()}, {5, false, true, exact.size()}, // bytes that are not a picture
    };
    for (const Case& c : cases) {
        Tstokayarinti d(nullptr, bagc, girdi(c.stokno, 0));
        int shown = 0, hidden = 0;
        qint64 last = -1, range = -1;
        QObject::connect(d.indirici, &ResimIndirici::ProgressGoster, [&](qint64 boy) {
            ++shown;
            range = boy;
        });
        QObject::connect(d.indirici, &ResimIndirici::ProgressIlerle, [&](qint64 n) { last = n; });
        QObject::connect(d.indirici, &ResimIndirici::ProgressGizle, [&] { ++hidden; });
        d.show();
        // ProgressGizle comes once per download whatever the outcome, so it marks the end of every
        // case.
        ASSERT_TRUE(QTest::qWaitFor([&] { return hidden == 1; })) << c.stokno;
        EXPECT_EQ(shown == 1, c.progressShown) << c.stokno;
        if (c.progressShown)
            EXPECT_EQ(range, g_pictures[c.stokno].boy) << c.stokno;
        EXPECT_EQ(last, c.lastProgress) << c.stokno;
        EXPECT_EQ(!d.resim->resim().isNull(), c.picture) << c.stokno;
        EXPECT_TRUE(d.progress->isHidden()) << c.stokno;
        // Activating again does not download again.
        d.activateWindow();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(g_pictureCalls, 5);
    // A picture that cannot be shown is dropped silently, with no message.
    EXPECT_TRUE(MessageDialog::shown().isEmpty());
}

TEST_F(StockDetail, ClosingCancelsTheDownloadAndNothingArrivesLater)
{
    // The announced size is set from the bytes once they exist, so the case is whole and only the
    // timing is under test.
    g_pictures = {{1, {jpegBytes(QSize(800, 600)), 0}}};
    g_pictures[1].boy = g_pictures[1].bytes.size();
    // 300 ms keeps the server busy long enough to close the dialog while the request is still in
    // progress.
    g_pictureDelayMs = 300;
    {
        Tstokayarinti d(nullptr, bagc, girdi(1, 0));
        int delivered = 0;
        QObject::connect(d.indirici, &ResimIndirici::ProgressGoster, [&] { ++delivered; });
        QObject::connect(d.indirici, &ResimIndirici::ProgressIlerle, [&] { ++delivered; });
        QObject::connect(d.indirici, &ResimIndirici::ProgressGizle, [&] { ++delivered; });
        QObject::connect(d.indirici, &ResimIndirici::resimGeldi, [&] { ++delivered; });
        d.show();
        // Waits until the server has the request, so the close really happens during the download.
        ASSERT_TRUE(QTest::qWaitFor([] { return g_pictureCalls == 1; }));
        d.reject(); // closed while the server still works
        // reject() has already stopped the download thread by the time it returns.
        EXPECT_FALSE(d.indirici->isRunning());
        // 600 ms is longer than the 300 ms delay, so any late answer would have been delivered
        // before the count is checked.
        QTest::qWait(600); // the answer arrives meanwhile
        EXPECT_EQ(delivered, 0);
        EXPECT_TRUE(d.resim->resim().isNull());
    }
    // Destroyed while the download runs: nothing reaches the freed dialog.
    g_pictureCalls = 0;
    {
        // Destroyed at the end of the block while the server still sleeps; the wait afterwards
        // lets the answer come back to a dialog that no longer exists.
        auto d = std::make_unique<Tstokayarinti>(nullptr, bagc, girdi(1, 0));
        d->show();
        ASSERT_TRUE(QTest::qWaitFor([] { return g_pictureCalls == 1; }));
    }
    QTest::qWait(600);
    EXPECT_TRUE(MessageDialog::shown().isEmpty());
}

TEST_F(StockDetail, ConnectionFailureShowsTheMessageAndNoPicture)
{
    {
        // The responder is destroyed at the end of the block, so bagc points at a port where
        // nothing listens.
        LocalResponder gone(methodHandler(servePictures));
        bagc.setPort(gone.port());
    }
    // Answers the error box that the failure notifier raises.
    MessageDialog::setNextAnswer(mrOk);
    // Shows connection failures as an error dialog, so the message can be read back; the old
    // notifier is restored once the download has ended.
    const FailureNotifier old = setConnectionFailureNotifier(
        [](const QString& text) { ShowMessageDialog(text, MsgKind::Error, mbOK); });
    Tstokayarinti d(nullptr, bagc, girdi(1, 0));
    int hidden = 0;
    QObject::connect(d.indirici, &ResimIndirici::ProgressGizle, [&] { ++hidden; });
    d.show();
    // Progress is hidden even when no connection is made, which marks the end of the download.
    ASSERT_TRUE(QTest::qWaitFor([&] { return hidden == 1; }));
    setConnectionFailureNotifier(old);
    ASSERT_EQ(MessageDialog::shown().size(), 1);
    EXPECT_EQ(MessageDialog::shown()[0].text,
              QStringLiteral("Bağlantı Kurulamıyor Lütfen Tekrar Deneyin ...!"));
    EXPECT_TRUE(d.resim->resim().isNull());
}
