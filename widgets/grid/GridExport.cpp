// Spreadsheet export of the grid ("Excel Kaydet"), written with libxlsxwriter.
#include "common/FileDialog.h"
#include "common/Folders.h"
#include "model/MemTable.h"
#include "widgets/grid/DataGrid.h"
#include "widgets/grid/GridModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QTableView>
#include <QTemporaryFile>
#include <cmath>
#include <locale.h>
#include <xlsxwriter.h>

namespace kestrova {

namespace {

// The format's text limit per cell; header captions, computed texts and text fields are each cut
// to this many characters before they are written.
constexpr int kMaxCellText = 32767; // the format's limit for one cell
// The format's row limit per worksheet. The header row takes one of them, so exportXlsx refuses a
// grid whose shown rows plus one exceed it.
constexpr int kMaxRows = 1048576;

// A display picture such as "#,###,##0.00" as the spreadsheet's number format ("#,##0.00").
QByteArray excelNumberFormat(const QString& picture)
{
    // Anything after the first ';' is dropped; only the first section's digits shape the result.
    const QString section = picture.section(u';', 0, 0);
    const qsizetype point = section.indexOf(u'.');
    const QString integer = point < 0 ? section : section.left(point);
    const QString fraction = point < 0 ? QString() : section.mid(point + 1);
    const bool grouping = integer.contains(u',');
    const int zeros = int(integer.count(u'0'));
    QString result;
    // Worked example: "#,###,##0.00" has integer part "#,###,##0" with one '0', so "#,###" becomes
    // "#,##0"; its fraction "00" then adds ".00", giving "#,##0.00". At most three leading zeros
    // are kept.
    if (grouping) {
        result = QStringLiteral("#,###");
        for (int i = 0; i < qMin(zeros, 3); ++i)
            result[result.size() - 1 - i] = u'0';
    } else {
        // Without grouping, every '0' of the integer part is kept ("000" stays "000"); a part with
        // no zeros becomes "#".
        result = zeros > 0 ? QString(zeros, u'0') : QStringLiteral("#");
    }
    // Only the count of '0' and '#' in the fraction counts: required zeros are written first, then
    // optional places, and any other character there is dropped.
    const int required = int(fraction.count(u'0'));
    const int optional = int(fraction.count(u'#'));
    if (required + optional > 0)
        result += u'.' + QString(required, u'0') + QString(optional, u'#');
    return result.toUtf8();
}

// libxlsxwriter prints numbers (cell values, column widths) with the C library, which follows the
// process locale: under tr_TR a value came out as "1273,98", which no spreadsheet program reads.
// The writing thread uses the "C" numeric rules while the workbook is written; other threads and
// the rest of the process keep theirs.
class CNumbersOnThisThread
{
public:
    CNumbersOnThisThread()
    {
        // uselocale with a null argument only reports the thread's current locale. It is
        // duplicated because newlocale takes over its base on success, and the current locale must
        // stay usable.
        locale_t base = duplocale(uselocale(locale_t(nullptr)));
        if (!base)
            return;
        // Only the numeric category is replaced, so messages and collation keep the user's rules.
        m_locale = newlocale(LC_NUMERIC_MASK, "C", base);
        if (!m_locale) {
            // newlocale did not take the base when it failed, so it is freed here.
            freelocale(base);
            return;
        }
        // The old locale is kept so the destructor can put it back.
        m_previous = uselocale(m_locale);
    }
    ~CNumbersOnThisThread()
    {
        // The constructor failed before switching, so there is nothing to restore.
        if (!m_locale)
            return;
        // Switched back before freeing, so the thread never holds a freed locale.
        uselocale(m_previous);
        freelocale(m_locale);
    }
    bool ok() const { return m_locale != locale_t(nullptr); }
    CNumbersOnThisThread(const CNumbersOnThisThread&) = delete;
    CNumbersOnThisThread& operator=(const CNumbersOnThisThread&) = delete;

private:
    locale_t m_locale = locale_t(nullptr);
    locale_t m_previous = locale_t(nullptr);
};

// The sheet is named after the grid ("Cari Ekstre", "Sepet"): the name the user knows the list by.
// Spreadsheet programs refuse names longer than 31 characters and the characters []:*?/\.
QByteArray sheetName(const QString& gridName)
{
    QString name;
    for (const QChar ch : gridName) {
        // Forbidden characters and control characters are dropped, not replaced: "[Sepet]" becomes
        // "Sepet".
        if (QStringView(u"[]:*?/\\").contains(ch) || ch.category() == QChar::Other_Control)
            continue;
        name += ch;
    }
    name = name.trimmed();
    // Apostrophes at either end are stripped as well, after trimming, so "'Ekstre'" becomes
    // "Ekstre".
    while (name.startsWith(u'\''))
        name.remove(0, 1);
    while (name.endsWith(u'\''))
        name.chop(1);
    // Trimmed again after the cut, so a cut that ends on a space leaves none behind.
    if (name.size() > 31)
        name = name.left(31).trimmed();
    // "History" is reserved by spreadsheet programs; it and an empty name fall back to "Liste".
    if (name.isEmpty() || name.compare(u"History", Qt::CaseInsensitive) == 0)
        name = QStringLiteral("Liste");
    return name.toUtf8();
}

// Closes the workbook on every early return. After an explicit close, the caller nulls book so it
// is not closed twice.
struct Workbook
{
    lxw_workbook* book = nullptr;
    ~Workbook()
    {
        if (book)
            workbook_close(book);
    }
};

} // namespace

bool DataGrid::exportXlsx(const QString& path, QString* error) const
{
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    if (path.isEmpty())
        return fail(QStringLiteral("Dosya adı boş."));
    // The +1 is the header row.
    if (shownRowCount() + 1 > kMaxRows)
        return fail(QStringLiteral("Satır sayısı bir çalışma sayfasına sığmıyor."));

    // written beside the target and moved over it at the end, so a failure leaves an existing file intact
    const QFileInfo target(path);
    // The temporary file sits in the target's folder, so the final rename stays on one file
    // system.
    QTemporaryFile temp(target.absoluteDir().filePath(QStringLiteral(".kestrova-export-XXXXXX.xlsx")));
    if (!temp.open())
        return fail(QStringLiteral("Dosya yazılamıyor: %1").arg(QDir::toNativeSeparators(path)));
    // The file only reserves a unique name; libxlsxwriter opens and writes it by name.
    temp.close();
    const QByteArray tempName = QFile::encodeName(temp.fileName());

    // Declared before wb, so it is destroyed after it: the workbook's closing write also runs
    // under the "C" numeric rules.
    const CNumbersOnThisThread cNumbers;
    if (!cNumbers.ok())
        return fail(QStringLiteral("Excel dosyası yazılamadı: sayı biçimi ayarlanamadı."));
    lxw_workbook_options options{};
    // Constant-memory mode needs rows written in increasing order; the loops below write row 0 and
    // then each shown row once.
    options.constant_memory = LXW_TRUE; // rows are written once, in order
    Workbook wb;
    wb.book = workbook_new_opt(tempName.constData(), &options);
    if (!wb.book)
        return fail(QStringLiteral("Dosya yazılamıyor: %1").arg(QDir::toNativeSeparators(path)));
    // If the cleaned name is still refused, the library's default sheet name is used.
    lxw_worksheet* sheet = workbook_add_worksheet(wb.book, sheetName(accessibleName()).constData());
    if (!sheet)
        sheet = workbook_add_worksheet(wb.book, nullptr);
    lxw_format* bold = workbook_add_format(wb.book);
    format_set_bold(bold);
    lxw_format* dateFormat = workbook_add_format(wb.book);
    format_set_num_format(dateFormat, "dd.mm.yyyy");
    lxw_format* dateTimeFormat = workbook_add_format(wb.book);
    format_set_num_format(dateTimeFormat, "dd.mm.yyyy hh:mm:ss");

    struct Out
    {
        int column;      // grid column
        int tableColumn; // -1 when the table lacks it
        FieldType type;
        lxw_format* number; // number format, or null for general
        bool custom;
    };
    QList<Out> outs;
    const MemTable* table = m_model->table();
    const QHeaderView* header = view()->horizontalHeader();
    // Columns are walked in visual order, skipping hidden ones, so sheet column i is the i-th
    // visible grid column.
    for (int v = 0; v < header->count(); ++v) {
        const int c = header->logicalIndex(v);
        if (view()->isColumnHidden(c))
            continue;
        const GridColumn& col = m_model->column(c);
        Out out{c, -1, FieldType::Text, nullptr, false};
        // tableColumn stays -1 when the column has no field or the table lacks it; such cells are
        // written as their display text.
        if (table && !col.field.isEmpty())
            out.tableColumn = table->columnIndex(col.field);
        if (out.tableColumn >= 0)
            out.type = table->columnType(out.tableColumn);
        const QString format = m_model->formatOf(c);
        // Only bound numeric columns with a display picture get a number format; the others use
        // the general format.
        if (out.tableColumn >= 0 && isNumericType(out.type) && !format.isEmpty()) {
            out.number = workbook_add_format(wb.book);
            format_set_num_format(out.number, excelNumberFormat(format).constData());
        }
        out.custom = col.kind == CellKind::Custom;
        outs << out;
    }

    lxw_error status = LXW_NO_ERROR;
    // Only the first error is kept, so the message names the cause rather than a later
    // consequence.
    auto check = [&status](lxw_error e) {
        if (e != LXW_NO_ERROR && status == LXW_NO_ERROR)
            status = e;
    };
    for (int i = 0; i < outs.size(); ++i) {
        const GridColumn& col = m_model->column(outs[i].column);
        check(worksheet_write_string(sheet, 0, lxw_col_t(i),
                                     col.headerText().left(kMaxCellText).toUtf8().constData(), bold));
        // Pixels become character widths at 7 px each, kept within 4..80: a 140 px column becomes
        // 20.
        const double chars = qBound(4.0, view()->columnWidth(outs[i].column) / 7.0, 80.0);
        check(worksheet_set_column(sheet, lxw_col_t(i), lxw_col_t(i), chars, nullptr));
    }

    const int rows = shownRowCount();
    // Writing stops at the first failed row, since the file is discarded anyway.
    for (int r = 0; r < rows && status == LXW_NO_ERROR; ++r) {
        // Shown rows are mapped to table rows, so the sheet follows the grid's current order and
        // filter.
        const int row = tableRowAt(r);
        // Sheet row 0 holds the captions.
        const lxw_row_t xr = lxw_row_t(r + 1);
        for (int i = 0; i < outs.size(); ++i) {
            const Out& out = outs[i];
            const lxw_col_t xc = lxw_col_t(i);
            // Custom-drawn and unbound columns take the model's display text; empty text leaves
            // the cell blank.
            if (out.custom || out.tableColumn < 0) {
                const QString text = m_model->displayText(row, out.column);
                if (!text.isEmpty())
                    check(worksheet_write_string(sheet, xr, xc, text.left(kMaxCellText).toUtf8().constData(),
                                                 nullptr));
                continue;
            }
            // Null values leave the cell blank.
            if (table->isNull(row, out.tableColumn))
                continue;
            switch (out.type) {
            case FieldType::Int32:
            case FieldType::Int64:
            case FieldType::Double:
            case FieldType::Currency: {
                const double value = table->doubleAt(row, out.tableColumn);
                // NaN and infinities are skipped; they have no cell value.
                if (std::isfinite(value))
                    check(worksheet_write_number(sheet, xr, xc, value, out.number));
                break;
            }
            case FieldType::DateTime: {
                // the table keeps the spreadsheet's own day count
                const double days = table->doubleAt(row, out.tableColumn);
                // A whole day count gets the date format and any fraction gets date and time:
                // 45000.0 shows a date, 45000.5 shows noon of that day.
                if (std::isfinite(days))
                    check(worksheet_write_number(sheet, xr, xc, days,
                                                 days == std::trunc(days) ? dateFormat : dateTimeFormat));
                break;
            }
            case FieldType::Boolean:
                check(worksheet_write_boolean(sheet, xr, xc, table->boolAt(row, out.tableColumn), nullptr));
                break;
            case FieldType::Text:
                check(worksheet_write_string(
                    sheet, xr, xc,
                    table->textAt(row, out.tableColumn).left(kMaxCellText).toUtf8().constData(), nullptr));
                break;
            case FieldType::Bytes:
                break; // pictures do not go into the sheet
            }
        }
    }
    // The library's error goes into the message. The close result is not used here, since the file
    // is abandoned.
    if (status != LXW_NO_ERROR) {
        workbook_close(wb.book);
        wb.book = nullptr;
        return fail(
            QStringLiteral("Excel dosyası yazılamadı: %1").arg(QString::fromUtf8(lxw_strerror(status))));
    }
    // Closing is what writes the workbook's contents to disk, so its own result is checked.
    const lxw_error closed = workbook_close(wb.book);
    wb.book = nullptr;
    if (closed != LXW_NO_ERROR)
        return fail(
            QStringLiteral("Excel dosyası yazılamadı: %1").arg(QString::fromUtf8(lxw_strerror(closed))));

    // QFile::rename does not replace an existing file, so the old one is removed first; only then
    // can the old file be lost.
    if (QFile::exists(path) && !QFile::remove(path))
        return fail(QStringLiteral("Dosya değiştirilemiyor: %1").arg(QDir::toNativeSeparators(path)));
    if (!temp.rename(path))
        return fail(QStringLiteral("Dosya yazılamıyor: %1").arg(QDir::toNativeSeparators(path)));
    // The written file now lives at path and must not be deleted when temp goes out of scope.
    temp.setAutoRemove(false);
    return true;
}

// Examples: "rapor.xls" becomes "rapor.xlsx", "rapor" becomes "rapor.xlsx", and "rapor.csv"
// becomes "rapor.csv.xlsx". The suffix check ignores case.
QString DataGrid::xlsxFileName(const QString& chosen)
{
    if (chosen.isEmpty())
        return chosen;
    const QFileInfo info(chosen);
    const QString suffix = info.suffix().toLower();
    if (suffix == u"xlsx")
        return chosen;
    // the content is an .xlsx workbook: a name that says otherwise would not open
    if (suffix == u"xls")
        return chosen.left(chosen.size() - 3) + QStringLiteral("xlsx");
    return chosen + QStringLiteral(".xlsx");
}

bool DataGrid::saveToExcel(QString* error, QString* savedPath)
{
    // Not the working folder of the process, which the user neither chose nor knows.
    const QString chosen = FileDialog::getSaveFileName(this, QStringLiteral("Excel Kaydet"),
                                                       DocumentsFolder(), kExcelFilter.toString());
    // A cancelled dialog returns false with an empty error, so callers can tell cancelling from
    // failing.
    if (chosen.isEmpty()) {
        if (error)
            error->clear();
        return false;
    }
    const QString path = xlsxFileName(chosen);
    // The path is reported before writing, so a caller also gets it when the export fails.
    if (savedPath)
        *savedPath = path;
    return exportXlsx(path, error);
}

} // namespace kestrova
