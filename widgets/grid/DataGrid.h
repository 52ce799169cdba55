#pragma once

#include "widgets/grid/GridColumn.h"

#include <QWidget>

class QMenu;
class QTableView;

namespace kestrova {

class GridDelegate;
class GridFooter;
class GridHeader;
class GridModel;
class GridProxy;
class GridView;
class MemTable;

// The one data grid of the product: shows an in-memory table through columns that the screen
// declares as data (binding by column name), with cell kinds, column chooser, incremental search,
// header filters, sorting, a footer of counts and sums, layouts and spreadsheet export.
// Rows are always addressed by their record index in the table ("table row"), whatever the
// sorting and filtering on screen.
class DataGrid : public QWidget
{
    Q_OBJECT
public:
    explicit DataGrid(QWidget* parent = nullptr);
    ~DataGrid() override;

    // Columns ---------------------------------------------------------------------------------
    void setColumns(const QList<GridColumn>& columns);
    QList<GridColumn> columns() const;
    int columnCount() const;
    int columnOf(QStringView field) const; // declared index, case-insensitive; -1 if none
    void setColumnVisible(QStringView field, bool visible);
    bool isColumnVisible(QStringView field) const;
    // Whether the column chooser lists the column; account rules withdraw columns at run time.
    void setColumnOffered(QStringView field, bool offered);
    bool isColumnOffered(QStringView field) const;
    QStringList chooserFields() const;               // the offered columns, in their shown order
    QMenu* createColumnChooser(QWidget* parent);     // checkable entries; the caller owns the menu
    void showColumnChooser(const QPoint& globalPos); // also on a right-click in the header
    void setColumnCaption(QStringView field, const QString& caption);
    void setColumnWidth(QStringView field, int width);
    int columnWidth(QStringView field) const;
    QStringList visibleFields() const; // in shown order

    // Table -----------------------------------------------------------------------------------
    // Attaching binds the declared columns by name again and shows the table's current rows.
    void attach(MemTable* table);
    // Shows nothing and stops reading the table, so a worker may fill it.
    void detach();
    bool isAttached() const;
    MemTable* table() const;
    // Update mode: no repaint and no footer work until the last endUpdate().
    void beginUpdate();
    void endUpdate();
    bool isUpdating() const { return m_updateDepth > 0; }

    // Layout ----------------------------------------------------------------------------------
    void setRowHeight(int pixels);
    int rowHeight() const;
    void setHeaderHeight(int pixels);
    int headerHeight() const;
    void setHeaderVisible(bool visible);
    void setRowIndicator(bool visible);
    void setAutoRowHeight(bool on); // rows grow to fit wrapped text (small lists only: it measures every row)
    void setColumnsFillWidth(bool on); // the columns share the grid's width; the user cannot resize them
    void setColumnMoving(bool on);     // the user may drag columns to another place
    void setColumnSizing(bool on);     // the user may drag column widths
    void setPixelScrolling(bool on);   // scroll by pixel rather than by row (tall rows)
    static int scrollBarExtent(); // the style's scroll bar thickness, for the reserve of the weight layout
    void bestFit();               // every column to its contents (fixed-width columns keep their width)
    // The weight layout: unit = trunc((grid width - reserved) / sum of the weights of the visible
    // columns that have a weight and no fixed width); each of those columns gets weight x unit.
    // Returns the unit; 0 (and no change) when there is not one pixel per weight.
    int applyWeightLayout(int reserved);
    int applyWeightLayout(int reserved, int gridWidth);
    static int weightUnit(int gridWidth, int reserved, int weightSum);
    // The width a column needs to show its caption on one line, every cell and its footer whole.
    int contentWidth(QStringView field) const;
    // The content layout: every shown column as wide as contentWidth(); room left within
    // (grid width - reserved) goes to the columns by their weights. When the contents need more than
    // that, the text columns give way first (down to their caption's longest word; their texts are
    // shortened with "…"), then captions wrap onto a second header line; a number or a date is never
    // cut, and what still does not fit scrolls.
    void fitColumnsToWidth(int reserved);
    void setRowSelect(bool wholeRow);
    void setMultiSelect(bool on);
    void setSortingAllowed(bool allowed);
    bool isSortingAllowed() const;
    void sortBy(QStringView field, Qt::SortOrder order = Qt::AscendingOrder);
    void clearSort();
    // Shown on right-click over the rows, after focusing the row, and on the context-menu key
    // (Menu, Shift+F10) at the focused row. The shortcuts of its actions work while the grid has the
    // focus and are shown in the menu.
    void setPopupMenu(QMenu* menu);
    QMenu* popupMenu() const { return m_popup; }
    void showPopupAtFocusedRow();
    // Shown in the middle of the grid while it has no rows ("Sonuç bulunamadı"); empty: nothing.
    void setEmptyText(const QString& text);
    QString emptyText() const { return m_emptyText; }

    // Rows ------------------------------------------------------------------------------------
    int shownRowCount() const;                               // rows on screen after filtering
    int tableRowAt(int shownRow) const;                      // -1 when out of range
    int shownRowOf(int tableRow) const;                      // -1 when filtered out or out of range
    QString cellText(int tableRow, QStringView field) const; // as displayed
    int focusedRow() const;                                  // table row, -1 when none
    QString focusedField() const;                            // field of the focused column
    QVariant focusedValue(QStringView field) const;
    void setFocusedRow(int tableRow);
    QList<int> selectedRows() const;

    // Search and filters ----------------------------------------------------------------------
    // Focuses the first shown row from the focused one whose text in the focused column starts
    // with `text` (case-insensitive), wrapping around; returns the table row or -1.
    int incrementalSearch(const QString& text, bool includeCurrent = true);
    void setFilterButtons(bool on);                                     // value-list buttons in the headers
    void setHeaderFilter(QStringView field, const QStringList& values); // empty list = all
    QStringList headerFilter(QStringView field) const;
    QStringList filterValues(QStringView field) const; // distinct shown texts of the column, sorted
    void clearFilters();
    QMenu* createFilterMenu(QStringView field, QWidget* parent); // the caller owns the menu

    // Footer ----------------------------------------------------------------------------------
    void setFooterItems(const QList<FooterItem>& items);
    void setFooterHook(FooterHook hook);
    void setFooterVisible(bool visible);
    QList<FooterValue> footerValues() const; // as last computed, after the hook
    QString footerText(int item) const;
    QString footerText(QStringView field) const; // first item under the field
    void recalculateFooter();
    // A footer cell as it is drawn, in the footer's coordinates. A text wider than its column takes the
    // room of neighbouring columns that have no footer cell; what still does not fit is shortened with
    // "…" and shown whole in the cell's tooltip. A number is never cut without a mark.
    struct FooterCell
    {
        QString field;
        QRect box;
        QString shown; // the text drawn
        QString text;  // the whole text
        bool elided = false;
    };
    QList<FooterCell> footerCells() const;
    QWidget* footerWidget() const;

    // Cells the screen draws --------------------------------------------------------------------
    void setCustomDraw(QStringView field, CustomDrawFn draw, CustomTextFn text = {});

    // Export ------------------------------------------------------------------------------------
    // Writes the shown rows and visible columns, in their order, to an .xlsx workbook.
    // Numbers are written the same under every locale; the sheet is named after the grid's accessible name.
    bool exportXlsx(const QString& path, QString* error = nullptr) const;
    static constexpr QStringView kExcelFilter = u"Excel|*.xlsx";
    // "Excel Kaydet": asks for a file (in the documents folder, filter kExcelFilter) and exports; false
    // when cancelled or failed.
    // A name ending in .xls becomes .xlsx and a name without it gets .xlsx, so the file opens.
    bool saveToExcel(QString* error = nullptr, QString* savedPath = nullptr);
    static QString xlsxFileName(const QString& chosen);

    QTableView* view() const;
    GridModel* model() const { return m_model; }

Q_SIGNALS:
    void focusedRowChanged(int tableRow);
    void rowDoubleClicked(int tableRow, const QString& field);
    void buttonClicked(int tableRow, const QString& field);
    void footerChanged();
    void filterChanged();

protected:
    // The table in the grid takes the focus, so it carries the grid's accessible name.
    void showEvent(QShowEvent* event) override;

private:
    friend class GridView;
    friend class GridFooter;
    int logicalOf(QStringView field) const;
    QRect footerArea() const;                         // where the footer cells go: under the table's viewport
    bool isNumericOrDate(int column) const;           // by the bound table column's type
    int captionWidth(int column, bool wrapped) const; // one line, or its longest word
    int valuesWidth(int column) const;                // the widest cell or footer text
    int currentColumn() const;
    void keyboardSearch(const QString& typed);
    void scheduleFooter();
    void updateFilterMarks();
    void showFilterMenu(int logical, const QPoint& globalPos);

    GridModel* m_model;
    GridProxy* m_proxy;
    GridView* m_view;
    GridHeader* m_header;
    GridDelegate* m_delegate;
    GridFooter* m_footer;
    QMenu* m_popup = nullptr;
    QString m_emptyText;
    QList<FooterItem> m_footerItems;
    QList<FooterValue> m_footerValues;
    FooterHook m_footerHook;
    int m_updateDepth = 0;
    int m_lastFocused = -1;
    bool m_footerDirty = false;
    bool m_sortingAllowed = true;
    QString m_typed;
    qint64 m_typedAt = 0;
};

} // namespace kestrova
