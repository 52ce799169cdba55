/*
 * Two header label widgets. The first paints its text cut with an ellipsis to fit the current
 * width, and lets layouts squeeze it down to a few letters. The second scales its picture, or its
 * movie's current frame, as large as the label allows without changing proportions, and centres
 * it.
 */
#include "app/HeaderWidgets.h"

#include <QMovie>
#include <QPainter>
#include <QStyle>

namespace kestrova {

QSize ElidedLabel::minimumSizeHint() const
{
    // Room for a few letters and the ellipsis: the rest of the text waits for a wider window.
    const QSize full = QLabel::minimumSizeHint();
    const QMargins m = contentsMargins();
    // Example: if "MMM…" plus the margins measures 40 px and QLabel asks for 300, the hint becomes
    // 40. A text narrower than 40 keeps its own width.
    const int narrow = fontMetrics().horizontalAdvance(QStringLiteral("MMM…")) + m.left() + m.right();
    return {std::min(full.width(), narrow), full.height()};
}

QString ElidedLabel::shownText() const
{
    // Eliding uses the same contents rectangle that paintEvent draws into, so this string is
    // exactly what is painted.
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), int(alignment()) | Qt::TextSingleLine, palette(),
                          isEnabled(), shownText(), foregroundRole());
}

AspectPicture::AspectPicture(QSize natural, QWidget* parent) : QLabel(parent), m_natural(natural)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setMaximumSize(natural);
}

QSize AspectPicture::minimumSizeHint() const
{
    return m_natural / 3;
}

QPixmap AspectPicture::frame() const
{
    if (const QMovie* m = movie())
        return m->currentPixmap();
    return pixmap();
}

QRect AspectPicture::pictureRect() const
{
    const QRect room = contentsRect();
    const QPixmap picture = frame();
    // With no picture set yet, the natural size is used instead, so the rectangle can still be
    // computed. An empty source size gives an empty rectangle.
    const QSize source = picture.isNull() ? m_natural : picture.deviceIndependentSize().toSize();
    if (source.isEmpty())
        return {};
    // Example: a 480×110 source in a 240×110 room scales to 240×55, and moveCenter then centres it
    // vertically.
    const QSize drawn = source.scaled(room.size(), Qt::KeepAspectRatio);
    QRect r(QPoint(0, 0), drawn);
    r.moveCenter(room.center());
    return r;
}

void AspectPicture::paintEvent(QPaintEvent*)
{
    const QPixmap picture = frame();
    if (picture.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(pictureRect(), picture);
}

} // namespace kestrova
