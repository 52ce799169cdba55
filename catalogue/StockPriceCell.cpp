#include "catalogue/StockPriceCell.h"

#include "common/NumberFormat.h"

#include <QPainter>
#include <QPalette>

namespace kestrova {

QString fiyatBilgisiMetni(const GridRow& row)
{
    auto line = [](const QString& label, double value) -> QString {
        return label + formatFloat(kMoneyFormat, value) + QStringLiteral("\r\n");
    };
    QString text = line(QStringLiteral("Liste Fiyatı: "), row.number(u"LISTEFIYAT1"));
    if (row.number(u"KAMPFIYAT") > 0)
        text += line(QStringLiteral("Kampanyalı Fiyat: "), row.number(u"KAMPFIYAT"));
    if (row.number(u"INDIRIM") > 0)
        text += line(QStringLiteral("İskonto %: "), row.number(u"INDIRIM"));
    text += line(QStringLiteral("NetFiyat: "), row.number(u"NETFIYAT"));
    text += line(QStringLiteral("KDV li Fiyat: "), row.number(u"KDVDAHIL"));
    return text;
}

void fiyatBilgisiCiz(const CustomCell& cell)
{
    QPainter& p = *cell.painter;
    p.save();
    p.fillRect(cell.rect, cell.background);
    const QPalette::ColorRole role = cell.selected ? QPalette::HighlightedText : QPalette::Text;
    p.setPen(cell.palette ? cell.palette->color(role) : QColor(Qt::black));
    // The trailing line break would only add an empty line at the bottom.
    QString text = fiyatBilgisiMetni(*cell.row);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (text.endsWith(u'\n'))
        text.chop(1);
    p.drawText(cell.rect.adjusted(10, 0, -10, 0), int(Qt::AlignRight | Qt::AlignVCenter), text);
    p.restore();
}

} // namespace kestrova
