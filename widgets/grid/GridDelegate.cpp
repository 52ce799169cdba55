/*
 * Paints every grid cell by the kind the model reports under KindRole, shows the whole text as a
 * tooltip when a cell shows less of it, sizes non-text cells and turns clicks on button cells into
 * a signal. paint() first looks for a painter the screen registered for the column; if there is
 * none, it sends text, number and custom cells to paintText(), which draws them directly. Every
 * other kind gets the background and focus frame first, then its content. editorEvent() records
 * the pressed button cell in m_pressed, paint() draws that cell sunken, and the release inside the
 * same cell emits buttonClicked. drawWrappedText() serves the screens' own painters.
 */
#include "widgets/grid/GridDelegate.h"

#include "widgets/grid/GridModel.h"
#include "widgets/grid/GridPictures.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QStyle>
#include <QTextLayout>
#include <QToolTip>

namespace kestrova {

namespace {

// The model hands the kind back as an int under KindRole; it is cast back to CellKind unchecked.
CellKind kindOf(const QModelIndex& index)
{
    return CellKind(index.data(GridModel::KindRole).toInt());
}

// Only the horizontal bits are kept, so every caller can add its own vertical centring.
Qt::Alignment horizontal(const QModelIndex& index)
{
    return index.data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask;
}

// Centres vertically in the cell shrunk by 2 px on each side. Example: cell (0,0,100x30), size
// 16x16, AlignHCenter gives inner (2,2,96x26) and the result x = 2+(96-16)/2 = 42, y = 2+(26-16)/2
// = 7.
QRect placed(const QRect& cell, QSize size, Qt::Alignment align)
{
    return QStyle::alignedRect(Qt::LeftToRight, align | Qt::AlignVCenter, size, cell.adjusted(2, 2, -2, -2));
}

// Decoded by content, cached by the bytes' hash and the target size.
QPixmap imageOf(const QByteArray& bytes, QSize box, qreal dpr)
{
    // Empty bytes or a zero box give a null pixmap, which the caller draws as nothing.
    if (bytes.isEmpty() || box.isEmpty())
        return {};
    // The key carries the byte hash, the byte count, the box and the ratio, so the same picture at
    // another size or on another screen gets its own entry.
    const QString key = QStringLiteral("kestrova-grid-img:%1:%2:%3x%4@%5")
                            .arg(qHash(bytes))
                            .arg(bytes.size())
                            .arg(box.width())
                            .arg(box.height())
                            .arg(dpr);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    // Bytes that no image reader recognises give a null image, and the cell stays empty.
    QImage image = QImage::fromData(bytes); // the reader picks the format from the content
    if (image.isNull())
        return {};
    // Fits the box keeping the aspect ratio, but never larger than four times the image's size in
    // device-independent pixels. Example: a 100x50 image in a 60x60 box at ratio 1 gives 60x30. It
    // is then scaled to target×dpr device pixels and marked with dpr, so it draws at the target
    // size.
    const QSize target = image.size().scaled(box, Qt::KeepAspectRatio).boundedTo(image.size() / dpr * 4);
    pixmap = QPixmap::fromImage(image.scaled(target * dpr, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    pixmap.setDevicePixelRatio(dpr);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

// Lays `text` out word-wrapped to `width` as the grid draws a wrapped cell; the size it takes (its
// widest line is wider than `width` where a word is).
QSizeF layOutWrapped(QTextLayout& layout, const QString& text, const QFont& font, Qt::Alignment align, int width)
{
    QTextOption textOption(align);
    textOption.setWrapMode(QTextOption::WordWrap);
    layout.setText(text);
    layout.setFont(font);
    layout.setTextOption(textOption);
    layout.setCacheEnabled(true);
    qreal height = 0;
    qreal widest = 0;
    layout.beginLayout();
    // Each line gets the full width and is placed under the previous one; the widest natural width
    // can exceed `width` when one word alone is wider.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
        widest = qMax(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    return {widest, height};
}

// The palette group the style paints an item in.
QPalette::ColorGroup colorGroup(const QStyleOptionViewItem& option)
{
    // Disabled wins over the active/inactive distinction.
    if (!(option.state & QStyle::State_Enabled))
        return QPalette::Disabled;
    return (option.state & QStyle::State_Active) ? QPalette::Normal : QPalette::Inactive;
}

} // namespace

GridDelegate::GridDelegate(GridModel* model, QObject* parent) : QStyledItemDelegate(parent), m_model(model)
{
}

// An empty function removes the column's painter, so paint() goes back to drawing the cell by its
// kind.
void GridDelegate::setCustomDraw(int column, CustomDrawFn draw)
{
    if (draw)
        m_custom.insert(column, std::move(draw));
    else
        m_custom.remove(column);
}

// Insets 6 px left and right and 4 px top and bottom, then caps the height at 30 and centres it.
// Example: a 100x40 cell gives inner 88x32, h = 30, top = 4+1 = 5. paint() and editorEvent() both
// use it, so the clickable area matches the drawn button.
QRect GridDelegate::buttonRect(const QRect& cell)
{
    const QRect inner = cell.adjusted(6, 4, -6, -4);
    const int h = qMin(inner.height(), 30);
    return QRect(inner.left(), inner.top() + (inner.height() - h) / 2, inner.width(), h);
}

void GridDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // Columns at or past the declared count have no GridColumn, so they never wrap.
    const int c = index.column();
    // the view wraps by default (so that row heights are measured at the column's width); only
    // the columns that ask for it keep the wrapping
    if (c < m_model->columns().size() && m_model->column(c).wrap) {
        option->features |= QStyleOptionViewItem::WrapText;
        option->textElideMode = Qt::ElideNone;
    } else {
        option->features &= ~QStyleOptionViewItem::WrapText;
    }
    // the check box is drawn by paint(), never as the item's own indicator
    option->features &= ~QStyleOptionViewItem::HasCheckIndicator;
}

void GridDelegate::paintBackground(QPainter* painter, const QStyleOptionViewItem& option) const
{
    // Selected cells take Highlight; of the rest, only the alternate rows are filled here.
    if (option.state & QStyle::State_Selected)
        painter->fillRect(option.rect, option.palette.brush(colorGroup(option), QPalette::Highlight));
    else if (option.features & QStyleOptionViewItem::Alternate)
        painter->fillRect(option.rect, option.palette.brush(colorGroup(option), QPalette::AlternateBase));
}

void GridDelegate::paintFocus(QPainter* painter, const QStyleOptionViewItem& option) const
{
    if (!(option.state & QStyle::State_HasFocus))
        return;
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    QStyleOptionFocusRect focus;
    // Copies the base option part (rect, state, palette, direction) into the focus option.
    focus.QStyleOption::operator=(option);
    // The State_KeyboardFocusChange flag asks the style for the frame even when the focus did not
    // come from the keyboard.
    focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
    focus.backgroundColor = option.palette.color(
        colorGroup(option), option.state & QStyle::State_Selected ? QPalette::Highlight : QPalette::Window);
    style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
}

void GridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const
{
    const CellKind kind = kindOf(index);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // The device's pixel ratio, or 1 without a device, so pictures are rendered at the screen's
    // density.
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const bool selected = option.state & QStyle::State_Selected;

    const auto custom = m_custom.constFind(index.column());
    // A registered painter is used only while a table is attached; otherwise the cell is drawn by
    // its kind.
    if (custom != m_custom.cend() && m_model->table()) {
        // the screen draws the whole cell: the background follows the selection and the record
        // index in the table, not the position on screen
        const int tableRow = index.data(GridModel::TableRowRole).toInt();
        const QPalette& pal = option.palette;
        CustomCell cell;
        cell.painter = painter;
        cell.rect = option.rect;
        cell.selected = selected;
        // Parity of the record index, not the shown position. Example: table row 7 shown first
        // after sorting is still odd and gets AlternateBase, so stripes stay with the record.
        cell.oddRow = tableRow % 2 == 1;
        cell.palette = &pal;
        cell.background =
            selected ? pal.color(QPalette::Active, QPalette::Highlight)
                     : (cell.oddRow ? pal.color(QPalette::AlternateBase) : pal.color(QPalette::Base));
        const GridRow row(m_model->table(), tableRow);
        cell.row = &row;
        // The clip and save/restore keep the screen's painter inside its cell and leave the
        // painter's state as it found it.
        painter->save();
        painter->setClipRect(option.rect);
        painter->fillRect(option.rect, cell.background);
        painter->setPen(pal.color(selected ? QPalette::HighlightedText : QPalette::Text));
        (*custom)(cell);
        painter->restore();
        return;
    }

    // A Custom column with no registered painter is drawn as plain text.
    switch (kind) {
    case CellKind::Text:
    case CellKind::Number:
    case CellKind::Custom:
        paintText(painter, option, index);
        return;
    default:
        break;
    }

    // Non-text kinds draw the background and focus frame first, then their content on top.
    paintBackground(painter, option);
    paintFocus(painter, option);
    const QVariant raw = index.data(GridModel::RawRole);
    const int c = index.column();
    const GridColumn& col = m_model->column(c);
    switch (kind) {
    case CellKind::Picture: {
        // A null value, or one that is not an integer, draws nothing.
        if (!raw.isValid())
            return;
        bool ok = false;
        const int value = raw.toInt(&ok);
        if (!ok)
            return;
        QSize size = pictureSize(col.pictures);
        // Room is the cell height minus 4 px. A taller picture shrinks to it, keeping the aspect
        // ratio. Example: a 24x24 picture in a 22 px row gets room 18 and becomes 18x18.
        const int room = option.rect.height() - 4;
        if (room < size.height())
            size = size.scaled(room, room, Qt::KeepAspectRatio);
        const QPixmap pixmap = gridPicture(col.pictures, value, size, dpr);
        if (!pixmap.isNull())
            painter->drawPixmap(placed(option.rect, size, horizontal(index)), pixmap);
        return;
    }
    case CellKind::Check: {
        QStyleOptionButton box;
        box.state = QStyle::State_Enabled;
        box.state |=
            index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
        const QSize size(style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, widget),
                         style->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, widget));
        box.rect = placed(option.rect, size, horizontal(index));
        box.palette = option.palette;
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, widget);
        return;
    }
    case CellKind::Image: {
        const QRect box = option.rect.adjusted(2, 2, -2, -2);
        // The pixmap is placed at its own device-independent size, so it is never stretched to the
        // cell.
        const QPixmap pixmap = imageOf(raw.toByteArray(), box.size(), dpr);
        if (!pixmap.isNull())
            painter->drawPixmap(
                placed(option.rect, pixmap.deviceIndependentSize().toSize(), horizontal(index)), pixmap);
        return;
    }
    case CellKind::Progress: {
        if (!raw.isValid())
            return;
        QStyleOptionProgressBar bar;
        bar.rect = option.rect.adjusted(6, 0, -6, 0);
        // Bar height is the cell height minus 8, capped at 22 and centred vertically. Example: a
        // 30 px cell gives 22; a 26 px cell gives 18.
        const int h = qMin(bar.rect.height() - 8, 22);
        bar.rect.setTop(option.rect.top() + (option.rect.height() - h) / 2);
        bar.rect.setHeight(h);
        bar.minimum = 0;
        bar.maximum = 100;
        // The value is read as a number for the cell's table row, truncated and clamped to 0..100.
        // Example: 150 gives 100, -5 gives 0, 42.7 gives 42.
        bar.progress = qBound(0, int(m_model->number(index.data(GridModel::TableRowRole).toInt(), c)), 100);
        bar.text = QString::number(bar.progress) + u'%';
        bar.textVisible = true;
        bar.textAlignment = Qt::AlignCenter;
        bar.state = QStyle::State_Enabled | QStyle::State_Horizontal;
        bar.palette = option.palette;
        style->drawControl(QStyle::CE_ProgressBar, &bar, painter, widget);
        return;
    }
    case CellKind::Button: {
        QStyleOptionButton button;
        button.rect = buttonRect(option.rect);
        button.text = col.buttonText;
        button.state = QStyle::State_Enabled | QStyle::State_Raised;
        // The button is drawn sunken only while the mouse is held down on this very cell's button.
        if (m_pressed.isValid() && m_pressed == index)
            button.state = QStyle::State_Enabled | QStyle::State_Sunken;
        if (!col.buttonIcon.isEmpty()) {
            // The icon is always rendered at 20x20.
            const QPixmap icon = gridPicture(col.buttonIcon, QSize(20, 20), dpr);
            button.icon = QIcon(icon);
            button.iconSize = QSize(20, 20);
        }
        button.palette = option.palette;
        style->drawControl(QStyle::CE_PushButton, &button, painter, widget);
        return;
    }
    default:
        return;
    }
}

// The text cells are most of what a grid paints, so they are drawn here directly instead of through
// the style's item drawing, which builds a full style option and lays the text out twice for eliding
// (about twice the cost per cell). The look is the style's: the row's alternate base, the selection
// colours, its text margins, the view's eliding, and its focus frame. The rare cells that need more
// (line breaks in a column that does not wrap, wrapped text taller than the row, which the style
// ends with an elided line) keep the style's drawing.
void GridDelegate::paintText(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const
{
    const QString text = index.data(Qt::DisplayRole).toString();
    const int c = index.column();
    const bool wrap = c < m_model->columns().size() && m_model->column(c).wrap;
    const QRect box = textBox(option);
    const Qt::Alignment align = horizontal(index);

    // Wrapped text is laid out once, to see whether it fits the cell and then to draw it.
    QTextLayout layout;
    // Only wrapped, non-empty text is laid out; otherwise height stays 0, so the next test depends
    // on line breaks alone.
    const qreal height =
        wrap && !text.isEmpty() ? layOutWrapped(layout, text, option.font, align, box.width()).height() : 0;
    // Two cases go back to the style's drawing: a line break in a column that does not wrap, and
    // wrapped text taller than the text box.
    if ((!wrap && text.contains(u'\n')) || height > box.height()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }

    paintBackground(painter, option);
    if (!text.isEmpty()) {
        // The pen colour follows the selection in the same palette group as the background.
        painter->setPen(option.palette.color(colorGroup(option), option.state & QStyle::State_Selected
                                                                     ? QPalette::HighlightedText
                                                                     : QPalette::Text));
        painter->setFont(option.font);
        if (wrap) {
            // A word longer than the cell is wide is cut at the cell's edge.
            painter->save();
            painter->setClipRect(option.rect, Qt::IntersectClip);
            // Centred vertically. Example: a 40 px box with two 16 px lines (height 32) starts 4
            // px below the top.
            layout.draw(painter, QPointF(box.left(), box.top() + (box.height() - height) / 2));
            painter->restore();
        } else if (option.textElideMode == Qt::ElideNone) {
            painter->save();
            painter->setClipRect(option.rect, Qt::IntersectClip);
            painter->drawText(box, int(align | Qt::AlignVCenter) | Qt::TextSingleLine, text);
            painter->restore();
        } else {
            // Otherwise shownText() may shorten the text to the date or elide it.
            painter->drawText(box, int(align | Qt::AlignVCenter) | Qt::TextSingleLine,
                              shownText(text, c, option, box.width()));
        }
    }
    paintFocus(painter, option);
}

// The horizontal margin is the style's focus-frame margin plus 1 px; there is no vertical margin.
QRect GridDelegate::textBox(const QStyleOptionViewItem& option) const
{
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    return option.rect.adjusted(margin, 0, -margin, 0);
}

// Returns the text unchanged when it fits, and also whenever eliding is off.
QString GridDelegate::shownText(const QString& text, int column, const QStyleOptionViewItem& option, int width) const
{
    const QFontMetrics& metrics = option.fontMetrics;
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    // For a date-time column with eliding on, the part before the first space is tried before
    // eliding.
    if (option.textElideMode != Qt::ElideNone && m_model->isDateTime(column)) {
        // The whole date says more than a date and half a time; the tooltip gives the time.
        const QString date = text.section(u' ', 0, 0);
        if (metrics.horizontalAdvance(date) <= width)
            return date;
    }
    return option.textElideMode == Qt::ElideNone ? text : metrics.elidedText(text, option.textElideMode, width);
}

bool GridDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                             const QModelIndex& index)
{
    const CellKind kind = index.isValid() ? kindOf(index) : CellKind::Text;
    // Only text-drawn cells without a screen painter and without a tooltip of their own qualify.
    const bool textCell = index.isValid() && !m_custom.contains(index.column()) &&
                          (kind == CellKind::Text || kind == CellKind::Number || kind == CellKind::Custom);
    if (event && event->type() == QEvent::ToolTip && textCell &&
        index.data(Qt::ToolTipRole).toString().isEmpty()) {
        const QString text = index.data(Qt::DisplayRole).toString();
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        const QRect box = textBox(cell);
        const int c = index.column();
        bool whole = true;
        // A wrapped cell is whole when its laid-out height and widest line both fit the text box.
        if (c < m_model->columns().size() && m_model->column(c).wrap) {
            QTextLayout layout;
            const QSizeF needed = layOutWrapped(layout, text, cell.font, horizontal(index), box.width());
            whole = needed.height() <= box.height() && needed.width() <= box.width();
        } else {
            // A single-line cell is whole when it has no line break and shownText() returns it
            // unchanged, neither elided nor cut to its date.
            whole = !text.contains(u'\n') && shownText(text, c, cell, box.width()) == text;
        }
        if (!whole) {
            // The tooltip is tied to the cell's rectangle and the event counts as handled.
            QToolTip::showText(event->globalPos(), text, view, option.rect);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// Lays the whole text out first to record where each line starts, then draws only the lines that
// fit.
int drawWrappedText(QPainter& painter, const QRect& area, const QString& text)
{
    if (text.isEmpty() || area.width() <= 0)
        return 0;
    const QFontMetrics metrics(painter.font());
    QTextLayout layout(text, painter.font());
    QTextOption option;
    // Breaks at word boundaries, or inside a word longer than the area is wide.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QList<int> starts;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(area.width());
        starts << line.textStart();
    }
    layout.endLayout();
    const int spacing = metrics.lineSpacing();
    // At least one line even when the area is shorter than a line, and no more lines than the text
    // has. Example: a 50 px area with 16 px spacing holds 3; a text of 5 lines shows 3, the last
    // elided.
    const int lines = qMin(int(starts.size()), qMax(1, area.height() / spacing));
    // Centres the drawn block. In that example the offset is (50-48)/2 = 1 px.
    int y = area.top() + (area.height() - lines * spacing) / 2;
    painter.save();
    painter.setClipRect(area, Qt::IntersectClip);
    for (int i = 0; i < lines; ++i, y += spacing) {
        const bool last = i + 1 == lines;
        // The last line takes all the remaining text, with its whitespace collapsed, then elided
        // on the right; earlier lines are just trimmed.
        const QString part = last ? text.mid(starts[i]).simplified()
                                  : text.mid(starts[i], starts[i + 1] - starts[i]).trimmed();
        painter.drawText(QRect(area.left(), y, area.width(), spacing),
                         int(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine),
                         last ? metrics.elidedText(part, Qt::ElideRight, area.width()) : part);
    }
    painter.restore();
    return lines;
}

// Non-text kinds get fixed sizes; text kinds use the style's measure.
QSize GridDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const GridColumn& col = m_model->column(index.column());
    switch (kindOf(index)) {
    case CellKind::Picture:
        return pictureSize(col.pictures) + QSize(12, 6);
    case CellKind::Check:
        return QSize(28, 24);
    case CellKind::Progress:
        return QSize(120, 26);
    case CellKind::Image:
        return QSize(64, 64);
    case CellKind::Button:
        return QSize(
            option.fontMetrics.horizontalAdvance(col.buttonText) + (col.buttonIcon.isEmpty() ? 32 : 56), 34);
    default:
        return QStyledItemDelegate::sizeHint(option, index);
    }
}

bool GridDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                               const QModelIndex& index)
{
    const CellKind kind = kindOf(index);
    if (kind == CellKind::Check)
        return false; // the grid is read-only; the screen reacts to clicks itself
    if (kind != CellKind::Button)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    // Button cells react only to left-button press and release; anything else returns false and
    // goes on to the view.
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const bool inside = buttonRect(option.rect).contains(mouse->position().toPoint());
    if (event->type() == QEvent::MouseButtonPress) {
        // A press outside the button clears the remembered cell, so the matching release is not a
        // click.
        m_pressed = inside ? QPersistentModelIndex(index) : QPersistentModelIndex();
        return false; // let the view focus the row as well
    }
    // A click needs the release inside the button on the same cell as the press. m_pressed is
    // cleared either way, so the next paint draws the button raised.
    const bool click = inside && m_pressed.isValid() && m_pressed == index;
    m_pressed = QPersistentModelIndex();
    if (click)
        Q_EMIT buttonClicked(index);
    return click;
}

} // namespace kestrova
