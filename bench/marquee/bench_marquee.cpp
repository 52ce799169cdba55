// CPU cost of the news line while it scrolls, against a naive variant that repaints the whole strip
// every step. Same window, same item, same run; prints CPU milliseconds per second of scrolling.
//
//   bench_marquee [--seconds N] [--only timer|naive|uncached|incremental]
//   (default 10 s per variant; offscreen platform unless one is set)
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
#include <ctime>

using namespace kestrova;

namespace {

const char* const kNewsText =
    "<b>Kestrova</b> &bull; Yeni kampanya: <font color=\"#C00000\">fren balatalarında %15 indirim</font> "
    "&ndash; ayrıntılar için <a href=\"https://www.example.com/kampanya\"><u>tıklayınız</u></a> "
    "&bull; <i>Kargo kesim saati 16:00</i> &bull; Fiyatlar KDV hariçtir &bull; Yeni ürünler sekmesine "
    "bakınız &copy; 2026";

double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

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
    void scrollPicture(int dx, int dy) override
    {
        ++steps;
        if (m_variant == Variant::Incremental)
            TRealTimeMarquee::scrollPicture(dx, dy);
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
    double wallSeconds = 0;
    long steps = 0;
    long paints = 0;
    double paintedPixels = 0;
};

// Runs the event loop for `seconds` and answers the process CPU time and wall time it took.
Result measureEventLoop(int seconds)
{
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    QElapsedTimer wall;
    wall.start();
    const double cpuStart = processCpuSeconds();
    loop.exec();
    Result result;
    result.cpuSeconds = processCpuSeconds() - cpuStart;
    result.wallSeconds = wall.nsecsElapsed() / 1e9;
    return result;
}

Result run(Variant variant, int seconds)
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("bench"));
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* kayanyazi = new MeasuredMarquee(variant);
    layout->addWidget(kayanyazi);
    configureNewsLine(*kayanyazi);
    window.resize(1600, 40);
    window.show();

    // Settle the first paints before measuring.
    QApplication::processEvents();
    showNewsText(*kayanyazi, QString::fromUtf8(kNewsText));
    QEventLoop warmUp;
    QTimer::singleShot(500, &warmUp, &QEventLoop::quit);
    warmUp.exec();

    kayanyazi->steps = 0;
    kayanyazi->paints = 0;
    kayanyazi->paintedPixels = 0;
    Result result = measureEventLoop(seconds);
    result.steps = kayanyazi->steps;
    result.paints = kayanyazi->paints;
    result.paintedPixels = kayanyazi->paintedPixels;
    kayanyazi->setActive(false);
    return result;
}

// The cost of waking up every 10 ms with nothing to do: the floor under every variant.
Result runTimerOnly(int seconds)
{
    long steps = 0;
    QTimer tick;
    tick.setSingleShot(true);
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        ++steps;
        tick.start(10);
    });
    tick.start(10);
    Result result = measureEventLoop(seconds);
    tick.stop();
    result.steps = steps;
    return result;
}

void print(const char* name, const Result& r)
{
    std::printf("%-28s %8.2f ms CPU per s   %6ld steps (%5.1f/s)   %6.1f us CPU per step   %8.0f px painted "
                "per step\n",
                name, 1000.0 * r.cpuSeconds / r.wallSeconds, r.steps, r.steps / r.wallSeconds,
                r.steps ? 1e6 * r.cpuSeconds / r.steps : 0.0, r.steps ? r.paintedPixels / r.steps : 0.0);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption secondsOption("seconds", "Seconds of scrolling per variant.", "N", "10");
    parser.addOption(secondsOption);
    const QCommandLineOption variantOption("only", "Run one variant: timer, naive, uncached, incremental.",
                                           "NAME");
    parser.addOption(variantOption);
    parser.process(app);
    const int seconds = std::max(1, parser.value(secondsOption).toInt());

    std::printf("news line: 1600 x 40 px, one HTML item, Arial 24 px, Spacing 5, Interval 10 ms, Step 1, "
                "%d s per variant, platform %s\n",
                seconds, qPrintable(QGuiApplication::platformName()));
    const QString only = parser.value(variantOption);
    auto wanted = [&](const char* name) { return only.isEmpty() || only == QLatin1String(name); };
    Result floor, naive, uncached, incremental;
    if (wanted("timer"))
        floor = runTimerOnly(seconds);
    if (wanted("naive"))
        naive = run(Variant::NaiveCached, seconds);
    if (wanted("uncached"))
        uncached = run(Variant::NaiveUncached, seconds);
    if (wanted("incremental"))
        incremental = run(Variant::Incremental, seconds);
    auto perSecond = [](const Result& r) { return r.wallSeconds > 0 ? r.cpuSeconds / r.wallSeconds : 0.0; };
    if (wanted("timer"))
        print("10 ms timer alone (floor)", floor);
    if (wanted("naive"))
        print("naive: whole strip", naive);
    if (wanted("uncached"))
        print("naive: whole strip, no cache", uncached);
    if (wanted("incremental"))
        print("scroll + uncovered strip", incremental);
    if (!only.isEmpty())
        return 0;
    auto verdict = [](double percent) { return percent <= 25.0 ? "met" : "NOT met"; };
    const double ratio = 100.0 * perSecond(incremental) / perSecond(naive);
    const double ratioUncached = 100.0 * perSecond(incremental) / perSecond(uncached);
    const double aboveFloor =
        100.0 * (perSecond(incremental) - perSecond(floor)) / (perSecond(naive) - perSecond(floor));
    std::printf("scrolling CPU / naive whole strip (cached pictures):   %5.1f %%  target <= 25 %%: %s\n",
                ratio, verdict(ratio));
    std::printf("scrolling CPU / naive whole strip (HTML drawn afresh): %5.1f %%  target <= 25 %%: %s\n",
                ratioUncached, verdict(ratioUncached));
    std::printf("same as the first, timer floor taken off both:         %5.1f %%\n", aboveFloor);
    std::printf("timer floor as a share of the scrolling variant:       %5.1f %%\n",
                100.0 * perSecond(floor) / perSecond(incremental));
    return 0;
}
