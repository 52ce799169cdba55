/*
 * Adds up the order lines' amounts into the five totals and writes a finished set of totals into
 * labels. SiparisToplamHesapla reads each amount column by name, walks only the rows the optional
 * predicate keeps, and takes a missing column or a null cell as zero. ToplamlariYaz only formats
 * what it is given, so a caller computes the totals first and then hands them over.
 */
#include "catalogue/SiparisToplami.h"

#include "common/NumberFormat.h"
#include "model/MemTable.h"

#include <QLabel>

namespace kestrova {

namespace {

// Where no line says its rate.
constexpr double kDuzVergiCarpani = 1.18;

} // namespace

SiparisToplami SiparisToplamHesapla(const MemTable& satirlar, const std::function<bool(int row)>& secili)
{
    // With an empty `secili` every row is counted. An empty table gives five zeros.
    SiparisToplami t;
    const int tutar = satirlar.columnIndex(SatirKolon::TUTAR);
    const int indirim = satirlar.columnIndex(SatirKolon::INDIRIMTUTAR);
    const int nettutar = satirlar.columnIndex(SatirKolon::NETTUTAR);
    const int vergitutari = satirlar.columnIndex(SatirKolon::VERGITUTARI);
    const int kdv = satirlar.columnIndex(SatirKolon::KDV);
    // A missing column and a null cell both read as 0.
    auto value = [&](int row, int column) {
        return column >= 0 && !satirlar.isNull(row, column) ? satirlar.doubleAt(row, column) : 0.0;
    };
    // `has` tells an absent value apart from a stored 0, so a line whose VERGITUTARI is 0 adds no
    // VAT instead of falling back to its KDV rate.
    auto has = [&](int row, int column) { return column >= 0 && !satirlar.isNull(row, column); };
    double duzVergiliNet = 0; // net of the lines without a rate of their own
    for (int row = 0; row < satirlar.rowCount(); ++row) {
        if (secili && !secili(row))
            continue;
        const double satirTutari = value(row, tutar);
        const double satirIndirimi = value(row, indirim);
        t.toplam = RoundTo2(t.toplam + satirTutari);
        t.indirim = RoundTo2(t.indirim + satirIndirimi);
        // A line with TUTAR 100 and INDIRIMTUTAR 10 but no NETTUTAR counts 90 towards the net.
        const double satirNeti =
            has(row, nettutar) ? value(row, nettutar) : RoundTo2(satirTutari - satirIndirimi);
        t.net = RoundTo2(t.net + satirNeti);
        if (has(row, vergitutari))
            t.vergi = RoundTo2(t.vergi + value(row, vergitutari));
        else if (has(row, kdv))
            t.vergi = RoundTo2(t.vergi + RoundTo2(satirNeti * value(row, kdv) / 100));
        else
            duzVergiliNet = RoundTo2(duzVergiliNet + satirNeti);
    }
    // Lines without any rate are taxed once, on the sum of their nets. For nets of 10.05 and 20.10
    // that is 30.15 × 1.18 = 35.577, rounded to 35.58, which adds 5.43 of VAT.
    if (duzVergiliNet != 0)
        t.vergi = RoundTo2(t.vergi + RoundTo2(duzVergiliNet * kDuzVergiCarpani) - duzVergiliNet);
    // The grand total comes from the rounded net and VAT, not from the gross toplam.
    t.genel = RoundTo2(t.net + t.vergi);
    return t;
}

// All five label pointers must be set, because each one is dereferenced.
void ToplamlariYaz(const ToplamEtiketleri& etiketler, const SiparisToplami& t, QStringView genelFormat)
{
    etiketler.toplam->setText(formatFloat(kMoneyFormat, t.toplam));
    etiketler.indirim->setText(formatFloat(kMoneyFormat, t.indirim));
    etiketler.net->setText(formatFloat(kMoneyFormat, t.net));
    etiketler.vergi->setText(formatFloat(kMoneyFormat, t.vergi));
    etiketler.genel->setText(formatFloat(genelFormat, t.genel));
}

} // namespace kestrova
