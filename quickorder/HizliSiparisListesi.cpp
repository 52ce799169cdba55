/*
 * Keeps the quick order's preview lines and runs their server work through one EsZamanliCagrilar
 * queue. A load indexes the lines by code key, reads the basket, then queues one stock search per
 * distinct key, and each answer settles every line that shares the key. A send reads the basket
 * again, groups the ticked lines by stock and queues one add or update per stock, each aimed at a
 * fixed basket quantity. Each answer callback compares its captured m_nesil with the current one,
 * so answers of a replaced load are dropped. The queue's bosaldi signal closes either a send or
 * the resolution, and preview edits are ignored while a send is open.
 */
#include "quickorder/HizliSiparisListesi.h"

#include "catalogue/Sepet.h"
#include "catalogue/StockSearchText.h"
#include "catalogue/StokListesi.h"
#include "protocol/SearchText.h"
#include "quickorder/EsZamanliCagrilar.h"
#include "remote/EnsureConnected.h"
#include "remote/RemoteCall.h"

#include <QLocale>
#include <QSet>
#include <QTimer>
#include <cmath>

namespace kestrova {

namespace {

// A search row is an exact match when any of these columns, reduced with kodAnahtari, equals the
// searched code's key.
constexpr QStringView kKodSutunlari[] = {u"BARKOD", u"FINISHKOD", u"URETICIKODU", u"OEM1",           u"OEM2",
                                         u"OEM3",   u"OEM4",      u"OEMNO",       u"BARKOD_BARKODNO"};

// Reads a text cell, giving an empty string when the column is absent from the table or the cell
// is null, so callers need no column checks.
QString metin(const MemTable& t, int row, QStringView column)
{
    const int c = t.columnIndex(column);
    return c < 0 || t.isNull(row, c) ? QString() : t.textAt(row, c);
}

// Numeric twin of metin: an absent column or a null cell reads as 0.0, which later code treats as
// "no value" (a stock number of 0 is skipped).
double sayi(const MemTable& t, int row, QStringView column)
{
    const int c = t.columnIndex(column);
    return c < 0 || t.isNull(row, c) ? 0.0 : t.doubleAt(row, c);
}

// Formats a count with Turkish digit grouping, so 1500 reads as "1.500" in the line messages.
QString adetMetni(int n)
{
    return QLocale(QLocale::Turkish, QLocale::Turkey).toString(n);
}

// What a search job hands back to its callback: success, the error text, and the candidates
// already picked out of the answer table.
struct AramaSonucu
{
    bool ok = false;
    QString hata;
    QList<Aday> adaylar;
};

// Result of a job that reads a whole table (the basket or an earlier order's lines).
struct TabloSonucu
{
    bool ok = false;
    QString hata;
    MemTable tablo;
};

// An add's result keeps "connected" apart from "ok", because a failure before reaching the server
// and a lost answer get different messages.
struct EklemeSonucu
{
    bool connected = false;
    bool ok = false;
    qint32 value = 0;
    QString hata;
};

// Appends the call's own error text in parentheses when there is one; with none, only the common
// connection text is returned.
QString baglantiHatasi(const QString& ayrinti)
{
    return ayrinti.isEmpty() ? connectionFailureText() : connectionFailureText() + QStringLiteral(" (") + ayrinti + u')';
}

} // namespace

// Display text for each state; the preview table's SONUC column shows it.
QString durumMetni(SatirDurumu durum)
{
    switch (durum) {
    case SatirDurumu::Hatali:
        return QStringLiteral("Hatalı");
    case SatirDurumu::Araniyor:
        return QStringLiteral("Aranıyor");
    case SatirDurumu::Bulundu:
        return QStringLiteral("Bulundu");
    case SatirDurumu::Bulunamadi:
        return QStringLiteral("Bulunamadı");
    case SatirDurumu::BirdenFazla:
        return QStringLiteral("Birden fazla");
    case SatirDurumu::StoktaYok:
        return QStringLiteral("Stokta yok");
    case SatirDurumu::SepetteVar:
        return QStringLiteral("Sepette var");
    case SatirDurumu::Gonderiliyor:
        return QStringLiteral("Gönderiliyor");
    case SatirDurumu::Eklendi:
        return QStringLiteral("Eklendi");
    case SatirDurumu::Eklenemedi:
        return QStringLiteral("Eklenemedi");
    }
    return QString();
}

// Dedupes rows by stock number, so a stock is judged by its first row only. Similar (non-exact)
// candidates stop being collected once enCok are held, while exact ones are never capped. Example
// with enCok 20: 3 exact and 30 similar rows give 3 exact plus 17 similar (the list stops at
// max(20, 3) = 20); 25 exact rows give all 25 and no similar ones.
QList<Aday> adaylariBul(const MemTable& sonuc, const QString& kod, AccountKind kind, int enCok)
{
    const QString anahtar = kodAnahtari(kod);
    const int stokSutunu = sonuc.columnIndex(StokKolon::STOK_STOKNO);
    QList<Aday> tam;
    QList<Aday> benzer;
    QSet<int> gorulen;
    // Without a stock number column, or with a code whose key is empty, nothing can match, so no
    // candidates.
    if (stokSutunu < 0 || anahtar.isEmpty())
        return {};
    for (int row = 0; row < sonuc.rowCount(); ++row) {
        const int stokno = int(sonuc.intAt(row, stokSutunu));
        if (gorulen.contains(stokno))
            continue;
        // Marked seen before any checks, so a later row of the same stock is skipped even when
        // this one is dropped as a surplus similar match.
        gorulen.insert(stokno);
        Aday a;
        a.stokno = stokno;
        for (QStringView sutun : kKodSutunlari) {
            if (kodAnahtari(metin(sonuc, row, sutun)) == anahtar) {
                a.tam = true;
                break;
            }
        }
        // Skipped before the costly price fill-in below, but only after the exact test, so exact
        // rows are still gathered once the similar list is full.
        if (!a.tam && benzer.size() >= enCok)
            continue;
        a.barkod = metin(sonuc, row, StokKolon::BARKOD);
        a.adi = metin(sonuc, row, StokKolon::ADI);
        a.marka = metin(sonuc, row, StokKolon::MARKA);
        a.durum = int(sayi(sonuc, row, StokKolon::DURUM));
        a.k = int(std::lround(sayi(sonuc, row, u"K")));
        a.kdv = int(std::lround(sayi(sonuc, row, StokKolon::KDV)));
        // The price fields come from the same pre-fill the stock detail dialog uses, so the net
        // and VAT-inclusive prices shown match what an add sends.
        a.girdi = stokEkleGirdisi(StockList::Stok, sonuc, row, kind);
        a.netfiyat = a.girdi.indtutar;
        a.kdvdahil = a.girdi.kdvdahiltutar;
        (a.tam ? tam : benzer) << a;
    }
    // Exact matches always come first; similar ones only fill the list up to enCok.
    QList<Aday> hepsi = tam;
    for (const Aday& a : benzer) {
        if (hepsi.size() >= qMax(enCok, int(tam.size())))
            break;
        hepsi << a;
    }
    return hepsi;
}

// Keeps the first basket row of each stock. Rows with stock number 0, which includes a missing
// STOKNO column, are ignored.
QHash<int, SepetKaydi> sepetKayitlari(const MemTable& sepet, AccountKind kind)
{
    QHash<int, SepetKaydi> kayitlar;
    for (int row = 0; row < sepet.rowCount(); ++row) {
        const int stokno = int(sayi(sepet, row, SepetKolon::STOKNO));
        if (stokno == 0 || kayitlar.contains(stokno))
            continue;
        SepetKaydi k;
        k.sirano = int(sayi(sepet, row, SepetKolon::SIRANO));
        // Quantities are rounded to whole units, since the quick order counts in whole pieces.
        k.miktar = int(std::lround(sayi(sepet, row, SepetKolon::MIKTAR)));
        k.barkod = metin(sepet, row, SepetKolon::BARKOD);
        k.stokadi = metin(sepet, row, SepetKolon::STOKADI);
        k.kdv = int(std::lround(sayi(sepet, row, SepetKolon::KDV)));
        // The line's pre-fill is kept so that a later update can resend this line's own unit price
        // and discount.
        k.girdi = sepetSatiriGirdisi(sepet, row, kind);
        kayitlar.insert(stokno, k);
    }
    return kayitlar;
}

// The call queue is a child of this object and is limited to kEnCokEsZamanli calls at once.
HizliSiparisListesi::HizliSiparisListesi(const ServerConnection& bagc, const TSonucBilgisi& bilgi, QObject* parent)
    : QObject(parent), m_bilgi(bilgi), m_cagrilar(new EsZamanliCagrilar(bagc, kEnCokEsZamanli, this))
{
    // When the queue drains, an open send is closed; otherwise the resolution may be complete and
    // cozumBittiMi checks that.
    connect(m_cagrilar, &EsZamanliCagrilar::bosaldi, this, [this] {
        if (m_gonderim)
            gonderimBitir();
        else
            cozumBittiMi();
    });
}

HizliSiparisListesi::~HizliSiparisListesi() = default;

// Busy while calls run, and also while codes still wait in m_aranacak to be handed to the queue
// between event-loop turns.
bool HizliSiparisListesi::calisiyor() const
{
    return m_cagrilar->calisiyor() || !m_aranacak.empty();
}

// Adds one per qualifying line, since the bool converts to 0 or 1; the same conditions are used
// again to pick lines in gonderimiBaslat.
int HizliSiparisListesi::gonderilebilir() const
{
    int n = 0;
    for (const OnizlemeSatiri& s : m_satirlar)
        n += s.isaretli && s.aday() && s.durum != SatirDurumu::Eklendi && s.durum != SatirDurumu::Hatali;
    return n;
}

namespace {

// A code too short to search: its lines are not found, and say why.
void aranamaz(OnizlemeSatiri& s)
{
    s.durum = SatirDurumu::Bulunamadi;
    s.isaretli = false;
    s.mesaj = QStringLiteral("Aramak için kod en az %1 karakter olmalı.").arg(kEnAzAramaHarfi);
}

} // namespace

AranacakKod aranacakKod(const QString& kod)
{
    // The key groups lines whose codes count as the same; the searched text is the trimmed code
    // folded with foldForSearch.
    return AranacakKod{kod, kodAnahtari(kod), foldForSearch(kod.trimmed())};
}

// Takes the read result by value so each read line can be moved into its preview line. Invalid
// lines start as Hatali and unticked, valid ones as Araniyor and ticked.
HazirSatirlar satirlariHazirla(OkumaSonucu okunan)
{
    HazirSatirlar h;
    h.satirlar.reserve(okunan.satirlar.size());
    for (OkunanSatir& o : okunan.satirlar) {
        OnizlemeSatiri s;
        s.anahtar = kodAnahtari(o.kod);
        s.mesaj = o.gecerli() ? o.not_ : o.hata;
        s.durum = o.gecerli() ? SatirDurumu::Araniyor : SatirDurumu::Hatali;
        s.isaretli = o.gecerli();
        s.kaynak = std::move(o);
        h.satirlar << std::move(s);
    }
    // Every line, including an invalid one, is indexed under its key, so a later edit can find it
    // by code.
    for (int i = 0; i < h.satirlar.size(); ++i)
        h.anahtarlar[h.satirlar[i].anahtar] << i;
    // One search per distinct key, in the order the lines came. Lines that are already invalid
    // never cause a search.
    QSet<QString> istenen;
    for (const OnizlemeSatiri& s : std::as_const(h.satirlar)) {
        if (s.durum != SatirDurumu::Araniyor || istenen.contains(s.anahtar))
            continue;
        istenen.insert(s.anahtar);
        AranacakKod kod = aranacakKod(s.kaynak.kod);
        if (isSearchTextLongEnough(kod.aranan)) {
            h.aranacak.push_back(std::move(kod));
            continue;
        }
        // A code too short for the stock search settles all of its still-searching lines here,
        // with no server call.
        for (int i : h.anahtarlar.value(kod.anahtar)) {
            if (h.satirlar[i].durum == SatirDurumu::Araniyor)
                aranamaz(h.satirlar[i]);
        }
    }
    return h;
}

void HizliSiparisListesi::yukle(const OkumaSonucu& okunan)
{
    yukle(satirlariHazirla(okunan));
}

void HizliSiparisListesi::yukle(HazirSatirlar hazir)
{
    // Raising the generation before stopping the queue makes every answer already on its way from
    // the old load a no-op.
    ++m_nesil;
    m_cagrilar->durdur();
    // A load drops any open send without emitting gonderimBitti.
    m_gonderim.reset();
    m_satirlar = std::move(hazir.satirlar);
    m_anahtarlar = std::move(hazir.anahtarlar);
    // Emitted before resolution starts, so the view rebuilds from lines that are all still in
    // their first state.
    Q_EMIT satirlarDegisti();
    coz(std::move(hazir.aranacak));
}

// Rebuilds the key index from scratch; needed whenever lines move (sil) or a key changes
// (kodDegistir), since indexes are positions in m_satirlar.
void HizliSiparisListesi::anahtarlariKur()
{
    m_anahtarlar.clear();
    for (int i = 0; i < m_satirlar.size(); ++i)
        m_anahtarlar[m_satirlar[i].anahtar] << i;
}

namespace {

// The job that reads the account's basket (a read: resent after a dropped connection).
auto sepetiOku(qint32 carino)
{
    // The job captures only the account number, so it does not touch this object while it runs.
    return [carino](ServerConnection& c) {
        TabloSonucu r;
        auto o = callOn<MemTable>(
            c, Connect::RetrySilently,
            [&](TServerMethods1Client& client, MemTable& t) { return client.SepetVer(carino, t); },
            Afterwards::KeepOpen);
        r.ok = o.succeeded();
        r.hata = o.error;
        r.tablo = std::move(o.value);
        return r;
    };
}

} // namespace

void HizliSiparisListesi::coz(std::vector<AranacakKod> aranacak)
{
    // Captured so that the answers below can tell whether this load is still the current one.
    const int nesil = m_nesil;
    // The basket: which stocks are already there.
    const TSonucBilgisi bilgi = m_bilgi;
    // The basket read is queued ahead of the searches, but answers may still arrive in any order.
    // A line settled by its search before the basket is known gets re-judged here once the basket
    // is in.
    m_cagrilar->ekle<TabloSonucu>(
        sepetiOku(bilgi.CARINO()),
        [this, nesil](TabloSonucu& r) {
            if (nesil != m_nesil)
                return;
            if (!r.ok) {
                Q_EMIT hata(baglantiHatasi(r.hata));
                return;
            }
            // Replaces the whole basket map; durumBelirle reads it to choose SepetteVar.
            m_sepet = sepetKayitlari(r.tablo, kind());
            for (int i = 0; i < m_satirlar.size(); ++i) {
                OnizlemeSatiri& s = m_satirlar[i];
                // Lines with no chosen stock have nothing to compare with the basket, and lines
                // already sent or refused keep their result.
                if (s.aday() && s.durum != SatirDurumu::Eklendi && s.durum != SatirDurumu::Eklenemedi) {
                    durumBelirle(s);
                    Q_EMIT satirDegisti(i);
                }
            }
        });
    // Moved into a deque so that aramalariSur can take codes from the front cheaply.
    m_aranacak.assign(std::make_move_iterator(aranacak.begin()), std::make_move_iterator(aranacak.end()));
    aramalariSur(nesil);
}

void HizliSiparisListesi::aramalariSur(int nesil)
{
    // Thousands of codes are queued a slice at a time between turns of the event loop: only four
    // run at once anyway, and the window keeps answering meanwhile.
    if (nesil != m_nesil)
        return;
    constexpr int kDilim = 256;
    // Each pass queues at most 256 codes; the remainder is picked up on a zero-delay timer, after
    // pending events have run.
    for (int i = 0; i < kDilim && !m_aranacak.empty(); ++i) {
        ara(m_aranacak.front());
        m_aranacak.pop_front();
    }
    if (!m_aranacak.empty())
        QTimer::singleShot(0, this, [this, nesil] { aramalariSur(nesil); });
}

// Resolves one code again after an edit. The search answer updates every line with that key that
// is in Araniyor, not only the edited line.
void HizliSiparisListesi::koduCoz(const QString& kod)
{
    const AranacakKod aranacak = aranacakKod(kod);
    if (isSearchTextLongEnough(aranacak.aranan)) {
        ara(aranacak);
        return;
    }
    for (int i : m_anahtarlar.value(aranacak.anahtar)) {
        OnizlemeSatiri& s = m_satirlar[i];
        if (s.durum == SatirDurumu::Araniyor) {
            aranamaz(s);
            Q_EMIT satirDegisti(i);
        }
    }
}

void HizliSiparisListesi::ara(const AranacakKod& aranacak)
{
    const int nesil = m_nesil;
    // A reference into the argument, but the answer lambda captures the key by value, so it
    // outlives the call.
    const QString& anahtar = aranacak.anahtar;
    m_cagrilar->ekle<AramaSonucu>(
        [aranan = aranacak.aranan, kod = aranacak.kod, bilgi = m_bilgi, kind = kind()](ServerConnection& c) {
            AramaSonucu r;
            auto o = callOn<MemTable>(
                c, Connect::RetrySilently,
                [&](TServerMethods1Client& client, MemTable& t) { return client.StokAraDulvane(aranan, bilgi, t); },
                Afterwards::KeepOpen);
            r.ok = o.succeeded();
            r.hata = o.error;
            if (r.ok)
                r.adaylar = adaylariBul(o.value, kod, kind);
            return r;
        },
        [this, nesil, anahtar](AramaSonucu& r) {
            if (nesil != m_nesil)
                return;
            for (int i : m_anahtarlar.value(anahtar)) {
                OnizlemeSatiri& s = m_satirlar[i];
                // Lines that an edit has already moved on from Araniyor keep their state.
                if (s.durum != SatirDurumu::Araniyor)
                    continue;
                if (!r.ok) {
                    s.durum = SatirDurumu::Bulunamadi;
                    s.isaretli = false;
                    s.mesaj = QStringLiteral("Aranamadı: ") + baglantiHatasi(r.hata);
                } else {
                    s.adaylar = r.adaylar;
                    const int tamSayisi = int(std::count_if(r.adaylar.begin(), r.adaylar.end(),
                                                            [](const Aday& a) { return a.tam; }));
                    // A candidate is chosen automatically only when exactly one exact match
                    // exists; anything else waits for the dealer's choice.
                    s.secilen = tamSayisi == 1 ? 0 : -1;
                    durumBelirle(s);
                    // Only an unambiguous stock, new or already in the basket, is ticked;
                    // StoktaYok and ambiguous lines stay unticked.
                    s.isaretli = s.durum == SatirDurumu::Bulundu || s.durum == SatirDurumu::SepetteVar;
                }
                Q_EMIT satirDegisti(i);
            }
        });
}

// Judges in a fixed order: an unreadable line, then no chosen stock (none found or several), then
// a stock already in the basket, then status 0, otherwise found. The tick state is left alone
// except for invalid lines, so callers set it.
void HizliSiparisListesi::durumBelirle(OnizlemeSatiri& s) const
{
    if (!s.kaynak.gecerli()) {
        s.durum = SatirDurumu::Hatali;
        s.mesaj = s.kaynak.hata;
        s.isaretli = false;
        return;
    }
    // The read note is the default message; the cases below overwrite it, except that StoktaYok
    // only fills an empty one.
    s.mesaj = s.kaynak.not_;
    const Aday* a = s.aday();
    if (!a) {
        if (s.adaylar.isEmpty()) {
            s.durum = SatirDurumu::Bulunamadi;
            s.mesaj = QStringLiteral("Bu kodla stok bulunamadı.");
        } else {
            s.durum = SatirDurumu::BirdenFazla;
            const int tamSayisi =
                int(std::count_if(s.adaylar.begin(), s.adaylar.end(), [](const Aday& x) { return x.tam; }));
            // Several exact matches report their count. Otherwise the candidates are only similar
            // ones, and their total is given.
            s.mesaj = tamSayisi > 1
                          ? QStringLiteral("%1 stok bu koda uyuyor; birini seçin.").arg(tamSayisi)
                          : QStringLiteral("Tam eşleşme yok; %1 benzer stoktan birini seçin.").arg(s.adaylar.size());
        }
        return;
    }
    if (const auto it = m_sepet.constFind(a->stokno); it != m_sepet.constEnd()) {
        s.durum = SatirDurumu::SepetteVar;
        // SepetteVar takes precedence over stock status, so a stock already in the basket is never
        // reported as StoktaYok.
        s.mesaj = QStringLiteral("Sepette %1 adet var; %2 eklenir.").arg(adetMetni(it->miktar), adetMetni(s.kaynak.miktar));
    } else if (a->durum == 0) {
        s.durum = SatirDurumu::StoktaYok;
        if (s.mesaj.isEmpty())
            s.mesaj = QStringLiteral("Stok durumu: Yok.");
    } else {
        s.durum = SatirDurumu::Bulundu;
    }
}

// Resolution counts as finished only when no line is left in Araniyor; the queue drains after each
// load, so this is checked on every drain.
void HizliSiparisListesi::cozumBittiMi()
{
    for (const OnizlemeSatiri& s : std::as_const(m_satirlar)) {
        if (s.durum == SatirDurumu::Araniyor)
            return;
    }
    Q_EMIT cozumBitti();
}

void HizliSiparisListesi::siparistenYukle(int idno)
{
    // Raised before the call goes out, so answers of the load this replaces are dropped from now
    // on.
    ++m_nesil;
    const int nesil = m_nesil;
    m_cagrilar->ekle<TabloSonucu>(
        [carino = m_bilgi.CARINO(), idno](ServerConnection& c) {
            TabloSonucu r;
            auto o = callOn<MemTable>(
                c, Connect::RetrySilently,
                [&](TServerMethods1Client& client, MemTable& t) { return client.SiparisAyrintisi(carino, idno, t); },
                Afterwards::KeepOpen);
            r.ok = o.succeeded();
            r.hata = o.error;
            r.tablo = std::move(o.value);
            return r;
        },
        [this, nesil, idno](TabloSonucu& r) {
            if (nesil != m_nesil)
                return;
            if (!r.ok) {
                Q_EMIT hata(baglantiHatasi(r.hata));
                return;
            }
            // The order's lines as a table of code and quantity, read like any other source.
            Tablo t;
            // Only the code and quantity of each order line are kept; stock, price and status come
            // from a fresh search, as for any other load.
            for (int row = 0; row < r.tablo.rowCount(); ++row)
                t.satirlar << HucreSatiri{metin(r.tablo, row, SatirKolon::BARKOD),
                                          sayi(r.tablo, row, SatirKolon::MIKTAR)};
            if (t.satirlar.isEmpty()) {
                Q_EMIT hata(QStringLiteral("%1 numaralı siparişin satırı yok.").arg(idno));
                return;
            }
            // Loading goes through the same reader as other sources (code in column 0, quantity in
            // column 1), then through yukle, which raises the generation again.
            yukle(satirlariOku(t, Sutunlar{0, 1}));
        });
}

void HizliSiparisListesi::isaretle(int satir, bool isaretli)
{
    // Out-of-range rows and edits during a send are ignored silently.
    if (satir < 0 || satir >= m_satirlar.size() || m_gonderim)
        return;
    OnizlemeSatiri& s = m_satirlar[satir];
    // Ticking is accepted only for a line with a chosen stock that is not invalid; otherwise the
    // line ends up unticked whatever was asked.
    s.isaretli = isaretli && s.aday() && s.durum != SatirDurumu::Hatali;
    Q_EMIT satirDegisti(satir);
}

void HizliSiparisListesi::miktarDegistir(int satir, int miktar)
{
    if (satir < 0 || satir >= m_satirlar.size() || m_gonderim)
        return;
    OnizlemeSatiri& s = m_satirlar[satir];
    if (s.durum == SatirDurumu::Eklendi)
        return;
    // The new quantity goes through the same reading rules as a read cell, so limits and messages
    // match the load.
    const MiktarOkuma m = miktarOku(Hucre(double(miktar)));
    s.kaynak.miktar = m.miktar.value_or(0);
    s.kaynak.not_.clear();
    // The line's error is replaced only when it was a quantity error or the new quantity is
    // invalid, so a code error survives a valid quantity change.
    if (s.kaynak.hata.startsWith(QStringLiteral("Miktar")) || !m.miktar)
        s.kaynak.hata = m.hata;
    // A new quantity changes the basket target, so the target fixed by an earlier send is dropped.
    s.hedef.reset();
    // A line that was invalid only because of its quantity has never been searched; now readable,
    // it is searched like a new code.
    if (s.adaylar.isEmpty() && s.kaynak.gecerli() && s.durum == SatirDurumu::Hatali) {
        s.durum = SatirDurumu::Araniyor;
        Q_EMIT satirDegisti(satir);
        koduCoz(s.kaynak.kod);
        return;
    }
    durumBelirle(s);
    // Lines that resolve clearly get ticked; otherwise the earlier tick is kept only if a stock is
    // chosen.
    s.isaretli = s.durum == SatirDurumu::Bulundu || s.durum == SatirDurumu::SepetteVar ||
                 (s.isaretli && s.aday());
    Q_EMIT satirDegisti(satir);
}

void HizliSiparisListesi::kodDegistir(int satir, const QString& kod)
{
    if (satir < 0 || satir >= m_satirlar.size() || m_gonderim)
        return;
    OnizlemeSatiri& s = m_satirlar[satir];
    if (s.durum == SatirDurumu::Eklendi)
        return;
    // The new code is read as a line of its own would be.
    Tablo t;
    // The quantity is kept, but a zero or negative one becomes 1, so that the line's validity
    // depends on the new code.
    t.satirlar << HucreSatiri{kod, double(qMax(1, s.kaynak.miktar))};
    const OkumaSonucu o = satirlariOku(t, Sutunlar{0, 1});
    // The line's source numbers are kept across the reset; everything else starts again, including
    // candidates, choice, tick and target.
    const int satirNo = s.kaynak.satirNo;
    const QList<int> satirNolari = s.kaynak.satirNolari;
    s = OnizlemeSatiri{};
    s.kaynak = o.satirlar.value(0);
    s.kaynak.satirNo = satirNo;
    s.kaynak.satirNolari = satirNolari;
    s.anahtar = kodAnahtari(s.kaynak.kod);
    // The key has changed, so the whole index is rebuilt before koduCoz looks lines up by the new
    // key.
    anahtarlariKur();
    if (!s.kaynak.gecerli()) {
        durumBelirle(s);
        Q_EMIT satirDegisti(satir);
        return;
    }
    s.durum = SatirDurumu::Araniyor;
    Q_EMIT satirDegisti(satir);
    koduCoz(s.kaynak.kod);
}

// Choosing a candidate ticks the line even when the stock is out of stock, and drops any target
// fixed for a different stock.
void HizliSiparisListesi::adaySec(int satir, int aday)
{
    if (satir < 0 || satir >= m_satirlar.size() || m_gonderim)
        return;
    OnizlemeSatiri& s = m_satirlar[satir];
    if (aday < 0 || aday >= s.adaylar.size() || s.durum == SatirDurumu::Eklendi)
        return;
    s.secilen = aday;
    s.hedef.reset();
    durumBelirle(s);
    s.isaretli = true;
    Q_EMIT satirDegisti(satir);
}

void HizliSiparisListesi::sil(const QList<int>& satirlar)
{
    if (m_gonderim)
        return;
    // Sorted high to low and deduplicated so that each removal leaves the smaller indexes still
    // valid; e.g. {1, 3, 3} removes 3, then 1.
    QList<int> sirali = satirlar;
    std::sort(sirali.begin(), sirali.end(), std::greater<int>());
    sirali.erase(std::unique(sirali.begin(), sirali.end()), sirali.end());
    for (int i : sirali) {
        if (i >= 0 && i < m_satirlar.size())
            m_satirlar.removeAt(i);
    }
    // Indexes after the removed rows have moved, so the key index is rebuilt.
    anahtarlariKur();
    Q_EMIT satirlarDegisti();
}

void HizliSiparisListesi::gonder()
{
    if (m_gonderim || gonderilebilir() == 0)
        return;
    // The send is marked open before the basket read, so edits and a second gonder are refused
    // from this point on.
    m_gonderim = Gonderim{};
    const int nesil = m_nesil;
    // The basket as it is now: a stock whose earlier add landed is not added again.
    m_cagrilar->ekle<TabloSonucu>(
        sepetiOku(m_bilgi.CARINO()),
        [this, nesil](TabloSonucu& r) {
            // A new load or a closed send makes this answer stale.
            if (nesil != m_nesil || !m_gonderim)
                return;
            if (!r.ok) {
                m_gonderim.reset();
                Q_EMIT hata(baglantiHatasi(r.hata));
                // A failed basket read closes the send here with nothing added and not stopped.
                Q_EMIT gonderimBitti(0, 0, false);
                return;
            }
            // A stop during the basket read sends nothing; the queue's drain then closes the send.
            if (m_gonderim->durduruldu)
                return; // bosaldi() ends it
            gonderimiBaslat(r.tablo);
        });
}

void HizliSiparisListesi::gonderimiBaslat(const MemTable& sepet)
{
    // The basket as just read replaces the map, so targets below are compared against the current
    // server state.
    m_sepet = sepetKayitlari(sepet, kind());
    // One send per stock: lines that resolved to the same stock go together.
    QList<int> stoklar;
    QHash<int, QList<int>> satirlarOf;
    for (int i = 0; i < m_satirlar.size(); ++i) {
        const OnizlemeSatiri& s = m_satirlar[i];
        if (!s.isaretli || !s.aday() || s.durum == SatirDurumu::Eklendi || s.durum == SatirDurumu::Hatali)
            continue;
        const int stokno = s.aday()->stokno;
        if (!satirlarOf.contains(stokno))
            stoklar << stokno;
        satirlarOf[stokno] << i;
    }
    const TSonucBilgisi bilgi = m_bilgi;
    const int nesil = m_nesil;
    // Closes lines with a final state. The counts are per line, not per stock, so two lines merged
    // into one add count twice.
    auto bitir = [this](const QList<int>& satirlar, SatirDurumu durum, const QString& mesaj) {
        for (int i : satirlar) {
            m_satirlar[i].durum = durum;
            m_satirlar[i].mesaj = mesaj;
            if (durum == SatirDurumu::Eklendi) {
                m_satirlar[i].isaretli = false;
                ++m_gonderim->eklenen;
            } else {
                ++m_gonderim->eklenemeyen;
            }
            Q_EMIT satirDegisti(i);
        }
    };
    // Progress counts stocks, not lines.
    m_gonderim->toplam = int(stoklar.size());
    Q_EMIT ilerleme(0, m_gonderim->toplam);
    for (int stokno : stoklar) {
        const QList<int> satirlar = satirlarOf.value(stokno);
        int miktar = 0;
        std::optional<int> hedef = m_satirlar[satirlar.first()].hedef;
        // The ordered quantities of a stock's lines are summed. A target is kept only when all of
        // those lines carry the same one.
        for (int i : satirlar) {
            miktar += m_satirlar[i].kaynak.miktar;
            if (m_satirlar[i].hedef != hedef)
                hedef.reset();
        }
        const auto kayit = m_sepet.constFind(stokno);
        const bool sepette = kayit != m_sepet.constEnd();
        // A previous send fixed this target, and the basket already holds exactly that quantity.
        // Example: the basket held 3, the target was 3 + 7 = 10; if it now shows 10, the lines are
        // marked added with no call.
        if (hedef && sepette && kayit->miktar == *hedef) {
            // An earlier send did land, though its answer was lost.
            ++m_gonderim->biten;
            bitir(satirlar, SatirDurumu::Eklendi, QStringLiteral("Sepette (önceki gönderimde eklenmişti)."));
            Q_EMIT ilerleme(m_gonderim->biten, m_gonderim->toplam);
            continue;
        }
        // The first send fixes the target as basket quantity plus ordered total, e.g. 3 held and
        // lines of 2 and 5 give 10.
        if (!hedef)
            hedef = (sepette ? kayit->miktar : 0) + miktar;
        // A target above kHizliEnCokAdet is refused without a call.
        if (*hedef > kHizliEnCokAdet) {
            ++m_gonderim->biten;
            bitir(satirlar, SatirDurumu::Eklenemedi,
                  QStringLiteral("Sepetteki miktarla birlikte %1 adedi aşıyor.").arg(adetMetni(kHizliEnCokAdet)));
            Q_EMIT ilerleme(m_gonderim->biten, m_gonderim->toplam);
            continue;
        }
        // The target is stored on each line before the call, so a retry after a lost answer can
        // recognise an add that did land.
        for (int i : satirlar) {
            m_satirlar[i].hedef = hedef;
            m_satirlar[i].durum = SatirDurumu::Gonderiliyor;
            m_satirlar[i].mesaj.clear();
            Q_EMIT satirDegisti(i);
        }
        const Aday aday = *m_satirlar[satirlar.first()].aday();
        // Taken by value for the job, which then needs nothing from the map.
        const std::optional<SepetKaydi> mevcut = sepette ? std::optional<SepetKaydi>(*kayit) : std::nullopt;
        const int adet = *hedef;
        m_cagrilar->ekle<EklemeSonucu>(
            [bilgi, aday, mevcut, adet](ServerConnection& c) {
                // Not repeated on a failure: the server may have done it; the next send reads the basket.
                auto o = callOn<qint32>(
                    c, Connect::RetrySilently,
                    [&](TServerMethods1Client& client) -> std::optional<qint32> {
                        // A stock already in the basket has its own basket line updated to the
                        // absolute target, reusing that line's price and discount; otherwise a new
                        // line is added with the candidate's pre-fill.
                        if (mevcut)
                            return client.SepetGuncelle(bilgi, bilgi.CARINO(), 0, mevcut->barkod, mevcut->stokadi,
                                                        adet, mevcut->kdv, mevcut->girdi.birimfiyat,
                                                        mevcut->girdi.indoran, bilgi.Sirano(), mevcut->sirano);
                        return client.SepetEkle(bilgi, bilgi.CARINO(), aday.stokno, aday.barkod, aday.adi, adet,
                                                aday.kdv, aday.girdi.birimfiyat, aday.girdi.indoran, bilgi.Sirano(),
                                                aday.k);
                    },
                    Afterwards::KeepOpenNoRepeat);
                // Carries the call's result back to the answer callback below.
                return EklemeSonucu{o.connected, o.ok, o.value, o.error};
            },
            [this, nesil, satirlar, bitir](EklemeSonucu& r) {
                if (nesil != m_nesil || !m_gonderim)
                    return;
                ++m_gonderim->biten;
                // Only a connected, successful call that answers 1 counts as added. Failing to
                // connect, a lost answer and any other answer value each get their own message.
                if (r.connected && r.ok && r.value == 1)
                    bitir(satirlar, SatirDurumu::Eklendi, QString());
                else if (!r.connected)
                    bitir(satirlar, SatirDurumu::Eklenemedi, baglantiHatasi(r.hata));
                else if (!r.ok)
                    bitir(satirlar, SatirDurumu::Eklenemedi,
                          QStringLiteral("Yanıt alınamadı: %1 Yeniden gönderildiğinde sepet önce okunur, satır iki "
                                         "kez eklenmez.")
                              .arg(r.hata));
                else
                    bitir(satirlar, SatirDurumu::Eklenemedi,
                          QStringLiteral("Sunucu satırı kabul etmedi (yanıt %1).").arg(r.value));
                Q_EMIT ilerleme(m_gonderim->biten, m_gonderim->toplam);
            });
    }
    // With no stock queued, or no call left running, the send is closed here directly.
    if (stoklar.isEmpty() || !m_cagrilar->calisiyor())
        gonderimBitir();
}

// Marks an open send as stopped, drops codes not yet queued and stops the queue; lines whose call
// never ran are settled in gonderimBitir.
void HizliSiparisListesi::durdur()
{
    if (m_gonderim)
        m_gonderim->durduruldu = true;
    m_aranacak.clear();
    m_cagrilar->durdur();
}

void HizliSiparisListesi::gonderimBitir()
{
    if (!m_gonderim)
        return;
    // Copied, then cleared first, so callbacks arriving afterwards see no send and do nothing.
    const Gonderim g = *m_gonderim;
    m_gonderim.reset();
    for (int i = 0; i < m_satirlar.size(); ++i) {
        OnizlemeSatiri& s = m_satirlar[i];
        // Lines still in Gonderiliyor got no answer; they are re-judged against the basket and
        // marked as not sent.
        if (s.durum == SatirDurumu::Gonderiliyor) {
            durumBelirle(s);
            s.mesaj = QStringLiteral("Gönderilmedi (durduruldu).");
            Q_EMIT satirDegisti(i);
        }
    }
    // The basket is reported as changed whenever any line was counted, whether added or refused.
    if (g.eklenen > 0 || g.eklenemeyen > 0)
        Q_EMIT sepetDegisti();
    Q_EMIT gonderimBitti(g.eklenen, g.eklenemeyen, g.durduruldu);
}

} // namespace kestrova
