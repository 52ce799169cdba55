/*
 * Checks DataGrid footers: count and sum items computed over the rows that pass the filters,
 * formatted with the column's display format or the item's own format. SetUp sets the Turkish
 * default locale ("." groups, "," decimals) and TearDown restores C. Recalculation after table
 * changes runs from the event loop, and a burst of changes is coalesced into one pass. A hook may
 * rewrite the values after every calculation. The layout test checks that a footer cell borrows a
 * free neighbouring column or elides with a tooltip, and never overlaps another cell.
 */
#include "tests/support/GridFixtures.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QSignalSpy>
#include <QTableView>
#include <QToolTip>
#include <algorithm>
#include <gtest/gtest.h>

using namespace kestrova;
using namespace kestrova::test;

namespace {

class GridFooterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
        fillStock(table);
        grid.setColumns(stockColumns());
        grid.attach(&table);
    }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    MemTable table;
    DataGrid grid;
};

} // namespace

TEST_F(GridFooterTest, CountAndSumsWithTheColumnsFormat)
{
    // Items are addressed by position: 0 counts, 1 and 2 use the column format, 3 uses its own
    // format, and 4 names a field the table lacks.
    grid.setFooterItems({{"STOKKODU", FooterKind::Count},
                         {"MIKTAR", FooterKind::Sum},
                         {"FIYAT", FooterKind::Sum},
                         {"FIYAT", FooterKind::Sum, "#,###,##00.00"},
                         {"STOK_STOKNO", FooterKind::Sum}}); // a column the table lacks
    EXPECT_EQ(grid.footerText(0), "4");
    EXPECT_EQ(grid.footerText(1), "17");
    EXPECT_EQ(grid.footerText(2), "3.735,65"); // 1250.50 + 85.25 + 2300 + 99.90
    EXPECT_DOUBLE_EQ(grid.footerValues().at(2).value, 3735.65);
    EXPECT_EQ(grid.footerText(4), ""); // nothing to add up: empty, not a 0 nobody summed
    EXPECT_EQ(grid.footerText(u"MIKTAR"), "17");

    // Replacing 85.25 with 0.05 gives 3735.65 − 85.25 + 0.05 = 3650.45, shown as "3.650,45".
    table.setDouble(1, 3, 0.05);
    // The change is not summed at once; the recalculation runs when events are processed.
    QApplication::processEvents(); // one calculation after the change
    EXPECT_EQ(grid.footerText(3), "3.650,45");
}

TEST_F(GridFooterTest, FollowsFiltersFillsAndDetaching)
{
    grid.setFooterItems({{"STOKKODU", FooterKind::Count}, {"MIKTAR", FooterKind::Sum}});
    // Filtering on BOSCH leaves two rows whose quantities add up to 3.
    grid.setHeaderFilter(u"MARKA", {"BOSCH"});
    EXPECT_EQ(grid.footerText(0), "2");
    EXPECT_EQ(grid.footerText(1), "3");
    grid.clearFilters();

    QSignalSpy changed(&grid, &DataGrid::footerChanged);
    // Each of the 100 new rows has a quantity of 2: the count is 4 + 100 = 104 and the sum is 17 +
    // 200 = 217.
    for (int i = 0; i < 100; ++i)
        table.setInt(table.appendRow(), 4, 2);
    QApplication::processEvents();
    // A single footerChanged signal shows that the appends were summed in one pass, not once per
    // row.
    EXPECT_EQ(changed.count(), 1); // a burst of appends is summed once
    EXPECT_EQ(grid.footerText(0), "104");
    EXPECT_EQ(grid.footerText(1), "217");

    grid.detach();
    // A detached grid shows empty footers, not zeros.
    EXPECT_EQ(grid.footerText(0), "");
    EXPECT_EQ(grid.footerText(1), "");
}

TEST_F(GridFooterTest, HookRewritesValuesLikeTheStatementBalance)
{
    MemTable statement;
    statement.setColumns({{"TURADI", FieldType::Text},
                          {"BORC", FieldType::Double},
                          {"ALACAK", FieldType::Double},
                          {"BAKIYE", FieldType::Double},
                          {"D", FieldType::Text}});
    const struct
    {
        const char* type;
        double debit, credit, balance;
        const char* mark;
    } rows[] = {{"Devreden", 250, 100, 150, "B"},
                {"Fatura", 1000.4, 0, 1150.4, "B"},
                {"Tahsilat", 0, 1400, -249.6, "A"}};
    for (const auto& row : rows) {
        const int r = statement.appendRow();
        statement.setText(r, 0, row.type);
        statement.setDouble(r, 1, row.debit);
        statement.setDouble(r, 2, row.credit);
        statement.setDouble(r, 3, row.balance);
        statement.setText(r, 4, row.mark);
    }
    for (int c = 1; c <= 3; ++c)
        statement.setDisplayFormat(c, "#,###,##0.00");

    DataGrid ledger;
    ledger.setColumns({GridColumn{.field = "TURADI"}, GridColumn{.field = "BORC", .kind = CellKind::Number},
                       GridColumn{.field = "ALACAK", .kind = CellKind::Number},
                       GridColumn{.field = "BAKIYE", .kind = CellKind::Number}, GridColumn{.field = "D"}});
    ledger.setSortingAllowed(false);
    ledger.attach(&statement);
    // Without a hook, the balance sum is 150 + 1150.4 − 249.6 = 1050.8.
    ledger.setFooterItems({{"BORC", FooterKind::Sum},
                           {"ALACAK", FooterKind::Sum},
                           {"BAKIYE", FooterKind::Sum},
                           {"D", FooterKind::Sum}});
    // the sum of the running balances means nothing; the screen shows debit minus credit instead
    EXPECT_EQ(ledger.footerText(2), "1.050,80");
    // Unlike the missing field in the first test (empty text), an existing non-numeric column sums
    // to "0".
    EXPECT_EQ(ledger.footerText(3), "0"); // marks are not numbers

    int calls = 0;
    // The hook sees the formatted texts and parses them with the Turkish locale: "1.250,40" −
    // "1.500,00" = −249.6. QString::number writes "-249.6" with a dot, and setting the hook runs
    // one calculation at once, so calls is 1.
    ledger.setFooterHook([&calls](QList<FooterValue>& values) {
        ++calls;
        bool ok = false;
        double debit = QLocale().toDouble(values[0].text, &ok);
        if (!ok)
            debit = 0;
        double credit = QLocale().toDouble(values[1].text, &ok);
        if (!ok)
            credit = 0;
        const QString difference = QString::number(debit - credit, 'g', 15);
        values[2].text = difference;
        values[3].text = difference;
    });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(ledger.footerText(0), "1.250,40");
    EXPECT_EQ(ledger.footerText(1), "1.500,00");
    EXPECT_EQ(ledger.footerText(2), "-249.6");
    EXPECT_EQ(ledger.footerText(3), "-249.6");

    // every later calculation goes through the hook again
    statement.setDouble(2, 2, 1150.4);
    QApplication::processEvents();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(ledger.footerText(2), "0");
}

TEST(GridFooterLayout, ANumberIsNeverShownCut)
{
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    MemTable t;
    t.setColumns({{"AD", FieldType::Text},
                  {"MIKTAR", FieldType::Double},
                  {"TUTAR", FieldType::Double},
                  {"NOT", FieldType::Text}});
    for (int c : {1, 2})
        t.setDisplayFormat(c, QStringLiteral("#,###,##0.00"));
    // MIKTAR sums to 217 and TUTAR to 502113.07, which gives the texts the widths are measured
    // against.
    for (const auto& [miktar, tutar] : {std::pair{200.0, 500000.0}, std::pair{17.0, 2113.07}}) {
        const int r = t.appendRow();
        t.setText(r, 0, QStringLiteral("FREN BALATASI"));
        t.setDouble(r, 1, miktar);
        t.setDouble(r, 2, tutar);
        t.setText(r, 3, QStringLiteral("not"));
    }
    // MIKTAR sums to "217,00", TUTAR to "502.113,07"
    enum class Grows { No, Left, Right };
    const struct Case
    {
        const char* name;
        QList<int> widths; // AD, MIKTAR, TUTAR, NOT
        QList<FooterItem> items;
        const char* field; // the cell looked at
        Grows grows;
        bool elided;
    } cases[] = {
        {"wide enough", {150, 120, 140, 100}, {{"MIKTAR"}, {"TUTAR"}}, "MIKTAR", Grows::No, false},
        {"a narrow sum takes the free column on its left",
         {150, 30, 140, 100},
         {{"MIKTAR"}, {"TUTAR"}},
         "MIKTAR",
         Grows::Left,
         false},
        {"with no free room on the left it takes the right",
         {150, 120, 30, 100},
         {{"MIKTAR"}, {"TUTAR"}},
         "TUTAR",
         Grows::Right,
         false},
        {"hemmed in by other footer cells it is shortened with a mark",
         {150, 30, 140, 100},
         {{"AD", FooterKind::Count}, {"MIKTAR"}, {"TUTAR"}},
         "MIKTAR",
         Grows::No,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds a fresh grid on the shared table t, so no width or footer item carries
        // over from one case to the next.
        DataGrid grid;
        grid.setColumns({GridColumn{.field = "AD"}, GridColumn{.field = "MIKTAR", .kind = CellKind::Number},
                         GridColumn{.field = "TUTAR", .kind = CellKind::Number}, GridColumn{.field = "NOT"}});
        grid.attach(&t);
        grid.setFooterItems(c.items);
        grid.resize(700, 200);
        const QStringList fields = {"AD", "MIKTAR", "TUTAR", "NOT"};
        for (int i = 0; i < fields.size(); ++i)
            grid.setColumnWidth(fields[i], c.widths[i]);
        grid.show();
        QApplication::processEvents();

        const QList<DataGrid::FooterCell> cells = grid.footerCells();
        ASSERT_EQ(cells.size(), c.items.size());
        const auto cell = std::find_if(cells.begin(), cells.end(),
                                       [&](const DataGrid::FooterCell& f) { return f.field == c.field; });
        ASSERT_NE(cell, cells.end());
        const QHeaderView* header = grid.view()->horizontalHeader();
        const int column = grid.columnOf(QString::fromLatin1(c.field));
        // the footer's cells start where the table's viewport does
        const int left = cell->box.left() - grid.view()->frameWidth();
        const int sectionLeft = header->sectionViewportPosition(column);
        const int sectionRight = sectionLeft + header->sectionSize(column);
        const int right = left + cell->box.width();
        // Grows::Left requires the box to start before its section, Grows::Right requires it to
        // end after it, and Grows::No requires neither.
        EXPECT_EQ(left < sectionLeft, c.grows == Grows::Left);
        EXPECT_EQ(right > sectionRight, c.grows == Grows::Right);
        EXPECT_EQ(cell->elided, c.elided);
        const QFontMetrics metrics(grid.footerWidget()->font());
        if (c.elided) {
            // An elided cell shows an ellipsis (U+2026) while its text keeps the full footer
            // value.
            EXPECT_TRUE(cell->shown.endsWith(QChar(0x2026))) << cell->shown.toStdString();
            EXPECT_EQ(cell->text, grid.footerText(QString::fromLatin1(c.field)));
            // the whole number is in the cell's tooltip
            QHelpEvent help(QEvent::ToolTip, cell->box.center(),
                            grid.footerWidget()->mapToGlobal(cell->box.center()));
            QApplication::sendEvent(grid.footerWidget(), &help);
            EXPECT_EQ(QToolTip::text(), cell->text);
            QToolTip::hideText();
        } else {
            EXPECT_EQ(cell->shown, cell->text);
            // An unelided cell must be at least the text's width plus 11 px of margin.
            EXPECT_GE(cell->box.width(), metrics.horizontalAdvance(cell->text) + 11);
        }
        // the other cells are never drawn over
        for (const DataGrid::FooterCell& other : cells) {
            if (other.field != cell->field)
                EXPECT_FALSE(other.box.intersects(cell->box)) << other.field.toStdString();
        }
        grid.detach();
    }
    // Restores the C locale, because this plain TEST has no TearDown to do it.
    QLocale::setDefault(QLocale::c());
}
