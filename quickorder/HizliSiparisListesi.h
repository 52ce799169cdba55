#pragma once

// The quick order's lines and the work on them, without widgets: each distinct code is resolved with
// the stock search (StokAraDulvane), the basket is read (SepetVer) to see which stocks it already
// holds, and the ticked, resolved lines go into the server basket with SepetEkle, or SepetGuncelle
// for a stock already there, with the stock detail dialog's pre-fill and price rules. All calls run
// on workers, at most four at a time on kept connections (EsZamanliCagrilar).
//
// A send never adds a stock twice: every stock's line aims at one basket quantity (what the basket
// held when the stock was first sent, plus the ordered quantity), and each send first reads the
// basket again, so a stock whose earlier add did land (its answer lost with the connection) is
// recognised and not sent again.

#include "catalogue/StokSatiri.h"
#include "model/MemTable.h"
#include "model/Records.h"
#include "quickorder/SatirOkuyucu.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <deque>
#include <optional>
#include <vector>

namespace kestrova {

class EsZamanliCagrilar;
class ServerConnection;

enum class SatirDurumu {
    Hatali,       // the line could not be read (its message says why)
    Araniyor,     // being resolved
    Bulundu,      // one stock
    Bulunamadi,   // no stock
    BirdenFazla,  // several stocks (or only similar ones): the dealer picks one
    StoktaYok,    // one stock, status "Yok"
    SepetteVar,   // one stock that the basket already holds: its quantity is added to that line
    Gonderiliyor, // being sent
    Eklendi,      // in the basket
    Eklenemedi,   // the server or the connection refused it (its message says why)
};
QString durumMetni(SatirDurumu durum);

// A stock that a code resolved to, with what the stock list shows and what an add sends.
struct Aday
{
    int stokno = 0;
    QString barkod;
    QString adi;
    QString marka;
    int durum = 0;      // stock status 0..5
    int k = 0;          // campaign mark
    int kdv = 0;        // VAT rate, whole
    double netfiyat = 0; // net unit price as the stock list shows it
    double kdvdahil = 0;
    bool tam = false;   // the code equals one of the stock's codes (not only contained)
    StokAyrintiGirdisi girdi; // the stock detail dialog's pre-fill: unit price and discount sent
};

// The candidates of one code in a search answer: exact matches first, at most `enCok`.
QList<Aday> adaylariBul(const MemTable& sonuc, const QString& kod, AccountKind kind, int enCok = 20);

// A basket line as the quick order needs it: its line number, quantity and the change dialog's pre-fill.
struct SepetKaydi
{
    int sirano = 0;
    int miktar = 0;
    QString barkod;
    QString stokadi;
    int kdv = 0;
    StokAyrintiGirdisi girdi;
};
// Basket lines by stock number (the first line of a stock when it has several).
QHash<int, SepetKaydi> sepetKayitlari(const MemTable& sepet, AccountKind kind);

struct OnizlemeSatiri
{
    OkunanSatir kaynak;
    QString anahtar; // kodAnahtari(kaynak.kod), kept: working it out is not free
    SatirDurumu durum = SatirDurumu::Araniyor;
    QString mesaj;           // reason or note shown on the line
    QList<Aday> adaylar;     // what the code matched
    int secilen = -1;        // the chosen candidate, -1 none
    bool isaretli = true;    // ticked to be sent
    std::optional<int> hedef; // the basket quantity this stock aims at, fixed when first sent
    const Aday* aday() const { return secilen >= 0 && secilen < adaylar.size() ? &adaylar[secilen] : nullptr; }
};

// A code to search: as given, its key (kodAnahtari) and the text sent to the stock search.
struct AranacakKod
{
    QString kod;
    QString anahtar;
    QString aranan;
};
AranacakKod aranacakKod(const QString& kod);

// A load's lines made ready (off the UI thread for a long list): the preview lines, the lines of each
// code key, and the distinct codes to search in the lines' order. A code too short to search is
// settled here ("Bulunamadı" with the reason).
struct HazirSatirlar
{
    QList<OnizlemeSatiri> satirlar;
    QHash<QString, QList<int>> anahtarlar;
    std::vector<AranacakKod> aranacak;
};
HazirSatirlar satirlariHazirla(OkumaSonucu okunan);

class HizliSiparisListesi final : public QObject
{
    Q_OBJECT
public:
    HizliSiparisListesi(const ServerConnection& bagc, const TSonucBilgisi& bilgi, QObject* parent = nullptr);
    ~HizliSiparisListesi() override;

    const QList<OnizlemeSatiri>& satirlar() const { return m_satirlar; }
    AccountKind kind() const { return accountKindOf(m_bilgi.MusteriTipi()); }
    bool calisiyor() const;
    bool gonderiyor() const { return m_gonderim.has_value(); }

    // Replaces the lines with those read and resolves them (basket first, then one search per code).
    void yukle(const OkumaSonucu& okunan);
    void yukle(HazirSatirlar hazir);
    // Adds the lines of an earlier order (SiparisAyrintisi), at today's prices and statuses.
    void siparistenYukle(int idno);
    // Edits of the preview; a changed code is resolved again.
    void isaretle(int satir, bool isaretli);
    void miktarDegistir(int satir, int miktar);
    void kodDegistir(int satir, const QString& kod);
    void adaySec(int satir, int aday);
    void sil(const QList<int>& satirlar);
    // Sends the ticked, resolved lines not yet in the basket; durdur() stops after those in flight.
    void gonder();
    void durdur();

    // Lines that are ticked and can be sent now.
    int gonderilebilir() const;

Q_SIGNALS:
    void satirlarDegisti();          // lines added or removed
    void satirDegisti(int satir);    // one line's state
    void hata(const QString& mesaj); // the whole job failed (connection, order not found)
    void cozumBitti();
    void ilerleme(int biten, int toplam);
    void gonderimBitti(int eklenen, int eklenemeyen, bool durduruldu);
    void sepetDegisti(); // the server basket changed: the basket tab should reload

private:
    struct Gonderim
    {
        int toplam = 0;
        int biten = 0;
        int eklenen = 0;
        int eklenemeyen = 0;
        bool durduruldu = false;
    };
    void coz(std::vector<AranacakKod> aranacak);
    void koduCoz(const QString& kod);
    void ara(const AranacakKod& kod);
    void aramalariSur(int nesil);
    void durumBelirle(OnizlemeSatiri& s) const;
    void gonderimiBaslat(const MemTable& sepet);
    void gonderimBitir();
    void cozumBittiMi();
    void anahtarlariKur();

    TSonucBilgisi m_bilgi;
    EsZamanliCagrilar* m_cagrilar;
    QList<OnizlemeSatiri> m_satirlar;
    QHash<int, SepetKaydi> m_sepet;
    QHash<QString, QList<int>> m_anahtarlar; // code key → its lines
    int m_nesil = 0; // raised by every new load: answers of an older one are dropped
    std::deque<AranacakKod> m_aranacak; // codes of this load not yet handed to the calls
    std::optional<Gonderim> m_gonderim;
};

} // namespace kestrova
