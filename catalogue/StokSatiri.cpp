/*
 * Builds and checks the order line that the stock detail dialog edits. Small readers fetch a cell
 * by column name and give 0 or an empty string when the column is absent. stokEkleGirdisi
 * pre-fills the line from a stock list row and sepetSatiriGirdisi from a basket line, both through
 * header(). satirHesapla recomputes the amounts as the user types, and adetOku, paraOku and
 * satirReddi turn the typed text into numbers and decide whether the line can be sent.
 */
#include "catalogue/StokSatiri.h"

#include "common/NumberFormat.h"

#include <QLocale>
#include <algorithm>

namespace kestrova {

namespace {

double number(const MemTable& t, int row, QStringView column)
{
    const int c = t.columnIndex(column);
    // A missing column reads as 0, so a table without KDV or K gives a 0 % VAT rate and a row that
    // is not a campaign row.
    return c < 0 ? 0.0 : t.doubleAt(row, c);
}

QString text(const MemTable& t, int row, QStringView column)
{
    const int c = t.columnIndex(column);
    return c < 0 ? QString() : t.textAt(row, c);
}

// The cell as the grid shows it: with the column's display format when it has one.
QString displayText(const MemTable& t, int row, QStringView column)
{
    const int c = t.columnIndex(column);
    // A null cell shows as empty, and a numeric column with a display format goes through
    // formatFloat so that the label matches the grid.
    if (c < 0 || t.isNull(row, c))
        return QString();
    const QString format = t.displayFormat(c);
    if (!format.isEmpty() && isNumericType(t.columnType(c)))
        return formatFloat(format, t.doubleAt(row, c));
    return t.textAt(row, c);
}

QString indirimEtiketi(const MemTable& t, int row)
{
    return QStringLiteral("İndirim:  % ") + displayText(t, row, u"INDIRIM");
}

// The stock's header labels, VAT rate and editability, from a list row or a basket line.
StokAyrintiGirdisi header(const MemTable& t, int row, AccountKind kind, QStringView stoknoColumn,
                          QStringView nameColumn)
{
    StokAyrintiGirdisi g;
    g.stokno = int(number(t, row, stoknoColumn));
    g.kdvoran = number(t, row, u"KDV");
    g.barkod = text(t, row, u"BARKOD");
    g.aciklama = text(t, row, nameColumn);
    g.marka = text(t, row, u"MARKA");
    g.finishKod = text(t, row, u"FINISHKOD");
    g.model = text(t, row, u"MODEL");
    g.fiyatDegisir = fiyatDegistirebilir(kind);
    return g;
}

} // namespace

SatirTutarlari satirHesapla(double birimfiyat, double indoran, double kdvoran, int adet)
{
    const double factor = kdvoran / 100 + 1;
    double net = birimfiyat;
    // Rates at or below 0.0001, negatives included, leave the price undiscounted. Example: price
    // 100, rate 12.5, VAT 20 and quantity 3 give net 100 - 12.5 = 87.5, VAT-inclusive
    // RoundTo2(105) = 105 and total 315.
    if (indoran > 0.0001)
        net = net - RoundTo2(net * indoran / 100);
    SatirTutarlari t;
    t.indtutar = net;
    t.kdvdahiltutar = RoundTo2(t.indtutar * factor);
    t.geneltutar = RoundTo2(t.kdvdahiltutar * adet);
    return t;
}

double acilisTutari(int adet, double kdvlifiyat)
{
    return RoundTo2(adet * kdvlifiyat);
}

int adetOku(const QString& text)
{
    bool ok = false;
    // Read under the default locale: "abc" gives 1, "0" gives 1 and "20000" gives 10000.
    const qlonglong value = QLocale().toLongLong(text.trimmed(), &ok);
    if (!ok)
        return kEnAzAdet;
    return int(std::clamp<qlonglong>(value, kEnAzAdet, kEnCokAdet));
}

SatirReddi satirReddi(const QString& adetMetni, double birimfiyat, double indoran, bool fiyatDegisir)
{
    bool ok = false;
    const qlonglong adet = QLocale().toLongLong(adetMetni.trimmed(), &ok);
    // The checks run in this order and the first failure names the field; price and rate are
    // judged only when the user may change them.
    if (!ok || adet < kEnAzAdet || adet > kEnCokAdet)
        return {SatirAlani::Adet, QStringLiteral("Adet 1 ile 10.000 arasında bir tam sayı olmalı !")};
    if (fiyatDegisir && birimfiyat < 0)
        return {SatirAlani::Fiyat, QStringLiteral("Fiyat sıfırdan küçük olamaz !")};
    if (fiyatDegisir && (indoran < 0 || indoran > 100))
        return {SatirAlani::Oran, QStringLiteral("İndirim oranı 0 ile 100 arasında olmalı !")};
    return {};
}

double paraOku(const QString& text)
{
    bool ok = false;
    const double value = QLocale().toDouble(text.trimmed(), &ok);
    // A reading that is not finite also becomes 0.
    return ok && std::isfinite(value) ? value : 0.0;
}

StokAyrintiGirdisi stokEkleGirdisi(StockList list, const MemTable& t, int row, AccountKind kind)
{
    StokAyrintiGirdisi g = header(t, row, kind, u"STOK_STOKNO", u"ADI");
    // A K value above 0 marks a campaign row. In the Stok and Yeniler cases such a row keeps the
    // listed KDVDAHIL instead of a recomputed value.
    const bool kampanyali = number(t, row, u"K") > 0;
    const double f = 1 + g.kdvoran / 100;
    g.birimfiyat = number(t, row, u"FIYAT");
    g.indoran = number(t, row, u"INDIRIM");
    g.indtutar = number(t, row, u"NETFIYAT");
    g.kdvdahiltutar = number(t, row, u"KDVDAHIL");
    g.kdvlifiyat = number(t, row, u"KDVDAHIL");
    switch (list) {
    case StockList::Stok:
        if (kampanyali) {
            // A campaign price in the stock list carries no further discount, so the rate is
            // cleared.
            g.indoran = 0;
            g.indirimoran = QStringLiteral("Kampanyalı");
        } else {
            g.indirimoran = indirimEtiketi(t, row);
        }
        break;
    case StockList::Yeniler:
        if (kampanyali) {
            g.indirimoran = QStringLiteral("Kampanyalı");
        } else {
            // Recomputed from the net price: NETFIYAT 87.5 with KDV 20 gives RoundTo2(87.5 × 1.2)
            // = 105, while kdvlifiyat keeps the listed KDVDAHIL.
            g.kdvdahiltutar = RoundTo2(g.indtutar * f);
            g.indirimoran = indirimEtiketi(t, row);
        }
        break;
    case StockList::Kampanyali:
        g.kdvdahiltutar = RoundTo2(g.indtutar * f);
        break;
    }
    return g;
}

StokAyrintiGirdisi sepetSatiriGirdisi(const MemTable& sepet, int row, AccountKind kind)
{
    StokAyrintiGirdisi g = header(sepet, row, kind, u"STOKNO", u"STOKADI");
    const double f = 1 + g.kdvoran / 100;
    const double net = number(sepet, row, u"NETBIRIMFIYAT");
    g.birimfiyat = number(sepet, row, u"BIRIMFIYAT");
    g.kdvdahiltutar = RoundTo2(net * f);
    g.indoran = number(sepet, row, u"INDIRIMORANI1");
    g.indtutar = net;
    g.kdvlifiyat = RoundTo2(net * f);
    // MIKTAR is rounded and passed through adetOku, so 2.6 opens as 3 and 0 opens as 1.
    g.adet = adetOku(QString::number(qRound64(number(sepet, row, u"MIKTAR"))));
    return g;
}

} // namespace kestrova
