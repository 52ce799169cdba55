#include "widgets/grid/GridHeader.h"

#include "widgets/grid/GridPictures.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionHeader>

namespace kestrova {

GridHeader::GridHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(true);
    setHighlightSections(false);
}

void GridHeader::setFilterButtons(bool on)
{
    m_filterButtons = on;
    viewport()->update();
}

void GridHeader::setFilterableColumn(int logical, bool on)
{
    if (on)
        m_noFilter.remove(logical);
    else
        m_noFilter.insert(logical);
    viewport()->update();
}

void GridHeader::setActiveFilter(int logical, bool active)
{
    if (active)
        m_active.insert(logical);
    else
        m_active.remove(logical);
    viewport()->update();
}

QRect GridHeader::buttonRectIn(const QRect& section)
{
    const int size = 16;
    return QRect(section.right() - size - 3, section.top() + (section.height() - size) / 2, size, size);
}

QRect GridHeader::filterButtonRect(int logical) const
{
    if (!m_filterButtons || m_noFilter.contains(logical) || isSectionHidden(logical))
        return {};
    const QRect section(sectionViewportPosition(logical), 0, sectionSize(logical), height());
    if (section.width() < 28)
        return {};
    return buttonRectIn(section);
}

QSize GridHeader::sizeHint() const
{
    QSize hint = QHeaderView::sizeHint();
    if (orientation() != Qt::Horizontal || !model() || minimumHeight() == maximumHeight())
        return hint;
    const QFontMetrics metrics(font());
    // The style's margins and padding on both sides, and the filter button.
    const int margins = 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this) + 8;
    for (int logical = 0; logical < count(); ++logical) {
        if (isSectionHidden(logical))
            continue;
        const int room = sectionSize(logical) - margins - (filterButtonRect(logical).isEmpty() ? 0 : 19);
        if (metrics.horizontalAdvance(model()->headerData(logical, Qt::Horizontal).toString()) > room) {
            hint.setHeight(hint.height() + metrics.lineSpacing());
            break;
        }
    }
    return hint;
}

int GridHeader::buttonAt(const QPoint& pos) const
{
    const int logical = logicalIndexAt(pos);
    return logical >= 0 && filterButtonRect(logical).contains(pos) ? logical : -1;
}

void GridHeader::initStyleOptionForIndex(QStyleOptionHeader* option, int logical) const
{
    QHeaderView::initStyleOptionForIndex(option, logical);
    if (m_withoutCaption)
        option->text.clear();
}

void GridHeader::paintSection(QPainter* painter, const QRect& rect, int logical) const
{
    const bool withButton = m_filterButtons && !m_noFilter.contains(logical) && rect.width() >= 28;
    // The section as the style draws it without its caption, then the caption placed by us.
    m_withoutCaption = true;
    QHeaderView::paintSection(painter, rect, logical);
    m_withoutCaption = false;
    QStyleOptionHeader caption;
    initStyleOption(&caption);
    initStyleOptionForIndex(&caption, logical);
    caption.sortIndicator = QStyleOptionHeader::None;
    // Beside the button where every word fits there (wrapped onto the second line as needed), else over
    // the whole section (the button over the end of a line), else shortened with "…" beside the
    // button: a word wider than its column, cut at both ends, reads as another word.
    const QRect besideButton =
        withButton ? rect.adjusted(0, 0, buttonRectIn(rect).left() - rect.right() - 1, 0) : rect;
    // The label's room is what the style leaves inside its border and padding: a caption placed in
    // the bare section would only wrap once it overran the border.
    const auto labelIn = [&](const QRect& area) {
        QStyleOptionHeader option(caption);
        option.rect = area;
        return style()->subElementRect(QStyle::SE_HeaderLabel, &option, this);
    };
    const QRect whole = labelIn(rect);
    const QRect beside = withButton ? labelIn(besideButton) : whole;
    const QFontMetrics metrics(painter->font());
    int widest = 0;
    for (const QString& word : caption.text.split(u' ', Qt::SkipEmptyParts))
        widest = qMax(widest, metrics.horizontalAdvance(word));
    caption.rect = beside;
    if (widest > beside.width()) {
        const QString shortened = metrics.elidedText(caption.text, Qt::ElideRight, beside.width());
        if (widest <= whole.width() || shortened.size() < 3) {
            caption.rect = whole;
        } else {
            caption.text = shortened;
            caption.textAlignment &= ~Qt::Alignment(Qt::TextWordWrap);
        }
    }
    painter->save();
    painter->setClipRect(rect);
    style()->drawControl(QStyle::CE_HeaderLabel, &caption, painter, this);
    painter->restore();

    if (!withButton)
        return;
    const QRect button = buttonRectIn(rect);
    painter->save();
    painter->setClipRect(rect); // the section's own painting leaves a narrower clip behind
    if (m_active.contains(logical)) {
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(0xf0, 0xb3, 0x23));
        painter->drawRoundedRect(button, 3, 3);
    }
    const QPixmap funnel = gridPicture(kFilterPicture, QSize(12, 12), painter->device()->devicePixelRatioF());
    painter->drawPixmap(button.center() - QPoint(5, 5), funnel);
    painter->restore();
}

void GridHeader::mousePressEvent(QMouseEvent* event)
{
    const int logical = event->button() == Qt::LeftButton ? buttonAt(event->position().toPoint()) : -1;
    if (logical >= 0) {
        m_swallowRelease = true;
        const QRect r = filterButtonRect(logical);
        Q_EMIT filterButtonClicked(logical, mapToGlobal(r.bottomLeft()));
        return;
    }
    QHeaderView::mousePressEvent(event);
}

void GridHeader::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_swallowRelease) {
        m_swallowRelease = false;
        return;
    }
    QHeaderView::mouseReleaseEvent(event);
}

void GridHeader::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (buttonAt(event->position().toPoint()) >= 0)
        return;
    QHeaderView::mouseDoubleClickEvent(event);
}

} // namespace kestrova
