// Renders the stock list (wide and narrow windows), the stock detail dialog with its picture, the add
// notice with the list's basket marks and the "250+" hint, from the reference server's demo data,
// into PNG files. Usage: catalogue_screenshots OUTPUT_FOLDER
#include "app/Theme.h"
#include "bench/BenchServer.h"
#include "catalogue/Sepet.h"
#include "catalogue/StokAyrinti.h"
#include "catalogue/StokListesi.h"
#include "catalogue/Tstokayarinti.h"
#include "common/MessageDialog.h"
#include "remote/RemoteCall.h"
#include "screen/StatusNotice.h"
#include "screen/testing/PlainHost.h"
#include "widgets/grid/DataGrid.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QLocale>
#include <QSpinBox>
#include <QTimer>
#include <cstdio>

using namespace kestrova;

namespace {

// Polls events in 20 ms slices until done() holds or ms passes. It calls done() once more at the
// end, so a condition that turns true on the last slice still counts. The caller decides whether a
// timeout is fatal.
bool waitFor(const std::function<bool()>& done, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Has no condition to wait on. It runs the event loop for a fixed 300 ms so that resizes, layouts
// and repaints queued by the previous step are finished before a grab.
void settle()
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

int main(int argc, char** argv)
{
    // Set before QApplication and every widget exist, so all number and date text in the shots
    // uses Turkish formatting.
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    QApplication app(argc, argv);
    applyTheme(app);
    // Exit code 2 is kept for a usage error; every other failure below returns 1.
    if (argc < 2) {
        std::fprintf(stderr, "usage: catalogue_screenshots OUTPUT_FOLDER\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
#ifndef KESTROVA_SERVER_PROGRAM
    // Without a reference server program built in, there is nothing to render, so the run fails.
    return 1;
#else
    const QString machine = QStringLiteral("SCREENSHOTS");
    bench::BenchServer server(QStringLiteral(KESTROVA_SERVER_PROGRAM));
    // Either failure ends the run before any window is made. The "full" data set is what supplies
    // the picture rows and the 250-row search used below.
    if (!server.start(QStringLiteral("full")) || !server.registerMachine(machine, QStringLiteral("DEMO")))
        return 1;
    // Turns off the waiting on message dialogs, so an error box cannot stall the scripted steps.
    MessageDialog::setUnattended(true);
    ServerConnection bagc;
    bagc.setHostName(server.host());
    bagc.setPort(server.port());
    auto session = callRemote<TSonucBilgisi>(bagc, Via::Main, Connect::RetrySilently,
                                             [&](TServerMethods1Client& c) { return c.BuyukGetir(machine); });
    if (!session.succeeded())
        return 1;
    TSonucBilgisi bilgi = session.value;
    // The session info returned by BuyukGetir is copied, and the machine name is set on the copy
    // before the host gets it.
    bilgi.setBILGISAYARID(machine);

    testing::PlainHost host(bagc, bilgi);
    auto* list = new StokListesi(host);
    new Sepet(host);
    auto* ayrinti = new StokAyrinti(host);
    host.signIn(bilgi.MusteriTipi());
    host.window()->setWindowTitle(QStringLiteral("Kestrova Online Sipariş Programı"));
    host.window()->show();
    // The result is ignored: the search below runs whether or not the initial rows arrived within
    // 20 s.
    waitFor([&] { return list->DEP().rowCount() > 0; });
    host.araedit()->setText(QStringLiteral("FREN BALATA"));
    list->araeditEnter();
    // If the "FREN BALATA" search is still running after 20 s, no shots are taken.
    if (!waitFor([&] { return !list->araniyor(); }))
        return 1;

    const std::pair<QSize, const char*> shots[] = {
        {QSize(1920, 1080), "stock_list_1920x1080.png"},
        {QSize(1366, 768), "stock_list_1366x768.png"},
        {QSize(1024, 768), "stock_list_narrow_1024x768.png"},
    };
    for (const auto& [size, name] : shots) {
        host.window()->resize(size);
        // The host is also told the new width. StokGridDuzenle then rearranges the grid only after
        // the first settle, so it works from the finished window size.
        host.resizeTo(size.width());
        settle();
        list->StokGridDuzenle();
        settle();
        host.window()->grab().save(out.filePath(QString::fromLatin1(name)));
    }

    // The detail of the first row with a picture.
    const MemTable& stok = list->stok();
    int row = 0;
    // Scans for the first row whose RESIM column is 1. For example, with RESIM values 0, 0, 1 the
    // scan stops at row 2.
    while (row < stok.rowCount() && stok.intAt(row, stok.columnIndex(u"RESIM")) != 1)
        ++row;
    // No row has a picture, so the detail shot cannot be made.
    if (row == stok.rowCount())
        return 1;
    Tstokayarinti dialog(host.window(), bagc,
                         stokEkleGirdisi(StockList::Stok, stok, row, accountKindOf(bilgi.MusteriTipi())));
    dialog.show();
    // The grab waits until the dialog's picture has loaded; otherwise the shot would show an empty
    // image.
    if (!waitFor([&] { return !dialog.resim->resim().isNull(); }))
        return 1;
    settle();
    dialog.grab().save(out.filePath(QStringLiteral("stock_detail.png")));
    dialog.hide();

    // Two lines put into the basket with the keyboard: the notice of the second, the marks of both.
    host.window()->resize(1366, 768);
    host.resizeTo(1366);
    // The basket is loaded first so that sepetteMetni reports rows already in it. Those rows are
    // skipped, and two new rows get marks.
    host.SepetYukle();
    // Stops after two additions or at the end of the list, whichever comes first.
    for (int added = 0, r = 0; added < 2 && r < stok.rowCount(); ++r) {
        if (!list->sepetteMetni(r).isEmpty())
            continue;
        // Armed before StokAyrintiAc opens the detail dialog. 300 ms later the timer finds the
        // visible Tstokayarinti among the top-level widgets, sets its count to 2 and accepts it.
        QTimer::singleShot(300, [] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* d = dynamic_cast<Tstokayarinti*>(w); d && d->isVisible()) {
                    d->adet->setValue(2);
                    d->accept();
                }
            }
        });
        host.StokAyrintiAc(StockList::Stok, list->stok(), r);
        // Each addition must finish before the next row's dialog is opened.
        waitFor([&] { return !ayrinti->isBusy(); });
        ++added;
    }
    settle();
    list->StokGridDuzenle();
    settle();
    // The add notice must still be showing, or the shot would not contain it.
    if (!host.statusNotice()->isVisible())
        return 1;
    host.window()->grab().save(out.filePath(QStringLiteral("add-notice-1366x768.png")));

    // A search that reaches the server's 250 rows.
    host.araedit()->setText(QStringLiteral("FREN"));
    list->araeditEnter();
    // The broader "FREN" search must fill at least 250 rows for the hint to appear.
    if (!waitFor([&] { return !list->araniyor(); }) || list->stok().rowCount() < 250)
        return 1;
    settle();
    host.window()->grab().save(out.filePath(QStringLiteral("search-limit-hint-1366x768.png")));
    return 0;
#endif
}
