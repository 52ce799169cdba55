/*
 * Turns a stock row's prices into text lines and paints them into a grid cell. The painter builds
 * its lines with the same function that the stock list hands to the grid next to it, so the
 * painted lines match that text apart from the line breaks.
 */
#include "catalogue/StockPriceCell.h"

#include "catalogue/StokListesi.h"
#include "common/NumberFormat.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPalette>
#include <algorithm>

namespace kestrova {

QString fiyatBilgisiMetni(const GridRow& row)
{
    auto line = [](const QString& label, double value) -> QString {
        return label + formatFloat(kMoneyFormat, value) + QStringLiteral("\r\n");
    };
    QString text = line(QStringLiteral("Liste Fiyatı: "), row.number(StokKolon::LISTEFIYAT1));
    // A campaign price or a discount of 0 or less leaves its line out. The list, net and
    // VAT-inclusive lines always appear, even when they are 0.
    if (row.number(StokKolon::KAMPFIYAT) > 0)
        text += line(QStringLiteral("Kampanyalı Fiyat: "), row.number(StokKolon::KAMPFIYAT));
    if (row.number(StokKolon::INDIRIM) > 0)
        text += line(QStringLiteral("İskonto %: "), row.number(StokKolon::INDIRIM));
    text += line(QStringLiteral("NetFiyat: "), row.number(StokKolon::NETFIYAT));
    text += line(QStringLiteral("KDV li Fiyat: "), row.number(StokKolon::KDVDAHIL));
    return text;
}

void fiyatBilgisiCiz(const CustomCell& cell)
{
    QPainter& p = *cell.painter;
    // The painter is shared by every cell, so its pen and font are saved here and restored at the
    // end so that they do not leak into the next cell.
    p.save();
    p.fillRect(cell.rect, cell.background);
    const QPalette::ColorRole role = cell.selected ? QPalette::HighlightedText : QPalette::Text;
    p.setPen(cell.palette ? cell.palette->color(role) : QColor(Qt::black));
    // The trailing line break would only add an empty line at the bottom.
    QString text = fiyatBilgisiMetni(*cell.row);
    // The "\r\n" pairs are turned into "\n" first, so that chopping a single trailing character
    // removes the whole line break and leaves no stray '\r'.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (text.endsWith(u'\n'))
        text.chop(1);
    // The text lies 10 px in from each side and keeps the cell's full height.
    const QRect area = cell.rect.adjusted(10, 0, -10, 0);
    // The narrow layout gives the cell a fixed width; a large font would lose the labels on the left.
    QFont font = p.font();
    auto widest = [&] { return QFontMetrics(font).boundingRect(area, int(Qt::AlignRight), text).width(); };
    // The font shrinks in steps of half a point until the widest line fits or the size reaches 6
    // points. For example, a 9 pt font tries 8.5, then 8.0, and so on. At 6 points the text can
    // still be wider than the area.
    while (font.pointSizeF() > 6 && widest() > area.width())
        font.setPointSizeF(font.pointSizeF() - 0.5);
    p.setFont(font);
    p.drawText(area, int(Qt::AlignRight | Qt::AlignVCenter), text);
    p.restore();
}

} // namespace kestrova
