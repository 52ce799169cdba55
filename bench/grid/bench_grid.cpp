// Data grid figures: bind and first paint, sort, header filter and incremental search on a
// 100,000-row stock table beside the same steps on a 1,000-row table, in the same run.
// Run with QT_QPA_PLATFORM=offscreen on a machine without a display.
#include "model/MemTable.h"
#include "widgets/grid/DataGrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <vector>

using namespace kestrova;

namespace {

const char* kBrands[] = {"BOSCH", "MANN", "VALEO",     "SACHS", "FEBI",
                         "MAHLE", "NGK",  "LEMFÖRDER", "TRW",   "GATES"};
const char* kWords[] = {"FREN BALATASI", "YAĞ FİLTRESİ", "AMORTİSÖR",     "SİLECEK", "TRİGER SETİ",
                        "BUJİ",          "RADYATÖR",     "DEBRİYAJ SETİ", "ROTBAŞI", "HAVA FİLTRESİ"};

void fillStock(MemTable& t, int rows)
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
        GridColumn{
            .field = "RESIM", .caption = "Resim", .kind = CellKind::Picture, .pictures = PictureSet::Photo},
        GridColumn{.field = "MARKA", .caption = "Marka", .weight = 2},
        GridColumn{.field = "MODEL", .caption = "Model", .weight = 2},
        GridColumn{.field = "ANAGRUP", .caption = "Grup", .weight = 2},
        GridColumn{.field = "OZELKOD", .caption = "Tedarikçi", .weight = 2},
        GridColumn{.field = "STOK_STOKNO", .visible = false, .offered = false},
        GridColumn{.field = "LISTEFIYAT1", .caption = "Liste Fiyatı", .weight = 2, .kind = CellKind::Number},
        GridColumn{
            .field = "KAMPFIYAT", .caption = "Kampanyalı Fiyat", .weight = 2, .kind = CellKind::Number},
        GridColumn{.field = "Y", .caption = "Yeni", .kind = CellKind::Picture, .pictures = PictureSet::New},
        GridColumn{.field = "K",
                   .caption = "Kampanyalı",
                   .kind = CellKind::Picture,
                   .pictures = PictureSet::Campaign},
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

size_t heapInUse()
{
    return mallinfo2().uordblks;
}

// One table and its grid, shown on the offscreen screen.
struct Setup
{
    explicit Setup(int rows) : rows(rows)
    {
        fillStock(table, rows);
        grid.setColumns(stockColumns());
        grid.setFilterButtons(true);
        grid.setRowHeight(60);
        grid.setHeaderHeight(40);
        grid.setFooterItems({{"BARKOD", FooterKind::Count}, {"NETFIYAT", FooterKind::Sum}});
        grid.resize(1280, 800);
        grid.show();
        grid.applyWeightLayout(27);
        QApplication::processEvents();
    }
    void reset()
    {
        grid.detach();
        grid.clearFilters();
        grid.clearSort();
        grid.attach(&table);
        QApplication::processEvents();
    }
    int rows;
    MemTable table;
    DataGrid grid;
};

struct Samples
{
    std::vector<double> small, large;
    static double median(std::vector<double> v)
    {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
    static double least(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
};

// The two sizes take turns run by run, so that the load of a shared machine falls on both alike.
Samples interleaved(int runs, Setup& a, Setup& b, const std::function<void(Setup&)>& prepare,
                    const std::function<void(Setup&)>& step)
{
    Samples s;
    for (int i = 0; i < runs; ++i) {
        for (Setup* setup : {&a, &b}) {
            prepare(*setup);
            const double t = ms([&] { step(*setup); });
            (setup == &a ? s.small : s.large).push_back(t);
        }
    }
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));

    Setup small(1000);
    Setup large(100000);

    // bind, lay out and paint the first screen, footer included
    const Samples bind = interleaved(
        21, small, large,
        [](Setup& s) {
            s.reset();
            s.grid.detach();
            QApplication::processEvents();
        },
        [](Setup& s) {
            s.grid.attach(&s.table);
            (void)s.grid.grab();
        });
    const Samples sort = interleaved(
        5, small, large, [](Setup& s) { s.reset(); },
        [](Setup& s) {
            s.grid.sortBy(u"ADI");
            (void)s.grid.grab();
        });
    const Samples filter = interleaved(
        5, small, large, [](Setup& s) { s.reset(); },
        [](Setup& s) {
            s.grid.setHeaderFilter(u"MARKA", {QStringLiteral("BOSCH")});
            (void)s.grid.grab();
        });
    const int filteredSmall = small.grid.shownRowCount();
    const int filteredLarge = large.grid.shownRowCount();
    int foundSmall = -1, foundLarge = -1;
    const Samples search = interleaved(
        5, small, large,
        [](Setup& s) {
            s.reset();
            QTableView* view = s.grid.view();
            view->setCurrentIndex(view->model()->index(0, s.grid.columnOf(u"ADI")));
        },
        [&](Setup& s) {
            (&s == &small ? foundSmall : foundLarge) = s.grid.incrementalSearch(QStringLiteral("zz son"));
        });

    // the grid's own memory for a table: model, proxy mapping and the sorted order
    auto bytesPerRow = [](Setup& s) {
        s.grid.detach();
        s.grid.clearSort();
        QApplication::processEvents();
        malloc_trim(0);
        const size_t before = heapInUse();
        s.grid.attach(&s.table);
        (void)s.grid.grab();
        s.grid.sortBy(u"ADI");
        return double(qint64(heapInUse()) - qint64(before)) / s.rows;
    };
    const double memorySmall = bytesPerRow(small);
    const double memoryLarge = bytesPerRow(large);

    std::printf("Data grid, stock table of 16 columns; ms, median (least) of runs taken in turns\n");
    std::printf("%-34s %18s %18s %12s\n", "step", "1,000 rows", "100,000 rows", "ratio (med)");
    auto line = [](const char* name, const Samples& s) {
        const double a = Samples::median(s.small), b = Samples::median(s.large);
        std::printf("%-34s %9.2f (%6.2f) %9.2f (%6.2f) %12.2f\n", name, a, Samples::least(s.small), b,
                    Samples::least(s.large), b / a);
    };
    line("bind + first paint", bind);
    line("sort by ADI (text) + paint", sort);
    line("header filter MARKA=BOSCH + paint", filter);
    line("incremental search \"zz son\"", search);
    std::printf("rows after the filter: %d of 1,000, %d of 100,000\n", filteredSmall, filteredLarge);
    std::printf("search found the last row: %s, %s\n", foundSmall == 999 ? "yes" : "no",
                foundLarge == 99999 ? "yes" : "no");
    std::printf(
        "grid's extra memory per row (model, proxy, sort mapping): %.1f bytes at 1,000 rows, %.1f bytes "
        "at 100,000 rows\n",
        memorySmall, memoryLarge);
    const double ratio = Samples::median(bind.large) / Samples::median(bind.small);
    std::printf("target: bind + first paint of 100,000 rows within 2 x that of 1,000 rows: %.2f x -> %s\n",
                ratio, ratio <= 2.0 ? "met" : "NOT met");
    return 0;
}
