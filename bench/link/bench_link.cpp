// The real client against a reference server across a shaped link (bench/link/run.sh builds the link
// and starts the server; KESTROVA_SERVER says where it is). For each measure: the median and 90th
// percentile of the wall time, the round trips (requests + TCP connections), the TCP connections and
// the bytes both ways that one run of it took (medians), and the lower bound: the round trips the
// measure needs at least times the round trip, plus its bytes at the link's rate (20 Mbit when the
// link has none). One line per measure:
//   <profile> | <measure> | median N ms | p90 N ms | round trips N | connections N | bytes N | bound N ms |
//   ratio R
//
//   bench_link --profile 50ms --rtt-ms 50 [--rate-mbit 20] [--runs 20] [--measures signin,search,…]
//
// Measures: signin ("Giriş" to the main window filled: header, news, counters; in a new process each
// run, connections and bytes counted from the process start; "Giriş" is pressed as soon as the login
// shows, so the calls made behind the login are still under way), advert (to the opening advert's
// first picture loaded and shown, its traffic counted from the process start to then), signin-typed
// and advert-typed (the same with "Giriş" pressed after two seconds, as a user who types the name and
// password: what the login made meanwhile is ready, and the traffic is counted from the press),
// search (Enter to the 250 rows in the grid), basket and one per tab (the tab chosen to its loads
// answered and shown; a tab that loads only on its first showing is made to load again each run), order (the
// order saved and the basket read again, on the pooled connections as the basket's "Gönder" makes
// them). Runs are a second apart, as a user's clicks are, so that each meets an idle connection.
#include "app/Tgirisform.h"
#include "app/Theme.h"
#include "bench/StockSearch.h"
#include "common/MessageDialog.h"
#include "model/identity/Identity.h"
#include "screen/TableScreen.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTabWidget>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

using namespace kestrova;

namespace {

struct Sample
{
    double ms = -1; // -1: the run failed
    ServerConnection::Traffic traffic;
};

ServerConnection::Traffic since(const ServerConnection::Traffic& start)
{
    const ServerConnection::Traffic now = ServerConnection::traffic();
    return {now.connects - start.connects, now.requests - start.requests, now.bytesIn - start.bytesIn,
            now.bytesOut - start.bytesOut};
}

// No call running or waiting for its completion: both worker pools idle across a full turn of the
// event loop (a completion that starts the next call keeps it busy).
void waitQuiet()
{
    auto idle = [] {
        return remoteCallThreads()->activeThreadCount() == 0 && backgroundThreads()->activeThreadCount() == 0 &&
               QThreadPool::globalInstance()->activeThreadCount() == 0;
    };
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!idle())
            continue;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (idle())
            return;
    }
}

void pause(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The child: one sign-in in a new process. Prints "signin MS advert MS connects N requests N bytes N".
int childSignIn(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kestrova"));
    applyTheme(app);
    MessageDialog::setUnattended(true);
    // "Giriş" pressed as soon as the login shows, or after `typing` ms (a user typing the name and
    // password): then the traffic is counted from the press, what was made behind the login left out.
    const int typing = argc > 2 ? QByteArray(argv[2]).toInt() : 0;
    ServerConnection::Traffic start{}; // at once: the whole process, the connection made behind the login
    QElapsedTimer clock;
    double signedIn = -1, advert = -1;
    ServerConnection::Traffic atSignIn, atAdvert;
    bench::whenShown<Tgirisform>([&](Tgirisform* d) {
        QTimer::singleShot(typing, d, [&, d] {
            if (typing > 0)
                start = ServerConnection::traffic();
            clock.start();
            d->Button1Click();
        });
    });
    // The advert counts once its first picture is loaded and shown. It is modal: watched by a timer,
    // which runs inside its loop.
    QPointer<Tacilisreklam> shownAdvert;
    bench::whenShown<Tacilisreklam>([&](Tacilisreklam* a) { shownAdvert = a; });
    QTimer advertWatch;
    advertWatch.setInterval(1);
    QObject::connect(&advertWatch, &QTimer::timeout, [&] {
        if (advert < 0 && shownAdvert && shownAdvert->isVisible() && !shownAdvert->isLoading()) {
            QCoreApplication::sendPostedEvents(shownAdvert, QEvent::UpdateRequest);
            advert = double(clock.nsecsElapsed()) / 1e6;
            atAdvert = since(start);
            shownAdvert->reject();
        }
    });
    advertWatch.start();
    TForm1 form;
    // The start-up's calls answer after the login, so after this.
    QObject::connect(&form.host(), &ScreenHost::startupFinished, [&] {
        signedIn = double(clock.nsecsElapsed()) / 1e6;
        atSignIn = since(start);
    });
    form.resize(1366, 768);
    form.show();
    QElapsedTimer limit;
    limit.start();
    while (limit.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        // The advert follows the start-up; a demo without one shows none within a few seconds.
        if (signedIn >= 0 && (advert >= 0 || clock.elapsed() > signedIn + 5000))
            break;
    }
    std::printf("signin %.3f advert %.3f connects %lld requests %lld bytes %lld advert-connects %lld "
                "advert-requests %lld advert-bytes %lld\n",
                signedIn, advert, atSignIn.connects, atSignIn.requests, atSignIn.bytesIn + atSignIn.bytesOut,
                atAdvert.connects, atAdvert.requests, atAdvert.bytesIn + atAdvert.bytesOut);
    std::fflush(stdout);
    std::_Exit(0);
}

struct Profile
{
    QString name;
    double rttMs = 50;
    double rateMbit = 0;
};

void printLine(const Profile& p, const char* measure, QList<Sample> samples, int neededRoundTrips)
{
    QList<double> times;
    QList<qint64> trips, connects, bytes;
    int failed = 0;
    for (const Sample& s : samples) {
        if (s.ms < 0) {
            ++failed;
            continue;
        }
        times << s.ms;
        trips << s.traffic.requests + s.traffic.connects;
        connects << s.traffic.connects;
        bytes << s.traffic.bytesIn + s.traffic.bytesOut;
    }
    if (times.isEmpty()) {
        std::printf("%s | %s | failed %d of %d\n", qPrintable(p.name), measure, failed, int(samples.size()));
        std::fflush(stdout);
        return;
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    const double p90 =
        times[std::min<qsizetype>(times.size() - 1, qsizetype(std::ceil(times.size() * 0.9)) - 1)];
    const qint64 b = bench::median(bytes);
    const double rate = p.rateMbit > 0 ? p.rateMbit : 20.0;
    const double bound = neededRoundTrips * p.rttMs + double(b) * 8.0 / (rate * 1e3);
    std::printf("%s | %s | median %.0f ms | p90 %.0f ms | round trips %lld | connections %lld | bytes %lld | "
                "bound %.0f ms | ratio %.2f%s\n",
                qPrintable(p.name), measure, median, p90, bench::median(trips), bench::median(connects), b,
                bound, median / bound, failed ? qPrintable(QStringLiteral(" | failed %1").arg(failed)) : "");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    if (argc > 1 && qstrcmp(argv[1], "--child-signin") == 0)
        return childSignIn(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "--machine-id") == 0) {
        QCoreApplication app(argc, argv);
        std::printf("%s\n", qPrintable(GetMachineId()));
        return 0;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kestrova"));
    applyTheme(app);
    QCommandLineParser parser;
    const QCommandLineOption profileOption(QStringLiteral("profile"), QStringLiteral("Name printed."),
                                           QStringLiteral("name"), QStringLiteral("loopback"));
    const QCommandLineOption rttOption(QStringLiteral("rtt-ms"), QStringLiteral("The link's round trip."),
                                       QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption rateOption(QStringLiteral("rate-mbit"),
                                        QStringLiteral("The link's rate, 0: none."), QStringLiteral("mbit"),
                                        QStringLiteral("0"));
    const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("Runs per measure."),
                                        QStringLiteral("n"), QStringLiteral("20"));
    const QCommandLineOption measuresOption(QStringLiteral("measures"), QStringLiteral("Comma-separated."),
                                            QStringLiteral("list"),
                                            QStringLiteral("signin,advert,signin-typed,advert-typed,search,"
                                                           "basket,orders,statement,new,campaign,announcements,"
                                                           "files,order"));
    parser.addOptions({profileOption, rttOption, rateOption, runsOption, measuresOption});
    parser.process(app);
    Profile profile{parser.value(profileOption), parser.value(rttOption).toDouble(),
                    parser.value(rateOption).toDouble()};
    const int runs = std::max(1, parser.value(runsOption).toInt());
    const QStringList measures = parser.value(measuresOption).split(QLatin1Char(','));
    auto wanted = [&](const char* m) { return measures.contains(QLatin1String(m)); };
#ifndef KESTROVA_SERVER_PROGRAM
    std::fprintf(stderr, "built without the reference server\n");
    return 1;
#else
    bench::BenchServer server(QStringLiteral(KESTROVA_SERVER_PROGRAM));
    if (!server.start(QStringLiteral("full")) || !bench::prepareSignIn(server)) {
        std::fprintf(stderr, "the reference server could not be reached or did not register this computer\n");
        return 1;
    }
    MessageDialog::setUnattended(true);

    // Pressed at once, and after two seconds of typing (signin-typed, advert-typed).
    for (const int typing : {0, 2000}) {
        const QString suffix = typing > 0 ? QStringLiteral("-typed") : QString();
        const QByteArray signinName = (QStringLiteral("signin") + suffix).toLatin1();
        const QByteArray advertName = (QStringLiteral("advert") + suffix).toLatin1();
        if (!wanted(signinName.constData()) && !wanted(advertName.constData()))
            continue;
        QList<Sample> signIns, adverts;
        for (int i = 0; i < runs; ++i) {
            QProcess child;
            child.setProcessChannelMode(QProcess::SeparateChannels);
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--child-signin"), QString::number(typing)});
            child.waitForFinished(120000);
            const auto m =
                QRegularExpression(QStringLiteral("signin (\\S+) advert (\\S+) connects (\\d+) requests (\\d+) "
                                                  "bytes (\\d+) advert-connects (\\d+) advert-requests (\\d+) "
                                                  "advert-bytes (\\d+)"))
                    .match(QString::fromUtf8(child.readAllStandardOutput()));
            Sample s, a;
            if (m.hasMatch()) {
                s.ms = m.captured(1).toDouble();
                a.ms = m.captured(2).toDouble();
                s.traffic = {m.captured(3).toLongLong(), m.captured(4).toLongLong(),
                             m.captured(5).toLongLong(), 0};
                a.traffic = {m.captured(6).toLongLong(), m.captured(7).toLongLong(),
                             m.captured(8).toLongLong(), 0};
            }
            signIns << s;
            adverts << a;
        }
        if (wanted(signinName.constData()))
            printLine(profile, signinName.constData(), signIns, 2);
        // The advert's count and picture are asked at once when the window is usable: one round trip more.
        if (wanted(advertName.constData()))
            printLine(profile, advertName.constData(), adverts, 3);
    }

    // The main window as a user has it, signed in as the demo dealer.
    const std::unique_ptr<TForm1> window = bench::openSignedIn(1500); // the opening advert comes and goes
    TForm1& form = *window;
    waitQuiet();

    if (wanted("search")) {
        const QString text = bench::searchTextWithRows(form);
        QList<Sample> samples;
        form.host().tabs()->setCurrentWidget(form.host().page(Tab::StokListesi));
        waitQuiet();
        for (int i = 0; !text.isEmpty() && i < runs; ++i) {
            pause(1000);
            const ServerConnection::Traffic start = ServerConnection::traffic();
            const qint64 ns = bench::searchByEnter(form, text);
            Sample s;
            s.ms = ns < 0 ? -1 : double(ns) / 1e6;
            s.traffic = since(start);
            samples << s;
        }
        printLine(profile, "search", samples, 1);
    }

    struct TabMeasure
    {
        const char* name;
        QWidget* page;
        Tab tab;
    };
    const std::vector<TabMeasure> tabs = {
        {"basket", form.host().page(Tab::Sepet), Tab::Sepet},
        {"orders", form.host().page(Tab::OncekiSiparisler), Tab::OncekiSiparisler},
        {"statement", form.host().page(Tab::CariEkstre), Tab::CariEkstre},
        {"new", form.host().page(Tab::YeniStoklar), Tab::YeniStoklar},
        {"campaign", form.host().page(Tab::KampanyaliStoklar), Tab::KampanyaliStoklar},
        {"announcements", form.host().page(Tab::Duyurular), Tab::Duyurular},
        {"files", form.host().page(Tab::Dosyalar), Tab::Dosyalar},
    };
    for (const TabMeasure& tab : tabs) {
        if (!wanted(tab.name) || form.host().tabs()->indexOf(tab.page) < 0)
            continue;
        QList<Sample> samples;
        for (int i = 0; i < runs; ++i) {
            form.host().tabs()->setCurrentWidget(form.host().page(Tab::StokListesi));
            waitQuiet();
            pause(1000);
            const ServerConnection::Traffic start = ServerConnection::traffic();
            QElapsedTimer t;
            t.start();
            form.host().tabs()->setCurrentWidget(tab.page);
            // A tab that loads only on its first showing (or by its button) loads again, as then.
            if (ServerConnection::traffic().requests == start.requests) {
                for (TableLoader* loader : form.host().findChildren<TableLoader*>())
                    if (loader->declaration().tab == tab.tab && !loader->isLoading())
                        loader->load();
            }
            waitQuiet();
            QCoreApplication::sendPostedEvents(&form, QEvent::UpdateRequest);
            Sample s;
            s.ms = double(t.nsecsElapsed()) / 1e6;
            s.traffic = since(start);
            samples << s;
        }
        printLine(profile, tab.name, samples, 1);
    }

    if (wanted("order")) {
        ServerConnection& bagc = form.bagc();
        const TSonucBilgisi bilgi = form.sbilgi();
        struct Choice
        {
            qint32 teslim = 0, kargo = 0, firma = 0;
        };
        const auto choice = callRemote<Choice>(
            bagc, Via::Clone, Connect::OpenOnce, [](TServerMethods1Client& c, Choice& out) {
                MemTable teslim, kargo, firms;
                if (!c.TeslimVer(teslim) || !c.KargoVer(kargo) || teslim.rowCount() == 0 ||
                    kargo.rowCount() == 0)
                    return false;
                out.teslim = qint32(teslim.intAt(0, teslim.columnIndex(u"KOD")));
                out.kargo = qint32(kargo.intAt(0, kargo.columnIndex(u"KOD")));
                if (!c.KargolarVer(out.kargo, firms) || firms.rowCount() == 0)
                    return false;
                out.firma = qint32(firms.intAt(0, firms.columnIndex(u"SIRANO")));
                return true;
            });
        QList<Sample> samples;
        for (int i = 0; choice.succeeded() && i < runs; ++i) {
            // A line in the basket first (not timed).
            callRemote(bagc, Via::Clone, Connect::OpenOnce, [&](TServerMethods1Client& c) {
                return c.SepetEkle(bilgi, bilgi.CARINO(), 7, {}, {}, 2, 18, 0, 0, bilgi.Sirano(), 0)
                    .has_value();
            });
            pause(1000);
            const ServerConnection::Traffic start = ServerConnection::traffic();
            QElapsedTimer t;
            t.start();
            const auto sent =
                callRemote<bool>(bagc, Via::Clone, Connect::Retry, [&](TServerMethods1Client& c) {
                    return c.SiparisKaydet(bilgi, bilgi.CARINO(), choice.value.teslim, choice.value.kargo,
                                           QStringLiteral("bench"), bilgi.Sirano(), choice.value.firma);
                });
            const auto basket =
                callRemote<MemTable>(bagc, Via::Clone, Connect::Retry,
                                     [carino = bilgi.CARINO()](TServerMethods1Client& c, MemTable& out) {
                                         return c.SepetVer(carino, out);
                                     });
            Sample s;
            s.ms = sent.succeeded() && sent.value && basket.succeeded() ? double(t.nsecsElapsed()) / 1e6 : -1;
            s.traffic = since(start);
            samples << s;
        }
        printLine(profile, "order", samples, 2);
    }
    std::_Exit(0); // the window's exit sequence (questions, the exit call) is not measured
#endif
}
