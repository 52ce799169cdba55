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
    setMouseTracking(true);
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
    // The label's room is what the style leaves inside its border and padding: a caption placed in
    // the bare section would only wrap once it overran the border.
    const auto labelIn = [&](const QRect& area) {
        QStyleOptionHeader option(caption);
        option.rect = area;
        return style()->subElementRect(QStyle::SE_HeaderLabel, &option, this);
    };
    const QFontMetrics metrics(painter->font());
    int widest = 0;
    for (const QString& word : caption.text.split(u' ', Qt::SkipEmptyParts))
        widest = qMax(widest, metrics.horizontalAdvance(word));
    const QRect label = labelIn(rect);
    // A word a little wider than the padded label gives up the padding rather than a letter.
    const QRect bare = rect.adjusted(1, 0, -1, 0);
    const QRect whole = widest <= label.width() || widest > bare.width() ? label : bare;
    const QRect beside =
        withButton ? labelIn(rect.adjusted(0, 0, buttonRectIn(rect).left() - rect.right() - 1, 0)) : whole;
    // Every word whole beside the button (wrapped onto the second line as needed); where a word needs
    // the button's room the caption takes it and the button waits for the pointer; a word wider than
    // the section is shortened with "…" (cut at both ends it would read as another word).
    const bool buttonShown = withButton && (widest <= beside.width() || widest > whole.width() ||
                                            m_hover == logical || m_active.contains(logical));
    caption.rect = buttonShown ? beside : whole;
    if (widest > caption.rect.width()) {
        const QString shortened = metrics.elidedText(caption.text, Qt::ElideRight, caption.rect.width());
        if (shortened.size() < 3) {
            caption.rect = whole; // too few letters left to read: over the button
        } else {
            caption.text = shortened;
            caption.textAlignment &= ~Qt::Alignment(Qt::TextWordWrap);
        }
    }
    painter->save();
    painter->setClipRect(rect);
    style()->drawControl(QStyle::CE_HeaderLabel, &caption, painter, this);
    painter->restore();

    if (!buttonShown)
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

void GridHeader::setHover(int logical)
{
    if (logical == m_hover)
        return;
    for (const int section : {m_hover, logical})
        if (section >= 0)
            viewport()->update(QRect(sectionViewportPosition(section), 0, sectionSize(section), height()));
    m_hover = logical;
}

void GridHeader::mouseMoveEvent(QMouseEvent* event)
{
    setHover(logicalIndexAt(event->position().toPoint()));
    QHeaderView::mouseMoveEvent(event);
}

bool GridHeader::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Leave)
        setHover(-1);
    return QHeaderView::viewportEvent(event);
}

void GridHeader::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (buttonAt(event->position().toPoint()) >= 0)
        return;
    QHeaderView::mouseDoubleClickEvent(event);
}

} // namespace kestrova
