/*
 * Tests a DataGrid attached to a MemTable of four stock rows: incremental search, sorting by
 * header click, value-list header filters, the header's filter button, and the double-click and
 * popup-menu signals. The grid shows rows in sorted and filtered order, while each row keeps its
 * table index. The fixture helpers convert between the two: shownRowOf and tableRowAt map one to
 * the other, and shownCodes reads STOKKODU in on-screen order. SetUp switches the default locale
 * to Turkish, so numbers display as "85,25" or "2.300,00". The search and filter expectations
 * below depend on that format, and TearDown puts the C locale back.
 */
#include "tests/support/GridFixtures.h"
#include "widgets/grid/GridHeader.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace kestrova;
using namespace kestrova::test;

namespace {

class GridSearch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The Turkish locale gives a decimal comma and dot grouping. incrementalSearch("85,") and
        // the "2.300,00" filter value only match under this format.
        QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
        fillStock(table);
        grid.setColumns(stockColumns());
        grid.setFilterButtons(true);
        grid.setHeaderHeight(40);
        grid.attach(&table);
        grid.resize(900, 300);
        grid.show();
        // Processing events lets show and resize finish their layout before the tests read
        // geometry such as sectionViewportPosition or visualRect.
        QApplication::processEvents();
    }
    // Restores the C locale so the Turkish default does not carry into other suites running in the
    // same process.
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    void focusColumn(QStringView field, int tableRow = 0)
    {
        QTableView* view = grid.view();
        // The view's model indexes are display rows, so the table row is first mapped through
        // shownRowOf. Without sorting or filtering, the two are equal.
        view->setCurrentIndex(view->model()->index(grid.shownRowOf(tableRow), grid.columnOf(field)));
    }
    QStringList shownCodes() const
    {
        QStringList codes;
        // Walks display rows in order and maps each back to its table row. The result is the
        // visible order of stock codes as one comparable value.
        for (int r = 0; r < grid.shownRowCount(); ++r)
            codes << grid.cellText(grid.tableRowAt(r), u"STOKKODU");
        return codes;
    }
    void clickHeader(int column, int xOffset = 10)
    {
        QHeaderView* header = grid.view()->horizontalHeader();
        // The point is xOffset pixels from the section's left edge, at half the header height, in
        // header viewport coordinates. sectionViewportPosition already accounts for scrolling.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + xOffset, header->height() / 2));
    }

    // Declared before grid, so the table is constructed first and destroyed last. The grid
    // attached to it never outlives it.
    MemTable table;
    DataGrid grid;
};

} // namespace

TEST_F(GridSearch, TypingFindsTheRowInTheFocusedColumn)
{
    focusColumn(u"ADI");
    // Nothing is sorted yet, so the shown row and the table row are the same here. Typing "ya"
    // lands on table row 1.
    QTest::keyClicks(grid.view(), "ya");
    EXPECT_EQ(grid.focusedRow(), 1);
    EXPECT_EQ(grid.focusedField(), "ADI");

    // the API: case-insensitive prefix, wrapping round from the focused row
    focusColumn(u"ADI", 3);
    // The search starts at the focused row 3, finds no match below it, and wraps round to row 0.
    EXPECT_EQ(grid.incrementalSearch("fren"), 0);
    EXPECT_EQ(grid.focusedRow(), 0);
    EXPECT_EQ(grid.incrementalSearch("XYZ"), -1);
    EXPECT_EQ(grid.focusedRow(), 0); // no match leaves the focus alone
    // An empty prefix matches nothing and returns -1 rather than the focused row.
    EXPECT_EQ(grid.incrementalSearch(""), -1);

    focusColumn(u"FIYAT");
    // FIYAT is matched against its displayed text. "85," is a prefix of row 1's "85,25" under the
    // Turkish locale.
    EXPECT_EQ(grid.incrementalSearch("85,"), 1); // numbers are searched as shown
}

TEST_F(GridSearch, HeaderClickSortsByTypedValues)
{
    // The first click sorts ascending by numeric value, the second click on the same column
    // reverses it, and a click on another column sorts ascending by that column.
    clickHeader(grid.columnOf(u"FIYAT"));
    EXPECT_EQ(shownCodes(),
              QStringList({"YF-200", "SB-400", "FB-100", "AM-300"})); // 85.25 < 99.9 < 1250.5 < 2300
    clickHeader(grid.columnOf(u"FIYAT"));
    EXPECT_EQ(shownCodes(), QStringList({"AM-300", "FB-100", "SB-400", "YF-200"}));
    clickHeader(grid.columnOf(u"ADI"));
    EXPECT_EQ(shownCodes(), QStringList({"AM-300", "FB-100", "SB-400", "YF-200"}));

    // rows keep their table index whatever the order on screen
    EXPECT_EQ(grid.tableRowAt(0), 2);
    EXPECT_EQ(grid.shownRowOf(1), 3);
}

TEST_F(GridSearch, SortingSwitchedOffKeepsTheTableOrder)
{
    grid.sortBy(u"ADI");
    // Switching sorting off drops the ADI sort and shows the table order again. Later header
    // clicks and sortBy calls are then ignored.
    grid.setSortingAllowed(false);
    EXPECT_EQ(shownCodes(), QStringList({"FB-100", "YF-200", "AM-300", "SB-400"}));
    clickHeader(grid.columnOf(u"FIYAT"));
    grid.sortBy(u"FIYAT");
    EXPECT_EQ(shownCodes(), QStringList({"FB-100", "YF-200", "AM-300", "SB-400"}));
}

TEST_F(GridSearch, HeaderFiltersByValueLists)
{
    grid.setColumnVisible(u"MARKA", true);
    // Each distinct brand value appears once, so four rows give three entries.
    EXPECT_EQ(grid.filterValues(u"MARKA"), QStringList({"BOSCH", "MANN", "VALEO"}));
    QSignalSpy changed(&grid, &DataGrid::filterChanged);
    // A row is kept when its value is any of the listed ones. filterChanged fires once for the
    // whole call, not once per value.
    grid.setHeaderFilter(u"MARKA", {"BOSCH", "VALEO"});
    EXPECT_EQ(shownCodes(), QStringList({"FB-100", "AM-300", "SB-400"}));
    EXPECT_EQ(changed.count(), 1);

    // The menu has no parent, so unique_ptr owns it and deletes it at the end of the test.
    std::unique_ptr<QMenu> menu(grid.createFilterMenu(u"MARKA", nullptr));
    QStringList entries;
    // Separators are skipped and checked entries get a "*" suffix. One list then shows both the
    // labels and the current selection.
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            entries << a->text() + (a->isChecked() ? "*" : "");
    EXPECT_EQ(entries, QStringList({"(Tümü)", "BOSCH*", "MANN", "VALEO*"}));
    // actions() includes the separator after "(Tümü)", so index 3 is the second value. Triggering
    // it replaces the selection with that single value instead of adding to it.
    menu->actions().at(3)->trigger(); // MANN alone
    EXPECT_EQ(shownCodes(), QStringList({"YF-200"}));
    EXPECT_EQ(grid.headerFilter(u"MARKA"), QStringList({"MANN"}));
    menu->actions().at(0)->trigger(); // (Tümü)
    EXPECT_EQ(grid.shownRowCount(), 4);

    // filters on two columns combine; a new value in the table is filtered as it comes
    grid.setHeaderFilter(u"MARKA", {"BOSCH"});
    // Filter values are written as displayed text. Filters on different columns must all match, so
    // only AM-300 passes both.
    grid.setHeaderFilter(u"FIYAT", {"2.300,00"});
    EXPECT_EQ(shownCodes(), QStringList({"AM-300"}));
    // Changing table row 0's price to 2300 makes it pass the FIYAT filter. It shows up without the
    // filter being set again.
    table.setDouble(0, 3, 2300);
    EXPECT_EQ(shownCodes(), QStringList({"FB-100", "AM-300"}));
    grid.clearFilters();
    EXPECT_EQ(grid.shownRowCount(), 4);

    // a filter that hides the focused row moves the focus to the first row left, and says so
    grid.setFocusedRow(1);
    QSignalSpy focused(&grid, &DataGrid::focusedRowChanged);
    grid.setHeaderFilter(u"MARKA", {"VALEO", "BOSCH"});
    ASSERT_EQ(focused.count(), 1);
    EXPECT_EQ(focused.at(0).at(0).toInt(), 0);
    EXPECT_EQ(grid.focusedValue(u"STOKKODU").toString(), "FB-100");
    // No row matches, so the grid is empty and the focus and the signal both report -1.
    grid.setHeaderFilter(u"MARKA", {"YOK"});
    EXPECT_EQ(grid.focusedRow(), -1);
    EXPECT_EQ(focused.last().at(0).toInt(), -1);
}

TEST_F(GridSearch, FilterButtonOpensTheListWithoutSorting)
{
    // The cast relies on the grid installing a GridHeader as its horizontal header.
    auto* header = static_cast<GridHeader*>(grid.view()->horizontalHeader());
    const int c = grid.columnOf(u"ADI");
    const QRect button = header->filterButtonRect(c);
    ASSERT_FALSE(button.isEmpty());
    EXPECT_TRUE(header->filterButtonRect(grid.columnOf(u"DURUM")).isEmpty()); // pictures have no list
    // The button area is grabbed with the buttons on and again with them off. Different pixels
    // prove the button is painted there.
    const QImage withButton = header->viewport()->grab(button).toImage();
    grid.setFilterButtons(false);
    EXPECT_NE(header->viewport()->grab(button).toImage(), withButton); // the funnel is drawn
    grid.setFilterButtons(true);
    // A click inside the button rect opens the value list. It does not sort, so the sort indicator
    // stays at -1 and the table order is unchanged.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, button.center());
    EXPECT_EQ(header->sortIndicatorSection(), -1);
    EXPECT_EQ(shownCodes(), QStringList({"FB-100", "YF-200", "AM-300", "SB-400"}));
    // The menu is shown as a popup, so it is found through activePopupWidget rather than through
    // the grid.
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->actions().size(), 2 + 4); // "(Tümü)", separator, four names
    popup->close();
}

TEST_F(GridSearch, DoubleClickAndPopupMenuReportTheRow)
{
    QSignalSpy doubleClicked(&grid, &DataGrid::rowDoubleClicked);
    QTableView* view = grid.view();
    const QPoint where = view->visualRect(view->model()->index(2, grid.columnOf(u"ADI"))).center();
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, where); // a double click starts with a press
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, where);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, where);
    ASSERT_EQ(doubleClicked.count(), 1);
    // The signal carries the row and the field name. With no sorting, view row 2 is also table row
    // 2.
    EXPECT_EQ(doubleClicked.at(0).at(0).toInt(), 2);
    EXPECT_EQ(doubleClicked.at(0).at(1).toString(), "ADI");

    QMenu popup;
    popup.addAction("Sepete Ekle");
    grid.setPopupMenu(&popup);
    const QPoint other = view->visualRect(view->model()->index(3, grid.columnOf(u"ADI"))).center();
    // The signal is emitted directly with a viewport point, standing in for a right click. The
    // grid first focuses the row under that point, then opens the menu set with setPopupMenu.
    Q_EMIT view->customContextMenuRequested(other);
    EXPECT_EQ(grid.focusedRow(), 3); // the row under the mouse is focused first
    EXPECT_EQ(QApplication::activePopupWidget(), &popup);
    // Closing the popup keeps it from staying the active popup for tests that run afterwards.
    popup.close();
}
