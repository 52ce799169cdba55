// Data grid figures: bind and first paint, sort, header filter and incremental search on a
// 100,000-row stock table beside the same steps on a 1,000-row table, in the same run.
// Run with QT_QPA_PLATFORM=offscreen on a machine without a display.
#include "model/MemTable.h"
#include "widgets/grid/DataGrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace kestrova;

namespace {

const char* kBrands[] = {"BOSCH", "MANN", "VALEO", "SACHS", "FEBI", "MAHLE", "NGK", "LEMFÖRDER", "TRW", "GATES"};
const char* kWords[] = {"FREN BALATASI", "YAĞ FİLTRESİ", "AMORTİSÖR", "SİLECEK", "TRİGER SETİ",
                        "BUJİ", "RADYATÖR", "DEBRİYAJ SETİ", "ROTBAŞI", "HAVA FİLTRESİ"};

void fillStock(MemTable& t, int rows)
{
    t.setColumns({{"DURUM", FieldType::Int32},      {"BARKOD", FieldType::Text},     {"ADI", FieldType::Text},
                  {"RESIM", FieldType::Int32},      {"MARKA", FieldType::Text},      {"MODEL", FieldType::Text},
                  {"ANAGRUP", FieldType::Text},     {"OZELKOD", FieldType::Text},    {"STOK_STOKNO", FieldType::Int32},
                  {"LISTEFIYAT1", FieldType::Double}, {"KAMPFIYAT", FieldType::Double}, {"Y", FieldType::Int32},
                  {"K", FieldType::Int32},          {"NETFIYAT", FieldType::Double}, {"INDIRIM", FieldType::Double},
                  {"KDVDAHIL", FieldType::Double}});
    for (int c : {9, 10, 13, 14, 15})
        t.setDisplayFormat(c, QStringLiteral("#,###,##0.00"));
    t.reserveRows(rows);
    quint32 seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int r = 0; r < rows; ++r) {
        const int row = t.appendRow();
        const quint32 n = next();
        const double price = 10 + (n % 500000) / 100.0;
        t.setInt(row, 0, int(n % 6));
        t.setText(row, 1, QStringLiteral("%1-%2").arg(QChar(u'A' + int(n % 26))).arg(n % 1000000, 6, 10, QChar(u'0')));
        // the last row has a name of its own, for the search
        t.setText(row, 2, r == rows - 1 ? QStringLiteral("ZZ SON PARÇA")
                                        : QString::fromUtf8(kWords[(n >> 8) % 10]) + u' ' + QString::number(n % 9973));
        t.setInt(row, 3, int((n >> 4) & 1));
        t.setText(row, 4, QString::fromUtf8(kBrands[(n >> 12) % 10]));
        t.setText(row, 5, QStringLiteral("MODEL %1").arg((n >> 16) % 300));
        t.setText(row, 6, QStringLiteral("GRUP %1").arg((n >> 20) % 40));
        t.setText(row, 7, QStringLiteral("TED %1").arg((n >> 24) % 60));
        t.setInt(row, 8, r + 1);
        t.setDouble(row, 9, price);
        t.setDouble(row, 10, (n & 3) == 0 ? price * 0.9 : 0.0);
        t.setInt(row, 11, int((n >> 5) & 1));
        t.setInt(row, 12, int((n >> 6) & 1));
        t.setDouble(row, 13, price * 0.85);
        t.setDouble(row, 14, 15);
        t.setDouble(row, 15, price * 0.85 * 1.2);
    }
}

QList<GridColumn> stockColumns()
{
    return {
        GridColumn{.field = "DURUM", .caption = "Durum", .kind = CellKind::Picture},
        GridColumn{.field = "BARKOD", .caption = "Stok Kod", .weight = 2},
        GridColumn{.field = "ADI", .caption = "Açıklama", .weight = 3, .wrap = true},
        GridColumn{.field = "RESIM", .caption = "Resim", .kind = CellKind::Picture, .pictures = PictureSet::Photo},
        GridColumn{.field = "MARKA", .caption = "Marka", .weight = 2},
        GridColumn{.field = "MODEL", .caption = "Model", .weight = 2},
        GridColumn{.field = "ANAGRUP", .caption = "Grup", .weight = 2},
        GridColumn{.field = "OZELKOD", .caption = "Tedarikçi", .weight = 2},
        GridColumn{.field = "STOK_STOKNO", .visible = false, .offered = false},
        GridColumn{.field = "LISTEFIYAT1", .caption = "Liste Fiyatı", .weight = 2, .kind = CellKind::Number},
        GridColumn{.field = "KAMPFIYAT", .caption = "Kampanyalı Fiyat", .weight = 2, .kind = CellKind::Number},
        GridColumn{.field = "Y", .caption = "Yeni", .kind = CellKind::Picture, .pictures = PictureSet::New},
        GridColumn{.field = "K", .caption = "Kampanyalı", .kind = CellKind::Picture, .pictures = PictureSet::Campaign},
        GridColumn{.field = "NETFIYAT", .caption = "Net Fiyatı", .weight = 2, .kind = CellKind::Number},
        GridColumn{.field = "INDIRIM", .caption = "%İsk", .kind = CellKind::Number},
        GridColumn{.field = "KDVDAHIL", .caption = "KDV Dahil Fiyat", .weight = 3, .kind = CellKind::Number},
    };
}

double ms(const std::function<void()>& step)
{
    QElapsedTimer timer;
    timer.start();
    step();
    return timer.nsecsElapsed() / 1e6;
}

// The median of a few runs; every run starts from the same state (`reset`).
double median(int runs, const std::function<void()>& reset, const std::function<void()>& step)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        reset();
        times.push_back(ms(step));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

size_t heapInUse() { return mallinfo2().uordblks; }

struct Figures {
    int rows = 0;
    double bindPaint = 0, sort = 0, filter = 0, search = 0;
    int filtered = 0;
    int found = -1;
    double bytesPerRow = 0;
};

Figures measure(int rows)
{
    Figures f;
    f.rows = rows;
    MemTable table;
    fillStock(table, rows);

    DataGrid grid;
    grid.setColumns(stockColumns());
    grid.setFilterButtons(true);
    grid.setRowHeight(60);
    grid.setHeaderHeight(40);
    grid.setFooterItems({{"BARKOD", FooterKind::Count}, {"NETFIYAT", FooterKind::Sum}});
    grid.resize(1280, 800);
    grid.show();
    grid.applyWeightLayout(27);
    QApplication::processEvents();

    auto detached = [&] {
        grid.detach();
        grid.clearFilters();
        grid.clearSort();
        QApplication::processEvents();
    };
    // bind, lay out and paint the first screen, footer included
    f.bindPaint = median(5, detached, [&] {
        grid.attach(&table);
        (void)grid.grab();
    });

    detached();
    malloc_trim(0);
    const size_t before = heapInUse();
    grid.attach(&table);
    (void)grid.grab();
    grid.sortBy(u"ADI"); // the sort keeps a mapping per row as well
    const size_t after = heapInUse();
    f.bytesPerRow = double(qint64(after) - qint64(before)) / rows;

    f.sort = median(3, [&] { grid.clearSort(); }, [&] {
        grid.sortBy(u"ADI");
        (void)grid.grab();
    });
    grid.clearSort();
    f.filter = median(3, [&] { grid.clearFilters(); }, [&] {
        grid.setHeaderFilter(u"MARKA", {QStringLiteral("BOSCH")});
        (void)grid.grab();
    });
    f.filtered = grid.shownRowCount();
    grid.clearFilters();
    QTableView* view = grid.view();
    f.search = median(3, [&] { view->setCurrentIndex(view->model()->index(0, grid.columnOf(u"ADI"))); }, [&] {
        f.found = grid.incrementalSearch(QStringLiteral("zz son"));
    });
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));

    const Figures small = measure(1000);
    const Figures large = measure(100000);

    std::printf("Data grid, stock table of 16 columns (median of runs; ms)\n");
    std::printf("%-34s %12s %12s %8s\n", "step", "1,000 rows", "100,000 rows", "ratio");
    auto line = [](const char* name, double a, double b) {
        std::printf("%-34s %12.2f %12.2f %8.2f\n", name, a, b, b / a);
    };
    line("bind + first paint", small.bindPaint, large.bindPaint);
    line("sort by ADI (text) + paint", small.sort, large.sort);
    line("header filter MARKA=BOSCH + paint", small.filter, large.filter);
    line("incremental search \"zz son\"", small.search, large.search);
    std::printf("rows after the filter: %d of 1,000, %d of 100,000\n", small.filtered, large.filtered);
    std::printf("search found the last row: %s, %s\n", small.found == 999 ? "yes" : "no",
                large.found == 99999 ? "yes" : "no");
    std::printf("grid's extra memory per row (model, proxy, sort mapping): %.1f bytes at 1,000 rows, %.1f bytes "
                "at 100,000 rows\n",
                small.bytesPerRow, large.bytesPerRow);
    const double ratio = large.bindPaint / small.bindPaint;
    std::printf("target: bind + first paint of 100,000 rows within 2 x that of 1,000 rows: %.2f x -> %s\n", ratio,
                ratio <= 2.0 ? "met" : "NOT met");
    return 0;
}
