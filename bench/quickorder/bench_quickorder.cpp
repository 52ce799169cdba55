// The quick order against the reference server (answer cache off, so every search is searched):
// 500 distinct codes pasted → preview complete, and → all lines in the basket, each as a ratio to 500
// bare StokAraDulvane calls made one after another on one kept connection, in the same run; the
// whole job (preview and send) against the same calls one at a time (bare searches, then bare adds).
// Beside them the server's and the client's CPU time per search: on loopback both sides share the
// machine's cores, and a server that spends most of a sequential call's time computing leaves the
// parallelism little to gain there. Then 5,000 pasted lines through the dialog: the time until the
// grid shows them and the longest the UI thread stopped answering meanwhile (bench/UiWatchdog.h).
//
// With KESTROVA_SERVER=HOST:PORT the server runs elsewhere (bench/link/run.sh starts one across a
// link shaped to a 50 ms round trip; KESTROVA_SERVER_DB names its database, KESTROVA_SERVER_PID its
// process for the CPU figures, KESTROVA_SERVER_ANSWER_CACHE=0 that its answer cache is off); the
// 5,000 lines are then left out.
//
// Usage: bench_quickorder [runs] [full|small]

#include "bench/BenchServer.h"
#include "bench/CpuTime.h"
#include "bench/UiWatchdog.h"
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
#include <QFile>
#include <QPlainTextEdit>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <functional>

using namespace kestrova;

namespace {

constexpr int kKodlar = 500;

void waitUntil(const std::function<bool()>& done, int ms = 600000)
{
    // Asleep between events (processEvents with a time limit would spin and take a core from the
    // server); the timer wakes it to check the time limit.
    QElapsedTimer t;
    t.start();
    QTimer wake;
    wake.start(20);
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

double ms(qint64 ns)
{
    return double(ns) / 1e6;
}

// The CPU time of another process (the server), in seconds; -1 when it cannot be read.
double processCpuSeconds(qint64 pid)
{
    clockid_t clock;
    if (pid <= 0 || clock_getcpuclockid(pid_t(pid), &clock) != 0)
        return -1;
    return bench::cpuSeconds(clock);
}

// Wall time with the CPU time both sides spent meanwhile.
struct Measure
{
    qint64 pid = 0;
    QElapsedTimer wall;
    double server0 = 0, client0 = 0;
    ServerConnection::Traffic traffic0;
    void start()
    {
        server0 = processCpuSeconds(pid);
        client0 = bench::processCpuSeconds();
        traffic0 = ServerConnection::traffic();
        wall.start();
    }
    struct Sample
    {
        double ms = -1, serverMs = -1, clientMs = -1;
        qint64 connects = 0, requests = 0;
    };
    Sample stop(bool ok = true) const
    {
        Sample s;
        s.ms = ok ? ms(wall.nsecsElapsed()) : -1;
        const double server = processCpuSeconds(pid);
        s.serverMs = server0 >= 0 && server >= 0 ? (server - server0) * 1e3 : -1;
        s.clientMs = (bench::processCpuSeconds() - client0) * 1e3;
        const ServerConnection::Traffic t = ServerConnection::traffic();
        s.connects = t.connects - traffic0.connects;
        s.requests = t.requests - traffic0.requests;
        return s;
    }
};

struct Series
{
    QList<double> wall, server, client;
    QList<qint64> connects, requests;
    void add(const Measure::Sample& s)
    {
        wall << s.ms;
        server << s.serverMs;
        client << s.clientMs;
        connects << s.connects;
        requests << s.requests;
    }
    double ms() const { return bench::median(wall); }
    double serverMs() const { return bench::median(server); }
    double clientMs() const { return bench::median(client); }
};

QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(u' ', 0, 2)
                                       : QStringLiteral("?");
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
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
    auto session = callOn<TSonucBilgisi>(
        bagc, Connect::OpenOnce, [](TServerMethods1Client& c) { return c.BuyukGetir(GetMachineId()); });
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

    const bool link = server.external();
    const qint64 serverPid = link ? qEnvironmentVariable("KESTROVA_SERVER_PID").toLongLong() : server.pid();
    Series bare, preview, send, bareAdds;
    int eklenen = 0;
    for (int run = 0; run < runs; ++run) {
        // The baseline: one search after another on one kept connection.
        Measure m;
        m.pid = serverPid;
        {
            auto c = bagc.clone();
            m.start();
            bool ok = c->open();
            for (const QString& kod : kodlar) {
                TServerMethods1Client client(*c);
                MemTable table;
                ok = ok && client.StokAraDulvane(kod, bilgi, table);
            }
            bare.add(m.stop(ok));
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
        m.start();
        liste.yukle(metniOku(pasted));
        waitUntil([&] { return cozuldu && !liste.calisiyor(); });
        preview.add(m.stop());
        // every line goes, the stocks marked "Yok" too
        for (int i = 0; i < liste.satirlar().size(); ++i)
            liste.isaretle(i, true);
        m.start();
        liste.gonder();
        waitUntil([&] { return gonderildi; });
        send.add(m.stop(eklenen == kKodlar));

        // For reference: the same adds one after another on one connection.
        callOn(bagc, Connect::OpenOnce, [&](TServerMethods1Client& c) { return c.SepetHepsiniSil(bilgi); });
        {
            auto c = bagc.clone();
            m.start();
            bool ok = c->open();
            for (const OnizlemeSatiri& s : liste.satirlar()) {
                if (!s.aday())
                    continue;
                TServerMethods1Client client(*c);
                ok = ok && client.SepetEkle(bilgi, bilgi.CARINO(), s.aday()->stokno, s.aday()->barkod,
                                            s.aday()->adi, s.kaynak.miktar, s.aday()->kdv,
                                            s.aday()->girdi.birimfiyat, s.aday()->girdi.indoran,
                                            bilgi.Sirano(), s.aday()->k) == 1;
            }
            bareAdds.add(m.stop(ok));
        }
        callOn(bagc, Connect::OpenOnce, [&](TServerMethods1Client& c) { return c.SepetHepsiniSil(bilgi); });
    }
    const double b = bare.ms();
    const double whole = preview.ms() + send.ms();
    const double oneAtATime = b + bareAdds.ms();
    std::printf(
        "quick order, %d distinct codes, %s, %d runs (medians), answer cache %s; load average %s on %d "
        "cores\n",
        kKodlar, link ? qPrintable(QStringLiteral("server at ") + server.hostPort()) : "loopback", runs,
        !link || qEnvironmentVariable("KESTROVA_SERVER_ANSWER_CACHE") == u"0" ? "off"
                                                                              : "as the server has it",
        qPrintable(loadAverage()), QThread::idealThreadCount());
    std::printf("  500 bare sequential searches (baseline):  %9.1f ms\n", b);
    std::printf("  paste -> preview complete:                %9.1f ms  ratio %.2f (target <= 0.5)\n",
                preview.ms(), preview.ms() / b);
    std::printf("  preview -> all lines in the basket:       %9.1f ms  ratio %.2f  (%d lines added)\n",
                send.ms(), send.ms() / b, eklenen);
    std::printf("  500 bare sequential SepetEkle:            %9.1f ms\n", bareAdds.ms());
    std::printf("  paste -> all %d lines in the basket:      %9.1f ms  against one at a time (searches, then "
                "adds) %.1f ms: ratio %.2f\n",
                kKodlar, whole, oneAtATime, whole / oneAtATime);
    std::printf(
        "  calls: at most %d in flight; the preview opened %lld connections for %lld requests, the send "
        "%lld for %lld\n",
        kEnCokEsZamanli, qlonglong(bench::median(preview.connects)),
        qlonglong(bench::median(preview.requests)), qlonglong(bench::median(send.connects)),
        qlonglong(bench::median(send.requests)));
    if (bare.serverMs() >= 0) {
        // What a search costs each side in CPU, and the shortest the preview can take with that CPU
        // spread over every core of the machine (when the machine has nothing else to do).
        const double serverPerCall = bare.serverMs() / kKodlar;
        const double cores = QThread::idealThreadCount();
        const double floor = link ? 0.0 : (preview.serverMs() + preview.clientMs()) / cores;
        std::printf("  CPU per search: server %.3f ms, client %.3f ms, of %.3f ms wall per sequential search "
                    "(server busy %.0f%% of it)\n",
                    serverPerCall, bare.clientMs() / kKodlar, b / kKodlar,
                    100.0 * serverPerCall / (b / kKodlar));
        std::printf("  CPU of the preview: server %.1f ms, client %.1f ms", preview.serverMs(),
                    preview.clientMs());
        if (!link)
            std::printf("; spread over %.0f cores at best %.1f ms, ratio %.2f", cores, floor, floor / b);
        std::printf("\n");
    }
    if (link) {
        std::printf(
            "  link target: 500 lines in the basket <= 15000 ms (%s); one at a time %.1f ms (>= 50000 "
            "expected at 50 ms)\n",
            whole <= 15000 ? "met" : "NOT met", oneAtATime);
        return 0;
    }

    // 5,000 pasted lines through the dialog: the UI thread keeps turning while they are read and bound.
    QList<double> shown, stallShown, stallResolved, resolvedAfter, atOnce;
    int rows = 0;
    bool allResolved = true;
    for (int run = 0; run < runs; ++run) {
        QString big;
        for (int i = 0; i < 5000; ++i)
            big += kodlar[i % kodlar.size()] + QStringLiteral("-%1-%2\t%3\n").arg(run).arg(i).arg(i % 9 + 1);
        THizliSiparis dialog(nullptr, bagc, bilgi, {});
        dialog.show();
        dialog.metinalani->setPlainText(big);
        // The field lays out what was pasted before the preview is asked for (its own cost).
        QElapsedTimer settle;
        settle.start();
        waitUntil([&] { return settle.elapsed() > 500; });
        bench::UiWatchdog dog;
        bool ready = false;
        bool resolved = false;
        QObject::connect(&dialog, &THizliSiparis::onizlemeHazir, [&] { ready = true; });
        QObject::connect(&dialog, &THizliSiparis::cozumBitti, [&] { resolved = true; });
        QElapsedTimer t;
        dog.start();
        t.start();
        dialog.Onizle(); // what "Önizle" does: the click's own handling counts
        waitUntil([&] { return ready && dialog.tabloHazir(); });
        shown << ms(t.nsecsElapsed());
        stallShown << dog.longestMs();
        // The answers of the 5,000 searches keep coming afterwards: the window keeps turning then too.
        waitUntil([&] { return resolved; }, 300000);
        resolvedAfter << ms(t.nsecsElapsed());
        stallResolved << dog.stop();
        allResolved = allResolved && resolved;
        // The baseline: the same rows written and bound in one piece on the UI thread, as a grid
        // filled at once would be (the preview's table copied cell by cell into a fresh grid).
        const MemTable& table = dialog.onizlemeTablosu();
        rows = table.rowCount();
        DataGrid grid;
        grid.setColumns(dialog.onizleme->columns());
        grid.resize(1200, 500);
        grid.show();
        MemTable copy;
        copy.setColumns(table.columns());
        copy.open();
        QCoreApplication::processEvents();
        QElapsedTimer once;
        once.start();
        copy.reserveRows(table.rowCount());
        for (int r = 0; r < table.rowCount(); ++r) {
            copy.appendRow();
            for (int c = 0; c < table.columnCount(); ++c)
                copy.setValue(r, c, table.value(r, c));
        }
        grid.attach(&copy);
        grid.repaint();
        atOnce << ms(once.nsecsElapsed());
        grid.detach();
        dialog.liste().durdur();
        waitUntil([&] { return !dialog.liste().calisiyor(); }, 60000);
    }
    std::printf(
        "5,000 pasted lines (%d runs, medians): read and made ready in the background, shown in %.1f ms "
        "(%d rows)\n",
        runs, bench::median(shown), rows);
    std::printf("  longest UI-thread stall until shown:      %8.1f ms  (worst run %.1f; target <= 50 ms)\n",
                bench::median(stallShown), *std::max_element(stallShown.begin(), stallShown.end()));
    std::printf(
        "  longest UI-thread stall until resolved:   %8.1f ms  (worst run %.1f; all resolved after %.1f "
        "ms%s)\n",
        bench::median(stallResolved), *std::max_element(stallResolved.begin(), stallResolved.end()),
        bench::median(resolvedAfter), allResolved ? "" : ", NOT finished");
    std::printf("  the same rows written and bound at once:  %8.1f ms  (baseline on the UI thread)\n",
                bench::median(atOnce));
    return 0;
#endif
}
