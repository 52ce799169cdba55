// The scrolling marquee driven tick by tick through a hand-fired ticker: no real time passes.
#include "common/Shell.h"
#include "widgets/marquee/Marquee.h"
#include "widgets/marquee/NewsLine.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace kestrova;

// Lets gtest print QString values in failure messages as quoted UTF-8 text rather than as raw
// bytes.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Shared through a shared_ptr between the fixture and each FakeTicker, so the test can still
// inspect and fire the pending callback after the marquee has taken ownership of the ticker.
struct TickerState
{
    // True from arm until cancel, or until tick clears it before firing.
    bool armed = false;
    // The milliseconds of the most recent arm call.
    int interval = 0;
    // Counts every arm call, so a test can check that adding an item armed the timer exactly once.
    int arms = 0;
    // The callback from the last arm call; cancel sets it to null.
    std::function<void()> fire;
};

// Records each arm call instead of starting a timer, so nothing fires until the test calls tick.
class FakeTicker final : public MarqueeTicker
{
public:
    explicit FakeTicker(std::shared_ptr<TickerState> state) : m_state(std::move(state)) {}
    void arm(int milliseconds, std::function<void()> fire) override
    {
        m_state->armed = true;
        m_state->interval = milliseconds;
        ++m_state->arms;
        m_state->fire = std::move(fire);
    }
    void cancel() override
    {
        m_state->armed = false;
        m_state->fire = nullptr;
    }

private:
    std::shared_ptr<TickerState> m_state;
};

// Keeps every target passed to open and always reports success, so a test can check whether a link
// click reached the shell.
class FakeShell final : public Shell
{
public:
    bool open(const QString& target, const QStringList&) override
    {
        opened << target;
        return true;
    }
    QStringList opened;
};

// Two distinct colours so that a pixel check can tell a box from the background.
const QRgb kBackground = qRgb(255, 255, 255);
const QRgb kBox = qRgb(0, 0, 255);

class MarqueeTest : public ::testing::Test
{
protected:
    // Every item is drawn as a solid blue box of Tag() pixels by 10 inside a 100 by 20 control, so
    // item lengths and positions are plain arithmetic.
    void SetUp() override
    {
        marquee = std::make_unique<TRealTimeMarquee>();
        marquee->setTicker(std::make_unique<FakeTicker>(ticker));
        marquee->setColor(QColor::fromRgb(kBackground));
        // Owner-drawn boxes have exact lengths (the tag) and no font in them.
        marquee->setOnDrawItem([](TMarqueeItem* item, QImage& bitmap) {
            // The tag becomes the bitmap width, so an item's length along the scroll equals its
            // tag.
            bitmap = QImage(item->Tag(), 10, QImage::Format_RGB32);
            bitmap.fill(kBox);
        });
        marquee->resize(100, 20);
        marquee->show();
    }

    // Adds an owner-drawn item whose length along the scroll is `length` pixels.
    TMarqueeItem* addBox(int length)
    {
        TMarqueeItem* item = marquee->Items().Add();
        item->setTag(length);
        item->setStyle(msOwnerDraw);
        return item;
    }

    // Fires up to `count` ticks; answers how many fired.
    int tick(int count = 1)
    {
        // The loop stops as soon as the marquee no longer re-arms, so a stopped marquee returns
        // fewer ticks than asked.
        int fired = 0;
        while (fired < count && ticker->armed) {
            // Cleared before firing, so the loop continues only if the marquee arms again from
            // inside the callback.
            ticker->armed = false;
            // A copy is needed because the callback may call arm or cancel, which replace or clear
            // ticker->fire while it is running.
            auto fire = ticker->fire;
            fire();
            ++fired;
        }
        return fired;
    }

    // Declared before marquee, so it is destroyed after the marquee; FakeTicker also holds its own
    // reference to it.
    std::shared_ptr<TickerState> ticker = std::make_shared<TickerState>();
    std::unique_ptr<TRealTimeMarquee> marquee;
};

} // namespace

TEST_F(MarqueeTest, NewControlDefaults)
{
    // A control built without the fixture's setup, so these are the constructor's own values.
    TRealTimeMarquee fresh;
    EXPECT_EQ(fresh.size(), QSize(200, 20));
    EXPECT_FALSE(fresh.Active());
    EXPECT_EQ(fresh.Interval(), 10u);
    EXPECT_EQ(fresh.Step(), 1);
    EXPECT_EQ(fresh.Spacing(), 100);
    EXPECT_EQ(fresh.LoopSpacing(), 100);
    EXPECT_EQ(fresh.NumLoops(), 0u);
    EXPECT_EQ(fresh.Orientation(), moHorizontal);
    EXPECT_EQ(fresh.Items().Count(), 0);
}

TEST_F(MarqueeTest, EmptyListNeverArmsAndTheFirstItemStartsIt)
{
    marquee->setActive(true);
    EXPECT_FALSE(marquee->timerPending());
    EXPECT_EQ(ticker->arms, 0);
    // With no pending tick, a direct step must not create a visible item.
    marquee->step(); // a stray call without a pending tick changes nothing
    EXPECT_EQ(marquee->visibleCount(), 0);

    // Adding the first item to an active marquee arms once, at the default 10 ms.
    addBox(30);
    EXPECT_TRUE(marquee->timerPending());
    EXPECT_EQ(ticker->arms, 1);
    EXPECT_EQ(ticker->interval, 10);
    ASSERT_EQ(tick(), 1);
    EXPECT_EQ(marquee->visibleCount(), 1);
    EXPECT_EQ(marquee->loopsStarted(), 1u);
    // One tick at step 1 moves the newest item one pixel in.
    EXPECT_EQ(marquee->newestOffset(), 1);

    // Clearing the list cancels the pending tick and empties the view.
    marquee->Items().Clear();
    EXPECT_FALSE(marquee->timerPending());
    EXPECT_FALSE(ticker->armed);
    EXPECT_EQ(marquee->visibleCount(), 0);
}

TEST_F(MarqueeTest, InactiveOrHiddenDoesNotScroll)
{
    addBox(30);
    // Items alone do not start the timer; it is armed only once the marquee is active.
    EXPECT_FALSE(marquee->timerPending());
    marquee->setActive(true);
    EXPECT_TRUE(marquee->timerPending());
    // Hiding cancels the tick and showing arms it again; deactivating cancels it for good.
    marquee->hide();
    EXPECT_FALSE(ticker->armed);
    marquee->show();
    EXPECT_TRUE(ticker->armed);
    marquee->setActive(false);
    EXPECT_FALSE(ticker->armed);
    EXPECT_EQ(tick(), 0);
}

TEST_F(MarqueeTest, OneItemReentersExactlyWhenItsCopyHasLeft)
{
    // Length 30, a 100 px view and a loop gap of 100: the copy enters at offset 30 + 100 = 130,
    // exactly as the first copy's right edge reaches x = 0.
    addBox(30); // extent 100, loop gap 100
    QSignalSpy wraps(marquee.get(), &TRealTimeMarquee::wrapped);
    marquee->setActive(true);
    ASSERT_EQ(tick(129), 129);
    EXPECT_EQ(marquee->visibleCount(), 1);
    EXPECT_EQ(marquee->newestOffset(), 129);
    // x = 100 − 129 = −29, so only column 0 of the 30 px box is still on screen.
    EXPECT_EQ(marquee->itemRect(0), QRect(-29, 5, 30, 10)); // one pixel still in view
    EXPECT_EQ(wraps.count(), 0);

    // Tick 130 wraps: the offset resets to 0, the item starts again at x = 100, and wrapped fires
    // once.
    ASSERT_EQ(tick(), 1);
    EXPECT_EQ(marquee->visibleCount(), 1);
    EXPECT_EQ(marquee->newestIndex(), 0);
    EXPECT_EQ(marquee->newestOffset(), 0);
    EXPECT_EQ(marquee->oldestOffset(), 0);
    EXPECT_EQ(marquee->loopsStarted(), 2u);
    EXPECT_EQ(marquee->loopsEnded(), 1u);
    EXPECT_EQ(wraps.count(), 1);
    EXPECT_EQ(marquee->itemRect(0), QRect(100, 5, 30, 10)); // at the entry edge again
}

TEST_F(MarqueeTest, ItemsFollowEachOtherWithTheirGaps)
{
    marquee->setSpacing(10);     // 10 px
    marquee->setLoopSpacing(50); // 50 px
    addBox(20);
    addBox(40);
    marquee->setActive(true);
    // The gaps read back the spacing values, in pixels.
    EXPECT_EQ(marquee->gapBetweenItems(), 10);
    EXPECT_EQ(marquee->gapBetweenLoops(), 50);

    // Item 0 plus its 10 px gap is 30 px long, so item 1 enters only on tick 30.
    tick(29);
    EXPECT_EQ(marquee->visibleCount(), 1);
    tick(); // the first item and its gap have passed the entry edge
    EXPECT_EQ(marquee->visibleCount(), 2);
    EXPECT_EQ(marquee->newestIndex(), 1);
    EXPECT_EQ(marquee->newestOffset(), 0);

    // One loop is 20 + 10 + 40 = 70 px plus the 50 px loop gap, so item 0 comes in again at step
    // 120.
    tick(89); // step 119
    EXPECT_EQ(marquee->visibleCount(), 2);
    tick(); // step 120: the first item leaves and, after the loop gap, comes in again
    EXPECT_EQ(marquee->oldestIndex(), 1);
    // Item 1 entered at step 30, so its offset is 120 − 30 = 90 and its x is 100 − 90 = 10.
    EXPECT_EQ(marquee->oldestOffset(), 90);
    EXPECT_EQ(marquee->newestIndex(), 0);
    EXPECT_EQ(marquee->newestOffset(), 0);
    EXPECT_EQ(marquee->visibleCount(), 2);
    EXPECT_EQ(marquee->loopsStarted(), 2u);
    EXPECT_EQ(marquee->itemRect(0).x(), 100);
    EXPECT_EQ(marquee->itemRect(1).x(), 10);
}

TEST_F(MarqueeTest, OneLoopStopsAfterTheLastItemHasLeft)
{
    addBox(30);
    // One loop: the marquee must stop by itself once the item has left, without a second copy
    // entering.
    marquee->setNumLoops(1);
    QSignalSpy wraps(marquee.get(), &TRealTimeMarquee::wrapped);
    marquee->setActive(true);
    int steps = 0;
    // The 1000-step cap turns a marquee that never stops into a failure instead of an endless
    // loop.
    while (marquee->Active() && steps < 1000) {
        ASSERT_EQ(tick(), 1);
        ++steps;
        ASSERT_LE(marquee->visibleCount(), 1) << "the item came in a second time";
    }
    // 100 px of view plus 30 px of item is 130 steps; the counters reset to 0 when the marquee
    // stops.
    EXPECT_EQ(steps, 130);
    EXPECT_FALSE(marquee->Active());
    EXPECT_EQ(marquee->loopsStarted(), 0u);
    EXPECT_EQ(marquee->loopsEnded(), 0u);
    EXPECT_EQ(marquee->visibleCount(), 0);
    EXPECT_EQ(wraps.count(), 1);
    EXPECT_FALSE(ticker->armed);
}

TEST_F(MarqueeTest, StepZeroReadsOneAndLargeStepsMoveFurther)
{
    // A step of 0 reads back as 1 and 300 reads back as 255.
    marquee->setStep(0);
    EXPECT_EQ(marquee->Step(), 1);
    marquee->setStep(300);
    EXPECT_EQ(marquee->Step(), 255);
    marquee->setStep(7);
    addBox(30);
    marquee->setActive(true);
    // 3 ticks at step 7 give an offset of 21.
    tick(3);
    EXPECT_EQ(marquee->newestOffset(), 21);
}

// The value passed to setInterval, and the value that Interval() and the armed ticker must both
// show.
struct IntervalCase
{
    unsigned set;
    unsigned read;
};

class MarqueeInterval : public MarqueeTest, public ::testing::WithParamInterface<IntervalCase>
{
};

TEST_P(MarqueeInterval, IsClampedAndArmsTheTimer)
{
    marquee->setInterval(GetParam().set);
    EXPECT_EQ(marquee->Interval(), GetParam().read);
    addBox(10);
    marquee->setActive(true);
    // The clamped interval, not the raw one, reaches the ticker.
    EXPECT_EQ(unsigned(ticker->interval), GetParam().read);
}

// The name of each case comes from its input value; the large unsigned value checks the upper
// clamp.
INSTANTIATE_TEST_SUITE_P(Cases, MarqueeInterval,
                         ::testing::Values(IntervalCase{0, TRealTimeMarquee::kMinInterval},
                                           IntervalCase{25, 25},
                                           IntervalCase{4000000000u, TRealTimeMarquee::kMaxInterval}),
                         [](const auto& info) { return "set_" + std::to_string(info.param.set); });

TEST_F(MarqueeTest, PaintsItemsWhereTheStateSaysAndScrollsOnlyAStrip)
{
    addBox(30);
    marquee->setActive(true);
    // After 50 ticks the box starts at x = 100 − 50 = 50 and covers columns 50 to 79.
    tick(50);
    QImage picture = marquee->grab().toImage();
    EXPECT_EQ(picture.pixel(50, 10), kBox);
    EXPECT_EQ(picture.pixel(79, 10), kBox);
    EXPECT_EQ(picture.pixel(49, 10), kBackground);
    EXPECT_EQ(picture.pixel(80, 10), kBackground);
    // A 10 px box in a 20 px control is centred at (20 − 10) / 2 = 5, so it covers rows 5 to 14.
    EXPECT_EQ(picture.pixel(60, 4), kBackground); // centred across: rows 5..14
    EXPECT_EQ(picture.pixel(60, 15), kBackground);

    // Once the screen holds the picture, a step repaints only the strip it uncovered.
    struct PaintSpy : QObject
    {
        QRegion painted;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                painted += static_cast<QPaintEvent*>(event)->region();
            return false;
        }
    } spy;
    // Flushes pending paints first, so the spy sees only what the next step repaints.
    QApplication::processEvents();
    marquee->installEventFilter(&spy);
    tick();
    QApplication::processEvents();
    marquee->removeEventFilter(&spy);
    // A one-pixel step shifts the contents left and repaints only the uncovered rightmost column,
    // at full height.
    EXPECT_EQ(spy.painted.boundingRect(), QRect(99, 0, 1, 20));
}

TEST_F(MarqueeTest, RightToLeftEntersFromTheLeft)
{
    marquee->setLayoutDirection(Qt::RightToLeft);
    addBox(30);
    marquee->setActive(true);
    tick(10);
    // Right to left the item enters at the left edge: x = 10 − 30 = −20, so columns 0 to 9 show
    // the box.
    EXPECT_EQ(marquee->itemRect(0), QRect(-20, 5, 30, 10));
    const QImage picture = marquee->grab().toImage();
    EXPECT_EQ(picture.pixel(9, 10), kBox);
    EXPECT_EQ(picture.pixel(10, 10), kBackground);
}

TEST_F(MarqueeTest, VerticalMovesUpAndAlignsAcross)
{
    marquee->resize(100, 50);
    marquee->setOrientation(moVertical);
    TMarqueeItem* item = addBox(30);
    item->setAlignment(maRightOrBottom);
    marquee->setActive(true);
    tick(4);
    // Bottom-to-top movement: y = 50 − 4 = 46; right alignment puts the 30 px box at x = 100 − 30
    // = 70.
    EXPECT_EQ(marquee->itemRect(0), QRect(70, 46, 30, 10));
    // The loop is 10 px of item plus a 50 px gap, so by tick 64 the second loop has started and
    // the first copy has gone.
    tick(60);
    // Length along the scroll is the height (10); gap 50 = the client height.
    EXPECT_EQ(marquee->visibleCount(), 1);
    EXPECT_EQ(marquee->loopsStarted(), 2u);
}

TEST_F(MarqueeTest, ResizingAVerticalControlRewrapsText)
{
    marquee->setOrientation(moVertical);
    marquee->resize(120, 200);
    TMarqueeItem* item = marquee->Items().Add();
    item->setText(QStringLiteral("Yeni kampanya ürünleri ve duyurular için kampanyalar sekmesine bakınız"));
    const QSize narrow = item->Size();
    // Widening a vertical control unprepares the item, and its text wraps again into fewer lines
    // that are wider than before.
    marquee->resize(600, 200);
    EXPECT_FALSE(item->Prepared());
    const QSize wide = item->Size();
    EXPECT_LT(wide.height(), narrow.height());
    EXPECT_LE(narrow.width(), 120);
    EXPECT_GT(wide.width(), 120);
}

TEST_F(MarqueeTest, FontAndColourChangesRenderItemsAgain)
{
    TMarqueeItem* item = marquee->Items().Add();
    item->setText(QStringLiteral("Haber"));
    const int before = item->Length();
    QFont font = marquee->font();
    font.setPixelSize(40);
    // A new font unprepares the item; its length is measured again with the larger font.
    marquee->setFont(font);
    EXPECT_FALSE(item->Prepared());
    EXPECT_GT(item->Length(), before);
    // A colour change drops the bitmap; Size() renders it again with the new background colour.
    marquee->setColor(Qt::yellow);
    EXPECT_FALSE(item->Prepared());
    EXPECT_EQ(item->Bitmap().isNull(), true);
    item->Size();
    EXPECT_EQ(item->Bitmap().pixel(0, 0), qRgb(255, 255, 0));
}

TEST_F(MarqueeTest, StringsRoundTrip)
{
    marquee->Items().LoadFromStrings({"bir", "<b>iki</b>"}, msHTML);
    EXPECT_EQ(marquee->Items().Count(), 2);
    EXPECT_EQ(marquee->Items().GetItems(1)->Style(), msHTML);
    EXPECT_EQ(marquee->Items().SaveToStrings(), QStringList({"bir", "<b>iki</b>"}));
    // Deleting an item removes its string from the saved list.
    marquee->Items().Delete(0);
    EXPECT_EQ(marquee->Items().SaveToStrings(), QStringList({"<b>iki</b>"}));
}

TEST_F(MarqueeTest, BoldHtmlItemIsWiderThanPlain)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(24);
    marquee->setFont(font);
    marquee->Items().LoadFromStrings({"Kampanya", "<b>Kampanya</b>"}, msHTML);
    const QImage plain = marquee->Items().GetItems(0)->Bitmap();
    // Measuring Length() does not require the bitmap to exist.
    EXPECT_TRUE(plain.isNull()); // rendered only when needed
    EXPECT_GT(marquee->Items().GetItems(1)->Length(), marquee->Items().GetItems(0)->Length());
}

namespace {

// Brings a one-link HTML item fully into view and answers the link's centre in client coordinates.
QPoint bringLinkIntoView(TRealTimeMarquee& marquee, const std::function<int(int)>& tick)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(24);
    marquee.setFont(font);
    marquee.resize(400, 40);
    TMarqueeItem* item = marquee.Items().Add();
    item->setText(QStringLiteral("Duyuru: <a href=\"https://example.com/haber\">ayrıntılar</a>"));
    item->setStyle(msHTML);
    marquee.setActive(true);
    // Ticks the item's own length plus 10, so its trailing edge has entered the view.
    tick(item->Length() + 10);
    const QRect at = marquee.itemRect(0);
    // The link bounds are relative to the item, so the item's top-left turns them into client
    // coordinates.
    return at.topLeft() + item->Links()->GetBounds(0).center();
}

void sendMouse(QWidget& widget, QEvent::Type type, QPoint at)
{
    // A move carries no button; a press holds the left button in the button state; a release names
    // the left button with an empty button state.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    QMouseEvent event(type, QPointF(at), widget.mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

void click(QWidget& widget, QPoint at)
{
    sendMouse(widget, QEvent::MouseButtonPress, at);
    sendMouse(widget, QEvent::MouseButtonRelease, at);
}

} // namespace

TEST_F(MarqueeTest, HoveringALinkShowsTheHandAndClickingCallsTheHandler)
{
    const QPoint link = bringLinkIntoView(*marquee, [this](int n) { return tick(n); });
    EXPECT_EQ(marquee->linkAt(link), "https://example.com/haber");

    // Hovering over the link makes it active and shows the hand cursor; moving off it restores the
    // arrow.
    sendMouse(*marquee, QEvent::MouseMove, link);
    EXPECT_EQ(marquee->activeLink(), "https://example.com/haber");
    EXPECT_EQ(marquee->cursor().shape(), Qt::PointingHandCursor);
    sendMouse(*marquee, QEvent::MouseMove, QPoint(2, 2));
    EXPECT_EQ(marquee->activeLink(), "");
    EXPECT_EQ(marquee->cursor().shape(), Qt::ArrowCursor);

    QStringList handled;
    // With a link handler set, a click goes to the handler and the shell is never asked to open
    // anything.
    marquee->setOnLink([&](const QString& target) { handled << target; });
    FakeShell shell;
    Shell::setInstance(&shell);
    QSignalSpy clicks(marquee.get(), &TRealTimeMarquee::clicked);
    click(*marquee, link);
    // The fake is uninstalled before the local goes out of scope.
    Shell::setInstance(nullptr);
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(handled, QStringList({"https://example.com/haber"}));
    EXPECT_TRUE(shell.opened.isEmpty());
}

TEST_F(MarqueeTest, ClickOpensTheLinkThroughTheShellOnlyWhenOnALink)
{
    const QPoint link = bringLinkIntoView(*marquee, [this](int n) { return tick(n); });
    FakeShell shell;
    Shell::setInstance(&shell);
    QSignalSpy clicks(marquee.get(), &TRealTimeMarquee::clicked);

    // A click on the background still emits clicked but opens nothing.
    click(*marquee, QPoint(2, 2)); // background
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_TRUE(shell.opened.isEmpty());

    // Without a link handler, a click on a link opens it through the shell.
    click(*marquee, link);
    EXPECT_EQ(clicks.count(), 2);
    EXPECT_EQ(shell.opened, QStringList({"https://example.com/haber"}));
    Shell::setInstance(nullptr);
}

TEST_F(MarqueeTest, ChangingTextInViewKeepsTheNewestPlace)
{
    TMarqueeItem* item = addBox(30);
    marquee->setActive(true);
    // After 40 ticks the newest offset is 40.
    tick(40);
    item->setTag(60);
    item->Unprepare();
    marquee->Items().BeginUpdate();
    item->setText("x"); // any change re-renders and lays out again
    marquee->Items().EndUpdate();
    EXPECT_EQ(marquee->newestOffset(), 40);
    EXPECT_EQ(marquee->visibleCount(), 1);
    // The re-rendered 60 px item keeps offset 40, so x = 100 − 40 = 60.
    EXPECT_EQ(marquee->itemRect(0), QRect(60, 5, 60, 10));
}

TEST_F(MarqueeTest, ScrolledScreenMatchesAFullRepaint)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(16);
    marquee->setFont(font);
    marquee->setSpacing(20);
    marquee->resize(160, 24);
    marquee->Items().LoadFromStrings({"<b>Fren</b> &amp; <font color=red>debriyaj</font>", "<i>Kargo</i>"},
                                     msHTML);
    marquee->setActive(true);
    QApplication::processEvents();
    // Processing events after each tick lets every incremental strip repaint reach the screen.
    for (int i = 0; i < 300; ++i) {
        tick();
        QApplication::processEvents();
    }
    ASSERT_GE(marquee->visibleCount(), 1);
    // What the strips left on screen, against the whole picture painted afresh.
    const QImage screen =
        marquee->screen()->grabWindow(marquee->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage fresh = marquee->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(screen.size(), fresh.size());
    EXPECT_EQ(screen, fresh);
}

// Only the band the items cover is scrolled: items of other sizes across the scroll, coming in and
// going out, in every direction, must leave exactly what a full repaint draws.
TEST_F(MarqueeTest, ScrollingOnlyTheItemsBandLeavesWhatAFullRepaintDraws)
{
    struct Case
    {
        const char* name;
        TMarqueeOrientation orientation;
        Qt::LayoutDirection direction;
        int step;
    };
    for (const Case& c :
         {Case{"left", moHorizontal, Qt::LeftToRight, 1}, Case{"left by 3", moHorizontal, Qt::LeftToRight, 3},
          Case{"right", moHorizontal, Qt::RightToLeft, 2}, Case{"up", moVertical, Qt::LeftToRight, 2}}) {
        SCOPED_TRACE(c.name);
        // The fixture's own marquee shares this ticker state but has no items and is inactive, so
        // every arm here comes from m.
        TRealTimeMarquee m;
        m.setTicker(std::make_unique<FakeTicker>(ticker));
        m.setColor(QColor::fromRgb(kBackground));
        // Tag = length along the scroll * 1000 + size across; columns striped so that a shift shows.
        m.setOnDrawItem([&m](TMarqueeItem* item, QImage& bitmap) {
            // For example, tag 40006 is 40 px along the scroll and 6 px across.
            const int along = item->Tag() / 1000;
            const int across = item->Tag() % 1000;
            const bool vertical = m.Orientation() == moVertical;
            bitmap = vertical ? QImage(across, along, QImage::Format_RGB32)
                              : QImage(along, across, QImage::Format_RGB32);
            for (int y = 0; y < bitmap.height(); ++y)
                for (int x = 0; x < bitmap.width(); ++x)
                    bitmap.setPixel(x, y,
                                    qRgb((vertical ? y : x) * 37 % 256, item->Index() * 90, across * 10));
        });
        m.setOrientation(c.orientation);
        m.setLayoutDirection(c.direction);
        m.setStep(c.step);
        m.setSpacing(10);
        m.resize(c.orientation == moVertical ? QSize(24, 90) : QSize(90, 24));
        m.show();
        const std::pair<int, TMarqueeAlignment> items[] = {
            {40006, maCenter}, {25020, maLeftOrTop}, {30004, maRightOrBottom}, {15012, maLeftOrTop}};
        for (const auto& [tag, alignment] : items) {
            TMarqueeItem* item = m.Items().Add();
            item->setStyle(msOwnerDraw);
            item->setTag(tag);
            item->setAlignment(alignment);
        }
        m.setActive(true);
        QApplication::processEvents();
        // Six checkpoints of 23 steps each, 138 steps in all, so items come in and go out between
        // comparisons.
        for (int checkpoint = 0; checkpoint < 6; ++checkpoint) {
            for (int i = 0; i < 23; ++i) {
                // Fires without checking armed, because the active marquee is expected to re-arm
                // after every tick.
                auto fire = ticker->fire;
                ticker->armed = false;
                fire();
                QApplication::processEvents();
            }
            const QImage screen =
                m.screen()->grabWindow(m.winId()).toImage().convertToFormat(QImage::Format_RGB32);
            const QImage fresh = m.grab().toImage().convertToFormat(QImage::Format_RGB32);
            ASSERT_EQ(screen.size(), fresh.size());
            EXPECT_EQ(screen, fresh) << "after " << (checkpoint + 1) * 23 << " steps";
        }
    }
}

TEST_F(MarqueeTest, NewsTextFillsTheLineOnlyWhenNotBlank)
{
    // The news-line setup sets a spacing of 5 and a 24 px font.
    configureNewsLine(*marquee);
    EXPECT_EQ(marquee->Spacing(), 5);
    EXPECT_EQ(marquee->font().pixelSize(), 24);

    showNewsText(*marquee, QStringLiteral("  <b>Duyuru</b> "));
    ASSERT_EQ(marquee->Items().Count(), 1);
    // The text is kept as it came, surrounding spaces included, and is shown as HTML.
    EXPECT_EQ(marquee->Items().GetItems(0)->Text(), "  <b>Duyuru</b> "); // kept as it came
    EXPECT_EQ(marquee->Items().GetItems(0)->Style(), msHTML);
    EXPECT_TRUE(marquee->Active());
    EXPECT_TRUE(ticker->armed);
    tick(5);

    // Whitespace-only text removes the item and leaves the ticker disarmed.
    showNewsText(*marquee, QStringLiteral(" \t "));
    EXPECT_EQ(marquee->Items().Count(), 0);
    EXPECT_EQ(marquee->visibleCount(), 0);
    EXPECT_FALSE(ticker->armed);
}

TEST_F(MarqueeTest, ColoursFollowThePaletteUntilSet)
{
    TRealTimeMarquee fresh;
    // With no explicit colours, both colours come from the style sheet through the palette.
    fresh.setStyleSheet(QStringLiteral("color: white; background-color: #2a1040;"));
    fresh.ensurePolished();
    EXPECT_EQ(fresh.FontColor(), QColor(Qt::white));
    EXPECT_EQ(fresh.Color(), QColor(0x2a, 0x10, 0x40));

    // marquee set its background explicitly in SetUp.
    QPalette palette = marquee->palette();
    palette.setColor(QPalette::Window, Qt::red);
    palette.setColor(QPalette::WindowText, Qt::green);
    marquee->setPalette(palette);
    // An explicitly set background ignores later palette changes, while the font colour still
    // follows the palette.
    EXPECT_EQ(marquee->Color(), QColor(kBackground));
    EXPECT_EQ(marquee->FontColor(), QColor(Qt::green));
}

TEST_F(MarqueeTest, HtmlPicturesComeFromTheImageHandlerOnce)
{
    QStringList asked;
    marquee->setOnImage([&](const QString& uri, QImage& image) {
        asked << uri;
        image = QImage(6, 6, QImage::Format_RGB32);
        image.fill(Qt::red);
    });
    TMarqueeItem* item = marquee->Items().Add();
    item->setText(QStringLiteral("<img src=\"logo.png\" hspace=2>"));
    item->setStyle(msHTML);
    const int average = QFontMetrics(marquee->font(), marquee.get()).averageCharWidth();
    // The width is the 6 px picture, 2 px of hspace on each side and one average character width.
    EXPECT_EQ(item->Size(), QSize(6 + 4 + average, 6));
    marquee->setColor(Qt::black); // renders the picture again, from the same document
    // Rendering again reuses the picture already loaded, so the handler is asked only once.
    EXPECT_EQ(item->Size(), QSize(6 + 4 + average, 6));
    EXPECT_EQ(item->Bitmap().pixel(average / 2 + 2, 3), qRgb(255, 0, 0));
    EXPECT_EQ(asked, QStringList({"logo.png"}));
}

TEST_F(MarqueeTest, LeavingClearsTheLink)
{
    const QPoint link = bringLinkIntoView(*marquee, [this](int n) { return tick(n); });
    QSignalSpy entered(marquee.get(), &TRealTimeMarquee::mouseEntered);
    QSignalSpy left(marquee.get(), &TRealTimeMarquee::mouseLeft);
    const QPointF at(link);
    // Enter and Leave events are sent directly, since no real pointer moves.
    QEnterEvent enter(at, at, marquee->mapToGlobal(at));
    QApplication::sendEvent(marquee.get(), &enter);
    sendMouse(*marquee, QEvent::MouseMove, link);
    EXPECT_TRUE(marquee->mouseIsInside());
    EXPECT_FALSE(marquee->activeLink().isEmpty());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(marquee.get(), &leave);
    EXPECT_FALSE(marquee->mouseIsInside());
    // Leaving clears both the inside flag and the active link.
    EXPECT_TRUE(marquee->activeLink().isEmpty());
    EXPECT_EQ(entered.count(), 1);
    EXPECT_EQ(left.count(), 1);
}

TEST_F(MarqueeTest, HugeTextIsCutToABoundedPicture)
{
    TMarqueeItem* item = marquee->Items().Add();
    item->setText(QString(400000, QChar(u'M')));
    const QSize size = item->Size();
    EXPECT_GT(size.width(), 100000);
    // A text over 100000 px long must still give a bitmap of at most 64 MiB (64 << 20 bytes).
    EXPECT_LE(qint64(item->Bitmap().sizeInBytes()), qint64(64) << 20);
}
