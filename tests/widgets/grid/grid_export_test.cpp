/*
 * Checks that DataGrid's xlsx export writes what the grid shows on screen: visible columns in
 * their visual order, captions, typed and formatted cells, sort, filter and custom-drawn text.
 * Each workbook is read back by running the external unzip tool, and readSheet turns the first
 * sheet's XML into a map from cell reference to cell. The fixture fills a MemTable with the stock
 * rows, sets the stock columns before attaching the grid, and resets the FileDialog double before
 * and after each test so no queued answer or recorded request leaks between tests. Other tests
 * cover failure reporting, save-dialog naming, locale-independent numbers and sheet names.
 */
#include "common/FileDialog.h"
#include "tests/support/GridFixtures.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <clocale>
#include <gtest/gtest.h>
#include <string>

using namespace kestrova;
using namespace kestrova::test;

namespace {

// Streams one archive member to stdout with unzip -p. A run that fails to finish within 30 s, or
// that exits non-zero (for example on a missing member), gives an empty array instead of partial
// output.
QByteArray unzipEntry(const QString& archive, const QString& entry)
{
    QProcess unzip;
    unzip.start("unzip", {"-p", archive, entry});
    if (!unzip.waitForFinished(30000) || unzip.exitCode() != 0)
        return {};
    return unzip.readAllStandardOutput();
}

// One parsed <c> element. An absent t attribute counts as "n", and an absent s attribute reads as
// style 0.
struct Cell
{
    QString type; // "n" for numbers, "inlineStr", "s", "b"
    QString text;
    int style = 0;
};

// The cells of the first sheet by reference ("A1" -> cell).
QMap<QString, Cell> readSheet(const QString& path)
{
    QMap<QString, Cell> cells;
    QXmlStreamReader xml(unzipEntry(path, "xl/worksheets/sheet1.xml"));
    QString ref;
    Cell cell;
    while (!xml.atEnd()) {
        xml.readNext();
        // Parses as a small state machine: a <c> start sets ref and resets cell, a <v> or <t>
        // child fills its text, and the <c> end stores it.
        if (xml.isStartElement() && xml.name() == u"c") {
            ref = xml.attributes().value("r").toString();
            cell = Cell{xml.attributes().hasAttribute("t") ? xml.attributes().value("t").toString() : "n",
                        {},
                        xml.attributes().value("s").toInt()};
        } else if (xml.isStartElement() && (xml.name() == u"v" || xml.name() == u"t")) {
            cell.text = xml.readElementText();
        } else if (xml.isEndElement() && xml.name() == u"c") {
            cells.insert(ref, cell);
        }
    }
    // A parse error gives an empty map rather than the cells read so far, so the
    // ASSERT_FALSE(isEmpty) checks catch a broken sheet.
    return xml.hasError() ? QMap<QString, Cell>() : cells;
}

class GridExport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        fillStock(table);
        grid.setColumns(stockColumns());
        grid.attach(&table);
        FileDialog::reset();
    }
    void TearDown() override { FileDialog::reset(); }

    QTemporaryDir dir;
    MemTable table;
    DataGrid grid;
};

} // namespace

// Traced: MARKA is shown and moved first and DURUM is hidden, so five captions fill A1 to E1 with
// nothing in F1, and the four stock rows fill rows 2 to 5.
TEST_F(GridExport, WritesVisibleColumnsInOrderWithCaptionsAndTypedCells)
{
    grid.setColumnVisible(u"MARKA", true);
    grid.setColumnVisible(u"DURUM", false);
    QHeaderView* header = grid.view()->horizontalHeader();
    // moveSection changes only the visual order, so Marka lands in column A only if the export
    // follows visual indexes, not logical columns.
    header->moveSection(header->visualIndex(grid.columnOf(u"MARKA")), 0); // the user moved it first
    const QString path = dir.filePath("liste.xlsx");
    QString error;
    ASSERT_TRUE(grid.exportXlsx(path, &error)) << error.toStdString();

    const QMap<QString, Cell> cells = readSheet(path);
    ASSERT_FALSE(cells.isEmpty());
    const QStringList captions = {cells["A1"].text, cells["B1"].text, cells["C1"].text, cells["D1"].text,
                                  cells["E1"].text};
    EXPECT_EQ(captions, QStringList({"Marka", "Stok Kod", "Açıklama", "Fiyat", "MIKTAR"}));
    EXPECT_FALSE(cells.contains("F1"));
    EXPECT_EQ(cells["A2"].text, "BOSCH");
    EXPECT_EQ(cells["B3"].type, "inlineStr");
    EXPECT_EQ(cells["B3"].text, "YF-200");
    EXPECT_EQ(cells["C3"].text, QString::fromUtf8("YAĞ FİLTRESİ"));
    // A numeric cell carries no t attribute, which readSheet reports as "n".
    EXPECT_EQ(cells["D2"].type, "n"); // numbers stay numbers
    EXPECT_DOUBLE_EQ(cells["D2"].text.toDouble(), 1250.5);
    EXPECT_EQ(cells["E5"].text, "4");
    EXPECT_FALSE(cells.contains("A6")); // all four rows and no more

    // the money column carries its display format
    const QByteArray styles = unzipEntry(path, "xl/styles.xml");
    EXPECT_TRUE(styles.contains("formatCode=\"#,##0.00\"")) << styles.constData();
    // A non-zero s index means the price cells refer to a style carrying the format, and equal
    // indexes on D2 and D5 show that one style serves the whole column.
    EXPECT_NE(cells["D2"].style, 0);
    EXPECT_EQ(cells["D2"].style, cells["D5"].style);
}

TEST_F(GridExport, FollowsSortAndFilterAndScreenDrawnText)
{
    // Only two columns remain; the Custom column paints nothing here, and its exported text comes
    // from the second lambda, for example a price of 2300 gives "Liste: 2300".
    QList<GridColumn> cols = {
        GridColumn{.field = "STOKKODU"},
        GridColumn{.field = "FIYATBILGISI", .caption = "Fiyat Bilgisi", .kind = CellKind::Custom}};
    grid.setColumns(cols);
    grid.setCustomDraw(
        u"FIYATBILGISI", [](const CustomCell&) {},
        [](const GridRow& row) { return QStringLiteral("Liste: %1").arg(row.number(u"FIYAT")); });
    // The filter keeps two codes and the sort puts AM-300 first, so row 4 must be empty.
    grid.setHeaderFilter(u"STOKKODU", {"FB-100", "AM-300"});
    grid.sortBy(u"STOKKODU");
    const QString path = dir.filePath("secili.xlsx");
    ASSERT_TRUE(grid.exportXlsx(path));
    const QMap<QString, Cell> cells = readSheet(path);
    EXPECT_EQ(cells["A2"].text, "AM-300");
    EXPECT_EQ(cells["B2"].text, "Liste: 2300");
    EXPECT_EQ(cells["A3"].text, "FB-100");
    EXPECT_FALSE(cells.contains("A4"));
}

TEST_F(GridExport, EmptyAndDetachedGridsWriteTheCaptionsOnly)
{
    // With no rows left, only the captions of the columns set in SetUp are written; DURUM is
    // visible here, so its caption is in A1.
    grid.detach();
    const QString path = dir.filePath("bos.xlsx");
    ASSERT_TRUE(grid.exportXlsx(path));
    const QMap<QString, Cell> cells = readSheet(path);
    EXPECT_EQ(cells["A1"].text, "Durum");
    EXPECT_FALSE(cells.contains("A2"));
}

TEST_F(GridExport, FailureIsReportedAndLeavesAnExistingFileAlone)
{
    QString error;
    // A path whose parent folders do not exist must fail with a message, not create them.
    EXPECT_FALSE(grid.exportXlsx(dir.filePath("yok/klasor/liste.xlsx"), &error));
    EXPECT_FALSE(error.isEmpty());

    // a target that cannot be replaced (a folder of that name): the folder stays and no temp file is left
    QDir(dir.path()).mkdir("klasor.xlsx");
    error.clear();
    EXPECT_FALSE(grid.exportXlsx(dir.filePath("klasor.xlsx"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(QFileInfo(dir.filePath("klasor.xlsx")).isDir());
    // Listing files, including hidden ones, must find nothing, which shows that no temporary or
    // partial file is left beside the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST_F(GridExport, SaveDialogAsksWithTheExcelFilterAndNamesTheFileXlsx)
{
    // Rules traced: .xlsx is kept, .xls in any case becomes .xlsx, no extension gets .xlsx, and
    // any other extension stays with .xlsx appended.
    const struct
    {
        const char* chosen;
        const char* written;
    } names[] = {{"a.xlsx", "a.xlsx"},
                 {"a.xls", "a.xlsx"},
                 {"a", "a.xlsx"},
                 {"a.XLS", "a.xlsx"},
                 {"a.csv", "a.csv.xlsx"}};
    for (const auto& n : names)
        EXPECT_EQ(DataGrid::xlsxFileName(n.chosen), QString::fromLatin1(n.written)) << n.chosen;

    FileDialog::setNextFileName(dir.filePath("sepet.xls"));
    QString error, saved;
    // saveToExcel takes the name queued in the dialog double, applies the same naming rule, writes
    // the file and reports the path actually saved.
    ASSERT_TRUE(grid.saveToExcel(&error, &saved)) << error.toStdString();
    EXPECT_EQ(saved, dir.filePath("sepet.xlsx"));
    EXPECT_EQ(readSheet(saved)["B2"].text, "FB-100");
    ASSERT_EQ(FileDialog::requests().size(), 1);
    EXPECT_EQ(FileDialog::requests().at(0).caption, "Excel Kaydet");
    EXPECT_EQ(FileDialog::requests().at(0).filter, "Excel|*.xlsx");
    EXPECT_EQ(FileDialog::requests().at(0).dir,
              QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));

    FileDialog::setNextCancel();
    // A cancel returns false but leaves error empty, which lets callers tell a cancel from a
    // failure.
    EXPECT_FALSE(grid.saveToExcel(&error, &saved));
    EXPECT_TRUE(error.isEmpty()); // cancelled, not failed
}

// libxlsxwriter prints numbers with the C library, which follows the process locale; the workbook
// must not: spreadsheet programs read "1250,5" as no number at all.
TEST_F(GridExport, NumbersAreWrittenTheSameUnderEveryLocale)
{
    // The query result is copied because the next setlocale call may overwrite the string it
    // points to.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    int ran = 0;
    for (const char* locale : {"C", "tr_TR.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8"}) {
        if (!std::setlocale(LC_ALL, locale)) {
            ASSERT_NE(std::string(locale), "tr_TR.UTF-8") << "the users' locale must be there for this test";
            continue; // not generated on this system
        }
        ++ran;
        SCOPED_TRACE(locale);
        const QString path = dir.filePath(QStringLiteral("yerel-%1.xlsx").arg(ran));
        QString error;
        ASSERT_TRUE(grid.exportXlsx(path, &error)) << error.toStdString();
        const QMap<QString, Cell> cells = readSheet(path);
        ASSERT_FALSE(cells.isEmpty());
        EXPECT_EQ(cells["D2"].text, "1250.5");
        EXPECT_EQ(cells["D3"].text, "85.25");
        const QByteArray sheet = unzipEntry(path, "xl/worksheets/sheet1.xml");
        // Matches a comma between digits inside a <v> value or a width attribute, the form a
        // locale with a decimal comma would produce.
        static const QRegularExpression commaNumber(QStringLiteral("(<v>|width=\")-?[0-9]+,[0-9]"));
        EXPECT_FALSE(QString::fromUtf8(sheet).contains(commaNumber)) << sheet.constData();
        EXPECT_TRUE(sheet.contains("width=\"")) << "the column widths are written";
    }
    std::setlocale(LC_ALL, before.c_str());
    // At least C and tr_TR must have run.
    EXPECT_GE(ran, 2);
}

TEST_F(GridExport, TheSheetIsNamedAfterTheList)
{
    const struct
    {
        const char* name;
        const char* sheet;
    } cases[] = {
        {"Cari Ekstre", "Cari Ekstre"},
        {"Sipariş Ayrıntısı", "Sipariş Ayrıntısı"},
        {"Liste: [2026/11]", "Liste 202611"}, // characters a sheet name may not have
        {"Çok uzun bir liste adı ki otuz bir harfi geçer", "Çok uzun bir liste adı ki otuz"}, // 31 at most
        {"", "Liste"},
    };
    // Every case writes the same path, so each check reads the workbook just written; the sheet
    // name comes from the accessible name, with forbidden characters dropped, a cut at 31
    // characters, and "Liste" for an empty name.
    for (const auto& c : cases) {
        grid.setAccessibleName(QString::fromUtf8(c.name));
        const QString path = dir.filePath(QStringLiteral("ad.xlsx"));
        ASSERT_TRUE(grid.exportXlsx(path)) << c.name;
        const QByteArray book = unzipEntry(path, "xl/workbook.xml");
        const QByteArray expected = QByteArray("<sheet name=\"") + QByteArray(c.sheet) + QByteArray("\"");
        EXPECT_TRUE(book.contains(expected)) << c.name << "\n" << book.constData();
    }
}
