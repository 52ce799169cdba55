// Every typed operation of the client against a server that answers any method with outputs of the
// right kinds: each operation must reach its own method, with inputs the server accepts, and read
// its outputs back.
#include "model/RecordJson.h"
#include "remote/ServerConnection.h"
#include "remote/TServerMethods1Client.h"
#include "remote/testing/LocalResponder.h"

#include <QSet>
#include <gtest/gtest.h>
#include <mutex>

using namespace kestrova;
using namespace kestrova::testing;

namespace {

// Returns a default-constructed record of type R as JSON text, the form a Record value takes on
// the wire.
template <class R> QByteArray freshRecord()
{
    const R record;
    return json::recordToJsonText(&record);
}

QByteArray recordFor(const QString& type)
{
    // Maps a record type name to a default record of that type. An unknown name, including an
    // empty one, gives an empty QByteArray.
    if (type == TSonucBilgisi::typeName())
        return freshRecord<TSonucBilgisi>();
    if (type == TSiparisDipAyrinti::typeName())
        return freshRecord<TSiparisDipAyrinti>();
    if (type == TTusSonuclari::typeName())
        return freshRecord<TTusSonuclari>();
    if (type == TMobilCariBilgisi::typeName())
        return freshRecord<TMobilCariBilgisi>();
    if (type == TAcilisEkran::typeName())
        return freshRecord<TAcilisEkran>();
    if (type == TAcilisEkranlariki::typeName())
        return freshRecord<TAcilisEkranlariki>();
    if (type == TMobilStoklar::typeName())
        return freshRecord<TMobilStoklar>();
    if (type == TMobilStok::typeName())
        return freshRecord<TMobilStok>();
    if (type == TMobilSepetler::typeName())
        return freshRecord<TMobilSepetler>();
    if (type == TAcilisEkranlar::typeName())
        return freshRecord<TAcilisEkranlar>();
    return {};
}

// Gives one fixed sample per kind: 7 for both integer kinds, 7.5, true, "metin", a one-cell table
// holding "A", two stream bytes and a JSON array. The final checks compare the out-parameters with
// these values, so changing one here means changing them too.
wire::Value valueOf(ValueKind kind, const QString& recordType)
{
    switch (kind) {
    case ValueKind::Text:
        return QStringLiteral("metin");
    case ValueKind::Int32:
        return qint32(7);
    case ValueKind::Int64:
        return qint64(7);
    case ValueKind::Double:
        return 7.5;
    case ValueKind::Boolean:
        return true;
    // Only a result passes its record type. Out-parameters pass none, so a Record out-parameter
    // gets an empty record text.
    case ValueKind::Record:
        return wire::JsonText{recordFor(recordType)};
    case ValueKind::Table:
    // Table and DataPacket both get the same one-column table, with its single KOD cell holding
    // "A".
    case ValueKind::DataPacket: {
        MemTable t;
        t.setColumns({{"KOD", FieldType::Text}});
        t.appendRow();
        t.setText(0, 0, QStringLiteral("A"));
        return t;
    }
    case ValueKind::Stream:
        return QByteArray("\x01\x02", 2);
    case ValueKind::JsonValue:
        return wire::JsonText{"[1,2]"};
    // Kinds not listed above get an empty value.
    default:
        return std::monostate{};
    }
}

// Client operations return either an optional, empty when the call failed, or a bool. These
// overloads let each check below read both forms the same way.
template <class T> bool ok(const std::optional<T>& value)
{
    return value.has_value();
}
bool ok(bool value)
{
    return value;
}

} // namespace

// The handler ignores its inputs and answers any method with samples built from that method's own
// spec. A failure below therefore points to how the client encodes inputs or decodes outputs, not
// to server data.
TEST(ClientSurface, EveryOperationReachesItsMethod)
{
    // The mutex guards called, which the handler fills; the test reads it only after all the
    // calls.
    std::mutex mutex;
    QSet<QString> called;
    LocalResponder responder(methodHandler(
        [&](const MethodSpec& m, const std::vector<wire::Value>&, std::vector<wire::Value>& out, QString&) {
            {
                std::lock_guard lock(mutex);
                called.insert(m.name);
            }
            // Out-parameters come first, in the method's order, and the result last, so the client
            // must map the outputs back in that same order.
            for (const ParamSpec* p : m.outParams())
                out.push_back(valueOf(p->kind, {}));
            // Methods without a result send only their out-parameters. A Record result gets a
            // default record of its declared type, which the client must parse.
            if (m.result != ValueKind::None)
                out.push_back(valueOf(m.result, m.resultRecordType));
            return true;
        }));
    // The connection is opened once and every operation reuses it; connectCount confirms this at
    // the end.
    ConnectionProfile profile;
    profile.hostName = QStringLiteral("127.0.0.1");
    profile.port = responder.port();
    ServerConnection connection(profile);
    // Stops here if the connection cannot open, since no operation could reach the server.
    ASSERT_TRUE(connection.open());
    TServerMethods1Client client(connection);

    // These locals serve every operation. session is the default record passed wherever one is an
    // input, and table and the scalars are shared, so the last call to write each one decides its
    // final value.
    const TSonucBilgisi session;
    MemTable table;
    qint64 i64 = 0;
    qint32 i32 = 0;
    QString text;
    double dbl = 0;
    bool flag = false;

    // Each check names the operation and adds the client's last error, so a failure says which
    // call broke and why.
    EXPECT_TRUE(ok(client.BuyukGetir(QStringLiteral("x"))))
        << "BuyukGetir: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.CikisGonder(session))) << "CikisGonder: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.MobilCariBilgisiGetir(1, QStringLiteral("x"))))
        << "MobilCariBilgisiGetir: " << client.lastError().toStdString();
    // Sixteen text inputs, and seventeen for the Normal variant below, are all given as "x".
    EXPECT_TRUE(ok(client.MailGonserCari(
        QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("x"),
        QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("x"),
        QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("x"),
        QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("x"))))
        << "MailGonserCari: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.MailGonserCariNormal(QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("x"),
                                               QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("x"),
                                               QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("x"),
                                               QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("x"),
                                               QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("x"),
                                               QStringLiteral("x"), QStringLiteral("x"))))
        << "MailGonserCariNormal: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.CariAra(session, QStringLiteral("x"), table)))
        << "CariAra: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.SepetSayisi(session))) << "SepetSayisi: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.TusSonuclariVer(session)))
        << "TusSonuclariVer: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.CariSepetVer(session, 1, table)))
        << "CariSepetVer: " << client.lastError().toStdString();
    // The server never looks at input values, so 1, "x" and 1.5 only need to be of the right
    // kinds.
    EXPECT_TRUE(ok(client.RaporGetir(1, 1, 1, 1, QStringLiteral("x"), 1.5, 1.5, i64)))
        << "RaporGetir: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.BalonGetir(session, table))) << "BalonGetir: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.StokAraDulvane(QStringLiteral("x"), session, table)))
        << "StokAraDulvane: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.DepartmanlariGetir(table)))
        << "DepartmanlariGetir: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.ResimVer5(1, i64))) << "ResimVer5: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.YenilerVer(1, table))) << "YenilerVer: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.KampanyaliVer(1, 1, table)))
        << "KampanyaliVer: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.TumSiparislerVer(1, 1, table)))
        << "TumSiparislerVer: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.SepetVer(1, table))) << "SepetVer: " << client.lastError().toStdString();
    // SepetEkle and SepetGuncelle take the same eleven inputs; their 2 variants further down add
    // three more doubles.
    EXPECT_TRUE(ok(
        client.SepetEkle(session, 1, 1, QStringLiteral("x"), QStringLiteral("x"), 1.5, 1.5, 1.5, 1.5, 1, 1)))
        << "SepetEkle: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.SepetGuncelle(session, 1, 1, QStringLiteral("x"), QStringLiteral("x"), 1.5, 1.5,
                                        1.5, 1.5, 1, 1)))
        << "SepetGuncelle: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.SepetSatirSil(session, 1, QStringLiteral("x"))))
        << "SepetSatirSil: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.SepetHepsiniSil(session)))
        << "SepetHepsiniSil: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.SepetSecimGuncelle(1, 1)))
        << "SepetSecimGuncelle: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.TeslimVer(table))) << "TeslimVer: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.KargoVer(table))) << "KargoVer: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.KargolarVer(1, table))) << "KargolarVer: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.SiparisKaydet(session, 1, 1, 1, QStringLiteral("x"), 1, 1)))
        << "SiparisKaydet: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.BakiyelerVer(1, table))) << "BakiyelerVer: " << client.lastError().toStdString();
    // BakiyeDuzenle and BakiyeDegistir take the same inputs, and BakiyeFiyatDegistir adds two
    // doubles to them.
    EXPECT_TRUE(ok(client.BakiyeDuzenle(session, 1, 1, 1, 1.5, 1.5, QStringLiteral("x"))))
        << "BakiyeDuzenle: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.BakiyeDegistir(session, 1, 1, 1, 1.5, 1.5, QStringLiteral("x"))))
        << "BakiyeDegistir: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.BakiyeFiyatDegistir(session, 1, 1, 1, 1.5, 1.5, QStringLiteral("x"), 1.5, 1.5)))
        << "BakiyeFiyatDegistir: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.SiparisAytintisiDip(1, 1)))
        << "SiparisAytintisiDip: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.OncekiSiparisler2(1, table)))
        << "OncekiSiparisler2: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.SiparisAyrintisi(1, 1, table)))
        << "SiparisAyrintisi: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.CariEkstreVer2(1, 1.5, 1.5, table)))
        << "CariEkstreVer2: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.CariEkstreVer2Baslik(1, 1.5, table)))
        << "CariEkstreVer2Baslik: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.FaturaGetir(1, 1, table))) << "FaturaGetir: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.FaturaAltGetir(1, table)))
        << "FaturaAltGetir: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.Tahsilat(1, table))) << "Tahsilat: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.SanalposSiranoVer(1))) << "SanalposSiranoVer: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.SAnalPosPdfVer(1, i64))) << "SAnalPosPdfVer: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.DosyaListesi2(table))) << "DosyaListesi2: " << client.lastError().toStdString();
    // text is passed only here and to BelgeIndir2, so the final check on it rests on these two
    // calls.
    EXPECT_TRUE(ok(client.BelgeIndir(1, i64, text))) << "BelgeIndir: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.KayanYaziGetir())) << "KayanYaziGetir: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.BannerResimVer(i64))) << "BannerResimVer: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.AcilisReklamAdet())) << "AcilisReklamAdet: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.AcilisREklamVer(1))) << "AcilisREklamVer: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.AcilisEkranlarVer2()))
        << "AcilisEkranlarVer2: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.DSServerModuleCreate()))
        << "DSServerModuleCreate: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.EchoString(QStringLiteral("x"))))
        << "EchoString: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.ReverseString(QStringLiteral("x"))))
        << "ReverseString: " << client.lastError().toStdString();
    // Operations whose names differ only by a suffix or number must still reach distinct methods.
    // Mixing up two of them would leave one name out of called and fail the set comparison.
    EXPECT_TRUE(ok(client.StokAra(QStringLiteral("x"), QStringLiteral("x"), 1, table)))
        << "StokAra: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.SepetVer2(1, table))) << "SepetVer2: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.OncekiSiparisler(1, table)))
        << "OncekiSiparisler: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.CariEkstreVer(1, table))) << "CariEkstreVer: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.QuorrinYenilerVer(1, table)))
        << "QuorrinYenilerVer: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.YenilerVerMobile(1, table)))
        << "YenilerVerMobile: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.KampanyaliVer2(1, 1, table)))
        << "KampanyaliVer2: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.QuorrinKampanyaliVer(1, 1, table)))
        << "QuorrinKampanyaliVer: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.KampanyaliVermMobil(1, 1, table)))
        << "KampanyaliVermMobil: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.DuyuruVer(table))) << "DuyuruVer: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.DuyuruVer2(table))) << "DuyuruVer2: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.BakiyelerVer2(1, table))) << "BakiyelerVer2: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.ResimVer6(1, i64))) << "ResimVer6: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.StokAraGetir(QStringLiteral("x"), session, table)))
        << "StokAraGetir: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.StokAraZorvik2(QStringLiteral("x"), session, table)))
        << "StokAraZorvik2: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.YenilerVer2(1, table))) << "YenilerVer2: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.Hastrel(QStringLiteral("x"), session, table)))
        << "Hastrel: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.StokAraQuorrin(QStringLiteral("x"), session, table)))
        << "StokAraQuorrin: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.StokAraZorvik(QStringLiteral("x"), session, table)))
        << "StokAraZorvik: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.SepetEkle2(session, 1, 1, QStringLiteral("x"), QStringLiteral("x"), 1.5, 1.5, 1.5,
                                     1.5, 1, 1, 1.5, 1.5, 1.5)))
        << "SepetEkle2: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.SepetGuncelle2(session, 1, 1, QStringLiteral("x"), QStringLiteral("x"), 1.5, 1.5,
                                         1.5, 1.5, 1, 1, 1.5, 1.5, 1.5)))
        << "SepetGuncelle2: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.Oncekiler(1, table))) << "Oncekiler: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.SiparisAyrintisi2(1, 1, table)))
        << "SiparisAyrintisi2: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.DosyaIndir(i64))) << "DosyaIndir: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.BelgeIndir2(1, i64, text, session)))
        << "BelgeIndir2: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.BannerResimVer2(i64))) << "BannerResimVer2: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.BannerResimVer3(i64))) << "BannerResimVer3: " << client.lastError().toStdString();
    // Both doubles go to the same variable, dbl, so its final value is whichever is read last;
    // both are 7.5.
    EXPECT_TRUE(ok(client.KurlariAl(dbl, dbl))) << "KurlariAl: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.MobilStokara(QStringLiteral("x"), session, 1, 1)))
        << "MobilStokara: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.MobilStokNoAra(1, session)))
        << "MobilStokNoAra: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.SepetMobilVer(1))) << "SepetMobilVer: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.AcilisEkranlarVer())) << "AcilisEkranlarVer: " << client.lastError().toStdString();
    // flag is passed only here, so the final EXPECT_TRUE(flag) rests on this call alone.
    EXPECT_TRUE(ok(client.MobilStokaraAdimli(QStringLiteral("x"), session, 1, 1, 1, 1, flag, i32)))
        << "MobilStokaraAdimli: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.QuorrindeAra(QStringLiteral("x"), table)))
        << "QuorrindeAra: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.DosyaListesi(table))) << "DosyaListesi: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.AcilisEkranlariVerData(table)))
        << "AcilisEkranlariVerData: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.BuyukResimVer(1, i32))) << "BuyukResimVer: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.HttpResimVer(1))) << "HttpResimVer: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.KucukResimVer(1))) << "KucukResimVer: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.SifremiUnuttum(QStringLiteral("x"), i32)))
        << "SifremiUnuttum: " << client.lastError().toStdString();
    // All six i32 arguments are the same variable, so the check sees 7 whichever of them is read
    // last.
    EXPECT_TRUE(ok(client.BalonGetir2(1, i32, i32, i32, i32, i32, i32)))
        << "BalonGetir2: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.MobilSiparisKaydet(1)))
        << "MobilSiparisKaydet: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.RaporAlinanSiparisler(session, 1.5, 1.5, table)))
        << "RaporAlinanSiparisler: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.RaporEnCokSatilanStoklar(session, 1.5, 1.5, table)))
        << "RaporEnCokSatilanStoklar: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.CariDurumVer(1))) << "CariDurumVer: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.AramaGonderAl(session, QStringLiteral("x"), 1)))
        << "AramaGonderAl: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.CarileriVer())) << "CarileriVer: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.VorlanisVer())) << "VorlanisVer: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.SiparisAlinirmi(1))) << "SiparisAlinirmi: " << client.lastError().toStdString();
    EXPECT_TRUE(ok(client.CariVadeGunGecmismiBul(1)))
        << "CariVadeGunGecmismiBul: " << client.lastError().toStdString();

    // Methods that need a callback are not expected. Every other method in allMethods() must
    // appear in called, so a method with no call here fails the comparison.
    QSet<QString> expected;
    for (const MethodSpec& m : allMethods())
        if (!m.needsCallback())
            expected.insert(m.name);
    EXPECT_EQ(called, expected);
    // The command count must match one command per method reached, so an extra or repeated command
    // would raise it.
    EXPECT_EQ(client.commandCount(), expected.size());
    // All the operations shared the one connection opened above.
    EXPECT_EQ(connection.connectCount(), 1);
    // Out-parameters were read back (the last call with each kind set them).
    EXPECT_EQ(i64, 7);
    EXPECT_EQ(i32, 7);
    EXPECT_EQ(text, "metin");
    EXPECT_EQ(dbl, 7.5);
    EXPECT_TRUE(flag);
    // The table started empty, so reading "A" from its single KOD cell shows that the last
    // table-filling call replaced its contents.
    EXPECT_EQ(table.textAt(0, 0), "A");
}
