#pragma once

// What the basket tests share: a user's double-click on one cell of a grid.

#include "widgets/grid/DataGrid.h"

#include <QTableView>
#include <QTest>

namespace kestrova::test {

// Clicks the cell (focusing it) and double-clicks it, as a user does.
inline void doubleClickCell(DataGrid& grid, int tableRow, QStringView field)
{
    QTableView* view = grid.view();
    const QModelIndex index = view->model()->index(grid.shownRowOf(tableRow), grid.columnOf(field));
    const QPoint at = view->visualRect(index).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
}

} // namespace kestrova::test
