#pragma once

// The order line that the stock detail dialog edits: what a list row or a basket line pre-fills,
// how the line is recomputed as the user types, and what goes back to the server.

#include "model/MemTable.h"
#include "screen/ScreenHost.h"

#include <QString>

namespace kestrova {

inline constexpr int kEnAzAdet = 1;
inline constexpr int kEnCokAdet = 10000;

// What the dialog opens with.
struct StokAyrintiGirdisi
{
    int stokno = 0;
    // Header labels
    QString barkod;
    QString aciklama;
    QString finishKod;
    QString marka;
    QString model;
    double kdvoran = 0;    // VAT rate in percent
    double kdvlifiyat = 0; // VAT-inclusive net unit price, for the total shown on opening
    double birimfiyat = 0;
    double indoran = 0;
    double indtutar = 0;
    double kdvdahiltutar = 0;
    QString indirimoran = QStringLiteral("İndirim:");
    int adet = 1;
    bool fiyatDegisir = false; // price and rate may be changed (representatives)
};

// What the dialog answers when the user confirms.
struct StokSatiri
{
    int adet = 1;
    double birimfiyat = 0;
    double indoran = 0;
};

struct SatirTutarlari
{
    double indtutar = 0;      // net unit price
    double kdvdahiltutar = 0; // net unit price with VAT
    double geneltutar = 0;    // line total with VAT
};

// net = price less RoundTo2(price x rate / 100) when the rate is above 0.0001; with VAT rounded to two
// decimals; the total is that times the quantity, rounded.
SatirTutarlari satirHesapla(double birimfiyat, double indoran, double kdvoran, int adet);
// The total shown on opening: RoundTo2(quantity x VAT-inclusive price).
double acilisTutari(int adet, double kdvlifiyat);

// The quantity as typed: unreadable text counts as 1; outside 1 to 10,000 it becomes the nearest bound.
int adetOku(const QString& text);
// Why the line cannot be sent as typed, and the field to correct: a quantity that is not a whole number
// from 1 to 10,000; where price and rate are the user's (`fiyatDegisir`), a negative price or a rate
// outside 0 to 100. An empty reason when it can be sent.
enum class SatirAlani { Yok, Adet, Fiyat, Oran };
struct SatirReddi
{
    SatirAlani alan = SatirAlani::Yok;
    QString neden;
};
SatirReddi satirReddi(const QString& adetMetni, double birimfiyat, double indoran, bool fiyatDegisir);
// A money or rate field's text under the user's locale; empty or unreadable text counts as 0.
double paraOku(const QString& text);

// The pre-fill for adding the stock of `row` in `list`, for a user of account kind `kind`.
StokAyrintiGirdisi stokEkleGirdisi(StockList list, const MemTable& table, int row, AccountKind kind);
// The pre-fill for changing basket line `row`.
StokAyrintiGirdisi sepetSatiriGirdisi(const MemTable& sepet, int row, AccountKind kind);

// Representatives may set price and discount.
inline bool fiyatDegistirebilir(AccountKind kind)
{
    return isRepresentative(kind);
}

} // namespace kestrova
