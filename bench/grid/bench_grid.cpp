// Data grid figures: bind and first paint, sort, header filter and incremental search on a
// 100,000-row stock table beside the same steps on a 1,000-row table, in the same run.
// Run with QT_QPA_PLATFORM=offscreen on a machine without a display.
#include "model/MemTable.h"
#include "tests/support/GridFixtures.h"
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

// Returns the elapsed time in milliseconds, with sub-millisecond precision. For example, 1,500,000
// ns becomes 1.5.
double ms(const std::function<void()>& step)
{
    QElapsedTimer timer;
    timer.start();
    step();
    return timer.nsecsElapsed() / 1e6;
}

// Reads glibc's count of heap bytes currently allocated. It only sees memory that goes through
// malloc.
size_t heapInUse()
{
    return mallinfo2().uordblks;
}

// One table and its grid, shown on the offscreen screen.
struct Setup
{
    // The grid is shown at 1280×800 before applyWeightLayout, so the layout has a real width. The
    // table is not attached here; reset() does that before each measured step.
    explicit Setup(int rows) : rows(rows)
    {
        test::fillLargeStock(table, rows);
        grid.setColumns(test::largeStockColumns());
        grid.setFilterButtons(true);
        grid.setRowHeight(60);
        grid.setHeaderHeight(40);
        grid.setFooterItems({{"BARKOD", FooterKind::Count}, {"NETFIYAT", FooterKind::Sum}});
        grid.resize(1280, 800);
        grid.show();
        grid.applyWeightLayout(27);
        QApplication::processEvents();
    }
    // Every step starts from the same state: the table bound, with no filter and no sort left over
    // from the previous run.
    void reset()
    {
        grid.detach();
        grid.clearFilters();
        grid.clearSort();
        grid.attach(&table);
        QApplication::processEvents();
    }
    // Used to turn the heap growth into bytes per row.
    int rows;
    // Declared before grid, so it is destroyed after the grid and outlives anything the grid holds
    // of it.
    MemTable table;
    DataGrid grid;
};

struct Samples
{
    std::vector<double> small, large;
    // Takes a copy and sorts it. It returns the upper middle element: index 10 of 21 runs, or
    // index 2 of 4. It needs at least one sample.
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
        // In each run the small table goes first and the large table second.
        for (Setup* setup : {&a, &b}) {
            prepare(*setup);
            // Only step is timed; prepare runs outside the timer.
            const double t = ms([&] { step(*setup); });
            (setup == &a ? s.small : s.large).push_back(t);
        }
    }
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    // A platform already set in the environment is kept.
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
            // Detaching after reset means the timed step measures attach alone, from an unbound
            // grid. processEvents flushes the detach before timing starts.
            s.reset();
            s.grid.detach();
            QApplication::processEvents();
        },
        [](Setup& s) {
            // grab() forces a full synchronous paint, so the time includes the first screen and
            // its footer.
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
    // Read after the last filter run, whose filter is still applied on both grids.
    const int filteredSmall = small.grid.shownRowCount();
    const int filteredLarge = large.grid.shownRowCount();
    int foundSmall = -1, foundLarge = -1;
    const Samples search = interleaved(
        5, small, large,
        [](Setup& s) {
            s.reset();
            QTableView* view = s.grid.view();
            // Puts the cursor on row 0 of ADI, so every search starts from the top of the same
            // column.
            view->setCurrentIndex(view->model()->index(0, s.grid.columnOf(u"ADI")));
        },
        [&](Setup& s) {
            (&s == &small ? foundSmall : foundLarge) = s.grid.incrementalSearch(QStringLiteral("zz son"));
        });

    // the grid's own memory for a table: model, proxy mapping and the sorted order
    auto bytesPerRow = [](Setup& s) {
        // Releases the grid's previous model and sort data and trims the heap before taking the
        // baseline. The growth then counts only what attaching, painting and sorting allocate.
        s.grid.detach();
        s.grid.clearSort();
        QApplication::processEvents();
        malloc_trim(0);
        const size_t before = heapInUse();
        s.grid.attach(&s.table);
        (void)s.grid.grab();
        s.grid.sortBy(u"ADI");
        // The signed difference allows a shrinking heap to show as negative. For example,
        // 8,000,000 bytes gained at 100,000 rows gives 80.0.
        return double(qint64(heapInUse()) - qint64(before)) / s.rows;
    };
    const double memorySmall = bytesPerRow(small);
    const double memoryLarge = bytesPerRow(large);

    std::printf("Data grid, stock table of 16 columns; ms, median (least) of runs taken in turns\n");
    std::printf("%-34s %18s %18s %12s\n", "step", "1,000 rows", "100,000 rows", "ratio (med)");
    auto line = [](const char* name, const Samples& s) {
        // The ratio is the large median divided by the small one. A value of 1 would mean size has
        // no effect.
        const double a = Samples::median(s.small), b = Samples::median(s.large);
        std::printf("%-34s %9.2f (%6.2f) %9.2f (%6.2f) %12.2f\n", name, a, Samples::least(s.small), b,
                    Samples::least(s.large), b / a);
    };
    line("bind + first paint", bind);
    line("sort by ADI (text) + paint", sort);
    line("header filter MARKA=BOSCH + paint", filter);
    line("incremental search \"zz son\"", search);
    std::printf("rows after the filter: %d of 1,000, %d of 100,000\n", filteredSmall, filteredLarge);
    // A search counts as found only when it returns the last row's index, 999 or 99999.
    std::printf("search found the last row: %s, %s\n", foundSmall == 999 ? "yes" : "no",
                foundLarge == 99999 ? "yes" : "no");
    std::printf(
        "grid's extra memory per row (model, proxy, sort mapping): %.1f bytes at 1,000 rows, %.1f bytes "
        "at 100,000 rows\n",
        memorySmall, memoryLarge);
    // The target holds when the 100,000-row bind median is at most twice the 1,000-row one.
    const double ratio = Samples::median(bind.large) / Samples::median(bind.small);
    std::printf("target: bind + first paint of 100,000 rows within 2 x that of 1,000 rows: %.2f x -> %s\n",
                ratio, ratio <= 2.0 ? "met" : "NOT met");
    return 0;
}
