/*
 * A rich-text label holding HTML items joined by five non-breaking spaces. start and stop only set
 * a running flag, and start leaves it false while there are no items.
 */
#include "app/NewsLine.h"

namespace kestrova {

NewsLine::NewsLine(QWidget* parent)
    : QLabel(parent)
{
    setObjectName(QStringLiteral("kayanyazi"));
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(24);
    setFont(f);
    setTextFormat(Qt::RichText);
}

void NewsLine::stop() { m_running = false; }
void NewsLine::start() { m_running = !m_items.isEmpty(); }

void NewsLine::clearItems()
{
    m_items.clear();
    setText({});
}

void NewsLine::addHtmlItem(const QString& html)
{
    m_items.append(html);
    setText(m_items.join(QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;")));
}

} // namespace kestrova
