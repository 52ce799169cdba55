// "Excel Kaydet" under the users' locale: every kind of list is exported from the real screens against
// the reference server while the process runs under tr_TR.UTF-8 (decimal comma), and the workbook is
// read back with an independent reader (openpyxl). Amounts must be numeric cells with their values,
// dates real dates, Turkish letters intact and the sheet named after the list.
#include "account/CariEkstre.h"
#include "account/Tayrinti_fatura.h"
#include "account/Tayrinti_siparis.h"
#include "catalogue/Sepet.h"
#include "catalogue/StokListesi.h"
#include "catalogue/Tbakiyesiparisler.h"
#include "common/FileDialog.h"
#include "common/MessageDialog.h"
#include "remote/EnsureConnected.h"
#include "remote/RemoteCall.h"
#include "screen/TableScreen.h"
#include "screen/testing/PlainHost.h"
#include "tests/app/AppTestSupport.h"
#include "tests/account/OrderDetailSupport.h"
#include "tests/catalogue/OrderTestSupport.h"
#include "widgets/grid/DataGrid.h"

#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>

using namespace kestrova;
using kestrova::testing::PlainHost;

namespace {

// The sheets of a workbook as openpyxl reads them: title, and per row the cells as
// [data type, value (dates in ISO form), number format].
constexpr char kReader[] = R"(
import json, sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
sheets = []
for sheet in book.worksheets:
    rows = []
    for row in sheet.iter_rows():
        rows.append([[c.data_type, c.value.isoformat() if hasattr(c.value, "isoformat") else c.value,
                      c.number_format] for c in row])
    widths = [d.width for d in sheet.column_dimensions.values()]
    sheets.append({"title": sheet.title, "rows": rows, "widths": widths})
sys.stdout.write(json.dumps(sheets, ensure_ascii=False))
)";

// Returns /usr/bin/python3 when that file exists and otherwise the first python3 on PATH. It
// returns an empty string when neither is found, which SetUp rejects before any export runs.
QString systemPython()
{
    // Debian's openpyxl lives beside Debian's interpreter, not beside one a user put first on PATH.
    if (QFile::exists(QStringLiteral("/usr/bin/python3")))
        return QStringLiteral("/usr/bin/python3");
    return QStandardPaths::findExecutable(QStringLiteral("python3"));
}

// The workbook read back, or an error text.
QJsonArray readWorkbook(const QString& path, QString* error)
{
    // Runs the reader script through -c, with the workbook path as its sys.argv[1]. Standard
    // output must hold one JSON array with one object per sheet. On any failure it returns an
    // empty array and sets *error, so a caller's sheet count comes out as 0 and the error text
    // explains why.
    QProcess python;
    python.start(systemPython(), {QStringLiteral("-c"), QString::fromLatin1(kReader), path});
    // Waits up to 60 s. waitForFinished also returns false when the interpreter could not be
    // started at all, so that case reports the same text.
    if (!python.waitForFinished(60000)) {
        *error = QStringLiteral("the reader did not finish");
        return {};
    }
    // A crash or a non-zero exit, for example a missing openpyxl module or a file that is not a
    // workbook, hands back the script's standard error, which holds the Python traceback.
    if (python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0) {
        *error = QString::fromUtf8(python.readAllStandardError());
        return {};
    }
    QJsonParseError parse{};
    // The script writes with ensure_ascii=False, so the bytes are UTF-8 and Turkish letters reach
    // QJsonDocument unescaped.
    const QJsonDocument doc = QJsonDocument::fromJson(python.readAllStandardOutput(), &parse);
    if (parse.error != QJsonParseError::NoError) {
        *error = parse.errorString();
        return {};
    }
    // The reader always dumps a list, so the array is taken as the document's root.
    return doc.array();
}

// The users' locale for the whole process, as the demo runs: the C library (which libxlsxwriter
// prints with) and Qt's number formatting.
struct TurkishProcess
{
    // Switches every C library category to tr_TR.UTF-8 and sets Qt's default locale to Turkish,
    // Turkey. Qt's default is set even when the C locale is missing, and the missing case is only
    // recorded in ok for SetUp to report.
    TurkishProcess()
    {
        // setlocale returns null, and leaves the previous locale in force, when tr_TR.UTF-8 is not
        // installed.
        ok = std::setlocale(LC_ALL, "tr_TR.UTF-8") != nullptr;
        QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    }
    // Restores the "C" locale and Qt's C locale, so tests that run later in the same process do
    // not inherit the decimal comma.
    ~TurkishProcess()
    {
        std::setlocale(LC_ALL, "C");
        QLocale::setDefault(QLocale::c());
    }
    bool ok = false;
};

// turkish is the first member, so the locale is switched before the folder, the connection and the
// host are built, and it is restored only after they are destroyed.
struct ExcelExport : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE(turkish.ok) << "the Turkish locale tr_TR.UTF-8 is missing (scripts/deps.sh makes it)";
        // Prints 1273.98 with %.2f under the switched locale. It must come out as "1273,98", which
        // proves that LC_NUMERIC really changed. Without this check, an exporter that formats
        // numbers through the C library could pass the test by accident.
        char printed[16];
        std::snprintf(printed, sizeof printed, "%.2f", 1273.98);
        ASSERT_STREQ(printed, "1273,98") << "the C library prints with a decimal comma here";
        // The reader needs an interpreter, and a missing one would otherwise only show up later as
        // a failed read.
        ASSERT_FALSE(systemPython().isEmpty());
        ASSERT_TRUE(folder.isValid());

        // The reference server is one shared instance for the process. Its ok flag is false, with
        // error set, when it could not be started.
        auto& server = test::ReferenceServer::instance();
        ASSERT_TRUE(server.ok) << server.error.toStdString();
        test::prepareClient();
        MessageDialog::reset();
        // Unattended mode keeps message dialogs from blocking the test. MessageDialog::shown()
        // then lists what would have been shown, and saveThrough reads that list.
        MessageDialog::setUnattended(true);
        FileDialog::reset();
        // A no-op sleeper makes connection retries continue without waiting. The previous sleeper
        // is kept so TearDown can put it back.
        oldSleeper = setConnectSleeper([](std::chrono::milliseconds) {});
        const QString machine = QStringLiteral("I21-EXCEL-PC");
        // The machine is registered under the demo account before the session is fetched with
        // BuyukGetir for that same machine name.
        ASSERT_TRUE(server.registerMachine(machine, QStringLiteral("DEMO")));
        bagc.setHostName(QStringLiteral("127.0.0.1"));
        bagc.setPort(server.port);
        // OpenOnce opens the connection for this call. BuyukGetir answers the session record for
        // the registered machine.
        auto session = callOn<TSonucBilgisi>(bagc, Connect::OpenOnce,
                                             [&](TServerMethods1Client& c) { return c.BuyukGetir(machine); });
        ASSERT_TRUE(session.succeeded()) << session.error.toStdString();
        bilgi = session.value;
        // The session copy is stamped with the machine name used at registration before the host
        // is built from it.
        bilgi.setBILGISAYARID(machine);
        // The host is built last, from the connected bagc and the finished session, because the
        // screens the test creates take it as their host.
        host = std::make_unique<PlainHost>(bagc, bilgi);
    }
    void TearDown() override
    {
        // Works in roughly the reverse order of SetUp: the host and its screens go first, then
        // running drivers are cancelled, then the sleeper and the dialog stubs are restored.
        host.reset();
        test::cancelDrivers();
        setConnectSleeper(oldSleeper);
        FileDialog::reset();
        MessageDialog::setUnattended(false);
        MessageDialog::reset();
    }

    // Everything the grid shows is in the sheet, cell for cell, as the value it is.
    void checkWorkbook(const DataGrid& grid, const QString& path, const QString& sheetTitle)
    {
        // Every failure inside this check names the sheet, so a failure in the long test shows
        // which list caused it.
        SCOPED_TRACE(sheetTitle.toStdString());
        QString error;
        const QJsonArray sheets = readWorkbook(path, &error);
        // Exactly one sheet is expected. When the reader failed the array is empty, and the stream
        // prints its error text.
        ASSERT_EQ(sheets.size(), 1) << error.toStdString();
        const QJsonObject sheet = sheets[0].toObject();
        EXPECT_EQ(sheet[u"title"].toString(), sheetTitle);
        // Every column width openpyxl records must be above 1.0, meaning the exporter set the
        // column widths. Columns with no recorded dimension are not listed and so are not checked.
        for (const QJsonValue width : sheet[u"widths"].toArray())
            EXPECT_GT(width.toDouble(), 1.0);
        const QJsonArray rows = sheet[u"rows"].toArray();
        // One header row plus one row per row the grid shows. The count follows shownRowCount, not
        // the table's row count.
        ASSERT_EQ(rows.size(), grid.shownRowCount() + 1);
        // Guards against an empty grid, which would make every comparison below pass without
        // checking anything.
        ASSERT_GT(grid.shownRowCount(), 0);

        // The sheet's columns follow the grid's visible fields in order, so index i is used both
        // for the sheet column and for the field.
        const QStringList fields = grid.visibleFields();
        const QJsonArray header = rows[0].toArray();
        ASSERT_EQ(header.size(), fields.size());
        const MemTable& table = *grid.table();
        // fractions counts amounts with a non-zero fractional part in this grid; dates counts
        // compared date cells.
        int fractions = 0;
        int dates = 0;
        for (int i = 0; i < fields.size(); ++i) {
            const GridColumn& column = grid.columns()[grid.columnOf(fields[i])];
            // Element 1 of a header cell is its value, which must equal the column caption.
            EXPECT_EQ(header[i].toArray()[1].toString(), column.headerText())
                << "caption of " << fields[i].toStdString();
            // tc is negative when the grid column has no field in the table. Such columns are
            // still counted in the header but their cells are not compared.
            const int tc = table.columnIndex(fields[i]);
            for (int r = 0; r < grid.shownRowCount(); ++r) {
                // Maps the shown position to the table row, so sorting or filtering in the grid
                // does not misalign the comparison.
                const int row = grid.tableRowAt(r);
                // Each cell arrives as [data type, value, number format], the shape the reader
                // script builds.
                const QJsonArray cell = rows[r + 1].toArray()[i].toArray();
                const QString where = fields[i] + u' ' + QString::number(r);
                // Custom-drawn columns, columns without a table field and null values are not
                // compared.
                if (tc < 0 || column.kind == CellKind::Custom || table.isNull(row, tc))
                    continue;
                const FieldType type = table.columnType(tc);
                // Every integer and floating type must arrive as an openpyxl numeric cell ("n")
                // holding the same value. An amount such as 1273.98 written as the text "1273,98"
                // would read back as type "s" and fail here.
                if (type == FieldType::Double || type == FieldType::Currency || type == FieldType::Int32 ||
                    type == FieldType::Int64) {
                    const double value = table.doubleAt(row, tc);
                    EXPECT_EQ(cell[0].toString(), QStringLiteral("n")) << where.toStdString();
                    EXPECT_NEAR(cell[1].toDouble(), value, 1e-9) << where.toStdString();
                    // Counts values with a fractional part; 1273.98 counts, 1274.0 does not.
                    if (value != std::trunc(value))
                        ++fractions;
                } else if (type == FieldType::DateTime) {
                    // A real date cell has type "d". The reader turns it into ISO text, which is
                    // parsed back here. Only the date and the hour are compared with the table
                    // value.
                    EXPECT_EQ(cell[0].toString(), QStringLiteral("d")) << where.toStdString();
                    const QDateTime read = QDateTime::fromString(cell[1].toString(), Qt::ISODate);
                    EXPECT_EQ(read.date(), table.dateTimeAt(row, tc).date()) << where.toStdString();
                    EXPECT_EQ(read.time().hour(), table.dateTimeAt(row, tc).time().hour())
                        << where.toStdString();
                    ++dates;
                } else if (type == FieldType::Text && !table.textAt(row, tc).isEmpty()) {
                    EXPECT_EQ(cell[0].toString(), QStringLiteral("s")) << where.toStdString();
                    EXPECT_EQ(cell[1].toString(), table.textAt(row, tc)) << where.toStdString();
                }
            }
        }
        // Each checked grid must hold at least one fractional amount, otherwise the decimal-comma
        // case was never tested on it.
        EXPECT_GT(fractions, 0) << "some amount with kuruş, which a decimal comma would have broken";
        // Date counts add up across all the calls of one test, so the caller can check them after
        // the statement.
        m_dates += dates;
    }

    // Clicks an "Excel Kaydet" button with the file name queued, and answers the written file.
    QString saveThrough(QPushButton* button, const QString& name)
    {
        const QString chosen = folder.filePath(name);
        // Queues the name as the answer to the next file dialog, so clicking the button does not
        // wait for a user.
        FileDialog::setNextFileName(chosen);
        button->click();
        // Zero pending answers shows that the click really asked the file dialog and used the
        // queued name.
        EXPECT_EQ(FileDialog::pendingAnswers(), 0);
        EXPECT_TRUE(MessageDialog::shown().isEmpty()) << "the export reported a failure";
        // The test passes names without an extension ("fatura") and with a different one
        // ("sepet.xls"). The written path is therefore taken from DataGrid's own mapping of the
        // chosen name, not assumed.
        return DataGrid::xlsxFileName(chosen);
    }

    TurkishProcess turkish;
    QTemporaryDir folder;
    ServerConnection bagc;
    TSonucBilgisi bilgi;
    std::unique_ptr<PlainHost> host;
    Sleeper oldSleeper;
    // Sum of date cells over every checkWorkbook call in the current test.
    int m_dates = 0;
};

} // namespace

// One test walks the lists in order. The statement must come after the earlier grids, because its
// dates are checked through the running m_dates total.
TEST_F(ExcelExport, EveryKindOfListIsReadBackWithItsNumbersDatesAndLetters)
{
    // Stock list: the search the user makes.
    auto* stock = new StokListesi(*host);
    // The host is signed in, with 0 as the account kind, before the search runs.
    host->signIn(0);
    host->araedit()->setText(QStringLiteral("FILTRE"));
    stock->araeditEnter();
    // The search box is disabled while the search runs, so its becoming enabled again marks that
    // the results are in. The wait allows up to 30 s.
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->araedit()->isEnabled(); }, 30000));
    {
        const QString path = folder.filePath(QStringLiteral("stok.xlsx"));
        QString error;
        // Exports directly to a path, without the file dialog, so only the workbook content is
        // under test here.
        ASSERT_TRUE(stock->cxGrid1->exportXlsx(path, &error)) << error.toStdString();
        checkWorkbook(*stock->cxGrid1, path, QStringLiteral("Stok Listesi"));
    }

    // Basket: three lines put in through the server, then "Excel Kaydet" of the basket tab.
    auto filled = callOn<bool>(bagc, Connect::OpenOnce, [this](TServerMethods1Client& c, bool& done) {
        // Empties the basket and fetches the new stocks. At least three are needed, and any failed
        // call makes the whole call fail.
        MemTable stocks;
        if (!c.SepetHepsiniSil(bilgi) || !c.YenilerVer(bilgi.CARINO(), stocks) || stocks.rowCount() < 3)
            return false;
        const int stokno = stocks.columnIndex(u"STOK_STOKNO");
        for (int row = 0; row < 3; ++row) {
            // Adds the first three stocks with 2, 3 and 4 as row + 2. A result other than 1 counts
            // as a failure.
            if (c.SepetEkle(bilgi, bilgi.CARINO(), qint32(stocks.intAt(row, stokno)), {}, {}, row + 2, 18, 0,
                            0, bilgi.Sirano(), 0) != 1)
                return false;
        }
        // done marks that the call finished on its own terms, and true passes the result back
        // through callOn.
        done = true;
        return true;
    });
    ASSERT_TRUE(filled.succeeded()) << filled.error.toStdString();
    auto* basket = new Sepet(*host);
    // Showing the basket tab is what starts its load; the test then waits until the screen is no
    // longer busy.
    host->setTab(Tab::Sepet);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !basket->isBusy(); }, 20000));
    ASSERT_GT(basket->sepet.rowCount(), 0);
    // Button2 is the basket's "Excel Kaydet" button. A ".xls" name is chosen here on purpose, so
    // the written file name comes from DataGrid::xlsxFileName.
    checkWorkbook(*basket->grid, saveThrough(basket->Button2, QStringLiteral("sepet.xls")),
                  QStringLiteral("Sepet"));

    // Statement, with its dates.
    host->setEkstreAraligi(QDate(2000, 1, 1), QDate::currentDate());
    auto* statement = new CariEkstre(*host);
    statement->gosterekstretusClick();
    // The statement loads asynchronously, so the check waits up to 30 s for its loader to stop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !statement->loader()->isLoading(); }, 30000));
    {
        const QString path = folder.filePath(QStringLiteral("ekstre.xlsx"));
        QString error;
        ASSERT_TRUE(statement->grid->exportXlsx(path, &error)) << error.toStdString();
        checkWorkbook(*statement->grid, path, QStringLiteral("Cari Ekstre"));
        EXPECT_GT(m_dates, 0) << "the statement's dates";
    }

    // An invoice of the statement.
    int invoiceId = 0;
    // Picks the IDNO of the first statement row whose TURADI text HareketTuru maps to 2. The loop
    // stops once one is found.
    for (int r = 0; r < statement->EKSTRE.rowCount() && invoiceId == 0; ++r) {
        if (HareketTuru(statement->EKSTRE.value(r, u"TURADI").toString()) == 2)
            invoiceId = statement->EKSTRE.value(r, u"IDNO").toInt();
    }
    ASSERT_GT(invoiceId, 0);
    // Holds both tables of one invoice so a single remote call can fill them together.
    struct Invoice
    {
        MemTable lines, totals;
    };
    auto invoice = callOn<Invoice>(bagc, Connect::OpenOnce, [&](TServerMethods1Client& c, Invoice& out) {
        // && stops after a failed FaturaGetir, so FaturaAltGetir runs only when the lines arrived.
        return c.FaturaGetir(bilgi.CARINO(), invoiceId, out.lines) && c.FaturaAltGetir(invoiceId, out.totals);
    });
    ASSERT_TRUE(invoice.succeeded()) << invoice.error.toStdString();
    {
        // The dialog takes both tables by move and lives only in this block, so it is gone before
        // the order dialog opens.
        Tayrinti_fatura dialog(host->window(), std::move(invoice.value.lines),
                               std::move(invoice.value.totals));
        checkWorkbook(*dialog.grid, saveThrough(dialog.excelkaydet, QStringLiteral("fatura")),
                      QStringLiteral("Evrak Ayrıntısı"));
    }

    // Order detail of the first previous order.
    auto orders = callOn<MemTable>(bagc, Connect::OpenOnce, [this](TServerMethods1Client& c, MemTable& t) {
        return c.OncekiSiparisler2(bilgi.CARINO(), t);
    });
    ASSERT_TRUE(orders.succeeded() && orders.value.rowCount() > 0);
    const int idno = orders.value.value(0, u"IDNO").toInt();
    {
        // Fetches the order detail through the support helper. An empty result fails the test at
        // once.
        auto order = test::siparisAyrintisi(bagc, bilgi.CARINO(), idno);
        ASSERT_TRUE(order);
        Tayrinti_siparis dialog(host->window(), std::move(*order));
        checkWorkbook(*dialog.cxGrid1, saveThrough(dialog.excelkaydet, QStringLiteral("siparis.xlsx")),
                      QStringLiteral("Sipariş Ayrıntısı"));
    }

    // Order balances.
    {
        Tbakiyesiparisler dialog(host->window(), *host, bagc, bilgi);
        // The support helper loads the balances into the dialog before export. Export from an
        // unloaded grid would fail the row-count check.
        ASSERT_TRUE(test::loadBalances(dialog));
        checkWorkbook(*dialog.cxGrid2, saveThrough(dialog.excelkaydet, QStringLiteral("bakiye.xlsx")),
                      QStringLiteral("Bakiye Siparişler"));
    }
}

// Uses a one-row in-memory table to check what the save dialog is asked for, and that a refused
// sheet name is cleaned.
TEST_F(ExcelExport, TheSaveDialogStartsInTheDocumentsFolderAndOffersXlsx)
{
    MemTable table;
    table.setColumns({{"ADI", FieldType::Text}, {"TUTAR", FieldType::Double}});
    table.appendRow();
    // A Turkish text and the fractional amount 1273.98 give checkWorkbook one string cell and the
    // one fractional value it requires.
    table.setText(0, 0, QStringLiteral("YAĞ FİLTRESİ"));
    table.setDouble(0, 1, 1273.98);
    DataGrid grid;
    // The accessible name becomes the sheet title: "Liste: [Haziran]" loses ':', '[' and ']' and
    // reads back as "Liste Haziran".
    grid.setAccessibleName(QStringLiteral("Liste: [Haziran]"));
    grid.setColumns({GridColumn{.field = "ADI", .caption = "Açıklama"},
                     GridColumn{.field = "TUTAR", .caption = "Tutar", .kind = CellKind::Number}});
    grid.attach(&table);
    // Queued without an extension. saveToExcel reports the path it actually wrote in saved, and
    // that path is what is read back.
    FileDialog::setNextFileName(folder.filePath(QStringLiteral("liste")));
    QString error, saved;
    ASSERT_TRUE(grid.saveToExcel(&error, &saved)) << error.toStdString();
    ASSERT_EQ(FileDialog::requests().size(), 1);
    // The dialog must open in the user's documents folder.
    EXPECT_EQ(FileDialog::requests()[0].dir,
              QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    // The dialog's filter must be the single choice "Excel (*.xlsx)".
    EXPECT_EQ(FileDialog::toQtFilter(FileDialog::requests()[0].filter), QStringLiteral("Excel (*.xlsx)"));
    // a name a spreadsheet program refuses for a sheet loses the characters it refuses
    checkWorkbook(grid, saved, QStringLiteral("Liste Haziran"));
    // Unhooks the grid from the local table before both go out of scope.
    grid.detach();
}
