// The basket tab with 500 lines: its load (call, decode, grid, totals) against the bare SepetVer call,
// and "Hepsini Seç" against bare SepetSecimGuncelle calls (on a worker thread, as the screen makes
// them), in the same run, on a local fake server that answers from memory (so the figures are the
// client's).

#include "bench/remote/BenchSupport.h"
#include "catalogue/Sepet.h"
#include "common/MessageDialog.h"
#include "remote/RemoteCall.h"
#include "remote/testing/LocalResponder.h"
#include "screen/testing/PlainHost.h"
#include "widgets/grid/DataGrid.h"
#include "widgets/grid/GridColumn.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMutex>
#include <QSet>
#include <QTableView>
#include <QWidget>
#include <cstdio>

using namespace kestrova;

namespace {

constexpr int kLines = 500;

// Every field listed here is matched by exact name, and any field not in these sets falls back to
// Text, so a grid column the sets omit is filled with strings.
FieldType typeOf(const QString& field)
{
    static const QSet<QString> doubles{"MIKTAR",        "BIRIMFIYAT",    "TUTAR",        "INDIRIMORANI1",
                                       "INDIRIMORANI2", "INDIRIMORANI3", "INDIRIMTUTAR", "NETBIRIMFIYAT",
                                       "KDV",           "VERGITUTARI",   "NETTUTAR",     "KURTL",
                                       "KALAN"};
    static const QSet<QString> ints{"SEC",         "SIRANO",      "SIPARISNO", "CARINO",  "AKTAR",
                                    "STOKNO",      "VERENIDNO",   "TESLIMID",  "KARGOID", "IDNO",
                                    "VERENSIRANO", "STOK_STOKNO", "DURUM"};
    if (doubles.contains(field))
        return FieldType::Double;
    if (ints.contains(field))
        return FieldType::Int32;
    if (field == u"VERILISTARIHI" || field == u"TARIH")
        return FieldType::DateTime;
    return FieldType::Text;
}

// A basket like the server's: every column the grid declares, 500 lines.
MemTable basketTable()
{
    MemTable t;
    QList<ColumnDef> columns;
    for (const GridColumn& c : sepetColumns())
        columns.append({c.field, typeOf(c.field)});
    t.setColumns(columns);
    for (int row = 0; row < kLines; ++row) {
        t.appendRow();
        for (int c = 0; c < t.columnCount(); ++c) {
            const QString& name = t.columnName(c);
            switch (t.columnType(c)) {
            case FieldType::Double:
                // The integer remainder is taken before the division by 7.0. For example, row 2,
                // column 3 gives (74 + 33) % 9000 = 107, and 10 + 107 / 7.0 ≈ 25.29, so values
                // stay between 10 and about 1295.6.
                t.setDouble(row, c, 10.0 + (row * 37 + c * 11) % 9000 / 7.0);
                break;
            case FieldType::Int32:
                // SEC alternates 0, 1 from row 0. SIRANO runs 1000 to 1499, the key that the
                // SepetSecimGuncelle handler turns back into a row. Every other integer column
                // cycles 0 to 5.
                t.setInt(row, c, name == u"SEC" ? row % 2 : (name == u"SIRANO" ? 1000 + row : row % 6));
                break;
            case FieldType::DateTime:
                // Date columns are stored through setDouble with thirty distinct values from
                // 45000.5 to 45029.5.
                t.setDouble(row, c, 45000.5 + row % 30);
                break;
            default:
                t.setText(row, c, QStringLiteral("%1 ÖZEL PARÇA ŞAFT %2").arg(name).arg(row));
            }
        }
    }
    t.open();
    return t;
}

} // namespace

int main(int argc, char** argv)
{
    // A platform the caller has set is kept; otherwise offscreen is used, so the benchmark needs
    // no display.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // A non-numeric argument reads as 0 and is raised to 1. With no argument there are 25 runs.
    const int runs = argc > 1 ? std::max(1, QString::fromLatin1(argv[1]).toInt()) : 25;
    MessageDialog::setUnattended(true);

    // The responder's handler and the final check on the marks both touch basket, and this mutex
    // keeps them from doing so at once.
    QMutex mutex;
    MemTable basket = basketTable();
    testing::LocalResponder server(
        testing::methodHandler([&](const MethodSpec& m, const std::vector<wire::Value>& in,
                                   std::vector<wire::Value>& out, QString& error) {
            QMutexLocker lock(&mutex);
            if (m.name == u"SepetVer") {
                out = {basket};
            } else if (m.name == u"SepetSecimGuncelle") {
                // The first argument is a SIRANO: 1003 gives row 3. Rows outside the basket are
                // ignored without an error. The mark goes into column 0, the same column the final
                // check reads.
                const int row = std::get<qint32>(in[0]) - 1000;
                if (row >= 0 && row < basket.rowCount())
                    basket.setInt(row, 0, std::get<qint32>(in[1]));
                out = {};
            } else if (m.name == u"TeslimVer" || m.name == u"KargoVer") {
                MemTable t;
                t.setColumns({{"KOD", FieldType::Int32}, {"ADI", FieldType::Text}});
                out = {t};
            } else {
                error = QStringLiteral("yok");
                return false;
            }
            return true;
        }));
    ServerConnection bagc;
    bagc.setHostName(QStringLiteral("127.0.0.1"));
    bagc.setPort(server.port());

    testing::PlainHost host(bagc);
    // Dealer 1001 matches the SepetVer(1001, …) of the bare call, so both fetch the same basket.
    host.bilgi().setCARINO(1001);
    auto* screen = new Sepet(host);
    host.signIn(0);
    host.window()->resize(1366, 768);
    host.window()->show();
    // The screen's calls run in the background: this sleeps until their completions, as the window does.
    auto answered = [&] {
        while (screen->isBusy())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };
    host.setTab(Tab::Sepet);
    answered();
    // The load is checked once before timing, so a basket that failed to load is reported instead
    // of being measured.
    if (screen->sepet.rowCount() != kLines) {
        std::fprintf(stderr, "the basket did not load\n");
        return 1;
    }

    // Bare and screen runs take turns, so both meet the same load of the shared machine; the best of
    // each counts.
    bool ok = true;
    // Each figure starts far above any real time, so the first measured run always replaces it.
    double bareLoad = 1e300, screenLoad = 1e300, bareMarks = 1e300, screenMarks = 1e300;
    int mark = 0;
    for (int run = 0; run < runs; ++run) {
        QApplication::processEvents(); // what the window still had to do is not the bare call's
        bareLoad = std::min(bareLoad, bench::bestSeconds(1, [&] {
                                auto r = callRemote<MemTable>(bagc, Via::Clone, Connect::Retry,
                                                              [](TServerMethods1Client& c, MemTable& t) {
                                                                  return c.SepetVer(1001, t);
                                                              });
                                // ok collects every bare load; one failed or short answer makes
                                // the process exit 1 after the loop.
                                ok = ok && r.succeeded() && r.value.rowCount() == kLines;
                            }));
        screenLoad = std::min(screenLoad, bench::bestSeconds(1, [&] {
                                  screen->SepetYukle();
                                  answered();
                                  QApplication::processEvents(); // the grid repaints
                              }));
        // The bare calls on a worker thread too, as the screen makes them, waited for the same way.
        bareMarks = std::min(bareMarks, bench::bestSeconds(1, [&] {
                                 QEventLoop wait;
                                 callInBackground(
                                     &wait, bagc, Connect::Retry,
                                     [](TServerMethods1Client& c) {
                                         // All 500 marks go out as one background job. Because the
                                         // call comes before && all, a failed call does not skip
                                         // the remaining ones.
                                         bool all = true;
                                         for (int line = 0; line < kLines; ++line)
                                             all = c.SepetSecimGuncelle(1000 + line, line % 2) && all;
                                         return all;
                                     },
                                     [&](CallOutcome<void>& r) {
                                         ok = ok && r.succeeded();
                                         wait.quit();
                                     });
                                 wait.exec();
                             }));
        screenMarks =
            std::min(screenMarks, bench::bestSeconds(1, [&] {
                         // mark flips between 1 and 0 on each run, so the screen alternately marks
                         // and unmarks everything. It also overwrites the alternating pattern the
                         // bare calls left in the same iteration.
                         mark = 1 - mark;
                         if (mark)
                             screen->HepsiniSec();
                         else
                             screen->SecimleriKaldir();
                         // When the action finished without becoming busy there is nothing to wait
                         // for, and an unconnected loop would never quit.
                         if (screen->isBusy()) {
                             QEventLoop wait; // sleeps until the completion, as the window does
                             QObject::connect(screen, &Sepet::busyChanged, &wait, &QEventLoop::quit);
                             wait.exec();
                         }
                     }));
    }
    {
        QMutexLocker lock(&mutex);
        // The last screen run decides the expected mark. It is 1 after an odd number of runs and 0
        // after an even number; any row left otherwise means a call was lost.
        for (int row = 0; row < kLines; ++row)
            ok = ok && basket.intAt(row, 0) == mark;
    }
    if (!ok) {
        std::fprintf(stderr, "a call failed\n");
        return 1;
    }

    // The totals walk (two-decimal rounding after every addition) that both screen figures include.
    MemTable allMarked = screen->sepet;
    for (int row = 0; row < allMarked.rowCount(); ++row)
        allMarked.setInt(row, allMarked.columnIndex(u"SEC"), 1);
    const double totals = bench::bestSeconds(runs, [&] { sepetToplamlari(allMarked); });
    std::printf("basket of %d lines, best of %d runs\n", kLines, runs);
    // The targets are only printed; the exit code depends on ok alone.
    std::printf("SepetYukle (call, decode, grid, totals): %7.2f ms   bare SepetVer call: %7.2f ms   "
                "ratio %.2f (target <= 1.5)\n",
                screenLoad * 1e3, bareLoad * 1e3, screenLoad / bareLoad);
    // Rates are lines per best second. For example, 500 calls in 0.25 s give 2000 calls/s.
    const double screenRate = kLines / screenMarks, bareRate = kLines / bareMarks;
    std::printf(
        "Hepsini Seç: %8.0f calls/s   bare SepetSecimGuncelle: %8.0f calls/s   ratio %.2f (target >= 0.8)\n",
        screenRate, bareRate, screenRate / bareRate);
    std::printf("the totals over %d marked lines, part of both screen figures: %.2f ms\n", kLines,
                totals * 1e3);
    return 0;
}
