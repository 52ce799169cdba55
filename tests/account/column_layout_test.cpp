// How the lists lay out their columns on a 1366 x 768 screen, against the reference server's data:
// amounts right-aligned in every document, numbers, dates and captions of the order grids whole, and
// the representatives' stock quantities under captions rather than the server's column names.
#include "account/CariEkstre.h"
#include "account/Tayrinti_fatura.h"
#include "account/Tayrinti_siparis.h"
#include "account/Ttumsiparisler.h"
#include "account/UrunListesi.h"
#include "catalogue/StokListesi.h"
#include "common/MessageDialog.h"
#include "common/TableHelpers.h"
#include "remote/EnsureConnected.h"
#include "remote/RemoteCall.h"
#include "screen/ColumnRules.h"
#include "screen/testing/PlainHost.h"
#include "tests/account/OrderDetailSupport.h"
#include "tests/app/AppTestSupport.h"
#include "widgets/grid/DataGrid.h"
#include "widgets/grid/GridModel.h"

#include <QApplication>
#include <QHeaderView>
#include <QStyle>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

using namespace kestrova;

namespace {

// Each test gets a Turkish locale, the shared reference server, a registered machine and a session
// opened with BuyukGetir on a fresh connection. TearDown restores the sleeper, the dialog mode and
// the C locale in reverse order.
struct DemoData : ::testing::Test
{
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
        auto& server = test::ReferenceServer::instance();
        ASSERT_TRUE(server.ok) << server.error.toStdString();
        test::prepareClient();
        MessageDialog::reset();
        MessageDialog::setUnattended(true);
        // A no-op sleeper lets connection retries go on without waiting; the previous one is kept
        // for TearDown.
        oldSleeper = setConnectSleeper([](std::chrono::milliseconds) {});
        const QString machine = QStringLiteral("I21-COLUMNS-PC");
        ASSERT_TRUE(server.registerMachine(machine, QStringLiteral("DEMO")));
        bagc.setHostName(QStringLiteral("127.0.0.1"));
        bagc.setPort(server.port);
        auto session = callOn<TSonucBilgisi>(bagc, Connect::OpenOnce,
                                             [&](TServerMethods1Client& c) { return c.BuyukGetir(machine); });
        ASSERT_TRUE(session.succeeded()) << session.error.toStdString();
        bilgi = session.value;
        // The machine id is set on the session info after the call.
        bilgi.setBILGISAYARID(machine);
    }
    void TearDown() override
    {
        setConnectSleeper(oldSleeper);
        MessageDialog::setUnattended(false);
        MessageDialog::reset();
        QLocale::setDefault(QLocale::c());
    }

    // A failed call is recorded without stopping the test, and whatever value the answer holds is
    // still returned.
    MemTable call(const std::function<bool(TServerMethods1Client&, MemTable&)>& method)
    {
        auto got = callOn<MemTable>(bagc, Connect::OpenOnce, method);
        EXPECT_TRUE(got.succeeded()) << got.error.toStdString();
        return got.value;
    }
    // The largest order of the account: the most lines, the longest amounts.
    int largestOrder()
    {
        const MemTable orders = call(
            [this](TServerMethods1Client& c, MemTable& t) { return c.OncekiSiparisler2(bilgi.CARINO(), t); });
        // Keeps the order with the highest TUTAR; ties keep the first one found, and an account
        // without orders leaves 0, which the tests reject.
        int best = 0;
        double most = -1;
        for (int r = 0; r < orders.rowCount(); ++r) {
            if (orders.value(r, u"TUTAR").toDouble() > most) {
                most = orders.value(r, u"TUTAR").toDouble();
                best = orders.value(r, u"IDNO").toInt();
            }
        }
        return best;
    }

    ServerConnection bagc;
    TSonucBilgisi bilgi;
    Sleeper oldSleeper;
};

// A grid's visible columns whose table column is a number or a date.
QStringList numberAndDateFields(const DataGrid& grid)
{
    QStringList fields;
    const MemTable* table = grid.table();
    for (const QString& field : grid.visibleFields()) {
        // Fields missing from the table, or any field when the grid has no table, are skipped.
        const int tc = table ? table->columnIndex(field) : -1;
        if (tc >= 0 && (isNumericType(table->columnType(tc)) || table->columnType(tc) == FieldType::DateTime))
            fields << field;
    }
    return fields;
}

// What a column needs to show a text whole, measured here: the text and the style's margins.
int textNeed(const QWidget* w, const QString& text, QStyle::PixelMetric margin)
{
    // Twice the margin, one on each side of the text.
    return QFontMetrics(w->font()).horizontalAdvance(text) + 2 * w->style()->pixelMetric(margin, nullptr, w);
}

// Every number, date and caption of the grid is whole and nothing runs past the grid's right edge.
void expectWhole(const DataGrid& grid)
{
    // The widths text lists field=width/content width for each column, so a failure shows how the
    // row of columns was laid out.
    const QTableView* view = grid.view();
    int right = 0;
    QString widths;
    for (const QString& field : grid.visibleFields()) {
        right += grid.columnWidth(field);
        widths +=
            QStringLiteral(" %1=%2/%3").arg(field).arg(grid.columnWidth(field)).arg(grid.contentWidth(field));
    }
    EXPECT_LE(right, view->viewport()->width()) << "the columns fit the window: nothing hides to the right;"
                                                << widths.toStdString() << " grid " << grid.width();
    const QStringList numbers = numberAndDateFields(grid);
    // A grid without number or date columns fails here rather than passing with nothing checked.
    ASSERT_FALSE(numbers.isEmpty());
    for (const QString& field : grid.visibleFields()) {
        const GridColumn column = grid.columns()[grid.columnOf(field)];
        const int width = grid.columnWidth(field);
        // the header wraps a caption at its blanks: each word is whole
        for (const QString& word : column.headerText().split(u' ', Qt::SkipEmptyParts))
            EXPECT_GE(width, textNeed(view->horizontalHeader(), word, QStyle::PM_HeaderMargin))
                << "caption " << column.headerText().toStdString();
        if (!numbers.contains(field))
            continue;
        for (int r = 0; r < grid.shownRowCount(); ++r) {
            const QString text = grid.cellText(grid.tableRowAt(r), field);
            EXPECT_GE(width, textNeed(view, text, QStyle::PM_FocusFrameHMargin))
                << field.toStdString() << ": " << text.toStdString();
        }
    }
    // Footer totals must also show whole, none shortened.
    for (const DataGrid::FooterCell& cell : grid.footerCells())
        EXPECT_FALSE(cell.elided) << cell.field.toStdString() << " " << cell.text.toStdString();
}

} // namespace

// Both order grids are checked at the dialog size used on a 1366 x 768 screen: the detail of the
// largest order, and every line of every order of the account.
TEST_F(DemoData, TheOrderGridsShowNumbersDatesAndCaptionsWholeAt1366)
{
    const int idno = largestOrder();
    ASSERT_GT(idno, 0);
    {
        SCOPED_TRACE("order detail");
        auto order = test::siparisAyrintisi(bagc, bilgi.CARINO(), idno);
        ASSERT_TRUE(order);
        Tayrinti_siparis dialog(nullptr, std::move(*order));
        dialog.setGeometry(50, 50, 1366 - 100, 768 - 150); // where the dialog goes on that screen
        dialog.show();
        QApplication::processEvents();
        ASSERT_GT(dialog.cxGrid1->shownRowCount(), 0);
        expectWhole(*dialog.cxGrid1);
    }
    {
        SCOPED_TRACE("all orders");
        // A stock number of 0 asks for the lines of every stock.
        MemTable lines = call([this](TServerMethods1Client& c, MemTable& t) {
            return c.TumSiparislerVer(bilgi.CARINO(), 0, t);
        });
        FormatFloatFields(lines);
        Ttumsiparisler dialog(nullptr, accountKindOf(bilgi.MusteriTipi()), std::move(lines));
        dialog.setGeometry(50, 50, 1366 - 100, 768 - 150);
        dialog.show();
        QApplication::processEvents();
        ASSERT_GT(dialog.cxGrid1->shownRowCount(), 0);
        expectWhole(*dialog.cxGrid1);
    }
}

// Finds the first statement row since the start of 2000 whose HareketTuru answer is 2, opens it as
// an invoice next to the largest order, and checks both grids.
TEST_F(DemoData, EveryAmountOfTheDocumentsIsRightAligned)
{
    const MemTable statement = call([this](TServerMethods1Client& c, MemTable& t) {
        return c.CariEkstreVer2(bilgi.CARINO(), dateToDayCount(QDate(2000, 1, 1)),
                                dateToDayCount(QDate::currentDate()), t);
    });
    int invoice = 0;
    for (int r = 0; r < statement.rowCount() && invoice == 0; ++r) {
        if (HareketTuru(statement.value(r, u"TURADI").toString()) == 2)
            invoice = statement.value(r, u"IDNO").toInt();
    }
    ASSERT_GT(invoice, 0);
    MemTable lines = call(
        [&](TServerMethods1Client& c, MemTable& t) { return c.FaturaGetir(bilgi.CARINO(), invoice, t); });
    MemTable totals =
        call([&](TServerMethods1Client& c, MemTable& t) { return c.FaturaAltGetir(invoice, t); });
    Tayrinti_fatura dialog(nullptr, std::move(lines), std::move(totals));
    auto read = test::siparisAyrintisi(bagc, bilgi.CARINO(), largestOrder());
    ASSERT_TRUE(read);
    Tayrinti_siparis order(nullptr, std::move(*read));

    for (const DataGrid* grid : {dialog.grid, order.cxGrid1}) {
        SCOPED_TRACE(grid->accessibleName().toStdString());
        const MemTable* table = grid->table();
        int amounts = 0;
        // every column, shown or offered, whose values are numbers
        for (const GridColumn& column : grid->columns()) {
            const int tc = table->columnIndex(column.field);
            // Only columns that exist in the table, hold numbers, are offered and have a caption
            // count as amounts.
            if (tc < 0 || !isNumericType(table->columnType(tc)) || !column.offered ||
                column.caption.isEmpty())
                continue;
            ++amounts;
            const Qt::Alignment align = grid->model()->alignmentOf(grid->columnOf(column.field));
            EXPECT_TRUE(align & Qt::AlignRight) << column.field.toStdString();
        }
        // At least eight such columns per grid, so a grid that lost its amount columns fails.
        EXPECT_GE(amounts, 8);
    }
}

// For each representative list and for kinds 1 and 2, the rules of the list must show the three
// quantity columns under their captions and leave no visible column without a caption.
TEST(RepresentativeColumns, TheStockQuantitiesHaveCaptions)
{
    const struct
    {
        const char* list;
        const QList<GridColumn>& columns;
        const ColumnRules& rules;
    } lists[] = {
        {"stock list", StokListesi::stokKolonlari(), stockListRules()},
        {"new stocks", UrunListesi::yenilerColumns(), newStockRules()},
        {"campaign stocks", UrunListesi::kampanyaliColumns(), campaignRules()},
    };
    const QList<std::pair<QString, QString>> captions = {
        {"KALAN", "Kalan"}, {"ALINANSIPARIS", "Alınan Sipariş"}, {"VERILENSIPARIS", "Verilen Sipariş"}};
    for (const auto& list : lists) {
        for (int kind : {1, 2}) {
            SCOPED_TRACE(std::string(list.list) + " kind " + std::to_string(kind));
            DataGrid grid;
            grid.setColumns(list.columns);
            list.rules.applyAccountKind(grid, list.columns, accountKindOf(kind));
            for (const auto& [field, caption] : captions) {
                EXPECT_TRUE(grid.isColumnVisible(field)) << field.toStdString();
                EXPECT_EQ(grid.columns()[grid.columnOf(field)].headerText(), caption) << field.toStdString();
            }
            // no column a representative sees is headed by a bare server name
            for (const QString& field : grid.visibleFields())
                EXPECT_FALSE(grid.columns()[grid.columnOf(field)].caption.isEmpty()) << field.toStdString();
        }
    }
}
