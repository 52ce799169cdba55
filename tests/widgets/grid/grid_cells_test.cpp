/*
 * Tests how the grid's delegate paints each kind of cell and how the picture helpers render. The
 * GridCells fixture declares a table with one column per cell kind and a grid with picture, check,
 * progress, image, button and screen-drawn columns. Each test appends rows with addRow, attaches
 * and shows through showUnselected, and grabs single cells as images through cell. Checks count
 * coloured pixels or distinct colours rather than compare against stored pictures. The
 * free-standing tests compare the delegate's own text painting with QStyledItemDelegate's, check
 * that drawWrappedText keeps to its area, and check a narrow date cell and its tooltip.
 */
#include "tests/support/GridFixtures.h"
#include "widgets/grid/GridDelegate.h"
#include "widgets/grid/GridModel.h"
#include "widgets/grid/GridPictures.h"

#include <QApplication>
#include <QBuffer>
#include <QHelpEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

using namespace kestrova;
using namespace kestrova::test;

namespace {

// Encodes an 8 by 8 image of one colour in the given format. Image cells are thus fed real encoded
// bytes that must be decoded by content.
QByteArray encoded(const QColor& colour, const char* format)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A 1 x 1 GIF whose one pixel is pure red (Qt reads GIF but does not write it).
const QByteArray kRedGif = QByteArray::fromHex("47494638396101000100800000ff0000000000"
                                               "2c00000000010001000002024401003b");

// Each predicate treats a colour as dominant when one channel is high and the others low. The
// margins allow for anti-aliasing and JPEG loss.
bool reddish(QColor c)
{
    return c.red() > 180 && c.green() < 90 && c.blue() < 90;
}
bool bluish(QColor c)
{
    return c.blue() > 180 && c.red() < 90 && c.green() < 90;
}
bool greenish(QColor c)
{
    return c.green() > 120 && c.red() < 100 && c.blue() < 110;
}

// One row per case; every kind of cell in its own column.
class GridCells : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // addRow writes values by these column indices, from 0 for DURUM to 6 for FIYAT.
        table.setColumns({{"DURUM", FieldType::Int32},
                          {"RESIM", FieldType::Int32},
                          {"SEC", FieldType::Int32},
                          {"ILERI", FieldType::Int32},
                          {"PIC", FieldType::Bytes},
                          {"TUR", FieldType::Int32},
                          {"FIYAT", FieldType::Double}});
        // INDIR and FIYATBILGISI have no table field. The button and screen-drawn columns draw
        // without a bound value.
        grid.setColumns(
            {GridColumn{.field = "DURUM", .kind = CellKind::Picture},
             GridColumn{.field = "RESIM", .kind = CellKind::Picture, .pictures = PictureSet::Photo},
             GridColumn{.field = "SEC", .kind = CellKind::Check},
             GridColumn{.field = "ILERI", .kind = CellKind::Progress, .fixedWidth = 200},
             GridColumn{.field = "PIC", .kind = CellKind::Image, .fixedWidth = 80},
             GridColumn{.field = "TUR", .kind = CellKind::Picture, .pictures = PictureSet::FileType},
             GridColumn{.field = "INDIR",
                        .caption = "İndir",
                        .kind = CellKind::Button,
                        .fixedWidth = 110,
                        .buttonText = "İndir",
                        .buttonIcon = kDownloadPicture.toString()},
             GridColumn{.field = "FIYATBILGISI",
                        .caption = "Fiyat Bilgisi",
                        .kind = CellKind::Custom,
                        .fixedWidth = 160}});
        // With alternating colours off, a cell's background does not depend on row parity.
        // Pictures of cells in different rows can then be compared for equality.
        grid.view()->setAlternatingRowColors(false);
        grid.setRowHeight(40);
        grid.resize(1000, 500);
    }

    // A null QVariant leaves the field null. The picture is written only when non-null, so rows
    // without one keep PIC null. FIYAT is set to 10 times (r + 1), giving 10 for row 0 and 40 for
    // row 3.
    int addRow(QVariant durum, QVariant resim, QVariant sec, QVariant ileri, QByteArray pic = {},
               QVariant tur = {})
    {
        const int r = table.appendRow();
        table.setValue(r, 0, durum);
        table.setValue(r, 1, resim);
        table.setValue(r, 2, sec);
        table.setValue(r, 3, ileri);
        if (!pic.isNull())
            table.setBytes(r, 4, pic);
        table.setValue(r, 5, tur);
        table.setDouble(r, 6, 10.0 * (r + 1));
        return r;
    }

    // Clearing the selection after show removes the selection that attaching focuses. Processing
    // events lets the view lay out before cells are grabbed.
    void showUnselected()
    {
        grid.attach(&table);
        grid.show();
        grid.view()->selectionModel()->clear(); // no selection colour in the cells under test
        QApplication::processEvents();
    }

    // Maps the table row to its shown row before grabbing, so sorting does not change which record
    // is looked at.
    QImage cell(int row, QStringView field)
    {
        return cellImage(grid, grid.shownRowOf(row), grid.columnOf(field));
    }

    MemTable table;
    DataGrid grid;
};

} // namespace

TEST_F(GridCells, PictureCellsShowTheirPictureAndNothingOutsideTheSet)
{
    // 1 and 4 are valid values in their picture sets, and 0 is the "none" case. The next three
    // rows use values outside the sets or no value at all.
    const int ok = addRow(1, 1, 0, 0, {}, 4);
    const int none = addRow(0, 0, 0, 0, {}, 0);
    const int bad = addRow(7, 2, 0, 0, {}, 9);
    const int negative = addRow(-1, -1, 0, 0, {}, -1);
    const int null = addRow({}, {}, 0, 0);
    showUnselected();

    EXPECT_GT(countPixels(cell(ok, u"DURUM"), greenish), 30);  // "Var": the green mark
    EXPECT_GT(countPixels(cell(none, u"DURUM"), reddish), 30); // "Yok": the red mark
    EXPECT_GT(distinctColours(cell(ok, u"RESIM")), 4);         // flag 1: the picture mark
    EXPECT_EQ(distinctColours(cell(none, u"RESIM")), 1);       // flag 0: nothing
    EXPECT_GT(countPixels(cell(ok, u"TUR"), reddish), 20);     // file type 4: the PDF page
    EXPECT_GT(distinctColours(cell(none, u"TUR")), 4);         // 0: the generic file picture
    // An unknown, negative or null value draws nothing: the grabbed cell is a single background
    // colour.
    for (int row : {bad, negative, null}) {
        EXPECT_EQ(distinctColours(cell(row, u"DURUM")), 1) << row;
        EXPECT_EQ(distinctColours(cell(row, u"RESIM")), 1) << row;
        EXPECT_EQ(distinctColours(cell(row, u"TUR")), 1) << row;
    }
}

// Every index from 0 to pictureCount - 1 must render at its set's own size with more than three
// colours. The flag sets give a picture only for 1 and a null pixmap for 0.
TEST_F(GridCells, EveryPictureOfEachSetRenders)
{
    for (PictureSet set : {PictureSet::Status, PictureSet::FileType}) {
        for (int v = 0; v < pictureCount(set); ++v) {
            const QImage image = gridPicture(set, v, pictureSize(set)).toImage();
            ASSERT_FALSE(image.isNull()) << int(set) << " " << v;
            EXPECT_GT(distinctColours(image), 3) << int(set) << " " << v;
        }
    }
    for (PictureSet flag : {PictureSet::Photo, PictureSet::New, PictureSet::Campaign, PictureSet::Mark}) {
        EXPECT_FALSE(gridPicture(flag, 1, QSize(24, 24)).isNull());
        EXPECT_TRUE(gridPicture(flag, 0, QSize(24, 24)).isNull());
    }
    EXPECT_FALSE(gridPicture(kDownloadPicture, QSize(20, 20)).isNull());
}

TEST_F(GridCells, CheckBoxFollowsTheValue)
{
    const int on = addRow(1, 0, 1, 0);
    addRow(1, 0, 0, 0);
    const int off = addRow(1, 0, 0, 0);   // same parity as `on`
    // A value of 5 produces a picture identical to a value of 1, not merely a similar one.
    const int other = addRow(1, 0, 5, 0); // any non-zero value is checked
    showUnselected();
    const QModelIndex onIndex = grid.model()->index(on, grid.columnOf(u"SEC"));
    EXPECT_EQ(onIndex.data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(grid.model()->index(off, grid.columnOf(u"SEC")).data(Qt::CheckStateRole).toInt(),
              Qt::Unchecked);

    const QImage checked = cell(on, u"SEC");
    const QImage unchecked = cell(off, u"SEC");
    EXPECT_GT(distinctColours(unchecked), 1); // an empty box is still a box
    EXPECT_NE(checked, unchecked);
    EXPECT_EQ(cell(other, u"SEC"), checked);

    // the grid is read-only: a click does not change the table, the screen decides
    QTableView* view = grid.view();
    // The click lands at the centre of the unchecked cell. The table value must stay 0 afterwards.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(view->model()->index(off, grid.columnOf(u"SEC"))).center());
    EXPECT_EQ(table.intAt(off, 2), 0);
}

TEST_F(GridCells, ProgressBarFillsByPercentAndClamps)
{
    const int zero = addRow(1, 0, 0, 0);
    const int half = addRow(1, 0, 0, 50);
    const int full = addRow(1, 0, 0, 100);
    const int over = addRow(1, 0, 0, 150);
    const int under = addRow(1, 0, 0, -5);
    showUnselected();
    // The displayed percentage is clamped too: 150 reads as "100%".
    EXPECT_EQ(grid.model()->index(half, grid.columnOf(u"ILERI")).data().toString(), "50%");
    EXPECT_EQ(grid.model()->index(over, grid.columnOf(u"ILERI")).data().toString(), "100%");

    const QImage empty = cell(zero, u"ILERI");
    const QImage halfImage = cell(half, u"ILERI");
    EXPECT_NE(empty, cell(full, u"ILERI"));
    EXPECT_EQ(cell(over, u"ILERI"), cell(full, u"ILERI"));
    // A negative value clamps to 0 and paints the same as the empty bar.
    EXPECT_EQ(cell(under, u"ILERI"), empty);
    // at 50 % the left half is filled and the right half (away from the text) is not
    const int w = empty.width();
    int leftChanged = 0, rightChanged = 0;
    for (int y = 0; y < empty.height(); ++y) {
        for (int x = 8; x < w / 2 - 25; ++x)
            leftChanged += empty.pixel(x, y) != halfImage.pixel(x, y);
        for (int x = w / 2 + 25; x < w - 8; ++x)
            rightChanged += empty.pixel(x, y) != halfImage.pixel(x, y);
    }
    EXPECT_GT(leftChanged, 200);
    EXPECT_LT(rightChanged, 10);
}

TEST_F(GridCells, ImageCellsDecodeByContent)
{
    const int png = addRow(1, 0, 0, 0, encoded(Qt::red, "PNG"));
    const int jpeg = addRow(1, 0, 0, 0, encoded(Qt::blue, "JPEG"));
    const int gif = addRow(1, 0, 0, 0, kRedGif);
    const int junk = addRow(1, 0, 0, 0, QByteArray("not a picture at all"));
    // The first 30 bytes of a PNG form an incomplete file, which must draw nothing rather than a
    // partial picture.
    const int truncated = addRow(1, 0, 0, 0, encoded(Qt::red, "PNG").left(30));
    showUnselected();
    EXPECT_GT(countPixels(cell(png, u"PIC"), reddish), 100);
    EXPECT_GT(countPixels(cell(jpeg, u"PIC"), bluish), 100);
    EXPECT_GT(countPixels(cell(gif, u"PIC"), reddish), 8); // one pixel, enlarged at most four times
    EXPECT_EQ(distinctColours(cell(junk, u"PIC")), 1);
    EXPECT_EQ(distinctColours(cell(truncated, u"PIC")), 1);
}

TEST_F(GridCells, ButtonCellEmitsItsRowAndField)
{
    addRow(1, 0, 0, 0);
    const int second = addRow(1, 0, 0, 0);
    showUnselected();
    QSignalSpy clicked(&grid, &DataGrid::buttonClicked);
    QTableView* view = grid.view();
    // The rect is taken through the view's proxy at the row's shown position.
    const QRect rect =
        view->visualRect(view->model()->index(grid.shownRowOf(second), grid.columnOf(u"INDIR")));
    EXPECT_GT(distinctColours(cell(second, u"INDIR")), 4);

    // A point 2 pixels inside the cell's corner is outside the button area, so no signal is
    // expected.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      QPoint(rect.left() + 2, rect.top() + 2)); // the margin
    EXPECT_EQ(clicked.count(), 0);
    // buttonRect gives the button's area within the cell. A click at its centre emits the table
    // row and field name and also focuses that row.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, GridDelegate::buttonRect(rect).center());
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.at(0).at(0).toInt(), second);
    EXPECT_EQ(clicked.at(0).at(1).toString(), "INDIR");
    EXPECT_EQ(grid.focusedRow(), second);
}

TEST_F(GridCells, ScreenDrawnCellGetsRowValuesSelectionAndRecordParity)
{
    for (int i = 0; i < 4; ++i)
        addRow(1, 0, 0, 0);
    struct Seen
    {
        int row;
        double price;
        bool selected, odd;
        QColor background;
    };
    QList<Seen> seen;
    // setCustomDraw takes the field, a paint callback and a text callback. The paint callback
    // records what it is given. The text callback supplies the text that cellText, search and
    // export use.
    grid.setCustomDraw(
        u"FIYATBILGISI",
        [&seen](const CustomCell& c) {
            // The row value is read once as FIYAT and once as fiyat, relying on lookup by name
            // regardless of case.
            seen << Seen{c.row->row(), c.row->number(u"FIYAT"), c.selected, c.oddRow, c.background};
            c.painter->drawText(c.rect.adjusted(10, 0, -10, 0), Qt::AlignRight | Qt::AlignVCenter,
                                QStringLiteral("Fiyat: %1").arg(c.row->number(u"fiyat")));
        },
        [](const GridRow& row) { return QStringLiteral("Fiyat: %1").arg(row.number(u"FIYAT")); });
    grid.attach(&table);
    // A descending sort puts row 3 on top. oddRow must still equal the record's row modulo 2, not
    // its screen position.
    grid.sortBy(u"FIYAT", Qt::DescendingOrder); // parity follows the record, not the screen position
    grid.setFocusedRow(2);
    grid.show();
    QApplication::processEvents();
    // grab paints the viewport synchronously, so the callback has run for every visible row before
    // the checks.
    grid.view()->viewport()->grab(); // paints every row on screen

    ASSERT_GE(seen.size(), 4);
    const QPalette& pal = grid.view()->palette();
    for (const Seen& s : seen) {
        // Ties the price back to addRow's 10 times (row + 1).
        EXPECT_DOUBLE_EQ(s.price, 10.0 * (s.row + 1));
        EXPECT_EQ(s.selected, s.row == 2) << s.row;
        EXPECT_EQ(s.odd, s.row % 2 == 1) << s.row;
        // Selected cells get the active highlight, odd records get AlternateBase and even records
        // Base, even though the view's alternating colours are off.
        const QColor expected =
            s.selected ? pal.color(QPalette::Active, QPalette::Highlight)
                       : (s.odd ? pal.color(QPalette::AlternateBase) : pal.color(QPalette::Base));
        EXPECT_EQ(s.background, expected) << s.row;
    }
    // Row 3's price is 40, so the text callback produces "Fiyat: 40".
    EXPECT_EQ(grid.cellText(3, u"FIYATBILGISI"), "Fiyat: 40"); // search and export see the text
    EXPECT_GT(distinctColours(cell(1, u"FIYATBILGISI")), 2);
}

// Text cells are drawn by the grid itself for speed; they must look as the style draws them: the same
// background for plain, alternate and selected rows, the same text colour, margins, alignment,
// eliding and wrapping.
TEST(GridTextCells, LookAsTheStyleDrawsThem)
{
    MemTable table;
    fillStock(table);
    // These long values, the line break and the unbreakable word drive the elision, wrapping and
    // overflow cases below.
    table.setText(1, 2, QStringLiteral("ÇOK UZUN BİR MARKA ADI Kİ HÜCREYE SIĞMAZ VE KISALTILIR"));
    table.setText(2, 1, QStringLiteral("ÖN ÇAMURLUK SAĞ VOLKSWAGEN PASSAT B7 2.0 TDI"));
    table.setText(3, 1, QStringLiteral("ÖN ÇAMURLUK SAĞ VOLKSWAGEN PASSAT B7 2.0 TDI SEDAN VARIANT ALLTRACK 4MOTION"));
    table.setText(0, 2, QStringLiteral("İKİ SATIRLI\nMARKA"));
    table.setText(2, 2, QStringLiteral("KISALTILMAYANUZUNKELİMEKISALTILMAYANUZUNKELİME"));
    DataGrid grid;
    QList<GridColumn> columns = stockColumns();
    // Column 3 of stockColumns is MARKA, declared hidden. It is shown here so elision can be
    // tested on it.
    columns[3].visible = true; // MARKA: plain text that is elided
    // Setting a mode other than the default checks that the delegate reads the view's elide mode.
    grid.view()->setTextElideMode(Qt::ElideMiddle); // the view's mode, whatever it is
    grid.setColumns(columns);
    grid.attach(&table);
    grid.setRowHeight(60);
    grid.resize(900, 400);
    grid.show();
    QApplication::processEvents();
    // The view's delegate must be a GridDelegate so both its own paint and the base paint can be
    // called on the same object.
    auto* delegate = qobject_cast<GridDelegate*>(grid.view()->itemDelegate());
    ASSERT_NE(delegate, nullptr);

    struct Case
    {
        const char* what;
        int row;
        const char* field;
        int width;
        bool selected, alternate;
    };
    const Case cases[] = {
        {"left-aligned code", 0, "STOKKODU", 120, false, false},
        {"number, right-aligned", 0, "FIYAT", 120, false, false},
        {"number on an alternate row", 1, "FIYAT", 120, false, true},
        {"selected code", 1, "STOKKODU", 120, true, false},
        {"selected on an alternate row", 3, "FIYAT", 120, true, true},
        {"elided text", 1, "MARKA", 110, false, false},
        {"wrapped text", 2, "ADI", 150, false, false},
        {"selected wrapped text", 2, "ADI", 150, true, false},
        {"empty cell", 3, "MARKA", 80, false, true},
        {"wrapped text taller than the row", 3, "ADI", 150, false, false},
        {"line break in a column that does not wrap", 0, "MARKA", 120, false, false},
        {"one word wider than the cell", 2, "MARKA", 100, false, false},
    };
    for (const Case& c : cases) {
        // The index comes from the proxy at the row's shown position, as the view would paint it.
        const QModelIndex index = grid.view()->model()->index(grid.shownRowOf(c.row), grid.columnOf(QString::fromLatin1(c.field)));
        QStyleOptionViewItem option;
        option.initFrom(grid.view()->viewport());
        option.widget = grid.view();
        // Each case sets its own width. The height of 60 matches the row height set above.
        option.rect = QRect(0, 0, c.width, 60);
        option.state = QStyle::State_Enabled | QStyle::State_Active;
        if (c.selected)
            option.state |= QStyle::State_Selected;
        if (c.alternate)
            option.features |= QStyleOptionViewItem::Alternate;
        option.showDecorationSelected = true; // as a table view has it
        option.textElideMode = grid.view()->textElideMode();
        option.font = grid.view()->font();
        option.fontMetrics = QFontMetrics(option.font);
        option.palette = grid.view()->palette();
        // The qualified call QStyledItemDelegate::paint bypasses virtual dispatch, so byStyle
        // draws exactly what the style would draw.
        auto render = [&](bool byStyle) {
            QImage image(option.rect.size(), QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            if (byStyle)
                delegate->QStyledItemDelegate::paint(&painter, option, index);
            else
                delegate->paint(&painter, option, index);
            return image;
        };
        const QImage ours = render(false), style = render(true);
        // A pixel differs when its red, green and blue differences together exceed 60. Up to one
        // per cent may differ: 72 of the 7200 pixels in a 120 by 60 cell.
        int differing = 0;
        for (int y = 0; y < ours.height(); ++y)
            for (int x = 0; x < ours.width(); ++x) {
                const QColor a = ours.pixelColor(x, y), b = style.pixelColor(x, y);
                differing += qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue()) > 60;
            }
        // The same picture, give or take a glyph's anti-aliasing.
        EXPECT_LE(differing, ours.width() * ours.height() / 100) << c.what;
        // And not a blank one where there is text.
        if (std::strcmp(c.what, "empty cell") != 0)
            EXPECT_GT(distinctColours(ours), 2) << c.what;
    }
}

// A custom cell's wrapped text stays inside its area: a name longer than the lines the area holds is
// cut after the last whole line with "…" instead of running over what is drawn below it.
TEST(GridCustomText, WrappedTextKeepsToItsArea)
{
    // Two words to a line at the area's width: three lines in all.
    const QString name = QStringLiteral("VOLKSWAGEN PASSAT VOLKSWAGEN PASSAT VOLKSWAGEN");
    // A throwaway painter supplies the default font metrics, the same font the painter on the test
    // image will use.
    QImage probe(10, 10, QImage::Format_RGB32);
    QPainter measure(&probe);
    const int spacing = QFontMetrics(measure.font()).lineSpacing();
    // Two pixels over the width of one "VOLKSWAGEN PASSAT" make exactly two words fit per line.
    const int width = QFontMetrics(measure.font()).horizontalAdvance(QStringLiteral("VOLKSWAGEN PASSAT")) + 2;
    measure.end();
    const struct
    {
        const char* what;
        QString text;
        int lineRoom;
        int lines;
    } cases[] = {
        {"more text than room: two lines, the second cut", name, 2, 2},
        {"room for all of it", name, 10, 3},
        {"less than a line of room still shows one line", name, 0, 1},
        {"a word wider than the area is broken, not run over", QStringLiteral("FRENBALATASIARKAVOLKSWAGENPASSAT"), 1, 1},
        {"nothing to draw", QString(), 3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QImage image(width + 40, 12 * spacing, QImage::Format_RGB32);
        image.fill(Qt::white);
        // The area is lineRoom lines high, but never less than half a line. With a lineRoom of 0
        // it is spacing / 2 high, yet one line is still drawn.
        const QRect area(20, 20, width, qMax(c.lineRoom * spacing, spacing / 2));
        QPainter painter(&image);
        painter.setPen(Qt::black);
        // drawWrappedText returns how many lines it drew.
        const int drawn = drawWrappedText(painter, area, c.text);
        painter.end();
        EXPECT_EQ(drawn, c.lines);
        bool inkInside = false;
        // Every non-white pixel must fall inside the area. The ASSERT stops at the first stray
        // pixel.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != qRgb(255, 255, 255)) {
                    ASSERT_TRUE(area.contains(x, y)) << "ink at " << x << "," << y;
                    inkInside = true;
                }
        // Ink is expected exactly when at least one line was drawn.
        EXPECT_EQ(inkInside, c.lines > 0);
    }
}

// A date and time too wide for its cell shows the whole date, not a date and half a time; a text cell
// that does not show its whole text gives it as its tooltip, one that does gives none.
TEST(GridTextCells, ADateTooWideForItsTimeShowsTheDateAndTheWholeValueAsTooltip)
{
    MemTable table;
    table.setColumns({{"VERILISTARIHI", FieldType::DateTime}, {"STOKADI", FieldType::Text}});
    const int withTime = table.appendRow();
    table.setValue(withTime, 0, QDateTime(QDate(2026, 12, 13), QTime(9, 41, 12)));
    table.setText(withTime, 1, QStringLiteral("SUBAP KAPAK CONTASI FORD COURIER 1.5 TDCI"));
    const int dateOnly = table.appendRow();
    table.setValue(dateOnly, 0, QDateTime(QDate(2026, 12, 13), QTime(0, 0)));
    table.setText(dateOnly, 1, QStringLiteral("RULMAN"));
    DataGrid grid;
    grid.setColumns({GridColumn{.field = "VERILISTARIHI", .caption = "Sipariş Tarihi"},
                     GridColumn{.field = "STOKADI", .caption = "Stok Açıklama"}});
    grid.attach(&table);
    grid.resize(600, 200);
    grid.show();
    QApplication::processEvents();
    QTableView* view = grid.view();
    auto* delegate = qobject_cast<GridDelegate*>(view->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    const QFontMetrics metrics(view->font());
    // margins adds the style's focus-frame margin on each side plus some slack. dateWidth then
    // fits just the date, and fullWidth the date and time.
    const int margins = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1) + 4;
    const auto optionFor = [&](int width) {
        QStyleOptionViewItem option;
        option.initFrom(view->viewport());
        option.widget = view;
        option.rect = QRect(0, 0, width, 40);
        option.textElideMode = view->textElideMode();
        option.font = view->font();
        option.fontMetrics = metrics;
        return option;
    };
    const auto index = [&](int row, const char* field) {
        return view->model()->index(grid.shownRowOf(row), grid.columnOf(QString::fromLatin1(field)));
    };
    const auto render = [&](int row, int width) {
        QImage image(width, 40, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        delegate->paint(&painter, optionFor(width), index(row, "VERILISTARIHI"));
        return image;
    };
    const auto tooltip = [&](int row, const char* field, int width) {
        // Hiding any earlier tooltip first keeps a previous case's text from being read back.
        QToolTip::hideText();
        // The help event points at the cell's centre. helpEvent reports whether a tooltip was
        // shown, and the text is read back from QToolTip.
        QHelpEvent help(QEvent::ToolTip, QPoint(width / 2, 20), view->viewport()->mapToGlobal(QPoint(width / 2, 20)));
        const bool shown = delegate->helpEvent(&help, view, optionFor(width), index(row, field));
        return shown ? QToolTip::text() : QString();
    };

    const int dateWidth = metrics.horizontalAdvance(QStringLiteral("13.12.2026")) + margins;
    const int fullWidth = metrics.horizontalAdvance(QStringLiteral("13.12.2026 09:41:12")) + margins;
    // At dateWidth, the value with a time paints exactly like the midnight value: the date only,
    // not a cut-off time.
    EXPECT_EQ(render(withTime, dateWidth), render(dateOnly, dateWidth)) << "the date alone";
    EXPECT_NE(render(withTime, fullWidth), render(dateOnly, fullWidth)) << "the time where it fits";

    EXPECT_EQ(tooltip(withTime, "VERILISTARIHI", dateWidth), QStringLiteral("13.12.2026 09:41:12"));
    EXPECT_EQ(tooltip(withTime, "VERILISTARIHI", fullWidth), QString());
    // 80 pixels cannot hold the name, so the full name becomes the tooltip. RULMAN fits in 200
    // pixels and gets none.
    EXPECT_EQ(tooltip(withTime, "STOKADI", 80), QStringLiteral("SUBAP KAPAK CONTASI FORD COURIER 1.5 TDCI"));
    EXPECT_EQ(tooltip(dateOnly, "STOKADI", 200), QString());
    QToolTip::hideText();
}
