/*
 * Pins the method catalog: the server methods with their parameters, directions and flags.
 * allMethods returns the whole list in catalog order, and findMethod looks one up by name,
 * case-sensitively unless told otherwise. The tests fix which methods the screens call and in what
 * order, the letter-exact command text and parameter order with out parameters kept in place. They
 * also fix the counts of inputs and outputs, the one method whose result comes as a raw stream,
 * and which methods may be resent as read-only.
 */
#include "protocol/MethodCatalog.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace kestrova;

TEST(MethodCatalog, ScreenMethodsAreTheFortyEightNamedOnes)
{
    // Lists are compared in order, so the screen methods must appear in the catalog in exactly
    // this sequence.
    const QStringList expected = {"BuyukGetir",
                                  "CikisGonder",
                                  "MobilCariBilgisiGetir",
                                  "MailGonserCari",
                                  "MailGonserCariNormal",
                                  "CariAra",
                                  "SepetSayisi",
                                  "TusSonuclariVer",
                                  "CariSepetVer",
                                  "RaporGetir",
                                  "BalonGetir",
                                  "StokAraDulvane",
                                  "DepartmanlariGetir",
                                  "ResimVer5",
                                  "YenilerVer",
                                  "KampanyaliVer",
                                  "TumSiparislerVer",
                                  "SepetVer",
                                  "SepetEkle",
                                  "SepetGuncelle",
                                  "SepetSatirSil",
                                  "SepetHepsiniSil",
                                  "SepetSecimGuncelle",
                                  "TeslimVer",
                                  "KargoVer",
                                  "KargolarVer",
                                  "SiparisKaydet",
                                  "BakiyelerVer",
                                  "BakiyeDuzenle",
                                  "BakiyeDegistir",
                                  "BakiyeFiyatDegistir",
                                  "SiparisAytintisiDip",
                                  "OncekiSiparisler2",
                                  "SiparisAyrintisi",
                                  "CariEkstreVer2",
                                  "CariEkstreVer2Baslik",
                                  "FaturaGetir",
                                  "FaturaAltGetir",
                                  "Tahsilat",
                                  "SanalposSiranoVer",
                                  "SAnalPosPdfVer",
                                  "DosyaListesi2",
                                  "BelgeIndir",
                                  "KayanYaziGetir",
                                  "BannerResimVer",
                                  "AcilisReklamAdet",
                                  "AcilisREklamVer",
                                  "AcilisEkranlarVer2"};
    QStringList screens;
    for (const MethodSpec& m : allMethods())
        if (m.calledByScreens)
            screens.append(m.name);
    EXPECT_EQ(screens, expected);
    // 48 screen methods plus 54 others gives 102 in all; the set size then proves no name appears
    // twice.
    EXPECT_EQ(allMethods().size(), 48 + 54);

    QSet<QString> names;
    for (const MethodSpec& m : allMethods())
        names.insert(m.name);
    EXPECT_EQ(names.size(), allMethods().size()) << "a method is listed twice";
}

TEST(MethodCatalog, CommandTextIsLetterForLetter)
{
    const MethodSpec* dip = findMethod(u"SiparisAytintisiDip");
    ASSERT_NE(dip, nullptr);
    // The command text is "TServerMethods1." followed by the name with its capitals as listed.
    EXPECT_EQ(dip->commandText(), "TServerMethods1.SiparisAytintisiDip");
    EXPECT_EQ(findMethod(u"AcilisREklamVer")->commandText(), "TServerMethods1.AcilisREklamVer");
    // A lookup with other capitals fails unless Qt::CaseInsensitive is passed, and a name
    // differing in one letter is a different name that returns nullptr.
    EXPECT_EQ(findMethod(u"acilisreklamver"), nullptr);
    EXPECT_EQ(findMethod(u"acilisreklamver", Qt::CaseInsensitive)->name, "AcilisREklamVer");
    EXPECT_EQ(findMethod(u"SiparisAyrintisiDip"), nullptr);
}

TEST(MethodCatalog, OutParametersKeepTheirDeclarationPlace)
{
    const MethodSpec* m = findMethod(u"BelgeIndir2");
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->params.size(), 4);
    EXPECT_EQ(m->params[0].name, "sirano");
    EXPECT_EQ(m->params[1].name, "size");
    // The out parameter size sits second, between two inputs, and keeps that place.
    EXPECT_EQ(m->params[1].direction, ParamDirection::Out);
    EXPECT_EQ(m->params[2].name, "adi");
    EXPECT_EQ(m->params[3].name, "bilgi");
    EXPECT_EQ(m->params[3].recordType, "baglantiu.TSonucBilgisi");
    // The input and output counts are checked apart from the order, so an out parameter in the
    // middle does not shift its neighbours.
    EXPECT_EQ(m->inputCount(), 2);
    EXPECT_EQ(m->outputCount(), 3);
    EXPECT_FALSE(m->rawStreamResult());
}

TEST(MethodCatalog, SignaturesThatOtherMethodsBorrow)
{
    const MethodSpec* fiyat = findMethod(u"BakiyeFiyatDegistir");
    ASSERT_EQ(fiyat->params.size(), 9);
    // Parameters are checked by index, so any parameter added or moved ahead of these positions
    // would fail the test.
    EXPECT_EQ(fiyat->params[6].name, "barkod");
    EXPECT_EQ(fiyat->params[7].name, "fiyat");
    EXPECT_EQ(fiyat->params[8].name, "ind");

    const MethodSpec* ekle2 = findMethod(u"SepetEkle2");
    ASSERT_EQ(ekle2->params.size(), 14);
    EXPECT_EQ(ekle2->params[8].name, "ind1");
    EXPECT_EQ(ekle2->params[10].name, "k");
    EXPECT_EQ(ekle2->params[13].name, "ind4");

    EXPECT_EQ(findMethod(u"MailGonserCariNormal")->params.size(), 17);
    EXPECT_EQ(findMethod(u"MailGonserCariNormal")->params.last().name, "konu");
}

TEST(MethodCatalog, OnlyAStreamAloneComesRaw)
{
    QStringList raw;
    for (const MethodSpec& m : allMethods())
        if (m.rawStreamResult())
            raw.append(m.name);
    // Compared as an exact list, so VorlanisVer must be the only method with a raw stream result.
    EXPECT_EQ(raw, QStringList{"VorlanisVer"});
    EXPECT_TRUE(findMethod(u"MobilStokaraGeri")->needsCallback());
    EXPECT_EQ(findMethod(u"SepetSecimGuncelle")->outputCount(), 0);
}

// Only a method that reads may be sent again after a dropped connection.
TEST(MethodCatalog, MethodsThatChangeDataAreNotMarkedReadOnly)
{
    // Every method in the first list changes data and must not be marked read-only; every method
    // in the second must be.
    for (const char* name : {"SepetEkle", "SepetGuncelle", "SepetSatirSil", "SepetHepsiniSil",
                             "SepetSecimGuncelle", "SiparisKaydet", "BakiyeDuzenle", "BakiyeDegistir",
                             "BakiyeFiyatDegistir", "MailGonserCari", "MailGonserCariNormal", "CikisGonder"})
        EXPECT_FALSE(findMethod(QString::fromLatin1(name))->readOnly) << name;
    for (const char* name : {"BuyukGetir", "SepetVer", "StokAraDulvane", "CariEkstreVer2", "ResimVer5",
                             "SAnalPosPdfVer", "RaporGetir", "EchoString", "TusSonuclariVer"})
        EXPECT_TRUE(findMethod(QString::fromLatin1(name))->readOnly) << name;
}
