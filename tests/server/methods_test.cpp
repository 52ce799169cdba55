// The screen methods of the reference server, driven through the real client layer.

#include "ServerFixture.h"
#include "model/RecordJson.h"

#include <QBuffer>
#include <QDate>
#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>
#include <QSet>
#include <QThread>
#include <set>

using namespace kestrova;
using namespace kestrova::server;
using namespace kestrova::server::testing;

namespace {

// Turns a calendar date into the day number the server's date parameters and TARIH columns use:
// whole days counted from 30 December 1899, with no time-of-day fraction. For example, 31 December
// 1899 gives 1.0 and 1 January 1900 gives 2.0. Tests take today's value and add or subtract whole
// days from it to build ranges.
double day(const QDate& d)
{
    return double(QDate(1899, 12, 30).daysTo(d));
}

// Lists every column name of a table in column order. It is used only in failure messages, so a
// report shows what the server actually sent.
QStringList columnsOf(const MemTable& t)
{
    QStringList names;
    for (int c = 0; c < t.columnCount(); ++c)
        names.append(t.columnName(c));
    return names;
}

// Gives back the names from a blank-separated list that the table lacks, in the order they were
// listed. An empty result means every required column is present. Columns are matched by name
// through columnIndex, where a negative index means absent. Runs of blanks in the list are
// skipped, so they add no empty names.
QStringList missing(const MemTable& t, const QString& required)
{
    QStringList absent;
    // SkipEmptyParts keeps line breaks and doubled blanks in the column strings from turning into
    // an empty name, which would always count as missing.
    for (const QString& name : required.split(u' ', Qt::SkipEmptyParts))
        if (t.columnIndex(name) < 0)
            absent.append(name);
    return absent;
}

// Columns that every stock list must carry. Three table methods in the column test use it, and so
// does the search that finds nothing, which must still keep these columns.
const QString kStockList = QStringLiteral("DURUM OEM1 OEM2 OEM3 BARKOD OEM4 STOK_STOKNO FINISHKOD "
                                          "URETICIKODU ADI RESIM BARKOD_BARKODNO DIGERADI DPKOD "
                                          "OEMNO BIRIM MARKA MODEL ANAGRUP OZELKOD KALAN PKOD KDV "
                                          "ALINANSIPARIS VERILENSIPARIS LISTEFIYAT1 KAMPFIYAT "
                                          "FIYAT Y K NETFIYAT INDIRIM KDVDAHIL");
// Columns common to order-line tables. SiparisAyrintisi must carry exactly this set. BakiyelerVer
// and TumSiparislerVer must carry it plus their own extra columns, which are appended with a
// leading blank so the names stay separate.
const QString kOrderLines = QStringLiteral(
    "VERILISTARIHI BARKOD FINISHKOD OEMNO STOKADI MIKTAR BIRIMFIYAT TUTAR INDIRIMORANI1 NETBIRIMFIYAT KDV "
    "VERGITUTARI NETTUTAR VEREN TESLIMEDILEN KALAN SIRANO SIPARISNO CARINO TARIH AKTAR STOKNO INDIRIMORANI2 "
    "INDIRIMORANI3 INDIRIMTUTAR KUR KURTL VERENIDNO SAAT TESLIMID KARGOID ACIKLAMA IDNO VERENSIRANO CARIKOD "
    "CARIADI OEM1 OEM2 OEM3 OEM4 STOK_STOKNO URETICIKODU DIGERADI DPKOD MARKA MODEL ANAGRUP OZELKOD PKOD "
    "TESLIM "
    "KARGO");

// Fixture for every test here. It builds on the shared server fixture, so the database persists
// from one test to the next. That is why tests empty baskets first, or compare counts before and
// after, rather than assuming fixed numbers.
class ServerMethodsTest : public SharedServerTest
{
protected:
    // Account data answers on a signed-in session only: each test starts as the manager, who may
    // act for every account, and signs in as another user where it matters.
    void SetUp() override
    {
        SharedServerTest::SetUp();
        // The returned record is discarded here; only the session that signing in leaves on the
        // client matters.
        signIn(client(), QStringLiteral("M-MUDUR"));
    }
    // A manager's session record after choosing `carino` in the customer selection.
    TSonucBilgisi managerFor(int carino)
    {
        // Signing in again gives a fresh record for the manager. Only its CARINO is then
        // overwritten to stand for the chosen customer, so calls made with it act for that
        // account.
        TSonucBilgisi b = signIn(client(), QStringLiteral("M-MUDUR"));
        b.setCARINO(carino);
        return b;
    }
};

TEST_F(ServerMethodsTest, SignInAnswersRegisteredAndUnknownComputers)
{
    // Signing in by computer name answers a full user record. These demo values are fixed by the
    // seeded data.
    const auto dealer = client().BuyukGetir(QStringLiteral("M-DEMO"));
    ASSERT_TRUE(dealer) << client().lastError().toStdString();
    EXPECT_TRUE(dealer->Varmi());
    EXPECT_EQ(dealer->ADI(), QStringLiteral("DEMO"));
    EXPECT_EQ(dealer->SIFRE(), QStringLiteral("1234"));
    EXPECT_EQ(dealer->AKTIF(), 1);
    EXPECT_EQ(dealer->MusteriTipi(), 0);
    // The server's version number comes back on every answer, including those for unknown
    // computers below.
    EXPECT_EQ(dealer->Version(), 24);
    EXPECT_EQ(dealer->CARINO(), demo::kDealerAccount);
    EXPECT_FALSE(dealer->CariAdi().isEmpty());
    EXPECT_FALSE(dealer->SaticiAdi().isEmpty());

    const auto representative = client().BuyukGetir(QStringLiteral("M-TEMSILCI"));
    ASSERT_TRUE(representative);
    EXPECT_EQ(representative->MusteriTipi(), 1);
    EXPECT_EQ(representative->CARINO(), 0); // chooses a customer first

    const auto inactive = client().BuyukGetir(QStringLiteral("M-PASIF"));
    ASSERT_TRUE(inactive);
    EXPECT_TRUE(inactive->Varmi());
    EXPECT_EQ(inactive->AKTIF(), 0);

    // Both an unregistered name and an empty name succeed as calls. They answer a record with
    // Varmi false and an empty ADI rather than an error.
    for (const QString& unknown : {QStringLiteral("NO-SUCH-MACHINE"), QString()}) {
        const auto stranger = client().BuyukGetir(unknown);
        ASSERT_TRUE(stranger);
        EXPECT_FALSE(stranger->Varmi());
        EXPECT_TRUE(stranger->ADI().isEmpty());
        EXPECT_EQ(stranger->Version(), 24);
    }
}

// Checks that each table method returns rows and at least the columns its screen binds. First it
// gathers real ids (an order, an invoice and a collection) from the dealer's own data to pass as
// arguments.
TEST_F(ServerMethodsTest, EveryTableMethodCarriesTheColumnsItsScreenBinds)
{
    const TSonucBilgisi manager = managerFor(demo::kDealerAccount);
    const int carino = demo::kDealerAccount;
    MemTable orders;
    ASSERT_TRUE(client().OncekiSiparisler2(carino, orders));
    ASSERT_GT(orders.rowCount(), 0);
    // Takes the first listed order's IDNO as the order for SiparisAyrintisi.
    const int orderId = int(orders.intAt(0, orders.columnIndex(u"IDNO")));
    MemTable statement;
    // The statement reaches back 800 days so that it contains at least one invoice and one
    // collection to pick ids from.
    ASSERT_TRUE(client().CariEkstreVer2(carino, day(QDate::currentDate().addDays(-800)),
                                        day(QDate::currentDate()), statement));
    int invoice = 0, collection = 0;
    for (int r = 0; r < statement.rowCount(); ++r) {
        const QString kind = statement.textAt(r, statement.columnIndex(u"TURADI"));
        const int id = int(statement.intAt(r, statement.columnIndex(u"IDNO")));
        // The first matching row wins for each kind. Invoices match any TURADI containing
        // "Fatura", while collections need the exact text "Tahsilat". An id of 0 would look like
        // "not found yet", so the assertion below would then fail.
        if (kind.contains(QStringLiteral("Fatura")) && !invoice)
            invoice = id;
        if (kind == QLatin1String("Tahsilat") && !collection)
            collection = id;
    }
    ASSERT_TRUE(invoice && collection);

    // One table method to check: a label for messages, a call that fills the table and reports
    // success, and the blank-separated columns it must carry.
    struct Case
    {
        const char* name;
        // Each call captures manager, carino, invoice and collection by reference, so it must run
        // while this test body is still live.
        std::function<bool(MemTable&)> call;
        QString columns;
    };
    // The cases run in the order listed. An ASSERT failure in any one ends the test, so later
    // methods go unchecked.
    const std::vector<Case> cases = {
        {"StokAraDulvane",
         [&](MemTable& t) { return client().StokAraDulvane(QStringLiteral("FAR"), manager, t); }, kStockList},
        {"YenilerVer", [&](MemTable& t) { return client().YenilerVer(carino, t); }, kStockList},
        {"KampanyaliVer", [&](MemTable& t) { return client().KampanyaliVer(carino, 0, t); },
         QStringLiteral(
             "DURUM BARKOD ADI RESIM BIRIM MARKA MODEL OZELKOD ESKIFIYAT FIYAT Y K INDIRIM NETFIYAT KDVDAHIL "
             "FINISHKOD OEM1 OEM2 OEM3 OEM4 URETICIKODU DIGERADI OEMNO ANAGRUP KDV STOK_STOKNO "
             "BARKOD_BARKODNO DPKOD KALAN PKOD ALINANSIPARIS VERILENSIPARIS")},
        {"DepartmanlariGetir", [&](MemTable& t) { return client().DepartmanlariGetir(t); },
         QStringLiteral("ADI")},
        {"SepetVer", [&](MemTable& t) { return client().SepetVer(carino, t); },
         QStringLiteral(
             "SEC VERILISTARIHI SIRANO SIPARISNO CARINO TARIH AKTAR STOKNO BARKOD FINISHKOD OEMNO STOKADI "
             "MIKTAR BIRIMFIYAT TUTAR INDIRIMORANI1 INDIRIMORANI2 INDIRIMORANI3 INDIRIMTUTAR NETBIRIMFIYAT "
             "KDV VERGITUTARI NETTUTAR KUR KURTL VERENIDNO SAAT TESLIMID KARGOID ACIKLAMA IDNO VERENSIRANO "
             "VEREN CARIKOD CARIADI OEM1 OEM2 OEM3 OEM4 STOK_STOKNO URETICIKODU DIGERADI DPKOD MARKA MODEL "
             "ANAGRUP OZELKOD PKOD DURUM KALAN")},
        {"BakiyelerVer", [&](MemTable& t) { return client().BakiyelerVer(carino, t); },
         kOrderLines + QStringLiteral(" DURUM STOKHAR_NO ILKFIYAT ELDEKI ALINANSIPARIS VERILENSIPARIS")},
        {"SiparisAyrintisi", [&](MemTable& t) { return client().SiparisAyrintisi(carino, orderId, t); },
         kOrderLines},
        {"TumSiparislerVer", [&](MemTable& t) { return client().TumSiparislerVer(carino, 0, t); },
         kOrderLines + QStringLiteral(" ILKFIYAT STOKHAR_NO ALINANSIPARIS VERILENSIPARIS ELDEKI DURUM")},
        {"OncekiSiparisler2", [&](MemTable& t) { return client().OncekiSiparisler2(carino, t); },
         QStringLiteral(
             "CARINO IDNO TARIH KUR KURTL VERENIDNO KARGO TESLIM VEREN CARIKOD CARIADI VERGI NETTUTAR "
             "TUTAR DURUM KARGOADI VERENINNOTU ALANNOTU SATICINOTU")},
        {"CariEkstreVer2",
         [&](MemTable& t) { return client().CariEkstreVer2(carino, 0, day(QDate::currentDate()), t); },
         QStringLiteral("CARINO TARIH TURADI EVRAK BORC ALACAK KUR BAKIYE D IDNO ACIKLAMA")},
        {"CariEkstreVer2Baslik",
         [&](MemTable& t) { return client().CariEkstreVer2Baslik(carino, day(QDate::currentDate()), t); },
         QStringLiteral("BORC ALACAK")},
        {"FaturaGetir", [&](MemTable& t) { return client().FaturaGetir(carino, invoice, t); },
         QStringLiteral(
             "OEMNO STOKADI FINISHKOD MARKA MODEL ANAGRUP BIRIM STOKHAR_MIKTAR STOKHAR_TLBIRIMFIYATI "
             "STOKHAR_TLTUTAR STOKHAR_INDIRIM1 STOKHAR_INDIRIM2 KDV STOKHAR_TOPLAMINDIRIM "
             "STOKHAR_TOPLAMMASRAF "
             "STOKHAR_NETTLBIRIMFIYATI STOKHAR_NETTLTUTAR OZELKOD BARKOD STOKHAR_HAREKETTARIHI "
             "STOKHAR_HAREKETTIPI2 EVRAKNO STOKHAR_TLVERGI STOKHAR_INDIRIM3 STOKHAR_INDIRIM8 "
             "STOKHAR_DOVIZBIRIMFIYATI STOKHAR_DOVIZVERGI STOKHAR_DOVIZTUTAR IRSALIYEEVRAKNO "
             "STOKHAR_IRSTARIHI "
             "STOKHAR_PARTI STOKHAR_BEDEN STOKHAR_RENK SATIRACIKLMASI STOKHAR_MASRAF1 STOKHAR_MASRAF2 "
             "STOKHAR_DOVIZTOPLAMINDIRIM STOKHAR_DOVIZTOPLAMMASRAF STOKHAR_SAAT STOKHAR_NETDOVIZBIRIMFIYATI "
             "STOKHAR_NETDOVIZTUTAR STOKHAR_KURTL STOKHAR_VADE SIPARISTIPI SIPARISEVRAKNO SIPARISTARIHI "
             "IRSALIYETIPINO IRSALIYETIP2 STOKCARIKOD SUBE_NO STOKHAR_CARINO KUR_KURSIMGE SATICIADI "
             "URETICIKODU DPKOD ENADI PKOD BELGENO IDNO")},
        {"FaturaAltGetir", [&](MemTable& t) { return client().FaturaAltGetir(invoice, t); },
         QStringLiteral("TOPLAM TOPLAMINDIRIM MATRAH KDVTUTAR KDVDAHIL")},
        {"Tahsilat", [&](MemTable& t) { return client().Tahsilat(collection, t); },
         QStringLiteral("Tarih Türü Cins Vade Tutar Açıklama EvrakNo Kur KurTL Ref Saat")},
        {"DosyaListesi2", [&](MemTable& t) { return client().DosyaListesi2(t); },
         QStringLiteral("SIRANO TUR ACIKLAMA DOSYAYOL ILERI")},
        {"KargolarVer", [&](MemTable& t) { return client().KargolarVer(1, t); },
         QStringLiteral("ADI SIRANO UYARI")},
        {"CariAra", [&](MemTable& t) { return client().CariAra(manager, QString(), t); },
         QStringLiteral(
             "CARINO CARIKOD CARIADI SATICISI TLBAKIYE DURUM OZELKOD KOD1 KOD2 KOD3 KOD4 KOD5 TEL1 TEL2 "
             "ILCE IL GSM SEPET YETKILI INDIRIM VADE VADEKONTROLGUN VADEKONTROLAY VERGIDAIRESI VERGINO "
             "ADRES1 ADRES2 ANAGRUP ALTGRUP FAX1 FAX2 EMAIL ALINDI ONAYLANDI GORULDU HAZIRLANDI "
             "PARCALIHAZIRLANDI")},
    };
    // Each case gets a fresh table, so columns from one method cannot leak into the next.
    for (const Case& c : cases) {
        MemTable t;
        // On failure the message names the method and the client's last error text.
        ASSERT_TRUE(c.call(t)) << c.name << ": " << client().lastError().toStdString();
        EXPECT_GT(t.rowCount(), 0) << c.name;
        // Comparing against an empty list makes the failure print exactly which names are missing,
        // followed by the full column list.
        EXPECT_EQ(missing(t, c.columns), QStringList())
            << c.name << " has " << columnsOf(t).join(u' ').toStdString();
    }
    // The Tahsilat table also has the foreign-currency amount with its blank in the name.
    MemTable t;
    ASSERT_TRUE(client().Tahsilat(collection, t));
    // A name with a blank in it cannot go in the blank-separated case list, so it is checked on
    // its own here.
    EXPECT_GE(t.columnIndex(u"Döviz Tutar"), 0);
}

TEST_F(ServerMethodsTest, ColumnsKeepTheirTypesAndCodeNameTablesStartWithTheCode)
{
    // Checks the declared column types as the client decodes them, not only the values.
    MemTable basket;
    ASSERT_TRUE(client().SepetVer(demo::kDealerAccount, basket));
    // Amount and rate columns must be Double even when their values are whole numbers.
    for (const char* name : {"MIKTAR", "TUTAR", "NETTUTAR", "INDIRIMTUTAR", "KDV"})
        EXPECT_EQ(basket.columnType(basket.columnIndex(QString::fromLatin1(name))), FieldType::Double)
            << name;
    EXPECT_EQ(basket.columnType(basket.columnIndex(u"VERILISTARIHI")), FieldType::DateTime);
    EXPECT_EQ(basket.columnType(basket.columnIndex(u"SEC")), FieldType::Int32);
    EXPECT_EQ(basket.columnType(basket.columnIndex(u"SIRANO")), FieldType::Int32);

    // Runs the same shape check over the delivery kinds and then the cargo kinds: column 0 is an
    // Int32 code, column 1 its Text name, and there are at least two rows.
    for (bool delivery : {true, false}) {
        MemTable kinds;
        ASSERT_TRUE(delivery ? client().TeslimVer(kinds) : client().KargoVer(kinds));
        ASSERT_GE(kinds.columnCount(), 2);
        EXPECT_EQ(kinds.columnType(0), FieldType::Int32);
        EXPECT_EQ(kinds.columnType(1), FieldType::Text);
        EXPECT_GE(kinds.rowCount(), 2);
    }
    MemTable counters;
    // The counters are fetched for the dealer's own session. The sign-in also switches the
    // client's session away from the manager for the rest of the test.
    ASSERT_TRUE(client().BalonGetir(signIn(client(), QStringLiteral("M-DEMO")), counters));
    ASSERT_EQ(counters.rowCount(), 1);
    ASSERT_EQ(counters.columnCount(), 5);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(counters.columnType(c), FieldType::Int32);
    EXPECT_EQ(counters.columnType(4), FieldType::Double);
    MemTable basketNow;
    ASSERT_TRUE(client().SepetVer(demo::kDealerAccount, basketNow));
    // The first counter must equal the basket's current line count. The basket is read after the
    // counters, so nothing may change in between. The check relies on the dealer's CARINO being
    // demo::kDealerAccount, as the sign-in test asserts.
    EXPECT_EQ(counters.intAt(0, 0), basketNow.rowCount());
}

TEST_F(ServerMethodsTest, BasketFlowAddChangeMarkDeleteAndSendAnOrder)
{
    // Account 1010 is used only by this flow within this file.
    const int carino = 1010;
    TSonucBilgisi b = managerFor(carino);
    // Emptying first means the row counts below see only the lines this test adds.
    ASSERT_TRUE(client().SepetHepsiniSil(b));
    MemTable found;
    // Two hits are needed, one for each basket line added below.
    ASSERT_TRUE(client().StokAraDulvane(QStringLiteral("FREN"), b, found));
    ASSERT_GE(found.rowCount(), 2);
    const int stock1 = int(found.intAt(0, found.columnIndex(u"STOK_STOKNO")));
    const int stock2 = int(found.intAt(1, found.columnIndex(u"STOK_STOKNO")));

    // A representative sets the price: 100.00 at 10 % with VAT from the catalogue.
    EXPECT_EQ(client().SepetEkle(b, carino, stock1, {}, {}, 3, 18, 100.0, 10.0, b.Sirano(), 0), 1);
    EXPECT_EQ(client().SepetEkle(b, carino, stock2, {}, {}, 2, 18, 50.0, 0.0, b.Sirano(), 0), 1);
    MemTable basket;
    ASSERT_TRUE(client().SepetVer(carino, basket));
    ASSERT_EQ(basket.rowCount(), 2);
    const int cSirano = basket.columnIndex(u"SIRANO");
    // locate moves the table's current record to the matching row, and recNo then gives that row's
    // index.
    basket.locate(u"STOKNO", stock1);
    const int r = basket.recNo();
    // With 3 pieces at 100.00 less 10 %: TUTAR is 3 × 100 = 300, the net unit price is 100 × 0.9 =
    // 90, NETTUTAR is 3 × 90 = 270, and the discount amount is 300 − 270 = 30.
    EXPECT_DOUBLE_EQ(basket.doubleAt(r, basket.columnIndex(u"TUTAR")), 300.0);
    EXPECT_DOUBLE_EQ(basket.doubleAt(r, basket.columnIndex(u"NETBIRIMFIYAT")), 90.0);
    EXPECT_DOUBLE_EQ(basket.doubleAt(r, basket.columnIndex(u"NETTUTAR")), 270.0);
    EXPECT_DOUBLE_EQ(basket.doubleAt(r, basket.columnIndex(u"INDIRIMTUTAR")), 30.0);
    const double vat = basket.doubleAt(r, basket.columnIndex(u"KDV"));
    // VAT is read back from the line rather than assumed from the 18 that was sent. The amount
    // rounds to cents: at KDV 18, 270 × 18 = 4860 gives 48.60.
    EXPECT_DOUBLE_EQ(basket.doubleAt(r, basket.columnIndex(u"VERGITUTARI")), std::round(270.0 * vat) / 100.0);
    EXPECT_EQ(basket.intAt(r, basket.columnIndex(u"SEC")), 1);
    // SIRANO identifies a basket line for the update, mark, delete and order calls that follow.
    const int line1 = int(basket.intAt(r, cSirano));
    basket.locate(u"STOKNO", stock2);
    const int line2 = int(basket.intAt(basket.recNo(), cSirano));

    // Change the first line to 5 pieces; unmark the second.
    EXPECT_EQ(client().SepetGuncelle(b, carino, 0, {}, {}, 5, 18, 100.0, 10.0, b.Sirano(), line1), 1);
    // A SEC value of 0 unmarks the second line, so the order below leaves it out.
    EXPECT_TRUE(client().SepetSecimGuncelle(line2, 0));
    ASSERT_TRUE(client().SepetVer(carino, basket));
    basket.locate(u"SIRANO", line1);
    EXPECT_DOUBLE_EQ(basket.doubleAt(basket.recNo(), basket.columnIndex(u"NETTUTAR")), 450.0);
    basket.locate(u"SIRANO", line2);
    EXPECT_EQ(basket.intAt(basket.recNo(), basket.columnIndex(u"SEC")), 0);

    // Send: only the marked line becomes the order; the unmarked one stays in the basket.
    MemTable before;
    ASSERT_TRUE(client().OncekiSiparisler2(carino, before));
    // The last argument names the cargo firm; the same call with 4 is refused further down.
    EXPECT_EQ(client().SiparisKaydet(b, carino, 2, 1, QStringLiteral("Acil lütfen"), b.Sirano(), 2), true);
    ASSERT_TRUE(client().SepetVer(carino, basket));
    ASSERT_EQ(basket.rowCount(), 1);
    // The line left behind is the unmarked one, and it keeps its SIRANO.
    EXPECT_EQ(basket.intAt(0, cSirano), line2);
    MemTable after;
    ASSERT_TRUE(client().OncekiSiparisler2(carino, after));
    ASSERT_EQ(after.rowCount(), before.rowCount() + 1);
    const int orderId = int(after.intAt(0, after.columnIndex(u"IDNO"))); // newest first
    EXPECT_EQ(after.textAt(0, after.columnIndex(u"VERENINNOTU")), QStringLiteral("Acil lütfen"));
    // The order's total holds only the marked line: 5 × 90 = 450.
    EXPECT_DOUBLE_EQ(after.doubleAt(0, after.columnIndex(u"NETTUTAR")), 450.0);
    MemTable lines;
    ASSERT_TRUE(client().SiparisAyrintisi(carino, orderId, lines));
    ASSERT_EQ(lines.rowCount(), 1);
    EXPECT_DOUBLE_EQ(lines.doubleAt(0, lines.columnIndex(u"MIKTAR")), 5.0);
    // KALAN equals MIKTAR on a new order, since nothing has been delivered yet.
    EXPECT_DOUBLE_EQ(lines.doubleAt(0, lines.columnIndex(u"KALAN")), 5.0);
    // The order footer is looked up by order id alone, with 0 as its first argument. It reports
    // the sender's note and the status, cargo and delivery names by text.
    const auto footer = client().SiparisAytintisiDip(0, orderId);
    ASSERT_TRUE(footer);
    EXPECT_EQ(footer->SizinMesaj(), QStringLiteral("Acil lütfen"));
    EXPECT_EQ(footer->Durumu(), QStringLiteral("Alındı"));
    EXPECT_EQ(footer->Kargo(), QStringLiteral("ARAS KARGO"));
    EXPECT_EQ(footer->TeslimCinsi(), QStringLiteral("Kargo ile Gönderim"));

    // Nothing marked: the order is refused and nothing changes.
    EXPECT_EQ(client().SiparisKaydet(b, carino, 2, 1, QString(), b.Sirano(), 2), false);
    // A cargo firm of another cargo kind is refused as well.
    EXPECT_TRUE(client().SepetSecimGuncelle(line2, 1));
    // The second line is marked again first. So this refusal comes from the cargo firm alone, and
    // the basket must still hold that one line.
    EXPECT_EQ(client().SiparisKaydet(b, carino, 2, 1, QString(), b.Sirano(), 4), false);
    ASSERT_TRUE(client().SepetVer(carino, basket));
    EXPECT_EQ(basket.rowCount(), 1);

    // Delete the last line, then empty an already empty basket.
    EXPECT_EQ(client().SepetSatirSil(b, line2, QStringLiteral("x")), 1);
    EXPECT_EQ(client().SepetSatirSil(b, line2, QStringLiteral("x")), 0);
    EXPECT_EQ(client().SepetHepsiniSil(b), 0);
    ASSERT_TRUE(client().SepetVer(carino, basket));
    EXPECT_EQ(basket.rowCount(), 0);
    EXPECT_GT(basket.columnCount(), 40); // an empty basket keeps its columns
}

// A dealer's price, discount and codes are replaced on the server by the catalogue values shown in
// the dealer's own search.
TEST_F(ServerMethodsTest, DealersOrderAtTheCataloguePriceWhateverTheySend)
{
    TSonucBilgisi dealer = signIn(client(), QStringLiteral("M-DEMO"));
    MemTable found;
    ASSERT_TRUE(client().StokAraDulvane(QStringLiteral("AMORTISOR"), dealer, found));
    ASSERT_GT(found.rowCount(), 0);
    const int stock = int(found.intAt(0, found.columnIndex(u"STOK_STOKNO")));
    // FIYAT and NETFIYAT from the search are what the basket line must end up with.
    const double price = found.doubleAt(0, found.columnIndex(u"FIYAT"));
    const double net = found.doubleAt(0, found.columnIndex(u"NETFIYAT"));
    // The dealer sends a price of 0.01, a 99 % discount and the codes "X" and "Y". The call still
    // succeeds with 1; only the stored values differ from what was sent.
    ASSERT_EQ(client().SepetEkle(dealer, dealer.CARINO(), stock, QStringLiteral("X"), QStringLiteral("Y"), 2,
                                 1, 0.01, 99.0, dealer.Sirano(), 0),
              1);
    MemTable basket;
    ASSERT_TRUE(client().SepetVer(dealer.CARINO(), basket));
    ASSERT_TRUE(basket.locate(u"STOKNO", stock));
    const int r = basket.recNo();
    // BIRIMFIYAT and NETBIRIMFIYAT must equal the catalogue's FIYAT and NETFIYAT, not the 0.01
    // that was sent.
    EXPECT_DOUBLE_EQ(basket.doubleAt(r, basket.columnIndex(u"BIRIMFIYAT")), price);
    EXPECT_DOUBLE_EQ(basket.doubleAt(r, basket.columnIndex(u"NETBIRIMFIYAT")), net);
    EXPECT_NE(basket.textAt(r, basket.columnIndex(u"BARKOD")), QStringLiteral("X"));
    // The line is removed again, so this dealer's basket counts in other tests are left as they
    // were.
    EXPECT_EQ(client().SepetSatirSil(dealer, int(basket.intAt(r, basket.columnIndex(u"SIRANO"))), {}), 1);
}

TEST_F(ServerMethodsTest, RefusesForeignAccountsForgedSessionsAndBadQuantities)
{
    TSonucBilgisi dealer = signIn(client(), QStringLiteral("M-DEMO"));
    MemTable t;
    // Another dealer's account.
    EXPECT_FALSE(client().SepetEkle(dealer, 1005, 1, {}, {}, 1, 18, 1, 0, dealer.Sirano(), 0));
    // Refusals reach the client as HTTP status 500.
    EXPECT_EQ(client().lastHttpStatus(), 500);
    // A record that claims another user on this computer, or a computer nobody registered.
    TSonucBilgisi forged = dealer;
    // The forged record keeps the dealer's computer but claims the manager user and kind 2. The
    // server must check it against the signed-in session rather than trust its fields.
    forged.setSirano(demo::kManagerUser);
    forged.setMusteriTipi(2);
    EXPECT_FALSE(client().SepetHepsiniSil(forged));
    TSonucBilgisi stranger = dealer;
    // Only the computer id changes; the rest of the record is the dealer's real one.
    stranger.setBILGISAYARID(QStringLiteral("NOT-REGISTERED"));
    // The call runs while the dealer's session is still live, so the refusal comes from the
    // unregistered computer id.
    EXPECT_FALSE(client().StokAraDulvane(QStringLiteral("FREN"), stranger, t));
    // An inactive account signs nothing.
    EXPECT_FALSE(
        client().StokAraDulvane(QStringLiteral("FREN"), signIn(client(), QStringLiteral("M-PASIF")), t));
    // A representative does not act for another representative's customer.
    TSonucBilgisi rep = signIn(client(), QStringLiteral("M-TEMSILCI")); // seller 1: accounts 1001, 1004, …
    // Account 1002 lies outside this representative's list given in the comment above.
    rep.setCARINO(1002);
    EXPECT_FALSE(client().SepetEkle(rep, 1002, 1, {}, {}, 1, 18, 1, 0, rep.Sirano(), 0));
    // Quantities outside 1..10000 or fractional, and a stock that does not exist.
    for (double quantity : {0.0, -3.0, 10001.0, 2.5})
        EXPECT_FALSE(
            client().SepetEkle(dealer, dealer.CARINO(), 1, {}, {}, quantity, 18, 1, 0, dealer.Sirano(), 0))
            << quantity;
    // Stock 999999 does not exist in the demo catalogue, so adding it is refused just like the bad
    // quantities above.
    EXPECT_FALSE(
        client().SepetEkle(dealer, dealer.CARINO(), 999999, {}, {}, 1, 18, 1, 0, dealer.Sirano(), 0));
    // Only kind 2 may change a balance price.
    MemTable balances;
    // A real STOKHAR_NO is needed so that the price change below fails on the dealer's kind, not
    // on a missing line.
    ASSERT_TRUE(client().BakiyelerVer(dealer.CARINO(), balances));
    ASSERT_GT(balances.rowCount(), 0);
    const int stokhar = int(balances.intAt(0, balances.columnIndex(u"STOKHAR_NO")));
    // A dealer record is not kind 2, so the price change is refused.
    EXPECT_FALSE(client().BakiyeFiyatDegistir(dealer, 0, 0, stokhar, 1, 1, {}, 1.0, 0));
}

TEST_F(ServerMethodsTest, BalancesChangeDeleteAndReprice)
{
    const int carino = 1001;
    TSonucBilgisi manager = managerFor(carino);
    MemTable balances;
    ASSERT_TRUE(client().BakiyelerVer(carino, balances));
    ASSERT_GT(balances.rowCount(), 1);
    const int cNo = balances.columnIndex(u"STOKHAR_NO");
    const int cLeft = balances.columnIndex(u"KALAN");
    const int first = int(balances.intAt(0, cNo));
    const int second = int(balances.intAt(1, cNo));
    // The undelivered amount of the first balance, read before any change. Asking for open + 1
    // must be refused even after the first change, since open still exceeds what was delivered.
    const double open = balances.doubleAt(0, balances.columnIndex(u"MIKTAR")) -
                        balances.doubleAt(0, balances.columnIndex(u"TESLIMEDILEN"));

    // Sets the first balance to 1. The call answers 1, and KALAN reads 1.0 afterwards.
    EXPECT_EQ(client().BakiyeDegistir(manager, 0, 0, first, 1, 1, {}), 1);
    EXPECT_EQ(client().BakiyeDegistir(manager, 0, 0, first, open + 1, open + 1, {}),
              0); // more than undelivered
    // A price of 200 at 25 % gives NETBIRIMFIYAT 200 × 0.75 = 150.
    EXPECT_EQ(client().BakiyeFiyatDegistir(manager, 0, 0, first, 1, 1, {}, 200.0, 25.0), 1);
    ASSERT_TRUE(client().BakiyelerVer(carino, balances));
    // The table is reloaded, so rows are found again by STOKHAR_NO rather than by position.
    ASSERT_TRUE(balances.locate(u"STOKHAR_NO", first));
    const int r = balances.recNo();
    EXPECT_DOUBLE_EQ(balances.doubleAt(r, cLeft), 1.0);
    EXPECT_DOUBLE_EQ(balances.doubleAt(r, balances.columnIndex(u"BIRIMFIYAT")), 200.0);
    EXPECT_DOUBLE_EQ(balances.doubleAt(r, balances.columnIndex(u"NETBIRIMFIYAT")), 150.0);
    // ILKFIYAT keeps the first price and does not follow the change to 200.
    EXPECT_NE(balances.doubleAt(r, balances.columnIndex(u"ILKFIYAT")), 200.0);

    // BakiyeDuzenle leaves no balance on the second line, so BakiyelerVer stops listing it.
    EXPECT_EQ(client().BakiyeDuzenle(manager, 0, 0, second, 1, 1, {}), 1);
    ASSERT_TRUE(client().BakiyelerVer(carino, balances));
    EXPECT_FALSE(balances.locate(u"STOKHAR_NO", second)); // no balance left, no longer listed
    EXPECT_TRUE(balances.locate(u"STOKHAR_NO", first));
}

TEST_F(ServerMethodsTest, StatementWithOpeningTotalsAddsUp)
{
    const int carino = 1003;
    // Day numbers from day(), so "from" is exactly 200 days before today.
    const double today = day(QDate::currentDate());
    const double from = today - 200;
    MemTable opening, movements, openingAtEnd;
    ASSERT_TRUE(client().CariEkstreVer2Baslik(carino, from, opening));
    ASSERT_TRUE(client().CariEkstreVer2(carino, from, today, movements));
    // Opening totals taken at tomorrow cover every entry up to and including today. They must
    // therefore equal the opening at "from" plus every movement from "from" to today.
    ASSERT_TRUE(client().CariEkstreVer2Baslik(carino, today + 1, openingAtEnd));
    ASSERT_EQ(opening.rowCount(), 1);
    // Columns 0 and 1 are read by position here; the sums below read BORC and ALACAK by name.
    EXPECT_GT(opening.doubleAt(0, 0) + opening.doubleAt(0, 1), 0.0); // two years of history before
    double debit = opening.doubleAt(0, opening.columnIndex(u"BORC"));
    double credit = opening.doubleAt(0, opening.columnIndex(u"ALACAK"));
    double previous = 0;
    // Adds each movement's debit and credit onto the opening totals while checking that its date
    // lies in the window.
    for (int r = 0; r < movements.rowCount(); ++r) {
        debit += movements.doubleAt(r, movements.columnIndex(u"BORC"));
        credit += movements.doubleAt(r, movements.columnIndex(u"ALACAK"));
        const double date = movements.doubleAt(r, movements.columnIndex(u"TARIH"));
        EXPECT_GE(date, from);
        EXPECT_LT(date, today + 1);
        // previous starts at 0, below any real date, so the first row always passes.
        EXPECT_GE(date, previous); // in date order, for the running balance
        previous = date;
    }
    // A tolerance of 0.011 allows a one-cent rounding difference between summed lines and the
    // server's total.
    EXPECT_NEAR(debit, openingAtEnd.doubleAt(0, openingAtEnd.columnIndex(u"BORC")), 0.011);
    EXPECT_NEAR(credit, openingAtEnd.doubleAt(0, openingAtEnd.columnIndex(u"ALACAK")), 0.011);
}

TEST_F(ServerMethodsTest, InvoiceTotalsMatchTheirLinesAndReceiptsArePdf)
{
    // Scans the accounts' full statements until it has checked one sales invoice and found one
    // collection that has a receipt.
    bool invoiceSeen = false, receiptSeen = false;
    // The loop stops at the first account after both are seen, or after account 1012.
    for (int carino = 1001; carino <= 1012 && !(invoiceSeen && receiptSeen); ++carino) {
        MemTable movements;
        // A start day of 0 is 30 December 1899, so the whole history is listed.
        ASSERT_TRUE(client().CariEkstreVer2(carino, 0, day(QDate::currentDate()), movements));
        for (int r = 0; r < movements.rowCount(); ++r) {
            const QString kind = movements.textAt(r, movements.columnIndex(u"TURADI"));
            const int id = int(movements.intAt(r, movements.columnIndex(u"IDNO")));
            // Unlike the column test, only the exact kind "Satış Faturası" counts here.
            if (kind == QStringLiteral("Satış Faturası") && !invoiceSeen) {
                MemTable lines, totals;
                ASSERT_TRUE(client().FaturaGetir(carino, id, lines));
                ASSERT_TRUE(client().FaturaAltGetir(id, totals));
                double net = 0;
                for (int l = 0; l < lines.rowCount(); ++l)
                    net += lines.doubleAt(l, lines.columnIndex(u"STOKHAR_NETTLTUTAR"));
                // MATRAH must equal the sum of the lines' STOKHAR_NETTLTUTAR within a cent.
                EXPECT_NEAR(totals.doubleAt(0, totals.columnIndex(u"MATRAH")), net, 0.011);
                // The VAT-inclusive total must equal the invoice's debit on the statement.
                EXPECT_NEAR(totals.doubleAt(0, totals.columnIndex(u"KDVDAHIL")),
                            movements.doubleAt(r, movements.columnIndex(u"BORC")), 0.011);
                invoiceSeen = true;
            }
            if (kind == QLatin1String("Tahsilat") && !receiptSeen) {
                // Maps a collection id to a receipt number. A value of 0 or less means that
                // collection has no receipt, and the search goes on.
                const auto receipt = client().SanalposSiranoVer(id);
                ASSERT_TRUE(receipt);
                if (*receipt > 0) {
                    qint64 size = -1;
                    // Size is an output parameter. It must equal the length of the bytes returned,
                    // and the bytes must start with a PDF header.
                    const auto pdf = client().SAnalPosPdfVer(*receipt, size);
                    ASSERT_TRUE(pdf);
                    EXPECT_EQ(size, pdf->size());
                    EXPECT_TRUE(pdf->startsWith("%PDF-"));
                    receiptSeen = true;
                }
            }
        }
    }
    EXPECT_TRUE(invoiceSeen);
    EXPECT_TRUE(receiptSeen);
    qint64 size = -1;
    // A receipt number of nobody's is refused like another account's.
    EXPECT_FALSE(client().SAnalPosPdfVer(987654, size));
    EXPECT_EQ(client().lastHttpStatus(), 500);
}

TEST_F(ServerMethodsTest, SearchFoldsAccentsMatchesCodesAndOemNumbers)
{
    const TSonucBilgisi dealer = signIn(client(), QStringLiteral("M-DEMO"));
    MemTable accented, plain;
    // Accented lower case and plain upper case must find the same number of rows.
    ASSERT_TRUE(client().StokAraDulvane(QStringLiteral("şanzıman"), dealer, accented));
    ASSERT_TRUE(client().StokAraDulvane(QStringLiteral("SANZIMAN"), dealer, plain));
    EXPECT_GT(plain.rowCount(), 0);
    EXPECT_EQ(accented.rowCount(), plain.rowCount());
    // Every hit must contain the folded word in its name or in its main group, not in some other
    // column.
    for (int r = 0; r < plain.rowCount(); ++r)
        EXPECT_TRUE(
            foldForSearch(plain.textAt(r, plain.columnIndex(u"ADI"))).contains(QStringLiteral("SANZIMAN")) ||
            foldForSearch(plain.textAt(r, plain.columnIndex(u"ANAGRUP")))
                .contains(QStringLiteral("SANZIMAN")));

    // A stock code and an OEM number, with and without its blanks, find the item.
    MemTable any;
    ASSERT_TRUE(client().StokAraDulvane(QStringLiteral("FREN"), dealer, any));
    ASSERT_GT(any.rowCount(), 0);
    // The first FREN hit supplies a stock number, its code and its first OEM number for the
    // lookups below.
    const int stock = int(any.intAt(0, any.columnIndex(u"STOK_STOKNO")));
    const QString code = any.textAt(0, any.columnIndex(u"BARKOD"));
    const QString oem = any.textAt(0, any.columnIndex(u"OEM1"));
    // Four spellings: the code, the OEM number, the OEM number with blanks and hyphens removed,
    // and the code padded with blanks. QString(oem) makes a copy, because remove changes the
    // string it is called on.
    for (const QString& text :
         {code, oem, QString(oem).remove(u' ').remove(u'-'), QString(u' ' + code + u' ')}) {
        MemTable hit;
        ASSERT_TRUE(client().StokAraDulvane(text, dealer, hit)) << text.toStdString();
        // The stock only has to be among the hits, not first. findRow answers −1 when it is
        // absent.
        EXPECT_GE(hit.findRow(hit.columnIndex(u"STOK_STOKNO"), stock), 0) << text.toStdString();
    }
    // No hit: zero rows with the columns kept. Two words narrow the search.
    MemTable none;
    ASSERT_TRUE(client().StokAraDulvane(QStringLiteral("QQQZZZ"), dealer, none));
    EXPECT_EQ(none.rowCount(), 0);
    // An empty result still carries every stock-list column.
    EXPECT_EQ(missing(none, kStockList), QStringList());
    MemTable narrow;
    // Every hit of a two-word search must have the second word as its MARKA. A search with no hits
    // would pass this loop unchecked.
    ASSERT_TRUE(client().StokAraDulvane(QStringLiteral("FREN FIAT"), dealer, narrow));
    for (int r = 0; r < narrow.rowCount(); ++r)
        EXPECT_EQ(narrow.textAt(r, narrow.columnIndex(u"MARKA")), QStringLiteral("FIAT"));
    // Too short a text is refused.
    EXPECT_FALSE(client().StokAraDulvane(QStringLiteral(" A "), dealer, none));
}

TEST_F(ServerMethodsTest, PricesFollowCampaignAndDiscountRules)
{
    const TSonucBilgisi dealer = signIn(client(), QStringLiteral("M-DEMO"));
    MemTable campaign;
    ASSERT_TRUE(client().KampanyaliVer(dealer.CARINO(), dealer.MusteriTipi(), campaign));
    ASSERT_GT(campaign.rowCount(), 0);
    // Campaign rows must be cheaper than ESKIFIYAT, flagged K = 1, and carry no further discount,
    // so NETFIYAT equals FIYAT.
    for (int r = 0; r < campaign.rowCount(); ++r) {
        const double old = campaign.doubleAt(r, campaign.columnIndex(u"ESKIFIYAT"));
        const double price = campaign.doubleAt(r, campaign.columnIndex(u"FIYAT"));
        const double vat = campaign.doubleAt(r, campaign.columnIndex(u"KDV"));
        EXPECT_LT(price, old);
        EXPECT_EQ(campaign.intAt(r, campaign.columnIndex(u"K")), 1);
        EXPECT_DOUBLE_EQ(campaign.doubleAt(r, campaign.columnIndex(u"NETFIYAT")), price);
        // VAT-inclusive price within half a cent. For example, 100 at KDV 18 gives 118.00.
        EXPECT_NEAR(campaign.doubleAt(r, campaign.columnIndex(u"KDVDAHIL")), price * (1 + vat / 100), 0.006);
    }
    MemTable fresh;
    ASSERT_TRUE(client().YenilerVer(dealer.CARINO(), fresh));
    ASSERT_GT(fresh.rowCount(), 0);
    // New items are flagged Y = 1 and discounted by INDIRIM. For example, 50 at 10 gives 45 within
    // a cent.
    for (int r = 0; r < fresh.rowCount(); ++r) {
        EXPECT_EQ(fresh.intAt(r, fresh.columnIndex(u"Y")), 1);
        const double price = fresh.doubleAt(r, fresh.columnIndex(u"FIYAT"));
        const double discount = fresh.doubleAt(r, fresh.columnIndex(u"INDIRIM"));
        EXPECT_NEAR(fresh.doubleAt(r, fresh.columnIndex(u"NETFIYAT")), price * (1 - discount / 100), 0.011);
    }
    // Two-decimal rounding of the line amounts.
    const auto a = lineAmounts(3, 0.25, 50, 18);
    // For 3 pieces at 0.25 with 50 % off and 18 % VAT: TUTAR is 0.75 and the net unit price 0.125
    // is held as 0.12. The expected NETTUTAR is 3 × 0.12 = 0.36, not 0.375, so the unit price is
    // rounded before it is multiplied. The discount amount is then 0.75 − 0.36 = 0.39.
    EXPECT_DOUBLE_EQ(a.netBirimFiyat, 0.12);
    EXPECT_DOUBLE_EQ(a.netTutar, 0.36);
    EXPECT_DOUBLE_EQ(a.tutar, 0.75);
    EXPECT_DOUBLE_EQ(a.indirimTutar, 0.39);
}

TEST_F(ServerMethodsTest, RepresentativesSeeTheirCustomersAndCounts)
{
    const TSonucBilgisi rep = signIn(client(), QStringLiteral("M-TEMSILCI"));
    MemTable mine, all;
    ASSERT_TRUE(client().CariAra(rep, QString(), mine));
    // The manager's list is fetched for comparison. The next line signs the representative in
    // again, because later calls use that session.
    ASSERT_TRUE(client().CariAra(signIn(client(), QStringLiteral("M-MUDUR")), QString(), all));
    signIn(client(), QStringLiteral("M-TEMSILCI"));
    // The demo data holds 40 customers in all. The representative sees some of them but not all.
    EXPECT_EQ(all.rowCount(), 40);
    EXPECT_GT(mine.rowCount(), 0);
    EXPECT_LT(mine.rowCount(), all.rowCount());
    // Each listed customer's SATICISI must be the representative's own seller name.
    for (int r = 0; r < mine.rowCount(); ++r)
        EXPECT_EQ(mine.textAt(r, mine.columnIndex(u"SATICISI")), rep.SaticiAdi());
    MemTable search;
    // A lower-case accented query must find an upper-case name.
    ASSERT_TRUE(client().CariAra(rep, QStringLiteral("özkan"), search)); // folded like the catalogue
    ASSERT_GT(search.rowCount(), 0);
    EXPECT_TRUE(search.textAt(0, search.columnIndex(u"CARIADI")).startsWith(QStringLiteral("ÖZKAN")));

    // The basket count must equal the number of rows CariSepetVer lists with argument 1.
    const auto baskets = client().SepetSayisi(rep);
    ASSERT_TRUE(baskets);
    MemTable withBasket;
    ASSERT_TRUE(client().CariSepetVer(rep, 1, withBasket));
    EXPECT_EQ(*baskets, withBasket.rowCount());
    // The per-status counts and CariSepetVer with argument 7 must both show shipped customers.
    const auto counts = client().TusSonuclariVer(rep);
    ASSERT_TRUE(counts);
    MemTable shipped;
    ASSERT_TRUE(client().CariSepetVer(rep, 7, shipped));
    EXPECT_GT(counts->SevkEdildi(), 0);
    EXPECT_GT(shipped.rowCount(), 0);
    // A dealer does not list customers.
    EXPECT_FALSE(client().CariAra(signIn(client(), QStringLiteral("M-DEMO")), QString(), search));
}

TEST_F(ServerMethodsTest, CustomerBalanceDirectionTravelsAsText)
{
    MemTable all;
    // Reads the manager's full list, so that both balance directions appear.
    ASSERT_TRUE(client().CariAra(signIn(client(), QStringLiteral("M-MUDUR")), QString(), all));
    const int durum = all.columnIndex(u"DURUM");
    const int bakiye = all.columnIndex(u"TLBAKIYE");
    ASSERT_GE(durum, 0);
    EXPECT_EQ(all.columnType(durum), FieldType::Text);
    QSet<QString> seen;
    for (int r = 0; r < all.rowCount(); ++r) {
        const QString direction = all.textAt(r, durum);
        seen.insert(direction);
        // DURUM is empty exactly when TLBAKIYE is zero. Otherwise it names the direction of the
        // balance as text.
        EXPECT_EQ(direction.isEmpty(), all.doubleAt(r, bakiye) == 0.0) << r;
    }
    EXPECT_TRUE(seen.contains(QStringLiteral("Borç")));
    EXPECT_TRUE(seen.contains(QStringLiteral("Alacak")));
    // The stock lists keep their numeric status column of the same name.
    MemTable stocks;
    ASSERT_TRUE(client().StokAraDulvane(QStringLiteral("FILTRE"), signIn(client(), QStringLiteral("M-DEMO")),
                                        stocks));
    // In stock lists, the column of the same name stays an Int32.
    EXPECT_EQ(stocks.columnType(stocks.columnIndex(u"DURUM")), FieldType::Int32);
}

TEST_F(ServerMethodsTest, PicturesFilesAdvertsAndNewsTravelWhole)
{
    // A stock with a picture answers the same JPEG every time; one without answers nothing.
    MemTable found;
    ASSERT_TRUE(
        client().StokAraDulvane(QStringLiteral("FILTRE"), signIn(client(), QStringLiteral("M-DEMO")), found));
    // The ternary chooses which variable takes the stock number, so each keeps the last matching
    // stock. A stock number of 0 would count as not found at the assertion.
    int with = 0, without = 0;
    for (int r = 0; r < found.rowCount(); ++r)
        (found.intAt(r, found.columnIndex(u"RESIM")) == 1 ? with : without) =
            int(found.intAt(r, found.columnIndex(u"STOK_STOKNO")));
    ASSERT_TRUE(with && without);
    qint64 size = -1;
    const auto jpeg = client().ResimVer5(with, size);
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(size, jpeg->size());
    // The bytes must decode as a JPEG image.
    EXPECT_FALSE(QImage::fromData(*jpeg, "JPG").isNull());
    qint64 again = -1;
    // A second request must return identical bytes; the optionals are compared by value.
    EXPECT_EQ(client().ResimVer5(with, again), jpeg);
    const auto none = client().ResimVer5(without, size);
    ASSERT_TRUE(none);
    // A stock without a picture still succeeds, but with size 0.
    EXPECT_EQ(size, 0);

    // Files: every one of the seven type codes, each downloadable under its own name.
    MemTable files;
    ASSERT_TRUE(client().DosyaListesi2(files));
    std::set<QString> extensions;
    for (int r = 0; r < files.rowCount(); ++r) {
        const QString path = files.textAt(r, files.columnIndex(u"DOSYAYOL"));
        // The extension runs from the last dot and is upper-cased. If a path has no dot,
        // lastIndexOf gives −1 and mid returns the whole path.
        extensions.insert(path.mid(path.lastIndexOf(u'.')).toUpper());
        QString name;
        qint64 fileSize = -1;
        // Each listed file is downloaded by its SIRANO. The size and the file name come back
        // through the output parameters.
        const auto bytes =
            client().BelgeIndir(int(files.intAt(r, files.columnIndex(u"SIRANO"))), fileSize, name);
        ASSERT_TRUE(bytes);
        EXPECT_EQ(fileSize, bytes->size());
        EXPECT_GT(fileSize, 0);
        // The download's name must be the tail of its listed path.
        EXPECT_TRUE(path.endsWith(name)) << name.toStdString();
    }
    // Each of the seven extensions must occur at least once among the listed paths.
    for (const char* ext : {".PDF", ".XLSX", ".JPG", ".DOCX", ".PPTX", ".MDB", ".TXT"})
        EXPECT_TRUE(extensions.count(QLatin1String(ext))) << ext;

    // Banner: an animated GIF of several frames.
    qint64 bannerSize = -1;
    const auto banner = client().BannerResimVer(bannerSize);
    ASSERT_TRUE(banner);
    EXPECT_EQ(bannerSize, banner->size());
    QBuffer buffer;
    buffer.setData(*banner);
    // Reads the banner from memory as a GIF to count its frames and check its size of 480 × 120.
    QImageReader reader(&buffer, "gif");
    EXPECT_GE(reader.imageCount(), 2);
    EXPECT_EQ(reader.size(), QSize(480, 120));

    // Adverts: count, pictures as hexadecimal JPEG, action texts; past the end is no record.
    const auto count = client().AcilisReklamAdet();
    ASSERT_TRUE(count);
    ASSERT_GE(*count, 3);
    QStringList actions;
    for (int i = 0; i < *count; ++i) {
        const auto advert = client().AcilisREklamVer(i);
        ASSERT_TRUE(advert);
        // Each advert's picture arrives as hexadecimal text. It is turned back into bytes and must
        // decode as a JPEG.
        EXPECT_FALSE(QImage::fromData(QByteArray::fromHex(advert->Resim().toLatin1()), "JPG").isNull());
        actions.append(advert->Arama());
    }
    EXPECT_TRUE(actions.contains(QStringLiteral("#KAMPANYA#")));
    EXPECT_TRUE(actions.contains(QStringLiteral("#YENİ#")));
    // The index one past the end answers no record.
    EXPECT_FALSE(client().AcilisREklamVer(*count));
    const auto screens = client().AcilisEkranlarVer2();
    ASSERT_TRUE(screens);
    EXPECT_GE(screens->Ekranlar().size(), 3);
    const auto news = client().KayanYaziGetir();
    ASSERT_TRUE(news);
    // The scrolling text carries HTML bold markup.
    EXPECT_TRUE(news->contains(QStringLiteral("<b>")));
}

TEST_F(ServerMethodsTest, ReportsArePdfFiles)
{
    const double today = day(QDate::currentDate());
    // The first tuple fixes the element type as int, int and QString; the braced entries after it
    // are built as that same type. Both reports 6 and 7 are requested, with a customer and without
    // one.
    for (const auto& [report, carino, seller] : {std::tuple{6, 1001, QStringLiteral("MEHMET YILDIRIM")},
                                                 {6, 0, QStringLiteral(".")},
                                                 {6, 0, QStringLiteral("TEMSILCI")},
                                                 {7, 1001, QStringLiteral("MEHMET YILDIRIM")}}) {
        qint64 size = -1;
        // The report number is passed as both of the first two arguments, followed by a 365-day
        // window ending today.
        const auto pdf = client().RaporGetir(report, report, 4, carino, seller, today - 365, today, size);
        ASSERT_TRUE(pdf) << client().lastError().toStdString();
        EXPECT_EQ(size, pdf->size());
        EXPECT_TRUE(pdf->startsWith("%PDF-")) << report;
    }
    qint64 size = -1;
    // An unknown report number still succeeds, but answers no bytes: its size is 0.
    const auto unknown = client().RaporGetir(99, 99, 4, 1001, QString(), today, today, size);
    ASSERT_TRUE(unknown);
    EXPECT_EQ(size, 0);
}

TEST_F(ServerMethodsTest, MailsAndExitNoticesAreRecorded)
{
    signIn(client(), QStringLiteral("M-DEMO"));
    // Must come after the dealer signs in; the next call shows that only this computer's card is
    // answered.
    const auto card = client().MobilCariBilgisiGetir(0, QStringLiteral("M-DEMO"));
    ASSERT_TRUE(card);
    EXPECT_FALSE(card->CARIADI().isEmpty());
    EXPECT_FALSE(card->ADRES1().isEmpty());
    EXPECT_EQ(card->KULLANICIADI(), QStringLiteral("DEMO"));
    // Only the signed-in computer's own card.
    EXPECT_FALSE(client().MobilCariBilgisiGetir(0, QStringLiteral("M-BAYI3")));

    // Sends a mail built from the card's own fields and answers 1.
    EXPECT_EQ(client().MailGonserCari(QStringLiteral("M-DEMO"), QStringLiteral("Şifre Unutma Bilgilendirme"),
                                      card->CARIADI(), card->ADRES1(), card->ADRES2(), card->ILCE(),
                                      card->SEHIR(), card->TEL1(), card->FAX1(), card->VERGIDAIRESI(),
                                      card->VERGINO(), card->YETKILI(), card->KULLANICIADI(), card->SIFRE(),
                                      card->MAIL(), QString()),
              1);
    // The body holds quotes and a comma. The database check below looks for its text inside a
    // stored mail.
    EXPECT_EQ(client().MailGonserCariNormal(QStringLiteral("M-DEMO"), QStringLiteral("Konu"), {}, {}, {}, {},
                                            {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                            QStringLiteral("\"Merhaba dünya\",12")),
              1);
    // The exit notice needs a live session record and answers true.
    EXPECT_TRUE(client().CikisGonder(signIn(client(), QStringLiteral("M-DEMO"))));
    // Reads the mails table directly. At least the two mails sent here must be stored, and exactly
    // one must contain the body text.
    Query mails(s_server->db(),
                QStringLiteral("SELECT COUNT(*), SUM(CASE WHEN icerik LIKE '%Merhaba dünya%' THEN 1 ELSE 0 END)"
                               " FROM mailler"));
    ASSERT_TRUE(mails.first()) << mails.error().toStdString();
    EXPECT_GE(mails.value(0).toInt(), 2);
    EXPECT_EQ(mails.value(1).toInt(), 1);
}

TEST_F(ServerMethodsTest, WrongParameterCountsKindsAndUnknownMethodsAreErrors)
{
    std::vector<wire::Value> outputs;
    // Method specs are looked up by name from the method table; the later calls reuse their names.
    const MethodSpec* echo = findMethod(u"EchoString");
    ASSERT_TRUE(echo);
    // EchoString called with no parameters fails on the parameter count.
    EXPECT_FALSE(client().call(*echo, {}, outputs));
    const MethodSpec* basket = findMethod(u"SepetVer");
    // Calls the method table directly, without HTTP. A null or a string where an int32 is due is
    // an error, and so is an unknown name.
    EXPECT_FALSE(s_server->methods->call(basket->name, {std::monostate{}}).ok()); // null for an int32
    EXPECT_FALSE(s_server->methods->call(basket->name, {QStringLiteral("1001")}).ok());
    EXPECT_FALSE(s_server->methods->call(QStringLiteral("NoSuchMethod"), {}).ok());
    // JSON text of the wrong type in place of a session record is refused.
    const auto bad =
        s_server->methods->call(QStringLiteral("CikisGonder"), {wire::JsonText{"{\"type\":\"x\"}"}});
    EXPECT_FALSE(bad.ok());
    // Quotes, a semicolon and a comment marker must come back exactly as sent.
    const auto good = s_server->methods->call(echo->name, {QStringLiteral("ş'\"; DROP TABLE stoklar; --")});
    ASSERT_TRUE(good.ok());
    EXPECT_EQ(std::get<QString>(good.value()[0]), QStringLiteral("ş'\"; DROP TABLE stoklar; --"));
}

} // namespace

// Who signs in from a machine is kept in memory for a moment between calls: a change made in this
// process shows at once, one made by another process (the administration command) within that moment.
TEST_F(ServerMethodsTest, MachineRegistrationsShowAtOnceHereAndSoonFromAnotherProcess)
{
    // A computer registered only for this test and removed again at its end.
    const QString machine = QStringLiteral("M-GECICI");
    // A Store over the server's own database connection, so its changes count as made in this
    // process.
    Store here(s_server->db());
    ASSERT_TRUE(here.registerMachine(machine, QStringLiteral("DEMO")).ok());
    TSonucBilgisi record = signIn(client(), machine);
    ASSERT_TRUE(record.Varmi());
    // A caller signed in on that computer, used by the direct method calls below.
    Caller caller = signedInCaller(*s_server->methods, machine);
    // The methods themselves: the HTTP side keeps catalogue answers for a while of its own.
    QString refusal;
    // Calls the method table directly with the session record as JSON text, so a cache on the HTTP
    // side cannot hide a change. It keeps the error text of any refusal and answers whether the
    // call succeeded.
    auto search = [&] {
        const auto answer = s_server->methods->call(
            QStringLiteral("StokAraDulvane"),
            {QStringLiteral("FRE"), wire::JsonText{json::recordToJsonText(&record)}}, caller);
        // The answer tests true only when it holds a value. Otherwise its error text is kept.
        refusal = answer ? QString() : answer.error();
        return answer.ok();
    };
    ASSERT_TRUE(search()) << refusal.toStdString();

    // Removed through this process's own Store, so the very next search is refused.
    ASSERT_TRUE(here.removeMachine(machine).value());
    EXPECT_FALSE(search());
    EXPECT_TRUE(refusal.contains(QStringLiteral("Oturum geçersiz"))) << refusal.toStdString();
    ASSERT_TRUE(here.registerMachine(machine, QStringLiteral("DEMO")).ok());
    EXPECT_TRUE(search()) << refusal.toStdString();

    // Another process: its own connection to the file, its own count of changes.
    {
        // A second connection to the same database address stands in for the administration
        // command. Its changes reach this process's in-memory facts only after they expire.
        Database elsewhere(s_server->db().address());
        QString error;
        ASSERT_TRUE(elsewhere.open(&error)) << error.toStdString();
        ASSERT_TRUE(Store(elsewhere).removeMachine(machine).value());
    }
    QElapsedTimer waited;
    waited.start();
    // Polls every 50 ms while the search still succeeds. The bound is three times
    // Store::kFactsLifetime, taking its count() times 1000 as milliseconds.
    while (search() && waited.elapsed() < 3 * 1000 * Store::kFactsLifetime.count())
        QThread::msleep(50);
    EXPECT_FALSE(search()); // refused well within three lifetimes

    // Given to another user by another process: that user's session is taken at once.
    {
        Database elsewhere(s_server->db().address());
        QString error;
        ASSERT_TRUE(elsewhere.open(&error)) << error.toStdString();
        // Registers the same computer again, this time for the user BAYI3, from the second
        // connection.
        ASSERT_TRUE(Store(elsewhere).registerMachine(machine, QStringLiteral("BAYI3")).ok());
    }
    EXPECT_FALSE(search()); // the session signed in as DEMO: that user no longer signs in there
    // Signs in anew and rebuilds the caller, so the search uses a session for the new user.
    record = signIn(client(), machine);
    caller = signedInCaller(*s_server->methods, machine);
    EXPECT_EQ(record.ADI(), QStringLiteral("BAYI3"));
    EXPECT_TRUE(search()) << refusal.toStdString();
    // Removes the test computer again, so later tests do not see it.
    ASSERT_TRUE(here.removeMachine(machine).value());
}

// The previous-orders list carries each order's status by name, as its detail does.
TEST_F(ServerMethodsTest, PreviousOrdersCarryTheStatusName)
{
    // Checks that each previous order's DURUM is one of six status names, and that together they
    // cover all six.
    const TSonucBilgisi dealer = signIn(client(), QStringLiteral("M-DEMO"));
    MemTable orders;
    ASSERT_TRUE(client().OncekiSiparisler2(dealer.CARINO(), orders)) << client().lastError().toStdString();
    ASSERT_GT(orders.rowCount(), 0);
    const int cStatus = orders.columnIndex(u"DURUM");
    ASSERT_GE(cStatus, 0);
    EXPECT_EQ(orders.columnType(cStatus), FieldType::Text);
    const QSet<QString> names = {QStringLiteral("Alındı"),     QStringLiteral("Onaylandı"),
                                 QStringLiteral("Görüldü"),    QStringLiteral("Parçalı Hazırlandı"),
                                 QStringLiteral("Hazırlandı"), QStringLiteral("Sevk Edildi")};
    QSet<QString> seen;
    for (int r = 0; r < orders.rowCount(); ++r) {
        const QString status = orders.textAt(r, cStatus);
        EXPECT_TRUE(names.contains(status)) << status.toStdString();
        seen.insert(status);
        // The same name as the order's own detail.
        const int idno = int(orders.intAt(r, orders.columnIndex(u"IDNO")));
        // Only the first three orders are checked against their footers, which keeps the number of
        // calls small.
        if (r < 3) {
            const auto footer = client().SiparisAytintisiDip(0, idno);
            ASSERT_TRUE(footer) << client().lastError().toStdString();
            EXPECT_EQ(footer->Durumu(), status);
        }
    }
    // The two sets must match exactly: every name occurs at least once, and no other names appear.
    EXPECT_EQ(seen, names); // the demo dealer has orders in every status
}
