#pragma once

// The five totals of order lines, one rule for every screen that shows them: the basket (marked lines),
// its order confirmation, the order detail and the order balances. The VAT and the net are the lines'
// own (VERGITUTARI, NETTUTAR), so the totals agree to the cent with what the server stored for the
// order and with the order list's sums.

#include <QStringView>
#include <functional>

class QLabel;

namespace kestrova {

class MemTable;

// The order lines' columns that the totals and the screens read by name (the order line declarations
// in SiparisOzeti.cpp use them too).
namespace SatirKolon {
inline constexpr QStringView TUTAR = u"TUTAR";
inline constexpr QStringView INDIRIMTUTAR = u"INDIRIMTUTAR";
inline constexpr QStringView NETTUTAR = u"NETTUTAR";
inline constexpr QStringView VERGITUTARI = u"VERGITUTARI";
inline constexpr QStringView KDV = u"KDV";
inline constexpr QStringView IDNO = u"IDNO";
inline constexpr QStringView STOK_STOKNO = u"STOK_STOKNO";
inline constexpr QStringView SIRANO = u"SIRANO";
inline constexpr QStringView STOKHAR_NO = u"STOKHAR_NO";
inline constexpr QStringView MIKTAR = u"MIKTAR";
inline constexpr QStringView KALAN = u"KALAN";
inline constexpr QStringView BIRIMFIYAT = u"BIRIMFIYAT";
inline constexpr QStringView INDIRIMORANI1 = u"INDIRIMORANI1";
inline constexpr QStringView BARKOD = u"BARKOD";
} // namespace SatirKolon

struct SiparisToplami
{
    double toplam = 0;  // sum of TUTAR
    double indirim = 0; // sum of INDIRIMTUTAR
    double net = 0;     // sum of NETTUTAR (TUTAR - INDIRIMTUTAR for a line without it)
    double vergi = 0;   // sum of the lines' VAT
    double genel = 0;   // net + vergi
};

// Each sum is rounded to two decimals after every addition. A line's VAT is its VERGITUTARI, or its net
// at its own KDV rate when it has no VAT amount; lines that carry neither (a table without both
// columns) get the flat 18 % on their net total.
SiparisToplami SiparisToplamHesapla(const MemTable& satirlar,
                                    const std::function<bool(int row)>& secili = {});

// The labels of the five totals ("Toplam:", "İndirim Toplam:", "Ara Toplam:", "Vergi:", "Genel Toplam:").
struct ToplamEtiketleri
{
    QLabel* toplam = nullptr;
    QLabel* indirim = nullptr;
    QLabel* net = nullptr;
    QLabel* vergi = nullptr;
    QLabel* genel = nullptr;
};

// Writes `t` into the labels: the four amounts with the money format, the grand total with
// `genelFormat` (the order footers show at least two integer digits there, the basket does not).
void ToplamlariYaz(const ToplamEtiketleri& etiketler, const SiparisToplami& t, QStringView genelFormat);

} // namespace kestrova
