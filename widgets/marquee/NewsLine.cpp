/*
 * Sets the news line's font and scrolling parameters, and swaps its content for a single HTML
 * item, with the list changes batched between BeginUpdate and EndUpdate.
 */
#include "NewsLine.h"

namespace kestrova {

void configureNewsLine(TRealTimeMarquee& marquee)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(24);
    marquee.setFont(font);
    marquee.setOrientation(moHorizontal);
    marquee.setSpacing(5);
    marquee.setLoopSpacing(100);
    marquee.setInterval(10);
    marquee.setStep(1);
}

void showNewsText(TRealTimeMarquee& marquee, const QString& text)
{
    marquee.setActive(false);
    TMarqueeCollection& items = marquee.Items();
    // The batch lets the control see the clear and the new item as one list change rather than
    // several.
    items.BeginUpdate();
    items.Clear();
    if (!text.trimmed().isEmpty()) {
        TMarqueeItem* item = items.Add();
        item->setText(text);
        item->setStyle(msHTML);
    }
    items.EndUpdate();
    marquee.setActive(true);
}

} // namespace kestrova
