#include "tests/support/GridFixtures.h"
#include "widgets/grid/GridHeader.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTableView>
#include <gtest/gtest.h>

using namespace kestrova;
using namespace kestrova::test;

TEST(GridWeightLayout, UnitWidthIsTruncatedAndSafeAtTheEdges)
{
    struct Case
    {
        int gridWidth, reserved, weightSum, unit;
    } cases[] = {
        {1000, 30, 10, 97},                 // 970 / 10
        {999, 0, 10, 99},                   // truncation, not rounding
        {1023, 30, 1, 993}, {31, 30, 2, 0}, // less than one pixel per weight
        {30, 30, 5, 0},                     // no room at all
        {10, 30, 5, 0},                     // negative room does not give negative widths
        {500, 30, 0, 0},                    // no weighted column
    };
    for (const Case& c : cases)
        EXPECT_EQ(DataGrid::weightUnit(c.gridWidth, c.reserved, c.weightSum), c.unit)
            << c.gridWidth << " " << c.reserved << " " << c.weightSum;
}

namespace {

// The stock list's columns with their weights, and the layout its screen applies: below 1153
// pixels of window the five price columns give way to the drawn price cell.
QList<GridColumn> stockListColumns()
{
    const struct
    {
        const char* field;
        int weight;
        bool visible;
    } defs[] = {{"DURUM", 1, true},       {"OEM1", 2, false},     {"BARKOD", 2, true},
                {"ADI", 3, true},         {"RESIM", 1, true},     {"MARKA", 2, false},
                {"MODEL", 2, true},       {"ANAGRUP", 2, true},   {"OZELKOD", 2, true},
                {"LISTEFIYAT1", 2, true}, {"KAMPFIYAT", 2, true}, {"FIYAT", 2, false},
                {"Y", 1, true},           {"K", 1, true},         {"NETFIYAT", 2, true},
                {"INDIRIM", 1, true},     {"KDVDAHIL", 3, true},  {"FIYATBILGISI", 2, false}};
    QList<GridColumn> cols;
    for (const auto& d : defs)
        cols << GridColumn{.field = d.field, .weight = d.weight, .visible = d.visible};
    return cols;
}

void applyStockLayout(DataGrid& grid, int windowWidth, int gridWidth, int reserved)
{
    const bool narrow = windowWidth < 1153;
    for (const char* f : {"KDVDAHIL", "NETFIYAT", "INDIRIM", "KAMPFIYAT", "LISTEFIYAT1"})
        grid.setColumnVisible(QString::fromLatin1(f), !narrow);
    grid.setColumnVisible(u"FIYATBILGISI", narrow);
    grid.setRowHeight(narrow ? 100 : 60);
    grid.applyWeightLayout(reserved, gridWidth);
}

} // namespace

TEST(GridWeightLayout, StockListAt1152And1153PixelWindows)
{
    const int reserved = 17 + 10; // scroll bar thickness + 10
    const struct
    {
        int window, gridWidth, rowHeight, weightSum, unit;
        const char* shown;  // the price column of this width
        const char* hidden; // the one that gives way
        QList<std::pair<const char*, int>> widths;
    } cases[] = {
        // ten columns, weights 1+2+3+1+2+2+2+1+1+2 = 17; unit trunc((992 - 27) / 17) = 56
        {1152,
         992,
         100,
         17,
         56,
         "FIYATBILGISI",
         "LISTEFIYAT1",
         {{"DURUM", 56}, {"BARKOD", 112}, {"ADI", 168}, {"FIYATBILGISI", 112}}},
        // fourteen columns, weights 25; unit trunc((993 - 27) / 25) = 38
        {1153,
         993,
         60,
         25,
         38,
         "LISTEFIYAT1",
         "FIYATBILGISI",
         {{"DURUM", 38}, {"ADI", 114}, {"KDVDAHIL", 114}, {"INDIRIM", 38}}},
    };
    DataGrid grid;
    grid.setColumns(stockListColumns());
    for (const auto& c : cases) {
        applyStockLayout(grid, c.window, c.gridWidth, reserved);
        EXPECT_EQ(grid.rowHeight(), c.rowHeight) << c.window;
        EXPECT_TRUE(grid.isColumnVisible(QString::fromLatin1(c.shown))) << c.window;
        EXPECT_FALSE(grid.isColumnVisible(QString::fromLatin1(c.hidden))) << c.window;
        for (const auto& [field, width] : c.widths)
            EXPECT_EQ(grid.columnWidth(QString::fromLatin1(field)), width) << c.window << " " << field;
        int total = 0;
        for (const QString& f : grid.visibleFields())
            total += grid.columnWidth(f);
        EXPECT_EQ(total, c.weightSum * c.unit) << c.window;
    }
}

TEST(GridWeightLayout, HiddenAndFixedWidthColumnsAreLeftOut)
{
    DataGrid grid;
    grid.setColumns(
        {GridColumn{.field = "A", .weight = 1}, GridColumn{.field = "B", .weight = 5, .visible = false},
         GridColumn{.field = "C", .weight = 2}, GridColumn{.field = "D", .weight = 3, .fixedWidth = 200},
         GridColumn{.field = "E", .weight = 0}});
    grid.setColumnWidth(u"E", 77);
    EXPECT_EQ(grid.applyWeightLayout(30, 330), 100); // (330 - 30) / (1 + 2)
    EXPECT_EQ(grid.columnWidth(u"A"), 100);
    EXPECT_EQ(grid.columnWidth(u"C"), 200);
    EXPECT_EQ(grid.columnWidth(u"D"), 200);
    EXPECT_EQ(grid.columnWidth(u"E"), 77);

    // too narrow to lay out: the widths stay as they were
    EXPECT_EQ(grid.applyWeightLayout(30, 31), 0);
    EXPECT_EQ(grid.columnWidth(u"A"), 100);
}

TEST(GridLayout, RowAndHeaderHeightsAndBestFit)
{
    MemTable table;
    fillStock(table);
    table.setText(1, 1, QStringLiteral("ÇOK UZUN BİR STOK AÇIKLAMASI, EN GENİŞ HÜCRE BU"));
    DataGrid grid;
    QList<GridColumn> cols = stockColumns();
    cols[1].fixedWidth = 90;
    grid.setColumns(cols);
    grid.attach(&table);
    grid.setRowHeight(40);
    grid.setHeaderHeight(40);
    grid.resize(900, 400);
    grid.show();
    EXPECT_EQ(grid.view()->rowHeight(0), 40);
    EXPECT_EQ(grid.view()->horizontalHeader()->height(), 40);

    grid.setColumnWidth(u"ADI", 20);
    grid.bestFit();
    const int textWidth = grid.view()->fontMetrics().horizontalAdvance(table.textAt(1, 1));
    EXPECT_GE(grid.columnWidth(u"ADI"), textWidth);
    EXPECT_EQ(grid.columnWidth(u"STOKKODU"), 90); // fixed width is kept
}

TEST(GridLayout, ColumnsFillTheWidthAndRowsGrowToTheirText)
{
    MemTable table;
    fillStock(table);
    table.setText(
        2, 1, QStringLiteral("AMORTİSÖR ARKA SOL GAZLI, ÇİFT TÜPLÜ, KAMYONET VE HAFİF TİCARİ ARAÇLAR İÇİN"));
    DataGrid grid;
    grid.setColumns({GridColumn{.field = "STOKKODU"}, GridColumn{.field = "ADI", .wrap = true}});
    grid.attach(&table);
    grid.setColumnsFillWidth(true);
    grid.setAutoRowHeight(true);
    grid.resize(400, 600);
    grid.show();
    QTableView* view = grid.view();
    EXPECT_EQ(grid.columnWidth(u"STOKKODU") + grid.columnWidth(u"ADI"), view->viewport()->width());
    EXPECT_GT(view->rowHeight(2), view->rowHeight(1) * 2); // the long description wraps onto lines
}

// A caption longer than its column wraps, and a header of no fixed height grows to its second line
// (and back); a fixed header height stays as the grid set it.
namespace {

// A stock grid 900 px wide whose price column has the caption given.
struct PriceCaptionGrid
{
    MemTable table;
    DataGrid grid;
    PriceCaptionGrid(const QString& caption, bool filterButtons, int height)
    {
        fillStock(table);
        QList<GridColumn> cols = stockColumns();
        cols[4].caption = caption;
        grid.setColumns(cols);
        grid.setFilterButtons(filterButtons);
        grid.attach(&table);
        grid.resize(900, height);
        grid.show();
    }
};

} // namespace

TEST(GridLayout, CaptionsThatDoNotFitTakeASecondHeaderLine)
{
    PriceCaptionGrid fixture(QStringLiteral("Kampanyalı Fiyat"), false, 400);
    DataGrid& grid = fixture.grid;
    QHeaderView* header = grid.view()->horizontalHeader();
    grid.setColumnWidth(u"FIYAT", 300);
    QApplication::processEvents();
    const int oneLine = header->height();

    grid.setColumnWidth(u"FIYAT", 70);
    QApplication::processEvents();
    EXPECT_GE(header->height(), oneLine + header->fontMetrics().lineSpacing());
    const int alignment =
        grid.view()->model()->headerData(grid.columnOf(u"FIYAT"), Qt::Horizontal, Qt::TextAlignmentRole).toInt();
    EXPECT_TRUE(alignment & Qt::TextWordWrap);

    grid.setColumnWidth(u"FIYAT", 300);
    QApplication::processEvents();
    EXPECT_EQ(header->height(), oneLine);

    grid.setHeaderHeight(40);
    grid.setColumnWidth(u"FIYAT", 70);
    QApplication::processEvents();
    EXPECT_EQ(header->height(), 40);
}

namespace {

// Order lines as the order detail and all-orders grids show them: dates, codes, a description,
// money with the display format, rates and quantities, under captions of one or two words.
MemTable orderLines()
{
    MemTable t;
    t.setColumns({{"VERILISTARIHI", FieldType::DateTime},
                  {"BARKOD", FieldType::Text},
                  {"STOKADI", FieldType::Text},
                  {"MIKTAR", FieldType::Double},
                  {"BIRIMFIYAT", FieldType::Double},
                  {"TUTAR", FieldType::Double},
                  {"INDIRIMORANI1", FieldType::Double},
                  {"K", FieldType::Int32}});
    for (int c : {3, 4, 5, 6})
        t.setDisplayFormat(c, QStringLiteral("#,###,##0.00"));
    const struct
    {
        const char* code;
        const char* name;
        double qty, price, amount, rate;
    } rows[] = {
        {"FB-100", "FREN BALATASI ÖN TAKIM SERAMİK", 12, 2035.4, 24424.8, 12.5},
        {"YF-200", "YAĞ FİLTRESİ", 1, 85.25, 85.25, 0},
        {"AM-300", "AMORTİSÖR ARKA SOL GAZLI", 150, 8230.99, 1234648.5, 7.25},
    };
    for (const auto& row : rows) {
        const int r = t.appendRow();
        t.setValue(r, 0, QDateTime(QDate(2026, 11, 30), QTime(14, 25, 31)));
        t.setText(r, 1, QString::fromUtf8(row.code));
        t.setText(r, 2, QString::fromUtf8(row.name));
        t.setDouble(r, 3, row.qty);
        t.setDouble(r, 4, row.price);
        t.setDouble(r, 5, row.amount);
        t.setDouble(r, 6, row.rate);
        t.setInt(r, 7, r % 2);
    }
    return t;
}

QList<GridColumn> orderLineColumns()
{
    return {GridColumn{.field = "VERILISTARIHI", .caption = "Sipariş Tarihi"},
            GridColumn{.field = "BARKOD", .caption = "Barkod", .weight = 2},
            GridColumn{.field = "STOKADI", .caption = "Stok Açıklama", .weight = 3},
            GridColumn{.field = "MIKTAR", .caption = "Miktar", .kind = CellKind::Number},
            GridColumn{.field = "BIRIMFIYAT", .caption = "Birim Fiyat", .kind = CellKind::Number},
            GridColumn{.field = "TUTAR", .caption = "Tutar", .kind = CellKind::Number},
            GridColumn{.field = "INDIRIMORANI1", .caption = "İn.Oranı%", .kind = CellKind::Number},
            GridColumn{.field = "K", .caption = "Kampanyalı", .kind = CellKind::Number}};
}

// What a column needs to show a text whole, measured here and not by the grid: the text and the
// style's margins on both sides of a cell or a header section.
int textNeed(const QWidget* w, const QString& text, QStyle::PixelMetric margin)
{
    return QFontMetrics(w->font()).horizontalAdvance(text) +
           2 * w->style()->pixelMetric(margin, nullptr, w);
}

} // namespace

// A caption that fits the bare section but not the room inside the header's border and padding (the
// program's theme) wraps there, instead of running up to the border on one line.
TEST(GridLayout, ACaptionWrapsWithinTheSectionsPadding)
{
    MemTable t = orderLines();
    const QString caption = QStringLiteral("Sipariş Tarihi");
    // The header drawn with the caption and with none: the pixels that differ are the caption's.
    const auto render = [&](const QString& text, QRect* section) {
        DataGrid grid;
        grid.setStyleSheet(QStringLiteral(
            "QHeaderView::section { border: 0px; border-right: 1px solid #b899d3; padding: 3px; }"));
        grid.setColumns({GridColumn{.field = "VERILISTARIHI", .caption = text},
                         GridColumn{.field = "BARKOD", .caption = "Barkod"}});
        grid.attach(&t);
        grid.setHeaderHeight(48);
        grid.resize(400, 200);
        grid.show();
        QApplication::processEvents();
        QHeaderView* header = grid.view()->horizontalHeader();
        grid.setColumnWidth(u"VERILISTARIHI", QFontMetrics(header->font()).horizontalAdvance(caption) + 4);
        QApplication::processEvents();
        const int logical = grid.columnOf(u"VERILISTARIHI");
        *section = QRect(header->sectionViewportPosition(logical), 0, header->sectionSize(logical), header->height());
        QImage image = header->grab().toImage();
        grid.detach();
        return image;
    };
    QRect section;
    const QImage with = render(caption, &section);
    const QImage without = render(QString(), &section);
    ASSERT_EQ(with.size(), without.size());
    QRect ink;
    for (int y = section.top(); y <= section.bottom(); ++y)
        for (int x = section.left(); x <= section.right(); ++x)
            if (with.pixel(x, y) != without.pixel(x, y))
                ink |= QRect(x, y, 1, 1);
    ASSERT_FALSE(ink.isEmpty());
    const int lineSpacing = QFontMetrics(QApplication::font()).lineSpacing();
    EXPECT_GT(ink.height(), lineSpacing) << "on two lines";
    EXPECT_LE(ink.right(), section.right() - 4) << "clear of the border and the padding";
    EXPECT_GE(ink.left(), section.left() + 3);
}

// A caption that fits its section but not beside the filter button keeps the whole section: the button
// shows while the pointer is on the section (and while the column filters), not over the caption.
TEST(GridLayout, AFilterButtonWaitsForThePointerWhereTheCaptionNeedsItsRoom)
{
    PriceCaptionGrid fixture(QStringLiteral("%İsk"), true, 300);
    DataGrid& grid = fixture.grid;
    auto* header = qobject_cast<GridHeader*>(grid.view()->horizontalHeader());
    ASSERT_TRUE(header);
    const int logical = grid.columnOf(u"FIYAT");
    const auto buttonPixels = [&] {
        QApplication::processEvents();
        return header->grab(header->filterButtonRect(logical)).toImage();
    };
    const auto hover = [&](int section) {
        const QPoint at(header->sectionViewportPosition(section) + 5, header->height() / 2);
        QMouseEvent move(QEvent::MouseMove, at, header->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(header->viewport(), &move);
    };
    const int captionWidth = QFontMetrics(header->font()).horizontalAdvance(QStringLiteral("%İsk"));

    // Room for the caption and the button: the button is there with or without the pointer.
    grid.setColumnWidth(u"FIYAT", captionWidth + 60);
    hover(grid.columnOf(u"ADI"));
    const QImage wideAway = buttonPixels();
    hover(logical);
    EXPECT_EQ(buttonPixels(), wideAway);

    // Room for the caption alone: the button's place belongs to the caption until the pointer comes.
    grid.setColumnWidth(u"FIYAT", captionWidth + 16);
    hover(grid.columnOf(u"ADI"));
    const QImage away = buttonPixels();
    hover(logical);
    const QImage over = buttonPixels();
    EXPECT_NE(over, away) << "the button shows under the pointer";
    hover(grid.columnOf(u"ADI"));
    EXPECT_EQ(buttonPixels(), away) << "and goes with it";
    header->setActiveFilter(logical, true);
    EXPECT_NE(buttonPixels(), away) << "a filtering column shows its button";
    grid.detach();
}

TEST(GridContentLayout, NumbersDatesAndCaptionsAreWholeWithinTheWindow)
{
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    MemTable t = orderLines();
    const struct
    {
        const char* name;
        int width;
        bool room; // everything fits: the columns fill the width exactly
    } cases[] = {
        {"a 1366 pixel screen's dialog", 1266, true},
        {"a narrow window: the description gives way", 760, false},
        {"too narrow for the numbers alone: it scrolls, nothing is cut", 300, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DataGrid grid;
        grid.setColumns(orderLineColumns());
        grid.setFooterItems({{"VERILISTARIHI", FooterKind::Count}, {"MIKTAR"}, {"TUTAR"}});
        grid.attach(&t);
        grid.resize(c.width, 300);
        grid.show();
        QApplication::processEvents();
        grid.fitColumnsToWidth(30);

        const QTableView* view = grid.view();
        int total = 0;
        for (const GridColumn& column : orderLineColumns()) {
            const int width = grid.columnWidth(column.field);
            total += width;
            if (column.field == u"STOKADI" || column.field == u"BARKOD")
                continue; // text may give way
            const QString what = column.field;
            // the header wraps a caption at its blanks: each word is whole
            for (const QString& word : column.headerText().split(u' ', Qt::SkipEmptyParts))
                EXPECT_GE(width, textNeed(view->horizontalHeader(), word, QStyle::PM_HeaderMargin))
                    << "caption of " << what.toStdString();
            for (int r = 0; r < t.rowCount(); ++r)
                EXPECT_GE(width, textNeed(view, grid.cellText(r, column.field), QStyle::PM_FocusFrameHMargin))
                    << what.toStdString() << " row " << r;
        }
        if (c.room)
            EXPECT_EQ(total, c.width - 30) << "the room left over is shared out";
        else
            EXPECT_LT(grid.columnWidth(u"STOKADI"), grid.contentWidth(u"STOKADI"));
        for (const DataGrid::FooterCell& cell : grid.footerCells())
            EXPECT_FALSE(cell.elided) << cell.field.toStdString();
        grid.detach();
    }
    QLocale::setDefault(QLocale::c());
}
