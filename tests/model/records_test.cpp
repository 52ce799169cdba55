/*
 * Checks the JSON form of server records. Each object carries a type name, an id and a fields
 * object whose keys are the member names with an F prefix, written in declaration order.
 * recordToJsonText writes that text. recordFromJson reads it into a std::optional and, on
 * malformed input, returns false with an error text and leaves the optional empty. The tests cover
 * defaults, full round trips, reordered, unknown, missing and null fields, nested arrays with back
 * references, escaping and the shortest-text writer used for doubles.
 */
#include "model/RecordJson.h"

#include <QJsonDocument>
#include <QLocale>
#include <cmath>
#include <gtest/gtest.h>
#include <random>

using namespace kestrova;
using namespace kestrova::json;

namespace {
// QJsonDocument accepts only an object or an array at the top level, so the text is wrapped in
// brackets and the first element taken; this lets a bare string or null be parsed too.
QJsonValue parse(const QByteArray& text)
{
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson("[" + text + "]", &err);
    EXPECT_EQ(err.error, QJsonParseError::NoError) << text.constData();
    return doc.array().at(0);
}

// Sets each of TSonucBilgisi's 20 fields, with MusteriTipi and Version away from their default of
// 1 and a quote inside CariAdi. A field that is dropped or mis-escaped in a copy or round trip
// then shows up.
TSonucBilgisi filledSession()
{
    TSonucBilgisi s;
    s.setBILGISAYARID("WD-WCAV12345678");
    s.setSaticiMail("satis@kestrova.com.tr");
    s.setSirano(42);
    s.setCariAdi("ÖZTÜRK OTO YEDEK PARÇA \"LTD\"");
    s.setSIFRE("GİZLİ");
    s.setSaticiNo(7);
    s.setCARINO(1203);
    s.setAKTIF(1);
    s.setKullanicimail("oz@example.com");
    s.setADI("MEHMET");
    s.setSaticiTelefon("0212 555 00 00");
    s.setcarikod("120.01.003");
    s.setVarmi(true);
    s.setSaticiAdi("AHMET YILMAZ");
    s.setBilgiSayarAdi("BAYI-PC");
    s.setDisip("127.0.0.1");
    s.setIcip("192.168.1.20");
    s.setBilgisayarKullanici("mehmet");
    s.setMusteriTipi(2);
    s.setVersion(24);
    return s;
}
} // namespace

TEST(Records, FreshSessionMarshalsDefaultsInDeclarationOrder)
{
    // Create yields the values a fresh record must marshal: MusteriTipi and Version are 1, the
    // rest empty, zero or false, and the first object written gets id 1.
    const TSonucBilgisi s = TSonucBilgisi::Create();
    EXPECT_EQ(recordToJsonText(&s),
              QByteArray("{\"type\":\"baglantiu.TSonucBilgisi\",\"id\":1,\"fields\":{"
                         "\"FBILGISAYARID\":\"\",\"FSaticiMail\":\"\",\"FSirano\":0,\"FCariAdi\":\"\","
                         "\"FSIFRE\":\"\",\"FSaticiNo\":0,\"FCARINO\":0,\"FAKTIF\":0,\"FKullanicimail\":\"\","
                         "\"FADI\":\"\",\"FSaticiTelefon\":\"\",\"Fcarikod\":\"\",\"FVarmi\":false,"
                         "\"FSaticiAdi\":\"\",\"FBilgiSayarAdi\":\"\",\"FDisip\":\"\",\"FIcip\":\"\","
                         "\"FBilgisayarKullanici\":\"\",\"FMusteriTipi\":1,\"FVersion\":1}}"));
    TSonucBilgisi* none = nullptr;
    // A null record pointer marshals as the JSON literal null.
    EXPECT_EQ(recordToJsonText(none), QByteArray("null"));
}

TEST(Records, KopyalaAndRoundTripPreserveEveryField)
{
    const TSonucBilgisi src = filledSession();
    TSonucBilgisi copy;
    copy.Kopyala(src);
    // Comparing the written texts checks all 20 fields of the copy in one expectation.
    EXPECT_EQ(recordToJsonText(&copy), recordToJsonText(&src));

    std::optional<TSonucBilgisi> back;
    QString error;
    ASSERT_TRUE(recordFromJson(parse(recordToJsonText(&src)), back, &error)) << error.toStdString();
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, src);
}

TEST(Records, UnmarshalToleratesOrderUnknownAndMissingFields)
{
    // type comes after fields, FYeniAlan is no field of this record and is skipped, and only two
    // real fields are given.
    const QByteArray text = R"({"id":3,"fields":{"FVersion":25,"FYeniAlan":[1,2],"FCARINO":9},
                               "type":"baglantiu.TSonucBilgisi"})";
    std::optional<TSonucBilgisi> s;
    ASSERT_TRUE(recordFromJson(parse(text), s));
    EXPECT_EQ(s->Version(), 25);
    EXPECT_EQ(s->CARINO(), 9);
    EXPECT_EQ(s->MusteriTipi(), 1) << "a missing field keeps its default";
}

TEST(Records, UnmarshalRejectsMalformedObjects)
{
    struct Case
    {
        const char* name;
        QByteArray json;
    };
    // Each case must fail with a non-empty error and an empty optional. 4294967296 is one past the
    // unsigned 32-bit range, and the number 1 is refused for a boolean, so no number is coerced to
    // bool.
    const Case cases[] = {
        {"wrong type", R"({"type":"baglantiu.TTusSonuclari","id":1,"fields":{}})"},
        {"missing fields", R"({"type":"baglantiu.TSonucBilgisi","id":1})"},
        {"fields not an object", R"({"type":"baglantiu.TSonucBilgisi","id":1,"fields":[]})"},
        {"text given a number", R"({"type":"baglantiu.TSonucBilgisi","id":1,"fields":{"FADI":5}})"},
        {"int given a fraction", R"({"type":"baglantiu.TSonucBilgisi","id":1,"fields":{"FCARINO":1.5}})"},
        {"int out of range", R"({"type":"baglantiu.TSonucBilgisi","id":1,"fields":{"FCARINO":4294967296}})"},
        {"bool given a number", R"({"type":"baglantiu.TSonucBilgisi","id":1,"fields":{"FVarmi":1}})"},
        {"not an object", R"("baglantiu.TSonucBilgisi")"},
    };
    for (const Case& c : cases) {
        std::optional<TSonucBilgisi> s;
        QString error;
        EXPECT_FALSE(recordFromJson(parse(c.json), s, &error)) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
        EXPECT_FALSE(s.has_value()) << c.name;
    }
    std::optional<TSonucBilgisi> none;
    // A JSON null is an absent record: the call succeeds and the optional stays empty.
    EXPECT_TRUE(recordFromJson(QJsonValue(QJsonValue::Null), none));
    EXPECT_FALSE(none.has_value());
}

TEST(Records, NullFieldsKeepTheirDefaults)
{
    // One value the sender had none for does not cost the whole record.
    const QByteArray text = R"({"type":"mobilstokunit.TMobilStok","id":1,"fields":{
        "FKDV":null,"FBirim":null,"FAdi":"FREN BALATASI","FStokNo":null,"FFiyat":12.5}})";
    std::optional<TMobilStok> s;
    QString error;
    ASSERT_TRUE(recordFromJson(parse(text), s, &error)) << error.toStdString();
    ASSERT_TRUE(s.has_value());
    // FKDV and FBirim arrived as null yet read 18 and "ADET", their defaults, and the null FStokNo
    // reads 0.
    EXPECT_EQ(s->KDV(), 18.0);
    EXPECT_EQ(s->Birim(), QStringLiteral("ADET"));
    EXPECT_EQ(s->StokNo(), 0);
    EXPECT_EQ(s->Adi(), QStringLiteral("FREN BALATASI"));
    EXPECT_EQ(s->Fiyat(), 12.5);
}

TEST(Records, ErrorTextsKeepTheirTurkishLetters)
{
    struct Case
    {
        const char* json;
        const char* expected;
    };
    const Case cases[] = {
        {R"({"type":"mobilstokunit.TMobilStok","id":1,"fields":{"FStokNo":1.5}})",
         "32 bit tamsayı bekleniyordu"},
        {R"({"type":"mobilstokunit.TMobilStok","id":1,"fields":{"FKDV":"18"}})", "sayı bekleniyordu"},
        {R"({"type":"mobilstokunit.TMobilStok","id":1,"fields":{"FAdi":5}})", "metin bekleniyordu"},
    };
    for (const Case& c : cases) {
        std::optional<TMobilStok> s;
        QString error;
        EXPECT_FALSE(recordFromJson(parse(c.json), s, &error)) << c.json;
        // Only the end of the error text is fixed; fromUtf8 is needed because the expected literal
        // holds non-ASCII letters.
        EXPECT_TRUE(error.endsWith(QString::fromUtf8(c.expected))) << error.toStdString();
    }
}

TEST(Records, ScreensArrayKeepsOrderAndResolvesReferences)
{
    TAcilisEkranlariki holder;
    QList<TAcilisEkran> list;
    for (int i = 1; i <= 3; ++i) {
        TAcilisEkran e;
        e.setSiraNo(i);
        e.setBaslik(QString("Duyuru %1").arg(i));
        list.append(e);
    }
    holder.setEkranlar(list);
    // Ids follow the order of writing: the holder is 1 and its first element 2.
    const QByteArray text = recordToJsonText(&holder);
    EXPECT_TRUE(text.startsWith(
        R"({"type":"mobilstokunit.TAcilisEkranlariki","id":1,"fields":{"FEkranlar":[{"type":"mobilstokunit.TAcilisEkran","id":2,)"));
    std::optional<TAcilisEkranlariki> back;
    ASSERT_TRUE(recordFromJson(parse(text), back));
    ASSERT_EQ(back->Ekranlar().size(), 3);
    EXPECT_EQ(back->Ekranlar().at(2).Baslik(), "Duyuru 3");

    // The entry {"ref":2} stands for the object written earlier with id 2, so the second element
    // reads back as a copy with SiraNo 5.
    const QByteArray withRef = R"({"type":"mobilstokunit.TAcilisEkranlariki","id":1,"fields":{"FEkranlar":[
        {"type":"mobilstokunit.TAcilisEkran","id":2,"fields":{"FSiraNo":5,"FResim":"","FBaslik":"A","FArama":""}},
        {"type":"mobilstokunit.TAcilisEkran","ref":2}]}})";
    ASSERT_TRUE(recordFromJson(parse(withRef), back));
    ASSERT_EQ(back->Ekranlar().size(), 2);
    EXPECT_EQ(back->Ekranlar().at(1).SiraNo(), 5);

    const QByteArray empty =
        R"({"type":"mobilstokunit.TAcilisEkranlariki","id":1,"fields":{"FEkranlar":[]}})";
    // back still holds the earlier list; an empty array must replace it rather than leave old
    // elements behind.
    ASSERT_TRUE(recordFromJson(parse(empty), back));
    EXPECT_TRUE(back->Ekranlar().isEmpty());
}

TEST(Records, StockDefaultsAndFieldCounts)
{
    EXPECT_EQ(TSonucBilgisi::kFieldCount, 20);
    EXPECT_EQ(TMobilCariBilgisi::kFieldCount, 30);
    EXPECT_EQ(TMobilStok::kFieldCount, 35);
    EXPECT_EQ(TMobilSepet::kFieldCount, 53);
    const TMobilStok s;
    EXPECT_EQ(s.Birim(), "ADET");
    EXPECT_EQ(s.KDV(), 18.0);
    const QByteArray text = recordToJsonText(&s);
    EXPECT_TRUE(text.contains(R"("FBirim":"ADET")"));
    // The default 18.0 is written as 18, its shortest text.
    EXPECT_TRUE(text.contains(R"("FKDV":18)"));
}

TEST(Records, TextEscapesAndDoublesRoundTrip)
{
    TMobilCariBilgisi c;
    // The name holds a quote, a backslash, a newline, control character 0x01 and a non-ASCII
    // letter, each of which must be escaped or encoded and then read back unchanged.
    c.setCARIADI(QString::fromUtf8("A\"B\\C\nD\x01 Ğ"));
    c.setTLBAKIYE(-1234.56);
    c.setTLBORC(0.1 + 0.2);
    std::optional<TMobilCariBilgisi> back;
    ASSERT_TRUE(recordFromJson(parse(recordToJsonText(&c)), back));
    EXPECT_EQ(back->CARIADI(), c.CARIADI());
    EXPECT_EQ(back->TLBAKIYE(), -1234.56);
    // Exact equality for 0.1 + 0.2 holds only if the written text carries enough digits to read
    // back the same double.
    EXPECT_EQ(back->TLBORC(), 0.1 + 0.2);
}

// Amounts take a quicker route than other doubles; both must write the same shortest text, the one
// that reads back to the same double.
TEST(Records, DoubleTextIsTheShortestThatReadsBack)
{
    auto written = [](double v) {
        QByteArray out;
        detail::writeJsonDouble(out, v);
        return out;
    };
    const struct
    {
        double value;
        const char* text;
    } cases[] = {
        {0.05, "0.05"},
        {-0.5, "-0.5"},
        {125.45, "125.45"},
        {1.005, "1.005"},
        {-1234.56, "-1234.56"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1e-4, "1e-04"},
        {0.0015, "0.0015"},
        {999999999.99, "999999999.99"},
        {1234567890.5, "1234567890.5"},
        {1.0 / 3, "0.3333333333333333"},
        {100, "100"},
        {-0.0, "0"},
        {2.5e-7, "2.5e-07"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(written(c.value), QByteArray(c.text)) << c.text;
        EXPECT_EQ(written(c.value).toDouble(), c.value) << c.text;
    }
    // Against the general route, over amounts with up to four decimals of every size it takes.
    std::mt19937_64 random(7);
    for (int i = 0; i < 200000; ++i) {
        const int decimals = 1 + i % 4;
        const double scale = std::pow(10.0, decimals);
        const auto units = qint64(random() % 2000000000000ULL) >> (random() % 40);
        const double v = (i % 3 == 0 ? -1.0 : 1.0) * double(units) / scale;
        if (v == std::trunc(v))
            continue;
        const QByteArray general = QByteArray::number(v, 'g', QLocale::FloatingPointShortest);
        ASSERT_EQ(written(v), general) << general.constData();
    }
}
