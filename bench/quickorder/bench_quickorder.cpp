// The quick order on loopback against the reference server (answer cache off, so every search is
// searched): 500 distinct codes pasted → preview complete, and → all lines in the basket, each as a
// ratio to 500 bare StokAraDulvane calls made one after another on one kept connection, in the same
// run. Then 5,000 pasted lines through the dialog: parse and grid binding time and the longest the UI
// thread went without running its event loop meanwhile.

#include "bench/BenchServer.h"
#include "common/MessageDialog.h"
#include "model/identity/Identity.h"
#include "quickorder/EsZamanliCagrilar.h"
#include "quickorder/HizliSiparisListesi.h"
#include "quickorder/THizliSiparis.h"
#include "remote/EnsureConnected.h"
#include "remote/RemoteCall.h"
#include "widgets/grid/DataGrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QSet>
#include <QTimer>
#include <cstdio>
#include <functional>

using namespace kestrova;

namespace {

constexpr int kKodlar = 500;

void waitUntil(const std::function<bool()>& done, int ms = 600000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

double ms(qint64 ns)
{
    return double(ns) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QString::fromLatin1(argv[1]).toInt()) : 3;
    const QString size = argc > 2 ? QString::fromLatin1(argv[2]) : QStringLiteral("full");
#ifndef KESTROVA_SERVER_PROGRAM
    std::fprintf(stderr, "built without the reference server\n");
    return 1;
#else
    bench::BenchServer server(QStringLiteral(KESTROVA_SERVER_PROGRAM));
    if (!server.start(size, {QStringLiteral("--answer-cache"), QStringLiteral("0")}) ||
        !server.registerMachine(GetMachineId(), QStringLiteral("DEMO"))) {
        std::fprintf(stderr, "the reference server did not start\n");
        return 1;
    }
    MessageDialog::setUnattended(true);
    ServerConnection bagc;
    bagc.setHostName(server.host());
    bagc.setPort(server.port());
    auto session = callOn<TSonucBilgisi>(bagc, Connect::OpenOnce,
                                         [](TServerMethods1Client& c) { return c.BuyukGetir(GetMachineId()); });
    if (!session.succeeded()) {
        std::fprintf(stderr, "sign-in failed: %s\n", qPrintable(session.error));
        return 1;
    }
    TSonucBilgisi bilgi = session.value;
    bilgi.setBILGISAYARID(GetMachineId());

    // 500 distinct codes of the catalogue.
    QStringList kodlar;
    {
        QSet<QString> seen;
        for (const char* text : {"FREN", "FILTRE", "ARKA", "SAG", "SET", "OPEL", "MOTOR", "AMORTISOR", "DISK",
                                 "RENAULT", "FIAT", "FORD", "TOYOTA", "HONDA", "BOSCH", "VALEO"}) {
            auto r = callOn<MemTable>(bagc, Connect::OpenOnce, [&](TServerMethods1Client& c, MemTable& t) {
                return c.StokAraDulvane(QString::fromLatin1(text), bilgi, t);
            });
            const int col = r.value.columnIndex(u"BARKOD");
            for (int row = 0; col >= 0 && row < r.value.rowCount() && kodlar.size() < kKodlar; ++row) {
                const QString kod = r.value.textAt(row, col);
                if (!seen.contains(kod)) {
                    seen.insert(kod);
                    kodlar << kod;
                }
            }
        }
    }
    if (kodlar.size() < kKodlar) {
        std::fprintf(stderr, "only %lld codes found\n", qlonglong(kodlar.size()));
        return 1;
    }
    QString pasted;
    for (int i = 0; i < kodlar.size(); ++i)
        pasted += kodlar[i] + u'\t' + QString::number(i % 5 + 1) + u'\n';

    QList<qint64> bare, preview, send, bareAdds;
    int eklenen = 0;
    for (int run = 0; run < runs; ++run) {
        // The baseline: one search after another on one kept connection.
        {
            auto c = bagc.clone();
            QElapsedTimer t;
            t.start();
            bool ok = c->open();
            for (const QString& kod : kodlar) {
                TServerMethods1Client client(*c);
                MemTable table;
                ok = ok && client.StokAraDulvane(kod, bilgi, table);
            }
            bare << (ok ? t.nsecsElapsed() : -1);
        }
        callOn(bagc, Connect::OpenOnce, [&](TServerMethods1Client& c) { return c.SepetHepsiniSil(bilgi); });
        HizliSiparisListesi liste(bagc, bilgi);
        bool cozuldu = false;
        bool gonderildi = false;
        QObject::connect(&liste, &HizliSiparisListesi::cozumBitti, [&] { cozuldu = true; });
        QObject::connect(&liste, &HizliSiparisListesi::gonderimBitti, [&](int n, int, bool) {
            gonderildi = true;
            eklenen = n;
        });
        QElapsedTimer t;
        t.start();
        liste.yukle(metniOku(pasted));
        waitUntil([&] { return cozuldu && !liste.calisiyor(); });
        preview << t.nsecsElapsed();
        // every line goes, the stocks marked "Yok" too
        for (int i = 0; i < liste.satirlar().size(); ++i)
            liste.isaretle(i, true);
        t.restart();
        liste.gonder();
        waitUntil([&] { return gonderildi; });
        send << t.nsecsElapsed();

        // For reference: the same adds one after another on one connection.
        callOn(bagc, Connect::OpenOnce, [&](TServerMethods1Client& c) { return c.SepetHepsiniSil(bilgi); });
        {
            auto c = bagc.clone();
            QElapsedTimer a;
            a.start();
            bool ok = c->open();
            for (const OnizlemeSatiri& s : liste.satirlar()) {
                if (!s.aday())
                    continue;
                TServerMethods1Client client(*c);
                ok = ok && client.SepetEkle(bilgi, bilgi.CARINO(), s.aday()->stokno, s.aday()->barkod, s.aday()->adi,
                                            s.kaynak.miktar, s.aday()->kdv, s.aday()->girdi.birimfiyat,
                                            s.aday()->girdi.indoran, bilgi.Sirano(), s.aday()->k) == 1;
            }
            bareAdds << (ok ? a.nsecsElapsed() : -1);
        }
    }
    const double b = ms(bench::median(bare));
    std::printf("quick order, %d distinct codes, loopback, %d runs (medians), answer cache off\n", kKodlar, runs);
    std::printf("  500 bare sequential searches (baseline): %8.1f ms\n", b);
    std::printf("  paste -> preview complete:               %8.1f ms  ratio %.2f (target <= 0.5)\n",
                ms(bench::median(preview)), ms(bench::median(preview)) / b);
    std::printf("  preview -> all lines in the basket:      %8.1f ms  ratio %.2f  (%d lines added)\n",
                ms(bench::median(send)), ms(bench::median(send)) / b, eklenen);
    std::printf("  500 bare sequential SepetEkle (reference): %6.1f ms\n", ms(bench::median(bareAdds)));
    std::printf("  at most %d calls in flight, each on a kept connection\n", kEnCokEsZamanli);

    // 5,000 pasted lines through the dialog: the UI thread keeps turning while they are read and bound.
    {
        QString big;
        for (int i = 0; i < 5000; ++i)
            big += kodlar[i % kodlar.size()] + QStringLiteral("-%1\t%2\n").arg(i).arg(i % 9 + 1);
        THizliSiparis dialog(nullptr, bagc, bilgi, {});
        dialog.show();
        dialog.metinalani->setPlainText(big);
        // The field lays out what was pasted before the preview is asked for (its own cost).
        QElapsedTimer settle;
        settle.start();
        waitUntil([&] { return settle.elapsed() > 500; });
        QElapsedTimer tick;
        qint64 longest = 0;
        QTimer beat;
        beat.setInterval(1);
        QObject::connect(&beat, &QTimer::timeout, [&] {
            longest = std::max(longest, tick.nsecsElapsed());
            tick.restart();
        });
        bool ready = false;
        QObject::connect(&dialog, &THizliSiparis::onizlemeHazir, [&] { ready = true; });
        QElapsedTimer t;
        t.start();
        tick.start();
        beat.start();
        dialog.Onizle();
        waitUntil([&] { return ready && dialog.tabloHazir(); });
        const qint64 total = t.nsecsElapsed();
        const qint64 longestUntilShown = longest;
        // The answers of the 5,000 searches keep coming afterwards: the window keeps turning then too.
        bool resolved = false;
        QObject::connect(&dialog, &THizliSiparis::cozumBitti, [&] { resolved = true; });
        waitUntil([&] { return resolved; }, 120000);
        const qint64 resolving = t.nsecsElapsed();
        beat.stop();
        // The baseline: the same rows written and bound in one piece on the UI thread, as a grid
        // filled at once would be (the preview's table copied cell by cell into a fresh grid).
        const MemTable& preview = dialog.onizlemeTablosu();
        DataGrid grid;
        grid.setColumns(dialog.onizleme->columns());
        grid.resize(1200, 500);
        grid.show();
        MemTable copy;
        copy.setColumns(preview.columns());
        copy.open();
        QCoreApplication::processEvents();
        QElapsedTimer once;
        once.start();
        copy.reserveRows(preview.rowCount());
        for (int r = 0; r < preview.rowCount(); ++r) {
            copy.appendRow();
            for (int c = 0; c < preview.columnCount(); ++c)
                copy.setValue(r, c, preview.value(r, c));
        }
        grid.attach(&copy);
        grid.repaint();
        const qint64 inOnePiece = once.nsecsElapsed();
        grid.detach();
        std::printf("5,000 pasted lines: read in the background and shown in %.1f ms (%d rows)\n", ms(total),
                    preview.rowCount());
        std::printf("  longest UI-thread pause until shown:      %8.1f ms  (target <= 50 ms)\n",
                    ms(longestUntilShown));
        std::printf("  longest UI-thread pause until resolved:   %8.1f ms  (all resolved after %.1f ms%s)\n",
                    ms(longest), ms(resolving), resolved ? "" : ", NOT finished");
        std::printf("  the same rows written and bound at once:  %8.1f ms  (baseline; pause/baseline %.2f)\n",
                    ms(inOnePiece), double(longest) / double(std::max<qint64>(1, inOnePiece)));
        dialog.liste().durdur();
    }
    std::printf("50 ms round-trip link: not measured here; the shaped-link bench it needs does not exist yet.\n");
    return 0;
#endif
}
