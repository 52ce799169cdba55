/*
 * Tests how a DataGrid binds to a MemTable. Declared columns are matched to table fields by name
 * regardless of case, formatted under a Turkish default locale, and shown through a source model
 * and the view's proxy. Before each test the fixture sets the locale, fills the stock table and
 * declares the stock columns; after each test it restores the C locale. The tests cover captions
 * and alignment, date text, the column chooser, model consistency under edits, the focused-row
 * signal, detaching during a background fill, nested update mode and a table destroyed while
 * attached.
 */
#include "tests/support/GridFixtures.h"
#include "widgets/grid/GridModel.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTableView>
#include <QtConcurrent/QtConcurrentRun>
#include <gtest/gtest.h>
#include <memory>

using namespace kestrova;
using namespace kestrova::test;

namespace {

class GridBinding : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The expected strings below, such as "1.250,50" and "09.03.2026", depend on this default
        // locale. TearDown puts the C locale back so later tests are not affected.
        QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
        fillStock(table);
        // Columns are declared here before any attach. Tests that need other columns call
        // setColumns again before they attach.
        grid.setColumns(stockColumns());
        grid.resize(800, 300);
    }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    MemTable table;
    DataGrid grid;
};

} // namespace

TEST_F(GridBinding, BindsDeclaredColumnsByNameIgnoringCaseAndExtraColumns)
{
    QList<GridColumn> cols = stockColumns();
    // The declaration now names the field in lower case while every lookup below uses upper case.
    // Binding, cellText and columnOf must therefore all match without regard to case.
    cols[2].field = "adi"; // the server's case need not match the declaration
    grid.setColumns(cols);
    grid.attach(&table);

    // The model has exactly one column per declared column, seven for stockColumns, however many
    // columns the table holds.
    EXPECT_EQ(grid.model()->columnCount(), 7); // declared columns only: FAZLA is not shown
    EXPECT_EQ(grid.shownRowCount(), 4);
    EXPECT_EQ(grid.cellText(1, u"ADI"), QString::fromUtf8("YAĞ FİLTRESİ"));
    EXPECT_EQ(grid.cellText(0, u"FIYAT"), QString::fromUtf8("1.250,50")); // the table column's format
    EXPECT_EQ(grid.cellText(0, u"MIKTAR"), "2");
    // a declared column the table lacks shows empty cells and does not break the row
    EXPECT_TRUE(grid.model()->isBound(grid.columnOf(u"ADI")));
    // STOK_STOKNO is declared but absent from the table, so it stays unbound: its text is empty
    // and its raw value is invalid rather than a default.
    EXPECT_FALSE(grid.model()->isBound(grid.columnOf(u"STOK_STOKNO")));
    EXPECT_EQ(grid.cellText(0, u"STOK_STOKNO"), QString());
    EXPECT_FALSE(grid.model()->index(0, grid.columnOf(u"STOK_STOKNO")).data(GridModel::RawRole).isValid());
    // YOKBOYLE is neither declared nor in the table, and cellText still returns an empty string
    // instead of failing.
    EXPECT_EQ(grid.cellText(0, u"YOKBOYLE"), QString());
}

TEST_F(GridBinding, CaptionsAlignmentAndTheColumnsOwnFormat)
{
    QList<GridColumn> cols = stockColumns();
    // A column's own format takes precedence over the table column's. Row 1's price shows as
    // "85,2500": four decimals, with a comma as the decimal separator under the Turkish locale.
    cols[4].format = "#,###,##0.0000";
    grid.setColumns(cols);
    grid.attach(&table);
    QAbstractItemModel* m = grid.model();
    // Header 1 is the STOKKODU column, and header 5 is MIKTAR, which has no caption.
    EXPECT_EQ(m->headerData(1, Qt::Horizontal).toString(), "Stok Kod");
    EXPECT_EQ(m->headerData(5, Qt::Horizontal).toString(), "MIKTAR"); // no caption: the column name
    EXPECT_EQ(grid.cellText(1, u"FIYAT"), "85,2500");
    // Reads the alignment the model reports for row 0 of column c. The grid picks it from the cell
    // kind, not from the data.
    const auto align = [&](int c) {
        return m->index(0, c).data(Qt::TextAlignmentRole).value<Qt::Alignment>();
    };
    EXPECT_EQ(align(2), Qt::AlignLeft | Qt::AlignVCenter);    // text: vertically centred
    EXPECT_EQ(align(4), Qt::AlignRight | Qt::AlignVCenter);   // numbers on the right
    EXPECT_EQ(align(0), Qt::AlignHCenter | Qt::AlignVCenter); // pictures centred
}

TEST_F(GridBinding, DateColumnsShowTheDateAndTheTimeOnlyWhenThereIsOne)
{
    MemTable t;
    t.setColumns({{"TARIH", FieldType::DateTime}});
    // The first value falls at midnight and the second carries a time. Only the second shows its
    // time.
    t.setValue(t.appendRow(), 0, QDateTime(QDate(2026, 3, 9), QTime(0, 0)));
    t.setValue(t.appendRow(), 0, QDateTime(QDate(2026, 3, 9), QTime(14, 5, 7)));
    grid.setColumns({GridColumn{.field = "TARIH"}});
    grid.attach(&t);
    EXPECT_EQ(grid.cellText(0, u"TARIH"), "09.03.2026");
    EXPECT_EQ(grid.cellText(1, u"TARIH"), "09.03.2026 14:05:07");
}

TEST_F(GridBinding, HiddenFixedAndOfferedColumnsInTheChooser)
{
    grid.attach(&table);
    // MARKA is declared hidden and STOK_STOKNO is neither visible nor offered. visibleFields keeps
    // the declaration order.
    EXPECT_FALSE(grid.isColumnVisible(u"MARKA"));
    EXPECT_FALSE(grid.isColumnVisible(u"STOK_STOKNO"));
    EXPECT_EQ(grid.visibleFields(), QStringList({"DURUM", "STOKKODU", "ADI", "FIYAT", "MIKTAR"}));
    // hidden but offered columns are in the chooser; fixed ones are not
    EXPECT_EQ(grid.chooserFields(), QStringList({"DURUM", "STOKKODU", "ADI", "MARKA", "FIYAT", "MIKTAR"}));

    // A null parent leaves ownership with the unique_ptr. Each action shows the caption, or the
    // field name when there is none, and carries the field name in its data.
    std::unique_ptr<QMenu> menu(grid.createColumnChooser(nullptr));
    QStringList entries;
    QAction* marka = nullptr;
    for (QAction* a : menu->actions()) {
        entries << a->text();
        if (a->data().toString() == "MARKA")
            marka = a;
    }
    // MIKTAR has no caption, so its entry falls back to the field name.
    EXPECT_EQ(entries, QStringList({"Durum", "Stok Kod", "Açıklama", "Marka", "Fiyat", "MIKTAR"}));
    ASSERT_NE(marka, nullptr);
    EXPECT_FALSE(marka->isChecked());
    // Triggering the checkable action toggles it on. The column becomes visible and gets a
    // non-zero width.
    marka->trigger(); // the user shows the column
    EXPECT_TRUE(grid.isColumnVisible(u"MARKA"));
    EXPECT_GT(grid.columnWidth(u"MARKA"), 0);

    // an account rule withdraws a column at run time: hidden and no longer offered
    grid.setColumnVisible(u"FIYAT", false);
    // Hiding alone would keep FIYAT in the chooser. It also has to be withdrawn so that a newly
    // built menu no longer lists it.
    grid.setColumnOffered(u"FIYAT", false);
    EXPECT_FALSE(grid.chooserFields().contains("FIYAT"));
    std::unique_ptr<QMenu> again(grid.createColumnChooser(nullptr));
    for (QAction* a : again->actions())
        EXPECT_NE(a->data().toString(), "FIYAT");
}

TEST_F(GridBinding, ModelAndProxyStayConsistentThroughChanges)
{
    // In Fatal mode the tester aborts on the first inconsistent signal. One tester watches the
    // source model and one the view's proxy. Both are created before attach, so every change below
    // is checked.
    QAbstractItemModelTester sourceTester(grid.model(),
                                          QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester proxyTester(grid.view()->model(),
                                         QAbstractItemModelTester::FailureReportingMode::Fatal);
    grid.attach(&table);
    // With a sort active, each insert, removal and edit that follows must also be reordered
    // through the proxy.
    grid.sortBy(u"ADI");
    const int r = table.appendRow();
    table.setText(r, 1, "BUJI");
    table.setDouble(r, 3, 12);
    // The insert at the top shifts every row down by one before row 2 is removed, exercising both
    // kinds of row signal.
    table.insertRow(0);
    table.removeRow(2);
    table.setText(0, 1, "ZINCIR");
    // Filtering MARKA on BOSCH and then setting row 1 to BOSCH makes a row enter the filtered set
    // through an edit.
    grid.setHeaderFilter(u"MARKA", {"BOSCH"});
    table.setText(1, 2, "BOSCH");
    grid.clearFilters();
    table.clearRows();
    fillStock(table); // a reset with new columns
    // Detaching and reattaching rebuilds the model from the refilled table, which again has its
    // four stock rows.
    grid.detach();
    grid.attach(&table);
    EXPECT_EQ(grid.shownRowCount(), 4);
}

TEST_F(GridBinding, FocusedRowSignalAndValuesByName)
{
    // The spy is created before attach so it also records the focus change that attach emits.
    QSignalSpy focused(&grid, &DataGrid::focusedRowChanged);
    grid.attach(&table);
    ASSERT_FALSE(focused.isEmpty());
    EXPECT_EQ(focused.last().at(0).toInt(), 0); // a fresh fill focuses its first row
    // The field name is given in lower case and still resolves.
    EXPECT_EQ(grid.focusedValue(u"stokkodu").toString(), "FB-100");
    grid.setFocusedRow(2);
    EXPECT_EQ(focused.last().at(0).toInt(), 2);
    // Row 2's MIKTAR is 1.
    EXPECT_EQ(grid.focusedValue(u"MIKTAR").toInt(), 1);
    // An unbound column gives an invalid value even for the focused row.
    EXPECT_FALSE(grid.focusedValue(u"STOK_STOKNO").isValid());
    grid.detach();
    // Detaching reports -1 as the focused row, and values by name become invalid.
    EXPECT_EQ(focused.last().at(0).toInt(), -1);
    EXPECT_EQ(grid.focusedRow(), -1);
    EXPECT_FALSE(grid.focusedValue(u"STOKKODU").isValid());
}

TEST_F(GridBinding, DetachedDuringAWorkerFillThenReattached)
{
    // The tester on the proxy checks the detach and the reattach with 20000 rows.
    QAbstractItemModelTester tester(grid.view()->model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Footer item 0 counts STOKKODU and item 1 sums MIKTAR. The checks at the end read them by
    // these positions.
    grid.setFooterItems({{"STOKKODU", FooterKind::Count}, {"MIKTAR", FooterKind::Sum}});
    grid.attach(&table);
    grid.show();
    grid.setColumnVisible(u"MARKA", true); // a user choice that must survive the fill

    // The order matters: update mode is entered, the table is detached and the widget is disabled
    // before the worker writes to the table. The grid then holds no reference to it while it
    // changes.
    grid.beginUpdate();
    grid.detach();
    grid.setEnabled(false);
    EXPECT_EQ(grid.shownRowCount(), 0);
    constexpr int kRows = 20000;
    // The worker builds the rows in a local table and copies them into the fixture's table in one
    // step.
    QFuture<void> fill = QtConcurrent::run([this] {
        MemTable result;
        // fillStock followed by clearRows keeps the stock column layout with no rows, so column 0
        // is the code and column 4 is the quantity.
        fillStock(result);
        result.clearRows();
        for (int i = 0; i < kRows; ++i) {
            const int r = result.appendRow();
            result.setText(r, 0, QStringLiteral("K%1").arg(i));
            result.setInt(r, 4, 1);
        }
        table.copyFrom(result); // the table the grid shows, replaced off the UI thread
    });
    // Events are pumped while the worker runs so that repaints really happen with the fill in
    // flight. Each repaint must still see no rows.
    while (!fill.isFinished()) {
        grid.repaint(); // painting while detached must not read the table
        EXPECT_EQ(grid.shownRowCount(), 0);
        QApplication::processEvents();
    }
    fill.waitForFinished();
    // The reverse order: reattach first, then leave update mode, then enable.
    grid.attach(&table);
    grid.endUpdate();
    grid.setEnabled(true);

    EXPECT_EQ(grid.shownRowCount(), kRows);
    EXPECT_EQ(grid.columnCount(), 7);            // the declared columns, not the table's
    EXPECT_TRUE(grid.isColumnVisible(u"MARKA")); // and their visibility
    EXPECT_FALSE(grid.isColumnVisible(u"STOK_STOKNO"));
    EXPECT_EQ(grid.cellText(kRows - 1, u"STOKKODU"), QStringLiteral("K%1").arg(kRows - 1));
    // The count footer equals kRows. The sum footer adds one per row, so it also equals kRows.
    EXPECT_EQ(grid.footerText(0), QString::number(kRows));
    EXPECT_EQ(grid.footerValues().at(1).value, double(kRows));
}

TEST_F(GridBinding, UpdateModeHoldsRepaintsAndFooterWork)
{
    // The stock rows' quantities sum to 17.
    grid.setFooterItems({{"MIKTAR", FooterKind::Sum}});
    grid.attach(&table);
    grid.show();
    EXPECT_EQ(grid.footerText(0), "17");
    QSignalSpy footer(&grid, &DataGrid::footerChanged);
    // Update mode nests: each beginUpdate needs its own endUpdate before repaints and footer work
    // resume.
    grid.beginUpdate();
    grid.beginUpdate();
    EXPECT_FALSE(grid.view()->updatesEnabled());
    for (int r = 0; r < table.rowCount(); ++r)
        table.setInt(r, 4, 1);
    // Processing events here gives any queued footer recalculation a chance to run. The spy must
    // still be at zero.
    QApplication::processEvents();
    EXPECT_EQ(footer.count(), 0);
    grid.endUpdate();
    EXPECT_FALSE(grid.view()->updatesEnabled()); // nested: still in update mode
    grid.endUpdate();
    EXPECT_TRUE(grid.view()->updatesEnabled());
    // Leaving the outer update recalculates the footer exactly once: four rows each set to 1 sum
    // to 4.
    EXPECT_EQ(footer.count(), 1);
    EXPECT_EQ(grid.footerText(0), "4");
}

TEST_F(GridBinding, ATableDestroyedWhileAttachedLeavesAnEmptyGrid)
{
    // The table's lifetime is controlled here so it can be destroyed while the grid still shows
    // it.
    auto owned = std::make_unique<MemTable>();
    fillStock(*owned);
    grid.attach(owned.get());
    EXPECT_EQ(grid.shownRowCount(), 4);
    // Destroying the table must detach the grid by itself. The show and repaint below then paint
    // an empty grid without touching the freed table.
    owned.reset();
    EXPECT_FALSE(grid.isAttached());
    EXPECT_EQ(grid.shownRowCount(), 0);
    grid.show();
    grid.repaint();
}
