/*
 * Builds the in-memory tables and column lists shared by the grid tests and the grid benchmark,
 * and reads back drawn cells. fillStock goes with stockColumns, and fillLargeStock with
 * largeStockColumns: each fills a MemTable whose fields the matching GridColumn list names, though
 * not in the same order. cellImage grabs one drawn cell from a DataGrid's view, and countPixels
 * and distinctColours measure that image.
 */
#pragma once

// Grid fixtures of the grid tests and the grid benchmark: stock tables small and large, their columns,
// and the pixels of a drawn cell.

#include "model/MemTable.h"
#include "widgets/grid/DataGrid.h"

#include <QImage>
#include <QSet>
#include <QString>
#include <QTableView>
#include <functional>

namespace kestrova::test {

// A small stock list: codes, names, prices with the money format, quantities and status pictures.
inline void fillStock(MemTable& t)
{
    t.setColumns({{"STOKKODU", FieldType::Text},
                  {"ADI", FieldType::Text},
                  {"MARKA", FieldType::Text},
                  {"FIYAT", FieldType::Double},
                  {"MIKTAR", FieldType::Int32},
                  {"DURUM", FieldType::Int32},
                  {"FAZLA", FieldType::Text}}); // a column no grid declares
    // Column 3 is FIYAT, the only Double column here; no format is set for any other column.
    t.setDisplayFormat(3, QStringLiteral("#,###,##0.00"));
    struct Row
    {
        const char* code;
        const char* name;
        const char* brand;
        double price;
        int qty;
        int status;
    };
    const Row rows[] = {
        {"FB-100", "FREN BALATASI", "BOSCH", 1250.5, 2, 1},
        {"YF-200", "YAĞ FİLTRESİ", "MANN", 85.25, 10, 3},
        {"AM-300", "AMORTİSÖR", "BOSCH", 2300.0, 1, 0},
        {"SB-400", "SİLECEK", "VALEO", 99.9, 4, 5},
    };
    // Each row fills columns 0 to 5; FAZLA, column 6, is never given a value.
    for (const Row& row : rows) {
        const int r = t.appendRow();
        t.setText(r, 0, QString::fromUtf8(row.code));
        t.setText(r, 1, QString::fromUtf8(row.name));
        t.setText(r, 2, QString::fromUtf8(row.brand));
        t.setDouble(r, 3, row.price);
        t.setInt(r, 4, row.qty);
        t.setInt(r, 5, row.status);
    }
}

// The grid's columns for fillStock follow an order of their own: DURUM comes first here though it
// is column 5 of the table, and MARKA is declared but hidden.
inline QList<GridColumn> stockColumns()
{
    QList<GridColumn> cols;
    cols << GridColumn::picture(u"DURUM", u"Durum", PictureSet::Status);
    cols << GridColumn::text(u"STOKKODU", u"Stok Kod", 2);
    cols << GridColumn::text(u"ADI", u"Açıklama", 3).wrapped();
    cols << GridColumn::text(u"MARKA", u"Marka", 2).hidden();
    cols << GridColumn::number(u"FIYAT", u"Fiyat", 2);
    cols << GridColumn::number(u"MIKTAR");
    cols << GridColumn::text(u"STOK_STOKNO").withheld(); // not in the table
    return cols;
}

inline const char* const kBrands[] = {"BOSCH", "MANN", "VALEO",     "SACHS", "FEBI",
                                      "MAHLE", "NGK",  "LEMFÖRDER", "TRW",   "GATES"};
inline const char* const kWords[] = {"FREN BALATASI", "YAĞ FİLTRESİ", "AMORTİSÖR", "SİLECEK",
                                     "TRİGER SETİ",   "BUJİ",         "RADYATÖR",  "DEBRİYAJ SETİ",
                                     "ROTBAŞI",       "HAVA FİLTRESİ"};

// A stock list of `rows` rows as the server sends it (status, codes, names, prices, flags), the same
// for every run; the last row has a name of its own ("ZZ SON PARÇA") for the searches.
inline void fillLargeStock(MemTable& t, int rows)
{
    t.setColumns({{"DURUM", FieldType::Int32},
                  {"BARKOD", FieldType::Text},
                  {"ADI", FieldType::Text},
                  {"RESIM", FieldType::Int32},
                  {"MARKA", FieldType::Text},
                  {"MODEL", FieldType::Text},
                  {"ANAGRUP", FieldType::Text},
                  {"OZELKOD", FieldType::Text},
                  {"STOK_STOKNO", FieldType::Int32},
                  {"LISTEFIYAT1", FieldType::Double},
                  {"KAMPFIYAT", FieldType::Double},
                  {"Y", FieldType::Int32},
                  {"K", FieldType::Int32},
                  {"NETFIYAT", FieldType::Double},
                  {"INDIRIM", FieldType::Double},
                  {"KDVDAHIL", FieldType::Double}});
    // Indices 9, 10, 13, 14 and 15 are the five Double columns, from LISTEFIYAT1 to KDVDAHIL.
    for (int c : {9, 10, 13, 14, 15})
        t.setDisplayFormat(c, QStringLiteral("#,###,##0.00"));
    t.reserveRows(rows);
    quint32 seed = 12345;
    // This is one linear congruential step, and quint32 arithmetic wraps modulo 2^32. Every column
    // of a row is taken from the same n, by remainders or shifted bits.
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int r = 0; r < rows; ++r) {
        const int row = t.appendRow();
        const quint32 n = next();
        // Prices run from 10.00 to 5009.99; with n % 500000 = 123456 the price is 10 + 1234.56 =
        // 1244.56.
        const double price = 10 + (n % 500000) / 100.0;
        t.setInt(row, 0, int(n % 6));
        // Codes are a letter from A to Z, a dash and six zero-padded digits: n % 26 = 2 and n %
        // 1000000 = 42 give C-000042.
        t.setText(
            row, 1,
            QStringLiteral("%1-%2").arg(QChar(u'A' + int(n % 26))).arg(n % 1000000, 6, 10, QChar(u'0')));
        // the last row has a name of its own, for the search
        t.setText(row, 2,
                  r == rows - 1
                      ? QStringLiteral("ZZ SON PARÇA")
                      : QString::fromUtf8(kWords[(n >> 8) % 10]) + u' ' + QString::number(n % 9973));
        t.setInt(row, 3, int((n >> 4) & 1));
        t.setText(row, 4, QString::fromUtf8(kBrands[(n >> 12) % 10]));
        t.setText(row, 5, QStringLiteral("MODEL %1").arg((n >> 16) % 300));
        t.setText(row, 6, QStringLiteral("GRUP %1").arg((n >> 20) % 40));
        t.setText(row, 7, QStringLiteral("TED %1").arg((n >> 24) % 60));
        // STOK_STOKNO runs from 1 to rows, one value per row.
        t.setInt(row, 8, r + 1);
        t.setDouble(row, 9, price);
        // Only rows whose n has its two low bits clear, about a quarter, get a campaign price of
        // 90% of the list price; the rest get 0.
        t.setDouble(row, 10, (n & 3) == 0 ? price * 0.9 : 0.0);
        t.setInt(row, 11, int((n >> 5) & 1));
        t.setInt(row, 12, int((n >> 6) & 1));
        // The net price is 85% of the list price, column 15 is that net price times 1.2, and the
        // discount column is 15 in every row.
        t.setDouble(row, 13, price * 0.85);
        t.setDouble(row, 14, 15);
        t.setDouble(row, 15, price * 0.85 * 1.2);
    }
}

// The stock list's columns for fillLargeStock.
inline QList<GridColumn> largeStockColumns()
{
    return {
        GridColumn::picture(u"DURUM", u"Durum", PictureSet::Status),
        GridColumn::text(u"BARKOD", u"Stok Kod", 2),
        GridColumn::text(u"ADI", u"Açıklama", 3).wrapped(),
        GridColumn::picture(u"RESIM", u"Resim", PictureSet::Photo),
        GridColumn::text(u"MARKA", u"Marka", 2),
        GridColumn::text(u"MODEL", u"Model", 2),
        GridColumn::text(u"ANAGRUP", u"Grup", 2),
        GridColumn::text(u"OZELKOD", u"Tedarikçi", 2),
        GridColumn::text(u"STOK_STOKNO").withheld(),
        GridColumn::number(u"LISTEFIYAT1", u"Liste Fiyatı", 2),
        GridColumn::number(u"KAMPFIYAT", u"Kampanyalı Fiyat", 2),
        GridColumn::picture(u"Y", u"Yeni", PictureSet::New),
        GridColumn::picture(u"K", u"Kampanyalı", PictureSet::Campaign),
        GridColumn::number(u"NETFIYAT", u"Net Fiyatı", 2),
        GridColumn::number(u"INDIRIM", u"%İsk"),
        GridColumn::number(u"KDVDAHIL", u"KDV Dahil Fiyat", 3),
    };
}

// The pixels of one cell of the grid as drawn.
inline QImage cellImage(DataGrid& grid, int shownRow, int column)
{
    // visualRect is in viewport coordinates, which is why the viewport, not the view, is grabbed;
    // converting to RGB32 gives every grab the same pixel format for the counts below.
    QTableView* view = grid.view();
    const QRect rect = view->visualRect(view->model()->index(shownRow, column));
    return view->viewport()->grab(rect).toImage().convertToFormat(QImage::Format_RGB32);
}

// Counts the pixels for which match returns true, row by row; an empty image gives 0.
inline int countPixels(const QImage& image, const std::function<bool(QColor)>& match)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += match(image.pixelColor(x, y)) ? 1 : 0;
    return n;
}

// Counts the different QRgb values; after cellImage's RGB32 conversion alpha is always 0xff, so
// only colour tells pixels apart. An empty image gives 0.
inline int distinctColours(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    return int(colours.size());
}

} // namespace kestrova::test
