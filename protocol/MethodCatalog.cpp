/*
 * Describes every remote method the client knows: its name, its parameters with their kinds and
 * directions, its result kind, the record type of record results and parameters, whether a screen
 * uses it, and whether it only reads. buildCatalogue builds the list once from small helpers, and
 * markReadOnly then sets readOnly from a fixed list of methods that change things. allMethods
 * keeps that list for the life of the process. findMethod first searches a hash index built over
 * it and then, if asked, scans it without regard to case. The MethodSpec helpers split a method's
 * parameters into inputs and outputs.
 */
#include "MethodCatalog.h"

#include <QHash>

namespace kestrova {

// The pointers point into params, so they are only valid while this MethodSpec lives; for entries
// from allMethods that is the whole run.
QList<const ParamSpec*> MethodSpec::inputs() const
{
    QList<const ParamSpec*> list;
    for (const ParamSpec& p : params)
        if (p.isInput())
            list.append(&p);
    return list;
}

// Every parameter that isInput rejects is counted as an output, in declaration order.
QList<const ParamSpec*> MethodSpec::outParams() const
{
    QList<const ParamSpec*> list;
    for (const ParamSpec& p : params)
        if (!p.isInput())
            list.append(&p);
    return list;
}

int MethodSpec::inputCount() const
{
    int n = 0;
    for (const ParamSpec& p : params)
        n += p.isInput() ? 1 : 0;
    return n;
}

int MethodSpec::outputCount() const
{
    // Outputs are the non-input parameters plus the result, if there is one. BelgeIndir has three
    // parameters, one of them an input, and a stream result, so it has 2 + 1 = 3 outputs.
    return int(params.size()) - inputCount() + (result == ValueKind::None ? 0 : 1);
}

bool MethodSpec::rawStreamResult() const
{
    // True only for a stream result with no out parameters: VorlanisVer gives true, while
    // ResimVer5, which also returns "boy", gives false.
    return result == ValueKind::Stream && outputCount() == 1;
}

bool MethodSpec::needsCallback() const
{
    // Any one Callback parameter is enough, whatever its direction.
    for (const ParamSpec& p : params)
        if (p.kind == ValueKind::Callback)
            return true;
    return false;
}

QString valueKindName(ValueKind kind)
{
    // These lowercase names are the texts used for each kind.
    switch (kind) {
    case ValueKind::None:
        return QStringLiteral("none");
    case ValueKind::Text:
        return QStringLiteral("text");
    case ValueKind::Int32:
        return QStringLiteral("int32");
    case ValueKind::Int64:
        return QStringLiteral("int64");
    case ValueKind::Double:
        return QStringLiteral("double");
    case ValueKind::Boolean:
        return QStringLiteral("boolean");
    case ValueKind::Record:
        return QStringLiteral("record");
    case ValueKind::Table:
        return QStringLiteral("table");
    case ValueKind::Stream:
        return QStringLiteral("stream");
    case ValueKind::DataPacket:
        return QStringLiteral("datapacket");
    case ValueKind::JsonValue:
        return QStringLiteral("json");
    case ValueKind::Callback:
        return QStringLiteral("callback");
    }
    // Reached only for a value outside the listed kinds, which gets an empty name.
    return {};
}

namespace {

using K = ValueKind;

// The record type of the session/result record that many methods take.
const QString kSonuc = QStringLiteral("baglantiu.TSonucBilgisi");

ParamSpec in(const char* name, K kind, const QString& recordType = {})
{
    // The aggregate order is name, kind, direction, record type.
    return {QString::fromLatin1(name), kind, ParamDirection::In, recordType};
}
ParamSpec out(const char* name, K kind)
{
    // Out parameters never carry a record type.
    return {QString::fromLatin1(name), kind, ParamDirection::Out, {}};
}
ParamSpec sonuc(const char* name)
{
    // An input record of the kSonuc type under the given name.
    return in(name, K::Record, kSonuc);
}
ParamSpec text(const char* name)
{
    return in(name, K::Text);
}
ParamSpec i32(const char* name)
{
    return in(name, K::Int32);
}
ParamSpec dbl(const char* name)
{
    return in(name, K::Double);
}

MethodSpec method(const char* name, QList<ParamSpec> params, K result, bool screens,
                  const QString& resultRecord = {})
{
    // readOnly is not set here; markReadOnly decides it for the whole list afterwards.
    return {QString::fromLatin1(name), std::move(params), result, resultRecord, screens};
}

QString unit(const char* unitName, const char* cls)
{
    // unit("baglantiu", "TTusSonuclari") gives "baglantiu.TTusSonuclari".
    return QString::fromLatin1(unitName) + QLatin1Char('.') + QString::fromLatin1(cls);
}

QList<ParamSpec> mailTexts()
{
    // Sixteen text inputs, always in this order.
    QList<ParamSpec> p;
    for (const char* n : {"idsi", "baslik", "firmaadi", "adres1", "adres2", "ilce", "sehir", "telefon", "fax",
                          "vd", "vn", "yetkili", "kullaniciadi", "sifre", "mail", "kargoambar"})
        p.append(text(n));
    return p;
}

QList<ParamSpec> sepetParams(const char* discount, const char* last)
{
    // Eleven parameters; only the ninth and last names change. SepetEkle passes "indirim" and "k",
    // SepetGuncelle passes "indirim" and "_sepetsirano", and the "2" variants pass "ind1" and then
    // append three more doubles.
    return {sonuc("bilgim"), i32("carino"), i32("stokno"), text("barkod"), text("stokadi"), dbl("miktar"),
            dbl("kdv"),      dbl("fiyat"),  dbl(discount), i32("verenid"), i32(last)};
}

QList<ParamSpec> bakiyeParams()
{
    // Seven parameters; BakiyeFiyatDegistir appends "fiyat" and "ind" for nine.
    return {sonuc("k"),  i32("stokno"), i32("sepetsirano"), i32("siparissirano"),
            dbl("Adet"), dbl("Bakiye"), text("barkod")};
}

QList<ParamSpec> plus(QList<ParamSpec> a, const QList<ParamSpec>& b)
{
    // a is taken by value, so the caller's list is left as it was.
    a.append(b);
    return a;
}

QList<MethodSpec> buildCatalogue()
{
    // Record type names for the results of the record-returning methods.
    const QString sipDip = unit("baglantiu", "TSiparisDipAyrinti");
    const QString tus = unit("baglantiu", "TTusSonuclari");
    const QString cari = unit("mobilstokunit", "TMobilCariBilgisi");
    const QString ekran = unit("mobilstokunit", "TAcilisEkran");
    const QString ekranlariki = unit("mobilstokunit", "TAcilisEkranlariki");
    const QString ekranlar = unit("mobilstokunit", "TAcilisEkranlar");
    const QString stoklar = unit("mobilstokunit", "TMobilStoklar");
    const QString stok = unit("mobilstokunit", "TMobilStok");
    const QString sepetler = unit("mobilstokunit", "TMobilSepetler");

    // Parameter lists shared by several methods with the same signature.
    const QList<ParamSpec> none;
    const QList<ParamSpec> carino = {i32("carino")};
    const QList<ParamSpec> idnosu = {i32("idnosu")};
    const QList<ParamSpec> kodBilgi = {text("kod"), sonuc("bilgi")};
    const QList<ParamSpec> carioSatici = {i32("cario"), i32("satici")};
    const QList<ParamSpec> outSize = {out("size", K::Int64)};

    // The order of the entries is the order allMethods returns and the order the case-insensitive
    // lookup scans. The fourth argument says whether a screen calls the method.
    return {
        // Session and account
        method("BuyukGetir", {text("idsi")}, K::Record, true, kSonuc),
        method("CikisGonder", {sonuc("bilgi")}, K::None, true),
        method("MobilCariBilgisiGetir", {i32("sirano"), text("_idsi")}, K::Record, true, cari),
        method("MailGonserCari", mailTexts(), K::Int32, true),
        method("MailGonserCariNormal", plus(mailTexts(), {text("konu")}), K::Int32, true),
        method("CariAra", {sonuc("bil"), text("aranan")}, K::Table, true),
        method("SepetSayisi", {sonuc("bil")}, K::Int32, true),
        method("TusSonuclariVer", {sonuc("bil")}, K::Record, true, tus),
        method("CariSepetVer", {sonuc("bil"), i32("n")}, K::Table, true),
        method("RaporGetir",
               {i32("raporno"), i32("bolum"), i32("idno"), i32("carino"), text("saticiadi"), dbl("tarih1"),
                dbl("tarih2"), out("size", K::Int64)},
               K::Stream, true),
        method("BalonGetir", {sonuc("bil")}, K::Table, true),
        // Stock and catalogue
        method("StokAraDulvane", kodBilgi, K::Table, true),
        method("DepartmanlariGetir", none, K::Table, true),
        method("ResimVer5", {i32("stokno"), out("boy", K::Int64)}, K::Stream, true),
        method("YenilerVer", carino, K::Table, true),
        method("KampanyaliVer", carioSatici, K::Table, true),
        method("TumSiparislerVer", {i32("carino"), i32("stokno")}, K::Table, true),
        // Basket and order
        method("SepetVer", carino, K::Table, true),
        method("SepetEkle", sepetParams("indirim", "k"), K::Int32, true),
        method("SepetGuncelle", sepetParams("indirim", "_sepetsirano"), K::Int32, true),
        method("SepetSatirSil", {sonuc("bilgi"), i32("satirno"), text("aciklamam")}, K::Int32, true),
        method("SepetHepsiniSil", {sonuc("bilgi")}, K::Int32, true),
        method("SepetSecimGuncelle", {i32("sirano"), i32("secim")}, K::None, true),
        method("TeslimVer", none, K::Table, true),
        method("KargoVer", none, K::Table, true),
        method("KargolarVer", {i32("gn")}, K::Table, true),
        method("SiparisKaydet",
               {sonuc("BB"), i32("_carino"), i32("_teslim"), i32("_kargo"), text("_aciklama"),
                i32("_verenid"), i32("_kargoyeni")},
               K::Boolean, true),
        method("BakiyelerVer", carino, K::Table, true),
        method("BakiyeDuzenle", bakiyeParams(), K::Int32, true),
        method("BakiyeDegistir", bakiyeParams(), K::Int32, true),
        method("BakiyeFiyatDegistir", plus(bakiyeParams(), {dbl("fiyat"), dbl("ind")}), K::Int32, true),
        method("SiparisAytintisiDip", {i32("carino"), i32("siranosu")}, K::Record, true, sipDip),
        // Statement, history and documents
        method("OncekiSiparisler2", carino, K::Table, true),
        method("SiparisAyrintisi", {i32("carino"), i32("idnosu")}, K::Table, true),
        method("CariEkstreVer2", {i32("carino"), dbl("TARIH1"), dbl("TARIH2")}, K::Table, true),
        method("CariEkstreVer2Baslik", {i32("carino"), dbl("tarih1")}, K::Table, true),
        method("FaturaGetir", {i32("carino"), i32("idnosu")}, K::Table, true),
        method("FaturaAltGetir", idnosu, K::Table, true),
        method("Tahsilat", idnosu, K::Table, true),
        method("SanalposSiranoVer", idnosu, K::Int32, true),
        method("SAnalPosPdfVer", {i32("sirano"), out("boy", K::Int64)}, K::Stream, true),
        method("DosyaListesi2", none, K::Table, true),
        method("BelgeIndir", {i32("sirano"), out("size", K::Int64), out("adi", K::Text)}, K::Stream, true),
        // Notices and media
        method("KayanYaziGetir", none, K::Text, true),
        method("BannerResimVer", outSize, K::Stream, true),
        method("AcilisReklamAdet", none, K::Int32, true),
        method("AcilisREklamVer", {i32("sira")}, K::Record, true, ekran),
        method("AcilisEkranlarVer2", none, K::Record, true, ekranlariki),

        // Methods that no screen calls
        method("DSServerModuleCreate", {in("Sender", K::Record, QStringLiteral("System.TObject"))}, K::None,
               false),
        method("EchoString", {text("Value")}, K::Text, false),
        method("ReverseString", {text("Value")}, K::Text, false),
        method("StokAra", {text("kod"), text("carino"), i32("satici")}, K::Table, false),
        method("SepetVer2", carino, K::DataPacket, false),
        method("OncekiSiparisler", carino, K::Table, false),
        method("CariEkstreVer", carino, K::Table, false),
        method("QuorrinYenilerVer", carino, K::Table, false),
        method("YenilerVerMobile", carino, K::Table, false),
        method("KampanyaliVer2", carioSatici, K::DataPacket, false),
        method("QuorrinKampanyaliVer", carioSatici, K::Table, false),
        method("KampanyaliVermMobil", carioSatici, K::Table, false),
        method("DuyuruVer", none, K::Table, false),
        method("DuyuruVer2", none, K::Table, false),
        method("BakiyelerVer2", carino, K::Table, false),
        method("ResimVer6", {i32("stokno"), out("boy", K::Int64)}, K::JsonValue, false),
        method("StokAraGetir", kodBilgi, K::DataPacket, false),
        method("StokAraZorvik2", kodBilgi, K::DataPacket, false),
        method("YenilerVer2", carino, K::DataPacket, false),
        method("Hastrel", kodBilgi, K::Table, false),
        method("StokAraQuorrin", kodBilgi, K::Table, false),
        method("StokAraZorvik", kodBilgi, K::Table, false),
        method("SepetEkle2", plus(sepetParams("ind1", "k"), {dbl("ind2"), dbl("ind3"), dbl("ind4")}),
               K::Int32, false),
        method("SepetGuncelle2",
               plus(sepetParams("ind1", "_sepetsirano"), {dbl("ind2"), dbl("ind3"), dbl("ind4")}), K::Int32,
               false),
        method("Oncekiler", carino, K::Table, false),
        method("SiparisAyrintisi2", {i32("carino"), i32("idnosu")}, K::Table, false),
        method("DosyaIndir", outSize, K::Stream, false),
        method("BelgeIndir2", {i32("sirano"), out("size", K::Int64), out("adi", K::Text), sonuc("bilgi")},
               K::Stream, false),
        method("BannerResimVer2", outSize, K::Stream, false),
        method("BannerResimVer3", outSize, K::Stream, false),
        method("KurlariAl", {out("usd", K::Double), out("eur", K::Double)}, K::Int32, false),
        method("MobilStokara", {text("kod"), sonuc("bilgi"), i32("neresi"), i32("nekadar")}, K::Record, false,
               stoklar),
        method("MobilStokNoAra", {i32("stokno"), sonuc("bilgi")}, K::Record, false, stok),
        method("SepetMobilVer", carino, K::Record, false, sepetler),
        method("AcilisEkranlarVer", none, K::Record, false, ekranlar),
        method("MobilStokaraGeri",
               {text("kod"), sonuc("bilgi"), i32("neresi"), i32("nekadar"), in("geri", K::Callback)},
               K::Int32, false),
        method("MobilStokaraAdimli",
               {text("kod"), sonuc("bilgi"), i32("neresi"), i32("nekadar"), i32("ilk"), i32("Adet"),
                out("kalan", K::Boolean), out("toplam", K::Int32)},
               K::Record, false, stoklar),
        method("QuorrindeAra", {text("s")}, K::Table, false),
        method("DosyaListesi", none, K::Table, false),
        method("AcilisEkranlariVerData", none, K::Table, false),
        method("BuyukResimVer", {i32("stokno"), out("boy", K::Int32)}, K::Text, false),
        method("HttpResimVer", {i32("stokno")}, K::None, false),
        method("KucukResimVer", {i32("stokno")}, K::Text, false),
        method("SifremiUnuttum", {text("idsi"), out("mailvarmi", K::Int32)}, K::Boolean, false),
        method("BalonGetir2",
               {i32("carino"), out("sepet", K::Int32), out("yenistok", K::Int32), out("kampnayali", K::Int32),
                out("duyuru", K::Int32), out("Bakiye", K::Int32), out("dosya", K::Int32)},
               K::Int32, false),
        method("MobilSiparisKaydet", idnosu, K::Int32, false),
        method("RaporAlinanSiparisler", {sonuc("bilgi"), dbl("tarih1"), dbl("tarih2")}, K::Table, false),
        method("RaporEnCokSatilanStoklar", {sonuc("bilgi"), dbl("tarih1"), dbl("tarih2")}, K::Table, false),
        method("CariDurumVer", carino, K::Text, false),
        method("AramaGonderAl", {in("b", K::Record, kSonuc), text("kod"), i32("Adet")}, K::None, false),
        method("CarileriVer", none, K::JsonValue, false),
        method("VorlanisVer", none, K::Stream, false),
        method("SiparisAlinirmi", carino, K::Text, false),
        method("CariVadeGunGecmismiBul", carino, K::Text, false),
    };
}

// Methods that change something on the server (baskets, orders, balances, mails, the session log):
// a request of theirs that may have run is never sent again.
QList<MethodSpec> markReadOnly(QList<MethodSpec> methods)
{
    static const QStringList writes = {
        QStringLiteral("CikisGonder"),          QStringLiteral("MailGonserCari"),
        QStringLiteral("MailGonserCariNormal"), QStringLiteral("SepetEkle"),
        QStringLiteral("SepetGuncelle"),        QStringLiteral("SepetSatirSil"),
        QStringLiteral("SepetHepsiniSil"),      QStringLiteral("SepetSecimGuncelle"),
        QStringLiteral("SiparisKaydet"),        QStringLiteral("BakiyeDuzenle"),
        QStringLiteral("BakiyeDegistir"),       QStringLiteral("BakiyeFiyatDegistir"),
        QStringLiteral("DSServerModuleCreate"), QStringLiteral("SepetEkle2"),
        QStringLiteral("SepetGuncelle2"),       QStringLiteral("SifremiUnuttum"),
        QStringLiteral("MobilSiparisKaydet"),   QStringLiteral("AramaGonderAl"),
        QStringLiteral("MobilStokaraGeri"),     QStringLiteral("HttpResimVer")};
    // Names are matched with case; every method not named in the list is marked read-only, and a
    // listed name with no catalogue entry changes nothing.
    for (MethodSpec& m : methods)
        m.readOnly = !writes.contains(m.name);
    return methods;
}

} // namespace

const QList<MethodSpec>& allMethods()
{
    // Built on the first call; the static initialisation runs once even when threads race to it,
    // and the list is never changed afterwards.
    static const QList<MethodSpec> methods = markReadOnly(buildCatalogue());
    return methods;
}

const MethodSpec* findMethod(QStringView name, Qt::CaseSensitivity cs)
{
    // Keyed by the name's hash so that a lookup from a view allocates nothing.
    static const QMultiHash<size_t, const MethodSpec*> byHash = [] {
        // The index holds pointers into the static list from allMethods, which never moves, so
        // they stay valid.
        QMultiHash<size_t, const MethodSpec*> h;
        for (const MethodSpec& m : allMethods())
            h.insert(qHash(QStringView(m.name)), &m);
        return h;
    }();
    // Several names can share a hash, so every entry under the key is checked against the full
    // name; this first pass is always case-sensitive.
    for (auto it = byHash.constFind(qHash(name)); it != byHash.constEnd() && it.key() == qHash(name); ++it)
        if (QStringView(it.value()->name) == name)
            return it.value();
    // The fallback is a linear scan that returns the first entry in catalogue order: "sepetver"
    // finds "SepetVer".
    if (cs == Qt::CaseInsensitive) {
        for (const MethodSpec& m : allMethods())
            if (QStringView(m.name).compare(name, Qt::CaseInsensitive) == 0)
                return &m;
    }
    // nullptr when no entry matches, or when a name that differs only in case is looked up with
    // case-sensitive matching.
    return nullptr;
}

} // namespace kestrova
