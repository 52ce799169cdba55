/*
 * Shows a MemTable in a QTableView through a GridModel wrapped in a GridProxy, which sorts and
 * applies per-column value filters. GridDelegate draws the cells, GridHeader adds the filter
 * buttons and GridFooter paints counts and sums under their columns. Callers always work with
 * table rows and field names; the proxy maps them to the rows on screen, and focusedRowChanged
 * reports table rows. Model signals call scheduleFooter, which posts one queued recalculation for
 * a burst of changes. beginUpdate and endUpdate nest, and they hold back painting and footer work
 * until the outermost endUpdate.
 */
#include "widgets/grid/DataGrid.h"

#include "common/NumberFormat.h"
#include "common/Turkish.h"
#include "model/MemTable.h"
#include "widgets/grid/GridDelegate.h"
#include "widgets/grid/GridHeader.h"
#include "widgets/grid/GridModel.h"
#include "widgets/grid/GridProxy.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QCollator>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>

namespace kestrova {

// The table view: typing goes to the grid's incremental search.
class GridView : public QTableView
{
public:
    explicit GridView(DataGrid* grid) : QTableView(grid), m_grid(grid) {}

    // Sends typed characters to the grid's own prefix search instead of QTableView's built-in
    // search.
    void keyboardSearch(const QString& search) override { m_grid->keyboardSearch(search); }
    // Exposes the protected sizeHintForColumn, so that valuesWidth can measure the cells the way
    // the delegate draws them.
    int cellsWidth(int column) const { return sizeHintForColumn(column); }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QTableView::paintEvent(event);
        // model() is the proxy, so the hint also appears when filters hide every row.
        if (m_grid->m_emptyText.isEmpty() || model()->rowCount() > 0)
            return;
        QPainter p(viewport());
        QFont big = font();
        big.setPointSizeF(big.pointSizeF() * 1.4);
        p.setFont(big);
        p.setPen(palette().color(QPalette::PlaceholderText));
        p.drawText(viewport()->rect().adjusted(10, 10, -10, -10), int(Qt::AlignCenter | Qt::TextWordWrap),
                   m_grid->m_emptyText);
    }
    // The context-menu key and Shift+F10 open the pop-up at the focused row, not under the mouse.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Menu ||
            (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) {
            m_grid->showPopupAtFocusedRow();
            event->accept();
            return;
        }
        QTableView::keyPressEvent(event);
    }
    bool event(QEvent* event) override
    {
        // Context-menu events from the keyboard open the pop-up at the focused row; mouse events
        // fall through to the CustomContextMenu handler.
        if (event->type() == QEvent::ContextMenu &&
            static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
            m_grid->showPopupAtFocusedRow();
            return true;
        }
        return QTableView::event(event);
    }

    int scrollBarReserve() const
    {
        // Returns 0 while the vertical scroll bar is hidden.
        return verticalScrollBar()->isVisible() ? verticalScrollBar()->width() : 0;
    }

private:
    DataGrid* m_grid;
};

// Room between a footer box and its text.
constexpr int kFooterTextLeft = 5;
// The same margins are used to draw footer text and to measure it in valuesWidth and footerCells,
// so all three stay in step.
constexpr int kFooterTextRight = 6;

// The footer row: one cell per footer item, under its column, following widths and scrolling.
class GridFooter : public QWidget
{
public:
    // Background filling is off because paintEvent paints the whole rectangle itself.
    explicit GridFooter(DataGrid* grid) : QWidget(grid), m_grid(grid) { setAutoFillBackground(false); }

    // At least 26 px high, or the font height plus 12, whichever is larger.
    QSize sizeHint() const override { return QSize(100, qMax(26, fontMetrics().height() + 12)); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QPalette& pal = palette();
        p.fillRect(rect(), pal.color(QPalette::Button));
        p.setPen(pal.color(QPalette::Mid));
        p.drawLine(rect().topLeft(), rect().topRight());
        const QRect area = m_grid->footerArea();
        // Clips to the viewport's horizontal span, so cells scrolled out of view do not paint over
        // the frame or the row indicator.
        p.setClipRect(QRect(area.left(), 0, area.width(), height()));
        for (const DataGrid::FooterCell& cell : m_grid->footerCells()) {
            p.setPen(pal.color(QPalette::Mid));
            // Inset by one pixel on the left and two on the right, so the borders of neighbouring
            // cells do not touch.
            p.drawRect(cell.box.adjusted(1, 0, -2, -1));
            p.setPen(pal.color(QPalette::ButtonText));
            const Qt::Alignment align = m_grid->m_model->alignmentOf(m_grid->logicalOf(cell.field));
            p.drawText(cell.box.adjusted(kFooterTextLeft, 0, -kFooterTextRight, 0),
                       int(align | Qt::AlignVCenter), cell.shown);
        }
    }

    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::ToolTip) {
            const auto* help = static_cast<QHelpEvent*>(event);
            for (const DataGrid::FooterCell& cell : m_grid->footerCells()) {
                // A tooltip appears only over an elided cell and shows its full text; elsewhere
                // any tooltip is hidden and the event is ignored.
                if (cell.elided && cell.box.contains(help->pos())) {
                    QToolTip::showText(help->globalPos(), cell.text, this, cell.box);
                    return true;
                }
            }
            QToolTip::hideText();
            event->ignore();
            return true;
        }
        return QWidget::event(event);
    }

private:
    DataGrid* m_grid;
};

namespace {

// The grid as assistive technology sees it: its pop-up menu is one "ShowMenu" action away, as it is
// the context-menu key away for the keyboard (the table inside has no actions of its own).
class GridAccessible final : public QAccessibleWidget
{
public:
    explicit GridAccessible(DataGrid* grid) : QAccessibleWidget(grid) {}
    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        const auto* grid = static_cast<const DataGrid*>(widget());
        // ShowMenu is offered only while a pop-up is set and the grid is enabled.
        if (grid->popupMenu() && grid->isEnabled())
            names << showMenuAction();
        return names;
    }
    void doAction(const QString& name) override
    {
        if (name == showMenuAction())
            static_cast<DataGrid*>(widget())->showPopupAtFocusedRow();
        else
            QAccessibleWidget::doAction(name);
    }
};

QAccessibleInterface* gridAccessible(const QString&, QObject* object)
{
    // Returns null for any other object, which leaves it to Qt's other factories.
    if (auto* grid = qobject_cast<DataGrid*>(object))
        return new GridAccessible(grid);
    return nullptr;
}

} // namespace

// m_proxy and m_delegate both take m_model, so the model must be built before either of them.
DataGrid::DataGrid(QWidget* parent)
    : QWidget(parent), m_model(new GridModel(this)), m_proxy(new GridProxy(m_model, this)),
      m_view(new GridView(this)), m_header(new GridHeader(m_view)),
      m_delegate(new GridDelegate(m_model, this)), m_footer(new GridFooter(this))
{
    // A function-local static installs the factory once per process, when the first DataGrid is
    // built.
    static const bool accessibleInstalled = (QAccessible::installFactory(gridAccessible), true);
    Q_UNUSED(accessibleInstalled);
    // Sorting compares the model's RawRole data rather than the displayed text.
    m_proxy->setSortRole(GridModel::RawRole);
    m_view->setHorizontalHeader(m_header);
    m_view->setModel(m_proxy);
    m_view->setItemDelegate(m_delegate);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setAlternatingRowColors(true);
    m_view->setWordWrap(true); // the delegate turns it off for the columns that do not wrap
    m_view->verticalHeader()->hide();
    // A minimum of 1 lets setRowHeight go down to its own lower limit of 1 px.
    m_view->verticalHeader()->setMinimumSectionSize(1);
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    m_header->setSortIndicatorShown(true);
    // Section −1 means no sort column at start; being clearable lets a further click return to the
    // table's order.
    m_header->setSortIndicator(-1, Qt::AscendingOrder);
    m_header->setSortIndicatorClearable(true);
    m_header->setContextMenuPolicy(Qt::CustomContextMenu);
    m_header->setDefaultAlignment(Qt::AlignCenter);
    m_header->setSectionsMovable(true);
    // Enabling sorting keeps indicator −1, so nothing is sorted at construction.
    setSortingAllowed(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_footer);
    m_footer->hide();
    setFocusProxy(m_view);

    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // Reports the table row, so a sort that moves the focused row on screen announces
                // nothing.
                const int row = current.isValid() ? m_proxy->mapToSource(current).row() : -1;
                if (row != m_lastFocused) {
                    m_lastFocused = row;
                    Q_EMIT focusedRowChanged(row);
                }
            });
    connect(m_proxy, &QAbstractItemModel::modelReset, this, [this] {
        // −2 is never a real row or −1, so the next comparison always emits.
        m_lastFocused = -2; // a new fill: announce the focused row even when its index is the same
        if (m_proxy->rowCount() > 0)
            setFocusedRow(tableRowAt(0));
        else if (m_lastFocused != -1) {
            m_lastFocused = -1;
            // An empty fill announces −1 as the focused row.
            Q_EMIT focusedRowChanged(-1);
        }
        scheduleFooter();
    });
    connect(m_proxy, &QAbstractItemModel::rowsInserted, this, [this] { scheduleFooter(); });
    connect(m_proxy, &QAbstractItemModel::rowsRemoved, this, [this] { scheduleFooter(); });
    connect(m_proxy, &QAbstractItemModel::dataChanged, this, [this] { scheduleFooter(); });
    // Sorting and filtering arrive as layout changes; the focused row is compared afresh after
    // each.
    connect(m_proxy, &QAbstractItemModel::layoutChanged, this, [this] {
        // a filter can take the focused row away without a signal of its own
        if (!m_view->currentIndex().isValid() && m_proxy->rowCount() > 0)
            setFocusedRow(tableRowAt(0));
        const int row = focusedRow();
        if (row != m_lastFocused) {
            m_lastFocused = row;
            Q_EMIT focusedRowChanged(row);
        }
        scheduleFooter();
    });
    connect(m_view, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        Q_EMIT rowDoubleClicked(m_proxy->mapToSource(index).row(), m_model->column(index.column()).field);
    });
    connect(m_delegate, &GridDelegate::buttonClicked, this, [this](const QModelIndex& index) {
        // The clicked cell becomes current first, so focusedRow agrees with the row the signal
        // reports.
        m_view->setCurrentIndex(index);
        Q_EMIT buttonClicked(m_proxy->mapToSource(index).row(), m_model->column(index.column()).field);
    });
    connect(m_view, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QModelIndex index = m_view->indexAt(pos);
        // A right-click on a row makes it current before the pop-up opens; a click on empty space
        // keeps the current row.
        if (index.isValid())
            m_view->setCurrentIndex(index);
        if (m_popup)
            m_popup->popup(m_view->viewport()->mapToGlobal(pos));
    });
    connect(m_header, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { showColumnChooser(m_header->mapToGlobal(pos)); });
    connect(m_header, &GridHeader::filterButtonClicked, this, &DataGrid::showFilterMenu);
    // The footer follows the column geometry and the horizontal scroll, so it repaints whenever
    // either of them changes.
    auto repaintFooter = [this] { m_footer->update(); };
    connect(m_header, &QHeaderView::sectionResized, m_footer, repaintFooter);
    connect(m_header, &QHeaderView::sectionMoved, m_footer, repaintFooter);
    connect(m_header, &QHeaderView::geometriesChanged, m_footer, repaintFooter);
    connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged, m_footer, repaintFooter);
}

DataGrid::~DataGrid()
{
    // stop observing the table before the children go
    m_model->detach();
}

// --- Columns ----------------------------------------------------------------------------------

void DataGrid::setColumns(const QList<GridColumn>& columns)
{
    // Value filters and custom draws are keyed by column number, and the new list may order its
    // columns differently.
    m_proxy->clearValueFilters();
    m_delegate->clearCustomDraw();
    m_model->setColumns(columns);
    for (int c = 0; c < columns.size(); ++c) {
        const GridColumn& col = columns[c];
        m_view->setColumnHidden(c, !col.visible);
        // A fixed width wins; otherwise weight × 60 with a weight of at least 1, so weight 3 gives
        // 180 and weight 0 gives 60.
        m_view->setColumnWidth(c, col.fixedWidth > 0 ? col.fixedWidth : qMax(1, col.weight) * 60);
        const bool textual = col.kind == CellKind::Text || col.kind == CellKind::Number;
        // Only Text and Number columns get a filter button.
        m_header->setFilterableColumn(c, textual);
    }
    updateFilterMarks();
    scheduleFooter();
}

QList<GridColumn> DataGrid::columns() const
{
    QList<GridColumn> result = m_model->columns();
    for (int c = 0; c < result.size(); ++c) {
        // Visibility is read from the view, because setColumnVisible changes only the view and not
        // the model's column.
        result[c].visible = !m_view->isColumnHidden(c);
    }
    return result;
}

int DataGrid::columnCount() const
{
    return int(m_model->columns().size());
}

int DataGrid::columnOf(QStringView field) const
{
    return m_model->columnOf(field);
}

int DataGrid::logicalOf(QStringView field) const
{
    // Returns the model's column index, which does not change when the user moves header sections.
    return m_model->columnOf(field);
}

void DataGrid::setColumnVisible(QStringView field, bool visible)
{
    const int c = logicalOf(field);
    if (c < 0)
        return;
    m_view->setColumnHidden(c, !visible);
    // A column shown again with no width gets 60 px, so it does not stay invisible.
    if (visible && m_view->columnWidth(c) <= 0)
        m_view->setColumnWidth(c, 60);
    m_footer->update();
}

bool DataGrid::isColumnVisible(QStringView field) const
{
    const int c = logicalOf(field);
    return c >= 0 && !m_view->isColumnHidden(c);
}

void DataGrid::setColumnOffered(QStringView field, bool offered)
{
    const int c = logicalOf(field);
    if (c >= 0)
        m_model->mutableColumn(c).offered = offered;
}

bool DataGrid::isColumnOffered(QStringView field) const
{
    const int c = logicalOf(field);
    return c >= 0 && m_model->column(c).offered;
}

QStringList DataGrid::chooserFields() const
{
    QStringList fields;
    // Walks visual positions, so the chooser lists offered fields in their on-screen order.
    for (int v = 0; v < m_header->count(); ++v) {
        const int c = m_header->logicalIndex(v);
        if (m_model->column(c).offered)
            fields << m_model->column(c).field;
    }
    return fields;
}

QMenu* DataGrid::createColumnChooser(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    for (const QString& field : chooserFields()) {
        const int c = logicalOf(field);
        QAction* action = menu->addAction(m_model->column(c).headerText());
        action->setCheckable(true);
        action->setChecked(!m_view->isColumnHidden(c));
        action->setData(field);
        // Each entry toggles its column directly; the field is captured by value because the menu
        // outlives this loop.
        connect(action, &QAction::toggled, this, [this, field](bool on) { setColumnVisible(field, on); });
    }
    return menu;
}

void DataGrid::showColumnChooser(const QPoint& globalPos)
{
    QMenu* menu = createColumnChooser(this);
    // An empty chooser is deleted instead of popping up; otherwise WA_DeleteOnClose frees the menu
    // once it closes.
    if (menu->isEmpty()) {
        delete menu;
        return;
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}

void DataGrid::setColumnCaption(QStringView field, const QString& caption)
{
    const int c = logicalOf(field);
    if (c >= 0)
        m_model->setColumnCaption(c, caption);
}

void DataGrid::setColumnWidth(QStringView field, int width)
{
    const int c = logicalOf(field);
    // Negative widths clamp to 0.
    if (c >= 0)
        m_view->setColumnWidth(c, qMax(0, width));
}

int DataGrid::columnWidth(QStringView field) const
{
    const int c = logicalOf(field);
    return c < 0 ? 0 : m_view->columnWidth(c);
}

QStringList DataGrid::visibleFields() const
{
    QStringList fields;
    for (int v = 0; v < m_header->count(); ++v) {
        const int c = m_header->logicalIndex(v);
        if (!m_view->isColumnHidden(c))
            fields << m_model->column(c).field;
    }
    return fields;
}

// --- Table ------------------------------------------------------------------------------------

void DataGrid::showEvent(QShowEvent* event)
{
    // The inner view takes the grid's accessible name, because focus goes to the view through the
    // focus proxy.
    if (m_view->accessibleName() != accessibleName())
        m_view->setAccessibleName(accessibleName());
    QWidget::showEvent(event);
}

void DataGrid::attach(MemTable* table)
{
    m_model->attach(table);
    updateFilterMarks();
}

void DataGrid::detach()
{
    m_model->detach();
}

bool DataGrid::isAttached() const
{
    return m_model->isAttached();
}

MemTable* DataGrid::table() const
{
    return m_model->table();
}

void DataGrid::beginUpdate()
{
    // The post-increment means that only the outermost beginUpdate turns painting off.
    if (m_updateDepth++ == 0) {
        m_view->setUpdatesEnabled(false);
        m_footer->setUpdatesEnabled(false);
    }
}

void DataGrid::endUpdate()
{
    // An unmatched endUpdate at depth 0 does nothing; only the call that brings the depth to zero
    // restores painting and runs any footer work that scheduleFooter deferred.
    if (m_updateDepth == 0 || --m_updateDepth > 0)
        return;
    m_view->setUpdatesEnabled(true);
    m_footer->setUpdatesEnabled(true);
    if (m_footerDirty)
        recalculateFooter();
    m_view->viewport()->update();
    m_footer->update();
}

// --- Layout -----------------------------------------------------------------------------------

void DataGrid::setRowHeight(int pixels)
{
    m_view->verticalHeader()->setDefaultSectionSize(qMax(1, pixels));
}

int DataGrid::rowHeight() const
{
    return m_view->verticalHeader()->defaultSectionSize();
}

void DataGrid::setHeaderHeight(int pixels)
{
    m_header->setFixedHeight(qMax(1, pixels));
}

int DataGrid::headerHeight() const
{
    return m_header->height();
}

void DataGrid::setHeaderVisible(bool visible)
{
    m_header->setVisible(visible);
}

void DataGrid::setRowIndicator(bool visible)
{
    m_view->verticalHeader()->setVisible(visible);
}

void DataGrid::setAutoRowHeight(bool on)
{
    m_view->verticalHeader()->setSectionResizeMode(on ? QHeaderView::ResizeToContents : QHeaderView::Fixed);
}

void DataGrid::setColumnsFillWidth(bool on)
{
    // This and setColumnSizing both set the header's resize mode, so whichever is called last
    // decides.
    m_header->setSectionResizeMode(on ? QHeaderView::Stretch : QHeaderView::Interactive);
}

void DataGrid::setColumnMoving(bool on)
{
    m_header->setSectionsMovable(on);
}

void DataGrid::setColumnSizing(bool on)
{
    m_header->setSectionResizeMode(on ? QHeaderView::Interactive : QHeaderView::Fixed);
}

void DataGrid::setPixelScrolling(bool on)
{
    m_view->setVerticalScrollMode(on ? QAbstractItemView::ScrollPerPixel : QAbstractItemView::ScrollPerItem);
}

int DataGrid::scrollBarExtent()
{
    return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

void DataGrid::bestFit()
{
    for (int c = 0; c < columnCount(); ++c) {
        // Hidden columns and columns with a fixed width keep their widths.
        if (m_view->isColumnHidden(c) || m_model->column(c).fixedWidth > 0)
            continue;
        m_view->resizeColumnToContents(c);
    }
}

int DataGrid::weightUnit(int gridWidth, int reserved, int weightSum)
{
    const int room = gridWidth - reserved;
    if (weightSum <= 0 || room <= 0)
        return 0;
    // For example, a width of 500, 20 reserved and weights summing to 7 give 480 / 7 = 68.
    return room / weightSum; // both positive: truncation
}

int DataGrid::applyWeightLayout(int reserved)
{
    return applyWeightLayout(reserved, width());
}

int DataGrid::applyWeightLayout(int reserved, int gridWidth)
{
    QList<int> laidOut;
    int sum = 0;
    for (int c = 0; c < columnCount(); ++c) {
        const GridColumn& col = m_model->column(c);
        // Only visible columns with a positive weight and no fixed width take part.
        if (m_view->isColumnHidden(c) || col.weight <= 0 || col.fixedWidth > 0)
            continue;
        laidOut << c;
        sum += col.weight;
    }
    const int unit = weightUnit(gridWidth, reserved, sum);
    if (unit <= 0)
        return 0; // too narrow to lay out: keep the widths rather than collapse the columns
    for (int c : laidOut)
        m_view->setColumnWidth(c, m_model->column(c).weight * unit);
    return unit;
}

int DataGrid::captionWidth(int c, bool wrapped) const
{
    const GridColumn& col = m_model->column(c);
    QStyle* style = m_header->style();
    const QFontMetrics metrics(m_header->font());
    // one line, or the longest word when the caption may wrap in the header
    int text = 0;
    if (wrapped) {
        // When the caption may wrap in the header, only its longest word has to fit on one line.
        for (const QString& word : col.headerText().split(u' ', Qt::SkipEmptyParts))
            text = qMax(text, metrics.horizontalAdvance(word));
    } else {
        text = metrics.horizontalAdvance(col.headerText());
    }
    // the style's margins on both sides, the sort mark where the list is sorted, the filter button
    int width = text + 2 * style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, m_header) + 6;
    if (m_header->isSortIndicatorShown() && m_header->sortIndicatorSection() == c)
        width += style->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, m_header);
    if (m_header->filterButtons() && (col.kind == CellKind::Text || col.kind == CellKind::Number))
        width += 19;
    return width;
}

int DataGrid::valuesWidth(int c) const
{
    int footer = 0;
    const QFontMetrics footerMetrics(m_footer->font());
    for (const FooterValue& v : footerValues()) {
        // Footer text counts only while the footer is shown, with its text margins plus 3 px.
        if (logicalOf(v.field) == c && m_footer->isVisibleTo(this))
            footer = qMax(footer,
                          footerMetrics.horizontalAdvance(v.text) + kFooterTextLeft + kFooterTextRight + 3);
    }
    // The cells: the delegate's own measure, plus a pixel of slack against rounding.
    const int cells = m_model->rowCount() > 0 ? m_view->cellsWidth(c) + 1 : 0;
    return qMax(footer, cells);
}

int DataGrid::contentWidth(QStringView field) const
{
    const int c = logicalOf(field);
    return c < 0 ? 0 : qMax(captionWidth(c, false), valuesWidth(c));
}

// Gives every visible column without a fixed width at least the width of its caption and values
// when there is room, and spreads the surplus by weight. When room is short, captions wrap first,
// then text columns shrink, and whatever still does not fit scrolls.
void DataGrid::fitColumnsToWidth(int reserved)
{
    struct Fit
    {
        int column;
        int need; // caption on one line, every value whole
        int weight;
        int least; // how narrow it may become when room is short
        bool text; // a text column: its values may be shortened
        int width = 0;
        int wrapped = 0; // the caption wrapped, every value whole
    };
    QList<Fit> fits;
    int total = 0;
    int fixed = 0;
    for (int v = 0; v < m_header->count(); ++v) {
        const int c = m_header->logicalIndex(v);
        if (m_view->isColumnHidden(c))
            continue;
        const GridColumn& col = m_model->column(c);
        if (col.fixedWidth > 0) {
            fixed += m_view->columnWidth(c);
            continue;
        }
        const int values = valuesWidth(c);
        const int need = qMax(captionWidth(c, false), values);
        // A Text column bound to a numeric or date field of the table is treated as not text, so
        // it is never cut.
        const bool text = col.kind == CellKind::Text && !isNumericOrDate(c);
        // a caption may wrap onto the header's second line; a number or a date is never cut
        const int caption = captionWidth(c, true);
        // The width with the caption wrapped, which never exceeds need.
        const int wrapped = qMin(need, qMax(caption, values));
        // A text column may shrink to its wrapped caption or to 40 px, whichever is larger, but
        // never below that; other columns go no lower than wrapped.
        const int least = text ? qMin(wrapped, qMax(caption, 40)) : wrapped;
        fits.append({c, need, qMax(0, col.weight), least, text, 0, wrapped});
        total += need;
    }
    // Room excludes the reserved width and the fixed columns, and may be negative; the deficit
    // treats a negative room as 0.
    const int room = width() - reserved - fixed;
    if (total <= room) {
        // the room left over goes to the columns by their weights
        int weights = 0;
        qsizetype lastWeighted = -1;
        for (qsizetype i = 0; i < fits.size(); ++i) {
            weights += fits[i].weight;
            if (fits[i].weight > 0)
                lastWeighted = i;
        }
        const int extra = room - total;
        int given = 0;
        for (qsizetype i = 0; i < fits.size(); ++i) {
            int share = 0;
            if (weights > 0 && fits[i].weight > 0) {
                // The last weighted column takes the remainder, so the shares add up to exactly
                // extra. With extra 150 and weights 1 and 2, the shares are 50 and 150 − 50 = 100.
                share = i == lastWeighted ? extra - given : extra * fits[i].weight / weights;
                given += share;
            }
            m_view->setColumnWidth(fits[i].column, fits[i].need + share);
        }
        return;
    }
    // Short of room: first the captions wrap onto the header's second line, which loses nothing; then
    // the text columns give way. Each column in proportion to what it can give; what still does not
    // fit scrolls.
    int deficit = total - qMax(0, room);
    for (Fit& f : fits)
        f.width = f.need;
    for (const bool wrapOnly : {true, false}) {
        auto floor = [wrapOnly](const Fit& f) { return wrapOnly ? f.wrapped : f.least; };
        int canGive = 0;
        for (const Fit& f : fits)
            canGive += f.width - floor(f);
        // A pass with nothing to give, or with no deficit left, changes no widths.
        if (canGive <= 0 || deficit <= 0)
            continue;
        const int taking = qMin(deficit, canGive);
        int taken = 0;
        for (Fit& f : fits) {
            // The product is computed in 64 bits so that it cannot overflow; the truncated
            // remainder of a few pixels is left to scroll.
            const int give = int(qint64(taking) * (f.width - floor(f)) / canGive);
            f.width -= give;
            taken += give;
        }
        deficit -= taken;
    }
    for (const Fit& f : fits)
        m_view->setColumnWidth(f.column, f.width);
}

bool DataGrid::isNumericOrDate(int column) const
{
    const MemTable* table = m_model->table();
    const int tc = table ? table->columnIndex(m_model->column(column).field) : -1;
    // False when no table is attached or the field is not in the table.
    if (tc < 0)
        return false;
    const FieldType type = table->columnType(tc);
    return isNumericType(type) || type == FieldType::DateTime;
}

void DataGrid::setRowSelect(bool wholeRow)
{
    m_view->setSelectionBehavior(wholeRow ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}

void DataGrid::setMultiSelect(bool on)
{
    m_view->setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

void DataGrid::setSortingAllowed(bool allowed)
{
    m_sortingAllowed = allowed;
    if (!allowed) {
        m_view->setSortingEnabled(false);
        m_header->setSortIndicatorShown(false);
        // Sorting by column −1 returns the proxy to the table's order.
        m_proxy->sort(-1); // back to the table's order
        return;
    }
    // enabling sorts by the indicator's column at once; keep the table's order until a click
    const int section = m_header->sortIndicatorSection();
    const Qt::SortOrder order = m_header->sortIndicatorOrder();
    m_header->setSortIndicatorShown(true);
    m_view->setSortingEnabled(true);
    // An out-of-range indicator column is reset to −1, so enabling sorting sorts nothing.
    if (section < 0 || section >= columnCount())
        m_header->setSortIndicator(-1, order);
}

bool DataGrid::isSortingAllowed() const
{
    return m_sortingAllowed;
}

void DataGrid::sortBy(QStringView field, Qt::SortOrder order)
{
    const int c = logicalOf(field);
    // Ignored while sorting is disallowed or when the field is unknown.
    if (c < 0 || !m_sortingAllowed)
        return;
    m_view->sortByColumn(c, order);
}

void DataGrid::clearSort()
{
    m_header->setSortIndicator(-1, Qt::AscendingOrder);
    m_proxy->sort(-1);
}

void DataGrid::setPopupMenu(QMenu* menu)
{
    // The previous menu's actions leave the grid so their shortcuts stop; the grid never deletes a
    // menu it was given.
    if (m_popup) {
        for (QAction* action : m_popup->actions())
            removeAction(action);
    }
    m_popup = menu;
    if (!menu)
        return;
    // The grid carries the menu's actions so that their shortcuts work while it has the focus.
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            continue;
        // These shortcuts work while the grid or the view inside it has the focus.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        action->setShortcutVisibleInContextMenu(true);
        addAction(action);
    }
}

void DataGrid::setEmptyText(const QString& text)
{
    if (text == m_emptyText)
        return;
    m_emptyText = text;
    // A screen reader on the empty list hears why it is empty.
    m_view->setAccessibleDescription(text);
    m_view->viewport()->update();
}

void DataGrid::showPopupAtFocusedRow()
{
    if (!m_popup)
        return;
    QRect cell = m_view->visualRect(m_view->currentIndex());
    // Without a current cell, or with one scrolled out of view, the menu opens at the viewport's
    // top-left corner instead.
    if (!cell.isValid() || !m_view->viewport()->rect().intersects(cell))
        cell = QRect(m_view->viewport()->rect().topLeft(), QSize(1, 1));
    m_popup->popup(m_view->viewport()->mapToGlobal(cell.bottomLeft()));
}

// --- Rows -------------------------------------------------------------------------------------

int DataGrid::shownRowCount() const
{
    return m_proxy->rowCount();
}

int DataGrid::tableRowAt(int shownRow) const
{
    // With no columns there is no valid proxy index to map, so −1 is returned.
    if (shownRow < 0 || shownRow >= m_proxy->rowCount() || columnCount() == 0)
        return -1;
    return m_proxy->mapToSource(m_proxy->index(shownRow, 0)).row();
}

int DataGrid::shownRowOf(int tableRow) const
{
    if (tableRow < 0 || tableRow >= m_model->rowCount() || columnCount() == 0)
        return -1;
    // A row hidden by a filter maps to an invalid index, whose row is −1.
    return m_proxy->mapFromSource(m_model->index(tableRow, 0)).row();
}

QString DataGrid::cellText(int tableRow, QStringView field) const
{
    const int c = logicalOf(field);
    // Takes a table row, not a row as shown on screen.
    if (c < 0 || tableRow < 0 || tableRow >= m_model->rowCount())
        return {};
    return m_model->displayText(tableRow, c);
}

int DataGrid::focusedRow() const
{
    const QModelIndex current = m_view->currentIndex();
    return current.isValid() ? m_proxy->mapToSource(current).row() : -1;
}

QString DataGrid::focusedField() const
{
    const int c = currentColumn();
    return c < 0 ? QString() : m_model->column(c).field;
}

QVariant DataGrid::focusedValue(QStringView field) const
{
    const int row = focusedRow();
    if (row < 0 || !m_model->table())
        return {};
    return GridRow(m_model->table(), row).value(field);
}

void DataGrid::setFocusedRow(int tableRow)
{
    const int shown = shownRowOf(tableRow);
    if (shown < 0)
        return;
    int c = m_view->currentIndex().isValid() ? m_view->currentIndex().column() : -1;
    // Keeps the current column if it is visible; otherwise uses the first visible column in
    // on-screen order, or column 0 when every column is hidden.
    if (c < 0 || m_view->isColumnHidden(c)) {
        c = 0;
        for (int v = 0; v < m_header->count(); ++v) {
            if (!m_view->isColumnHidden(m_header->logicalIndex(v))) {
                c = m_header->logicalIndex(v);
                break;
            }
        }
    }
    const QModelIndex index = m_proxy->index(shown, c);
    // ClearAndSelect with Rows selects the whole row whatever the selection behaviour is.
    m_view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                         QItemSelectionModel::Rows);
    m_view->scrollTo(index);
}

QList<int> DataGrid::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex& index : m_view->selectionModel()->selectedRows())
        rows << m_proxy->mapToSource(index).row();
    // Sorted by table row, not by order on screen.
    std::sort(rows.begin(), rows.end());
    return rows;
}

int DataGrid::currentColumn() const
{
    const QModelIndex current = m_view->currentIndex();
    if (current.isValid() && !m_view->isColumnHidden(current.column()))
        return current.column();
    for (int v = 0; v < m_header->count(); ++v) {
        const int c = m_header->logicalIndex(v);
        if (!m_view->isColumnHidden(c))
            return c;
    }
    return -1;
}

// --- Search and filters -------------------------------------------------------------------------

int DataGrid::incrementalSearch(const QString& text, bool includeCurrent)
{
    // Searches the shown rows in the current column, wrapping around, for a case-insensitive
    // prefix; stored text is preferred to display text. With 5 rows, current row 3 and
    // includeCurrent false, it checks 4, 0, 1, 2, 3. It returns the table row found, or −1.
    const int count = m_proxy->rowCount();
    const int c = currentColumn();
    if (text.isEmpty() || count == 0 || c < 0)
        return -1;
    const QModelIndex current = m_view->currentIndex();
    const int start =
        (current.isValid() ? current.row() : 0) + (includeCurrent || !current.isValid() ? 0 : 1);
    for (int i = 0; i < count; ++i) {
        const int shown = (start + i) % count;
        const int row = m_proxy->mapToSource(m_proxy->index(shown, c)).row();
        const std::optional<QString> stored = m_model->storedText(row, c);
        if ((stored ? *stored : m_model->displayText(row, c)).startsWith(text, Qt::CaseInsensitive)) {
            const QModelIndex index = m_proxy->index(shown, c);
            m_view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                                 QItemSelectionModel::Rows);
            m_view->scrollTo(index);
            return row;
        }
    }
    return -1;
}

void DataGrid::keyboardSearch(const QString& typed)
{
    // One clock shared by every grid gives millisecond times for the gaps between keys.
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    const qint64 now = clock.elapsed();
    const bool fresh = m_typed.isEmpty() || now - m_typedAt > QApplication::keyboardInputInterval();
    m_typedAt = now;
    if (fresh)
        m_typed.clear();
    m_typed += typed;
    // A fresh search starts after the current row, so typing the same letter again moves on; a
    // continued search includes the current row, so "ab" stays on the row that matched "a".
    incrementalSearch(m_typed, !fresh);
}

void DataGrid::setFilterButtons(bool on)
{
    m_header->setFilterButtons(on);
}

void DataGrid::setHeaderFilter(QStringView field, const QStringList& values)
{
    const int c = logicalOf(field);
    if (c < 0)
        return;
    // An empty list is what the all-values entry of the filter menu passes.
    m_proxy->setValueFilter(c, values);
    updateFilterMarks();
    scheduleFooter();
    Q_EMIT filterChanged();
}

QStringList DataGrid::headerFilter(QStringView field) const
{
    const int c = logicalOf(field);
    return c < 0 ? QStringList() : m_proxy->valueFilter(c);
}

QStringList DataGrid::filterValues(QStringView field) const
{
    const int c = logicalOf(field);
    // Collects the distinct display texts over every table row, filtered or not, and orders them
    // with the Turkish collator in numeric mode, so "2" comes before "10".
    if (c < 0 || !m_model->table())
        return {};
    QSet<QString> seen;
    const int rows = m_model->rowCount();
    for (int r = 0; r < rows; ++r)
        seen.insert(m_model->displayText(r, c));
    QStringList values(seen.begin(), seen.end());
    QCollator collator = turkishCollator();
    collator.setNumericMode(true);
    std::sort(values.begin(), values.end(),
              [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    return values;
}

void DataGrid::clearFilters()
{
    // Nothing to clear means no signal is sent.
    if (!m_proxy->hasValueFilters())
        return;
    m_proxy->clearValueFilters();
    updateFilterMarks();
    scheduleFooter();
    Q_EMIT filterChanged();
}

void DataGrid::updateFilterMarks()
{
    for (int c = 0; c < columnCount(); ++c)
        m_header->setActiveFilter(c, m_proxy->hasValueFilter(c));
}

QMenu* DataGrid::createFilterMenu(QStringView field, QWidget* parent)
{
    const int c = logicalOf(field);
    auto* menu = new QMenu(parent);
    if (c < 0)
        return menu;
    const QString name = m_model->column(c).field;
    QAction* all = menu->addAction(QStringLiteral("(Tümü)"));
    connect(all, &QAction::triggered, this, [this, name] { setHeaderFilter(name, {}); });
    menu->addSeparator();
    const QStringList chosen = headerFilter(name);
    const QStringList values = filterValues(name);
    constexpr int kMaxEntries = 500; // a menu longer than this is no use to anyone
    for (int i = 0; i < values.size() && i < kMaxEntries; ++i) {
        const QString& value = values[i];
        // An empty value gets a placeholder label, but its data stays empty so that it matches
        // empty cells.
        QAction* action = menu->addAction(value.isEmpty() ? QStringLiteral("(Boş)") : value);
        action->setCheckable(true);
        action->setChecked(chosen.contains(value));
        action->setData(value);
        // Each entry filters to that one value alone; the check marks only reflect the current
        // filter.
        connect(action, &QAction::triggered, this, [this, name, value] { setHeaderFilter(name, {value}); });
    }
    // More than 500 values ends the menu with a disabled ellipsis entry.
    if (values.size() > kMaxEntries)
        menu->addAction(QStringLiteral("…"))->setEnabled(false);
    return menu;
}

void DataGrid::showFilterMenu(int logical, const QPoint& globalPos)
{
    QMenu* menu = createFilterMenu(m_model->column(logical).field, this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}

// --- Footer -----------------------------------------------------------------------------------

void DataGrid::setFooterItems(const QList<FooterItem>& items)
{
    m_footerItems = items;
    // The footer is shown only when it has items; setFooterVisible can still change this later.
    m_footer->setVisible(!items.isEmpty());
    recalculateFooter();
}

void DataGrid::setFooterHook(FooterHook hook)
{
    m_footerHook = std::move(hook);
    recalculateFooter();
}

void DataGrid::setFooterVisible(bool visible)
{
    m_footer->setVisible(visible);
}

void DataGrid::scheduleFooter()
{
    if (m_footerItems.isEmpty())
        return;
    // m_footerDirty also marks a queued recalculation as pending, so a burst of changes posts only
    // one.
    const bool posted = m_footerDirty;
    m_footerDirty = true;
    if (!posted && !isUpdating()) {
        // one calculation for a burst of changes (a fill appends row by row)
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Checks again, because endUpdate or footerValues may already have recalculated,
                // or an update may have begun since the post.
                if (m_footerDirty && !isUpdating())
                    recalculateFooter();
            },
            Qt::QueuedConnection);
    }
}

void DataGrid::recalculateFooter()
{
    // Cleared first, so a change during the hook schedules a fresh pass.
    m_footerDirty = false;
    QList<FooterValue> values;
    const int shown = m_proxy->rowCount();
    for (const FooterItem& item : m_footerItems) {
        FooterValue v;
        v.field = item.field;
        v.kind = item.kind;
        const int c = logicalOf(item.field);
        if (item.kind == FooterKind::Count) {
            // The count is of rows after filtering.
            v.value = shown;
            if (shown > 0)
                v.text = QString::number(shown);
        } else if (shown > 0 && c >= 0 && m_model->isBound(c)) {
            // the order on screen does not matter to a sum: walk the table, skip filtered rows
            std::function<bool(int)> accept;
            // Without value filters, accept stays empty and every table row is summed.
            if (m_proxy->hasValueFilters())
                accept = [this](int row) { return m_proxy->acceptsRow(row); };
            const double sum = m_model->sum(c, accept);
            v.value = sum;
            const QString format = !item.format.isEmpty() ? item.format : m_model->formatOf(c);
            // The item's format wins, then the column's format; without either, the locale formats
            // the sum with 15 significant digits.
            v.text = format.isEmpty() ? QLocale().toString(sum, 'g', 15) : formatFloat(format, sum);
        }
        // No rows, or no such column: nothing to count or add up, and the cell stays empty rather than
        // showing a 0 that nobody summed.
        values << v;
    }
    // The hook may edit the values before they are stored and painted.
    if (m_footerHook)
        m_footerHook(values);
    m_footerValues = values;
    m_footer->update();
    Q_EMIT footerChanged();
}

QRect DataGrid::footerArea() const
{
    const int x0 = m_view->frameWidth() +
                   (m_view->verticalHeader()->isVisible() ? m_view->verticalHeader()->width() : 0);
    // Starts after the view's frame and row indicator, spans the viewport width, and leaves a 3 px
    // margin above and below.
    return QRect(x0, 3, m_view->viewport()->width(), m_footer->height() - 6);
}

QWidget* DataGrid::footerWidget() const
{
    return m_footer;
}

QList<DataGrid::FooterCell> DataGrid::footerCells() const
{
    const QList<FooterValue> values = footerValues();
    const QRect area = footerArea();
    const QFontMetrics metrics(m_footer->font());
    // The shown columns left to right, and which of them carry a footer cell.
    struct Section
    {
        int logical;
        int left;
        int width;
        bool taken;
    };
    QList<Section> sections;
    for (int v = 0; v < m_header->count(); ++v) {
        const int logical = m_header->logicalIndex(v);
        // Hidden and zero-width sections get no cell; a footer value whose column is not shown is
        // skipped below.
        if (m_header->isSectionHidden(logical) || m_header->sectionSize(logical) <= 0)
            continue;
        bool taken = false;
        for (const FooterValue& value : values)
            taken = taken || logicalOf(value.field) == logical;
        // The viewport position follows the horizontal scroll, so the cells move with the columns.
        sections.append({logical, area.left() + m_header->sectionViewportPosition(logical),
                         m_header->sectionSize(logical), taken});
    }
    QList<FooterCell> cells;
    for (const FooterValue& value : values) {
        const int logical = logicalOf(value.field);
        qsizetype at = -1;
        for (qsizetype i = 0; i < sections.size() && at < 0; ++i) {
            if (sections[i].logical == logical)
                at = i;
        }
        if (at < 0)
            continue;
        FooterCell cell{value.field, QRect(sections[at].left, area.top(), sections[at].width, area.height()),
                        value.text, value.text, false};
        // Includes 2 px of slack.
        const int needed = metrics.horizontalAdvance(value.text) + kFooterTextLeft + kFooterTextRight + 2;
        int missing = needed - cell.box.width();
        if (missing > 0 && !value.text.isEmpty()) {
            // Free room: the neighbouring columns up to the next footer cell.
            int freeLeft = 0, freeRight = 0;
            for (qsizetype i = at - 1; i >= 0 && !sections[i].taken; --i)
                freeLeft += sections[i].width;
            for (qsizetype i = at + 1; i < sections.size() && !sections[i].taken; ++i)
                freeRight += sections[i].width;
            // A number reads from its right end: it grows to the left first; text grows to the right.
            const bool leftFirst = !(m_model->alignmentOf(logical) & Qt::AlignLeft);
            const int first = qMin(missing, leftFirst ? freeLeft : freeRight);
            missing -= first;
            const int second = qMin(missing, leftFirst ? freeRight : freeLeft);
            missing -= second;
            const int growLeft = leftFirst ? first : second;
            const int growRight = leftFirst ? second : first;
            cell.box.adjust(-growLeft, 0, growRight, 0);
            // Text that still does not fit is elided, and the footer's tooltip shows it in full.
            if (missing > 0) {
                cell.shown = metrics.elidedText(value.text, Qt::ElideRight,
                                                cell.box.width() - kFooterTextLeft - kFooterTextRight);
                cell.elided = true;
            }
        }
        cells.append(cell);
    }
    return cells;
}

QList<FooterValue> DataGrid::footerValues() const
{
    // Recalculates on demand when the values are stale, but not during an update, where the last
    // values are returned.
    if (m_footerDirty && !isUpdating())
        const_cast<DataGrid*>(this)->recalculateFooter();
    return m_footerValues;
}

QString DataGrid::footerText(int item) const
{
    const QList<FooterValue> values = footerValues();
    return item >= 0 && item < values.size() ? values[item].text : QString();
}

QString DataGrid::footerText(QStringView field) const
{
    for (const FooterValue& v : footerValues()) {
        // The first value whose field matches case-insensitively wins.
        if (v.field.compare(field, Qt::CaseInsensitive) == 0)
            return v.text;
    }
    return {};
}

// --- Custom cells -----------------------------------------------------------------------------

void DataGrid::setCustomDraw(QStringView field, CustomDrawFn draw, CustomTextFn text)
{
    const int c = logicalOf(field);
    if (c < 0)
        return;
    // The draw and the text are keyed by model column, and setColumns clears them.
    m_delegate->setCustomDraw(c, std::move(draw));
    m_model->setCustomText(c, std::move(text));
    m_view->viewport()->update();
}

QTableView* DataGrid::view() const
{
    return m_view;
}

} // namespace kestrova
