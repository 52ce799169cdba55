// CPU cost of the news line while it scrolls, against a naive variant that repaints the whole strip
// every step. Same window, same item, same run; prints CPU milliseconds per second of scrolling.
//
//   bench_marquee [--seconds N]   (default 10 s per variant; offscreen platform unless one is set)
#include "bench/CpuTime.h"
#include "widgets/marquee/Marquee.h"
#include "widgets/marquee/NewsLine.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <vector>

using namespace kestrova;

using kestrova::bench::processCpuSeconds;
using kestrova::bench::threadCpuSeconds;

namespace {

const char* const kNewsText =
    "<b>Kestrova</b> &bull; Yeni kampanya: <font color=\"#C00000\">fren balatalarında %15 indirim</font> "
    "&ndash; ayrıntılar için <a href=\"https://www.example.com/kampanya\"><u>tıklayınız</u></a> "
    "&bull; <i>Kargo kesim saati 16:00</i> &bull; Fiyatlar KDV hariçtir &bull; Yeni ürünler sekmesine "
    "bakınız &copy; 2026";

// The CPU the program spends handling events (the timer's, the repaints'), counted where the
// application hands each event out. What the process uses besides is the event loop's waiting and the
// system's cost of putting the thread to sleep and waking it: the same for every variant and, on a
// virtual machine, often most of the whole.
class MeasuredApplication final : public QApplication
{
public:
    using QApplication::QApplication;
    double handlingSeconds() const { return m_handling; }
    bool notify(QObject* receiver, QEvent* event) override
    {
        if (m_depth++ > 0) {
            const bool done = QApplication::notify(receiver, event);
            --m_depth;
            return done;
        }
        const double start = threadCpuSeconds();
        const bool done = QApplication::notify(receiver, event);
        m_handling += threadCpuSeconds() - start;
        --m_depth;
        return done;
    }

private:
    int m_depth = 0;
    double m_handling = 0;
};

MeasuredApplication* g_app = nullptr;

enum class Variant {
    Incremental,   // the control as it is: scroll the screen, paint the uncovered strip
    NaiveCached,   // whole strip every step, items copied from their rendered pictures
    NaiveUncached, // whole strip every step, the HTML drawn afresh each time
};

class MeasuredMarquee final : public TRealTimeMarquee
{
public:
    explicit MeasuredMarquee(Variant variant) : m_variant(variant) {}
    long steps = 0;
    long paints = 0;
    double paintedPixels = 0;

protected:
    void scrollPicture(int dx, int dy, const QRect& area) override
    {
        ++steps;
        if (m_variant == Variant::Incremental)
            TRealTimeMarquee::scrollPicture(dx, dy, area);
        else
            update(); // the whole strip, every step
    }
    void paintEvent(QPaintEvent* event) override
    {
        ++paints;
        for (const QRect& r : event->region())
            paintedPixels += double(r.width()) * r.height();
        TRealTimeMarquee::paintEvent(event);
    }
    void paintArea(QPainter& painter, const QRect& area) override
    {
        if (m_variant != Variant::NaiveUncached) {
            TRealTimeMarquee::paintArea(painter, area);
            return;
        }
        painter.fillRect(area, Color());
        painter.setFont(font());
        painter.setPen(FontColor());
        const int inset = QFontMetrics(font(), this).averageCharWidth() / 2;
        for (int i = 0; i < visibleCount(); ++i) {
            const QRect at = itemRect(i);
            if (at.isNull() || !at.intersects(area))
                continue;
            TSimpleHTML document(Items().GetItems(0)->Text());
            HtmlCanvas canvas(painter);
            document.Draw(canvas, at.adjusted(inset, 0, -inset, 0));
        }
    }

private:
    Variant m_variant;
};

struct Result
{
    double cpuSeconds = 0;
    double eventCpuSeconds = 0;
    double wallSeconds = 0;
    long steps = 0;
    long paints = 0;
    double paintedPixels = 0;
};

// Runs the event loop for `milliseconds` and answers the process CPU time and wall time it took.
Result measureEventLoop(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    QElapsedTimer wall;
    wall.start();
    const double cpuStart = processCpuSeconds();
    const double eventsStart = g_app->handlingSeconds();
    loop.exec();
    Result result;
    result.cpuSeconds = processCpuSeconds() - cpuStart;
    result.eventCpuSeconds = g_app->handlingSeconds() - eventsStart;
    result.wallSeconds = wall.nsecsElapsed() / 1e9;
    return result;
}

// Something that can be switched on for a round and reports what it did.
class Contender
{
public:
    virtual ~Contender() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void collect(Result& total) = 0;
};

// The news line in a 1600 x 40 window, as the main window has it.
class MarqueeContender final : public Contender
{
public:
    explicit MarqueeContender(Variant variant)
    {
        m_window.setWindowTitle(QStringLiteral("bench"));
        auto* layout = new QVBoxLayout(&m_window);
        layout->setContentsMargins(0, 0, 0, 0);
        m_marquee = new MeasuredMarquee(variant);
        layout->addWidget(m_marquee);
        configureNewsLine(*m_marquee);
        m_window.resize(1600, 40);
        m_window.show();
        QApplication::processEvents();
        showNewsText(*m_marquee, QString::fromUtf8(kNewsText));
        m_marquee->setActive(false);
    }
    void start() override { m_marquee->setActive(true); }
    void stop() override { m_marquee->setActive(false); }
    void collect(Result& total) override
    {
        total.steps += m_marquee->steps;
        total.paints += m_marquee->paints;
        total.paintedPixels += m_marquee->paintedPixels;
        m_marquee->steps = 0;
        m_marquee->paints = 0;
        m_marquee->paintedPixels = 0;
    }

private:
    QWidget m_window;
    MeasuredMarquee* m_marquee;
};

// Waking up every 10 ms with nothing to do: the floor under every variant.
class TimerContender final : public Contender
{
public:
    TimerContender()
    {
        m_tick.setSingleShot(true);
        m_tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_tick, &QTimer::timeout, [this] {
            ++m_steps;
            m_tick.start(10);
        });
    }
    void start() override { m_tick.start(10); }
    void stop() override { m_tick.stop(); }
    void collect(Result& total) override
    {
        total.steps += m_steps;
        m_steps = 0;
    }

private:
    QTimer m_tick;
    long m_steps = 0;
};

// Runs the contenders in turns of one second each, so that changes in the machine's load fall on all of
// them alike; the first turn of each is a warm-up and is not counted.
std::vector<Result> runRounds(const std::vector<Contender*>& contenders, int seconds)
{
    std::vector<Result> totals(contenders.size());
    for (int round = 0; round <= seconds; ++round) {
        for (size_t i = 0; i < contenders.size(); ++i) {
            contenders[i]->start();
            const Result turn = measureEventLoop(1000);
            contenders[i]->stop();
            Result discarded;
            Result& total = round == 0 ? discarded : totals[i];
            contenders[i]->collect(total);
            total.cpuSeconds += turn.cpuSeconds;
            total.eventCpuSeconds += turn.eventCpuSeconds;
            total.wallSeconds += turn.wallSeconds;
        }
    }
    return totals;
}

void print(const char* name, const Result& r)
{
    std::printf(
        "%-28s %8.2f ms CPU per s (%6.2f ms in events)   %6ld steps (%5.1f/s)   %6.1f us CPU per step "
        "(%6.1f in events)   %8.0f px painted per step\n",
        name, 1000.0 * r.cpuSeconds / r.wallSeconds, 1000.0 * r.eventCpuSeconds / r.wallSeconds, r.steps,
        r.steps / r.wallSeconds, r.steps ? 1e6 * r.cpuSeconds / r.steps : 0.0,
        r.steps ? 1e6 * r.eventCpuSeconds / r.steps : 0.0, r.steps ? r.paintedPixels / r.steps : 0.0);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    MeasuredApplication app(argc, argv);
    g_app = &app;
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption secondsOption(
        "seconds", "Seconds of scrolling per variant, in one-second turns.", "N", "10");
    parser.addOption(secondsOption);
    const QCommandLineOption onlyOption(
        "only", "Run one variant alone (for a profiler): timer, naive, uncached or scrolling.", "VARIANT");
    parser.addOption(onlyOption);
    parser.process(app);
    const int seconds = std::max(1, parser.value(secondsOption).toInt());

    std::printf("news line: 1600 x 40 px, one HTML item, Arial 24 px, Spacing 5, Interval 10 ms, Step 1, "
                "%d s per variant, platform %s\n",
                seconds, qPrintable(QGuiApplication::platformName()));
    TimerContender timer;
    MarqueeContender naiveMarquee(Variant::NaiveCached);
    MarqueeContender uncachedMarquee(Variant::NaiveUncached);
    MarqueeContender scrollingMarquee(Variant::Incremental);
    if (parser.isSet(onlyOption)) {
        const QString only = parser.value(onlyOption);
        Contender* chosen = only == "timer"       ? static_cast<Contender*>(&timer)
                            : only == "naive"     ? &naiveMarquee
                            : only == "uncached"  ? &uncachedMarquee
                            : only == "scrolling" ? &scrollingMarquee
                                                  : nullptr;
        if (!chosen) {
            std::fprintf(stderr, "unknown variant: %s\n", qPrintable(only));
            return 2;
        }
        print(qPrintable(only), runRounds({chosen}, seconds)[0]);
        return 0;
    }
    const std::vector<Result> results =
        runRounds({&timer, &naiveMarquee, &uncachedMarquee, &scrollingMarquee}, seconds);
    const Result& floor = results[0];
    const Result& naive = results[1];
    const Result& uncached = results[2];
    const Result& incremental = results[3];
    auto perSecond = [](const Result& r) { return r.wallSeconds > 0 ? r.cpuSeconds / r.wallSeconds : 0.0; };
    print("10 ms timer alone (floor)", floor);
    print("naive: whole strip", naive);
    print("naive: whole strip, no cache", uncached);
    print("scroll + uncovered strip", incremental);
    auto verdict = [](double percent) { return percent <= 25.0 ? "met" : "NOT met"; };
    auto eventsPerSecond = [](const Result& r) {
        return r.wallSeconds > 0 ? r.eventCpuSeconds / r.wallSeconds : 0.0;
    };
    auto ratioLine = [&](const char* what, double mine, double theirs) {
        const double percent = theirs > 0 ? 100.0 * mine / theirs : 0.0;
        std::printf("%-66s %6.1f %%  target <= 25 %%: %s\n", what, percent, verdict(percent));
    };
    ratioLine("scrolling / naive whole strip drawing the HTML, process CPU:", perSecond(incremental),
              perSecond(uncached));
    ratioLine("scrolling / naive whole strip drawing the HTML, CPU handling events:",
              eventsPerSecond(incremental), eventsPerSecond(uncached));
    ratioLine("scrolling / naive whole strip from the items' pictures, process CPU:", perSecond(incremental),
              perSecond(naive));
    ratioLine("scrolling / naive whole strip from the items' pictures, CPU handling events:",
              eventsPerSecond(incremental), eventsPerSecond(naive));
    std::printf("waking every 10 ms with nothing to do costs %.1f us of CPU per wake-up here (%.1f us of it "
                "handling events): "
                "%.0f %% of the scrolling variant's process CPU\n",
                floor.steps ? 1e6 * floor.cpuSeconds / floor.steps : 0.0,
                floor.steps ? 1e6 * floor.eventCpuSeconds / floor.steps : 0.0,
                perSecond(incremental) > 0 ? 100.0 * perSecond(floor) / perSecond(incremental) : 0.0);
    return 0;
}
