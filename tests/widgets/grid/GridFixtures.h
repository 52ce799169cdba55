/*
 * Provides the same stock fixtures and cell-pixel helpers as the shared grid fixtures, but
 * stockColumns builds each GridColumn with designated initializers, setting kind, weight, wrap,
 * visible and offered directly. fillStock declares seven fields and sets values in six of them.
 * The columns name the table's fields in a different order, plus one field the table lacks.
 */
#pragma once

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
    // Only column 3, FIYAT, gets the money format.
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
    // FAZLA, column 6, is left without a value in every row.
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

inline QList<GridColumn> stockColumns()
{
    QList<GridColumn> cols;
    cols << GridColumn{.field = "DURUM", .caption = "Durum", .kind = CellKind::Picture};
    cols << GridColumn{.field = "STOKKODU", .caption = "Stok Kod", .weight = 2};
    cols << GridColumn{.field = "ADI", .caption = "Açıklama", .weight = 3, .wrap = true};
    cols << GridColumn{.field = "MARKA", .caption = "Marka", .weight = 2, .visible = false};
    cols << GridColumn{.field = "FIYAT", .caption = "Fiyat", .weight = 2, .kind = CellKind::Number};
    // MIKTAR has an empty caption and no weight of its own.
    cols << GridColumn{.field = "MIKTAR", .caption = "", .kind = CellKind::Number};
    // This is the only entry with offered set to false; it is hidden as well, and its weight of 1
    // is given explicitly.
    cols << GridColumn{
        .field = "STOK_STOKNO", .weight = 1, .visible = false, .offered = false}; // not in the table
    return cols;
}

// The pixels of one cell of the grid as drawn.
inline QImage cellImage(DataGrid& grid, int shownRow, int column)
{
    QTableView* view = grid.view();
    // The rect is in viewport coordinates, so the viewport is grabbed; RGB32 gives every grab the
    // same pixel format.
    const QRect rect = view->visualRect(view->model()->index(shownRow, column));
    return view->viewport()->grab(rect).toImage().convertToFormat(QImage::Format_RGB32);
}

inline int countPixels(const QImage& image, const std::function<bool(QColor)>& match)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += match(image.pixelColor(x, y)) ? 1 : 0;
    return n;
}

// Counts the distinct QRgb values; an empty image gives 0.
inline int distinctColours(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    return int(colours.size());
}

} // namespace kestrova::test
