// Catalogue figures, in the main window signed in as the demo dealer at 1366x768:
//   1. Enter in the search field to all that the search changed painted, the stock grid with its
//      rows included, for a 250-row answer from the reference server on loopback, against the bare
//      remote call of the same search (connection, request, decode) in the same run;
//   2. the stock detail dialog opened to its picture shown, for a 100 KB picture.
// Each figure is the median of several runs. Usage: bench_catalogue [runs]
#include "app/Theme.h"
#include "bench/StockSearch.h"
#include "catalogue/ResimIndirici.h"
#include "catalogue/Tstokayarinti.h"
#include "common/MessageDialog.h"
#include "remote/RemoteCall.h"
#include "remote/testing/LocalResponder.h"
#include "widgets/grid/DataGrid.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QRandomGenerator>
#include <QTableView>
#include <cstdio>

using namespace kestrova;

namespace {

void waitUntil(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents); // wakes at the next posted event
}

// A JPEG of noise of about `bytes` bytes (noise does not compress).
QByteArray noiseJpeg(int bytes)
{
    QRandomGenerator random(7);
    for (int side = 120;; side += 10) {
        QImage image(side, side, QImage::Format_RGB32);
        for (int y = 0; y < side; ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < side; ++x)
                line[x] = random.generate() | 0xff000000u;
        }
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 80);
        if (out.size() >= bytes)
            return out;
    }
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kestrova"));
    applyTheme(app);
    const int runs = argc > 1 ? std::max(1, QString::fromLatin1(argv[1]).toInt()) : 15;
#ifndef KESTROVA_SERVER_PROGRAM
    std::fprintf(stderr, "built without the reference server\n");
    return 1;
#else
    bench::BenchServer server(QStringLiteral(KESTROVA_SERVER_PROGRAM));
    if (!server.start(QStringLiteral("full")) || !bench::prepareSignIn(server)) {
        std::fprintf(stderr, "the reference server did not start\n");
        return 1;
    }
    MessageDialog::setUnattended(true);
    // The main window as a user has it, signed in as the demo dealer.
    const std::unique_ptr<TForm1> window = bench::openSignedIn(500);
    TForm1& form = *window;
    ServerConnection& bagc = form.bagc();
    const TSonucBilgisi bilgi = form.sbilgi();

    // The bare call: a new connection in the signed-in session (as a background job's clone), the
    // request, the decoded table.
    auto bare = [&](const QString& text) {
        QElapsedTimer t;
        t.start();
        auto c = bagc.clone();
        MemTable table;
        bool ok = c->open();
        {
            TServerMethods1Client client(*c);
            ok = ok && client.StokAraDulvane(text, bilgi, table);
        }
        c->close();
        return ok ? t.nsecsElapsed() : qint64(-1);
    };
    const QString text = bench::searchTextWithRows(form);
    if (text.isEmpty()) {
        std::fprintf(stderr, "no search text gives 250 rows\n");
        return 1;
    }

    QList<qint64> loadedTimes; // Enter to the rows in the table and the completion done
    auto screen = [&] {
        qint64 loaded = 0;
        const qint64 painted = bench::searchByEnter(form, text, 250, &loaded);
        loadedTimes << loaded;
        return painted;
    };
    // One of each first, so both meet the same warm server; the window is painted before each run.
    bare(text);
    screen();
    loadedTimes.clear();
    QList<qint64> bareTimes, screenTimes;
    for (int i = 0; i < runs; ++i) {
        bareTimes << bare(text);
        QCoreApplication::processEvents();
        screenTimes << screen();
    }
    const double b = bench::median(bareTimes) / 1e6, s = bench::median(screenTimes) / 1e6,
                 l = bench::median(loadedTimes) / 1e6;

    // The stock detail with a 100 KB picture, from a responder on loopback.
    const QByteArray jpeg = noiseJpeg(100 * 1024);
    testing::LocalResponder pictures(
        testing::methodHandler([&jpeg](const MethodSpec& m, const std::vector<wire::Value>&,
                                       std::vector<wire::Value>& out, QString& e) {
            if (m.name != "ResimVer5") {
                e = QStringLiteral("yok");
                return false;
            }
            out = {qint64(jpeg.size()), jpeg};
            return true;
        }));
    ServerConnection pictureServer;
    pictureServer.setHostName(QStringLiteral("127.0.0.1"));
    pictureServer.setPort(pictures.port());
    QList<qint64> detailTimes;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        StokAyrintiGirdisi girdi;
        girdi.stokno = 1;
        Tstokayarinti dialog(&form, pictureServer, girdi);
        bool shown = false;
        QObject::connect(dialog.indirici, &ResimIndirici::resimGeldi, [&] { shown = true; });
        dialog.show();
        waitUntil([&] { return shown || !dialog.indirici->isRunning(); });
        dialog.resim->repaint();
        detailTimes << (shown ? t.nsecsElapsed() : qint64(-1));
        dialog.reject();
    }
    const double d = bench::median(detailTimes) / 1e6;

    std::printf("runs: %d (median)\n", runs);
    std::printf(
        "search \"%s\", 250 rows, Enter to grid painted: %7.2f ms   (bare call: %.2f ms, ratio %.2f)\n",
        qPrintable(text), s, b, b > 0 ? s / b : 0.0);
    std::printf("  of which Enter to rows in the grid, before painting:     %7.2f ms   (ratio %.2f)\n", l,
                b > 0 ? l / b : 0.0);
    std::printf("stock detail opened to its %lld KB picture shown: %7.2f ms\n", qlonglong(jpeg.size() / 1024),
                d);
    return (b < 0 || s < 0 || d < 0) ? 1 : 0;
#endif
}
