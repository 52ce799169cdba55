// How long the window stops answering: a watchdog on the UI thread (a 2 ms timer) notes the longest
// gap of the event loop while the real main window, signed in against a local reference server,
//   - loads each tab (the stock tab by a search, the statement by its "Göster"),
//   - sends a basket (confirmation answered "Evet"),
//   - meets a server that is gone (the basket tab shown while the port is closed),
//   - meets a host that drops every packet (the same against a listening socket whose queue is full:
//     the connection attempts hang until their timeout).
// Each case prints "<case> | longest stall N ms" (the gap less the timer's own 2 ms and less the time
// the thread waited for a core; the median of the runs, with the worst run beside it). Target: ≤ 50 ms. The
// connection retries pause as the product does (500 ms), so the failures take their whole time; the dropped
// connection runs once. Usage: bench_ui_stall [runs] [--quick] [--trace]   (runs: 3 by default; --quick:
// without the dropped connection; --trace: the events that held the UI thread, see TracingApplication)
#include "account/Tacilisreklam.h"
#include "app/TForm1.h"
#include "app/Tseccari.h"
#include "bench/MainWindowSession.h"
#include "bench/UiWatchdog.h"
#include "catalogue/Sepet.h"
#include "common/MessageDialog.h"
#include "remote/RemoteCall.h"
#include "remote/ServerConnection.h"
#include "remote/TServerMethods1Client.h"
#include "screen/AppSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QMap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <functional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace kestrova;

namespace {

// With --trace: tells what a gap between two ticks was made of (see TracingApplication).
void traceGap(qint64 gapMs, qint64 waitedMs);

void settle(int ms)
{
    bench::runUntil([] { return false; }, ms);
}

// No load running: no spinner of the window turning, no busy screen, no wait for a connection.
bool idle(TForm1& form)
{
    for (QWidget* w : form.findChildren<QWidget*>()) // Spinner has no meta-object of its own
        if (auto* s = dynamic_cast<Spinner*>(w); s && s->isAnimating())
            return false;
    for (Sepet* s : form.host().findChildren<Sepet*>())
        if (s->isBusy())
            return false;
    return true;
}

// With --trace, a thread that looks at the UI thread once it has not handled an event for kLateMs:
// its state (S: asleep, R: ready or running), its system call and its kernel stack (readable as
// root). Asleep in a futex inside a paint, it waits for Qt's fill helpers; ready in poll, for a core.
constexpr qint64 kLateMs = 40;
std::atomic<qint64> g_beat{0};
QElapsedTimer g_clock;

void beat()
{
    g_beat = g_clock.elapsed();
}

void startSampler()
{
    g_clock.start();
    beat();
    std::thread([ui = ::gettid()] {
        qint64 reported = -1;
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            const qint64 last = g_beat;
            const qint64 late = g_clock.elapsed() - last;
            if (late < kLateMs || reported == last)
                continue;
            reported = last;
            auto read = [ui](const char* what) {
                QFile f(QStringLiteral("/proc/self/task/%1/%2").arg(ui).arg(QLatin1String(what)));
                return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).simplified()
                                                   : QString();
            };
            std::fprintf(stderr, "sample: late %lld ms state %s syscall %s wchan %s stack %s\n",
                         static_cast<long long>(late), qPrintable(read("stat").section(u' ', 2, 2)),
                         qPrintable(read("syscall").section(u' ', 0, 0)), qPrintable(read("wchan")),
                         qPrintable(read("stack").left(300)));
        }
    }).detach();
}

// With --trace, every event that holds the UI thread for longer than kTraceMs is printed with its
// receiver (to stderr), and beneath it the events handled within it (paints, nested loops) that took
// more than kPartMs, to find what a stall is made of.
constexpr qint64 kTraceMs = 15;
constexpr qint64 kPartMs = 3;

class TracingApplication : public QApplication
{
public:
    using QApplication::QApplication;
    bool trace = false;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (!trace)
            return QApplication::notify(receiver, event);
        const int type = event->type();
        // The event may delete its receiver (a deferred delete, a dialog's end).
        const char* className = receiver->metaObject()->className();
        const QPointer<QObject> alive(receiver);
        beat();
        QElapsedTimer t;
        t.start();
        const qint64 waitedBefore = bench::UiWatchdog::runQueueWaitNs() / 1000000;
        const int depth = m_depth++;
        const qsizetype mark = m_parts.size();
        const bool r = QApplication::notify(receiver, event);
        --m_depth;
        beat();
        const qint64 ms = t.elapsed() - (bench::UiWatchdog::runQueueWaitNs() / 1000000 - waitedBefore);
        if (depth == 0) {
            ++m_gapEvents;
            m_gapEventMs += ms;
            m_gapKinds[QStringLiteral("%1 to %2").arg(type).arg(QString::fromLatin1(className))]++;
            if (ms > kTraceMs) {
                std::fprintf(stderr, "trace: %lld ms event %d to %s\n", static_cast<long long>(ms), type,
                             qPrintable(describe(alive, className)));
                for (const QString& part : std::as_const(m_parts))
                    std::fprintf(stderr, "trace:   %s\n", qPrintable(part));
            }
            m_parts.clear();
        } else if (ms > kPartMs) {
            m_parts.insert(mark, QStringLiteral("%1%2 ms event %3 to %4")
                                     .arg(QString(2 * (depth - 1), u' '))
                                     .arg(ms)
                                     .arg(type)
                                     .arg(describe(alive, className)));
        }
        return r;
    }

    // Prints what the events since the last tick were, when the gap was long; starts a new count.
    void gap(qint64 gapMs, qint64 waitedMs)
    {
        if (trace && gapMs - waitedMs > kGapMs) {
            std::fprintf(stderr, "gap: %lld ms (%lld waiting for a core): %d events taking %lld ms:",
                         static_cast<long long>(gapMs), static_cast<long long>(waitedMs), m_gapEvents,
                         static_cast<long long>(m_gapEventMs));
            for (auto it = m_gapKinds.cbegin(); it != m_gapKinds.cend(); ++it)
                std::fprintf(stderr, " [%s x%d]", qPrintable(it.key()), it.value());
            std::fprintf(stderr, "\n");
        }
        m_gapEvents = 0;
        m_gapEventMs = 0;
        m_gapKinds.clear();
    }

private:
    static constexpr qint64 kGapMs = 30;

    static QString describe(QObject* o, const char* className)
    {
        if (!o)
            return QString::fromLatin1(className) + QStringLiteral(" (deleted)");
        QString name = QString::fromLatin1(className);
        if (!o->objectName().isEmpty())
            name += u'/' + o->objectName();
        if (QObject* parent = o->parent()) {
            name += QStringLiteral(" (in %1").arg(QString::fromLatin1(parent->metaObject()->className()));
            if (!parent->objectName().isEmpty())
                name += u'/' + parent->objectName();
            name += u')';
        }
        return name;
    }

    int m_depth = 0;
    QStringList m_parts;
    int m_gapEvents = 0;
    qint64 m_gapEventMs = 0;
    QMap<QString, int> m_gapKinds;
};

void traceGap(qint64 gapMs, qint64 waitedMs)
{
    beat();
    static_cast<TracingApplication*>(qApp)->gap(gapMs, waitedMs);
}

// The figures of one case over its runs.
struct Stalls
{
    QList<qint64> runs;
    bool finished = true;
};

QMap<QString, Stalls>& results()
{
    static QMap<QString, Stalls> r;
    return r;
}
QStringList& order()
{
    static QStringList o;
    return o;
}

void report()
{
    for (const QString& name : order()) {
        const Stalls& s = results()[name];
        std::printf("%s | longest stall %lld ms", qPrintable(name.leftJustified(34)),
                    static_cast<long long>(bench::median(s.runs)));
        if (s.runs.size() > 1)
            std::printf("  (median of %lld runs; worst %lld ms)", static_cast<long long>(s.runs.size()),
                        static_cast<long long>(*std::max_element(s.runs.begin(), s.runs.end())));
        std::printf("%s\n", s.finished ? "" : "  (did not finish in time)");
    }
    std::fflush(stdout);
}

// Watches `action` and what follows it until `done` (then a short quiet time for the paints).
void measure(const QString& name, const std::function<void()>& action, const std::function<bool()>& done,
             int timeoutMs = 30000)
{
    if (static_cast<TracingApplication*>(qApp)->trace)
        std::fprintf(stderr, "case: %s\n", qPrintable(name));
    bench::UiWatchdog dog;
    dog.onGap([](qint64 gapNs, qint64 waitedNs) { traceGap(gapNs / 1000000, waitedNs / 1000000); });
    dog.start();
    action();
    const bool finished = bench::runUntil(done, timeoutMs);
    settle(100);
    if (!order().contains(name))
        order() << name;
    Stalls& s = results()[name];
    s.runs << qRound64(dog.stop());
    s.finished = s.finished && finished;
}

// A TCP port that accepts no connection and answers no packet: a listening socket whose accept queue
// is full, so the kernel drops further connection requests without a refusal.
struct DroppingPort
{
    int listener = -1;
    QList<int> fillers;
    quint16 port = 0;
    DroppingPort()
    {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(listener, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(listener, 0) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        for (int i = 0; i < 3; ++i) {
            const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(c, reinterpret_cast<sockaddr*>(&a), len);
            fillers << c;
        }
        port = ntohs(a.sin_port);
    }
    ~DroppingPort()
    {
        for (int c : fillers)
            ::close(c);
        if (listener >= 0)
            ::close(listener);
    }
};

// A port nothing listens on: bound, then closed again.
quint16 closedPort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(s, reinterpret_cast<sockaddr*>(&a), len);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

// Puts three lines of the new stock list into the signed-in account's basket, marked.
bool fillBasket(TForm1& form)
{
    const std::unique_ptr<ServerConnection> c = form.bagc().clone();
    const TSonucBilgisi bilgi = form.sbilgi();
    return callOn(*c, Connect::OpenOnce,
                  [&](TServerMethods1Client& client) {
                      MemTable stocks;
                      if (!client.SepetHepsiniSil(bilgi) || !client.YenilerVer(bilgi.CARINO(), stocks) ||
                          stocks.rowCount() < 3)
                          return false;
                      const int stokno = stocks.columnIndex(u"STOK_STOKNO");
                      for (int row = 0; row < 3; ++row)
                          if (client.SepetEkle(bilgi, bilgi.CARINO(), qint32(stocks.intAt(row, stokno)), {},
                                               {}, row + 1, 18, 0, 0, bilgi.Sirano(), 0) != 1)
                              return false;
                      return true;
                  })
        .succeeded();
}

// Answers the order confirmation with "Evet" once it offers it.
void confirmWhenAsked()
{
    auto* timer = new QTimer(qApp);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* d = qobject_cast<QDialog*>(w);
            if (!d || !d->isVisible() || d->objectName() != u"ONAYSIP")
                continue;
            auto* evet = d->findChild<QPushButton*>(QStringLiteral("evet"));
            if (evet && evet->isEnabled() && evet->isDefault()) {
                timer->stop();
                timer->deleteLater();
                evet->click();
            }
        }
    });
    timer->start();
}

int messagesShown()
{
    return int(MessageDialog::shown().size());
}

// The failure case: the window's connection points at `port`; the basket tab is shown (its load
// connects) and the case ends when the failure has been told.
void failure(TForm1& form, const QString& name, quint16 port, int timeoutMs)
{
    const quint16 serverPort = form.bagc().profile().port;
    form.host().tabs()->setCurrentWidget(form.host().page(Tab::StokListesi));
    bench::runUntil([&] { return idle(form); }, 10000);
    form.bagc().setPort(port);
    const int before = messagesShown();
    measure(
        name, [&] { form.host().tabs()->setCurrentWidget(form.host().page(Tab::Sepet)); },
        [&] { return messagesShown() > before && idle(form); }, timeoutMs);
    form.bagc().setPort(serverPort);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    TracingApplication app(argc, argv);
    bool quick = false;
    int runs = 3;
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--quick") == 0)
            quick = true;
        else if (qstrcmp(argv[i], "--trace") == 0) {
            app.trace = true;
            startSampler();
        } else
            runs = std::max(1, QString::fromLatin1(argv[i]).toInt());
    }
#ifndef KESTROVA_SERVER_PROGRAM
    std::fprintf(stderr, "built without the reference server\n");
    return 1;
#else
    bench::BenchServer server(QStringLiteral(KESTROVA_SERVER_PROGRAM));
    if (!server.start(QStringLiteral("small"))) {
        std::fprintf(stderr, "the reference server did not start\n");
        return 1;
    }
    if (!bench::prepareSignIn(server)) {
        std::fprintf(stderr, "could not register this computer with the reference server\n");
        return 1;
    }
    // Messages are recorded and answered at once: a box waiting for a click is no stall of the loop.
    MessageDialog::setUnattended(true);
    bench::dismissWhenShown<Tacilisreklam>();
    bench::signInWhenAsked();

    QElapsedTimer clock;
    clock.start();
    TForm1 form; // runs the login
    form.resize(1366, 768);
    form.show();
    if (!bench::runUntil([&] { return bench::startedUp(form); }, 60000)) {
        std::fprintf(stderr, "the start-up did not finish\n");
        return 1;
    }
    bench::runUntil([&] { return idle(form); }, 10000);
    settle(300);

    // Each tab's load.
    for (int run = 0; run < runs; ++run)
        for (int i = 0; i < form.host().tabs()->count(); ++i) {
            QWidget* page = form.host().tabs()->widget(i);
            // The counter in front of the name changes from run to run.
            const QString caption = form.host().tabs()->tabText(i).section(u'=', -1);
            if (page == form.host().page(Tab::SanalPos))
                continue; // a web page, not a load of ours
            measure(
                QStringLiteral("tab %1").arg(caption),
                [&] {
                    form.host().tabs()->setCurrentWidget(page);
                    if (page == form.host().page(Tab::StokListesi)) {
                        form.host().araedit()->setText(QStringLiteral("FREN"));
                        form.host().aratus()->click();
                    } else if (page == form.host().page(Tab::CariEkstre)) {
                        for (QPushButton* b : page->findChildren<QPushButton*>())
                            if (b->text() == u"Göster")
                                b->click();
                    }
                },
                [&] { return idle(form); });
        }

    // A basket sent.
    Sepet* sepet = form.host().findChild<Sepet*>();
    for (int run = 0; run < runs; ++run) {
        if (!sepet || !fillBasket(form)) {
            std::fprintf(stderr, "could not fill the basket\n");
            return 1;
        }
        form.host().tabs()->setCurrentWidget(form.host().page(Tab::StokListesi));
        form.host().tabs()->setCurrentWidget(form.host().page(Tab::Sepet));
        bench::runUntil([&] { return idle(form) && sepet->sepet.rowCount() == 3; }, 10000);
        // The type's firms come from the server: the firm is chosen once they are in the list.
        if (const auto radios = sepet->boxkargo->findChildren<QRadioButton*>(); !radios.isEmpty())
            radios.first()->click();
        bench::runUntil([&] { return idle(form) && sepet->kargocombo->count() > 1; }, 10000);
        if (sepet->kargocombo->count() > 1)
            sepet->kargocombo->setCurrentIndex(1);
        sepet->aciklamagir->setPlainText(QStringLiteral("Ölçüm"));
        settle(200);
        {
            const int before = messagesShown();
            confirmWhenAsked();
            measure(
                QStringLiteral("basket send"), [&] { sepet->Button1->click(); },
                [&] {
                    return messagesShown() > before && idle(form) && sepet->Button1->isEnabled() &&
                           sepet->sepet.rowCount() == 0;
                });
            const auto last = MessageDialog::lastShown();
            if (!last || last->text != u"Siparişiniz Gönderildi !")
                std::fprintf(stderr, "the send answered: %s\n", last ? qPrintable(last->text) : "nothing");
        }
    }

    for (int run = 0; run < runs; ++run)
        failure(form, QStringLiteral("failed connection (port closed)"), closedPort(), 60000);
    if (!quick) {
        DroppingPort dropping;
        failure(form, QStringLiteral("dropped connection (no answer)"), dropping.port, 180000);
    }
    report();
    std::printf("total %lld ms\n", static_cast<long long>(clock.elapsed()));
    std::fflush(stdout);
    // The exit notice and its question are not part of the figures.
    std::_Exit(0);
#endif
}
