#pragma once

#include "widgets/html/SimpleHtml.h"
#include "widgets/html/SimpleLinks.h"

#include <QColor>
#include <QImage>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QTimer;

namespace kestrova {

enum TMarqueeOrientation {
    moHorizontal, // right to left, or left to right when the control reads right to left
    moVertical,   // upwards
};
enum TMarqueeStyle { msText, msHTML, msOwnerDraw };
// Position across the scroll direction.
enum TMarqueeAlignment { maCenter, maLeftOrTop, maRightOrBottom };

class TRealTimeMarquee;
class TMarqueeCollection;

// One entry of the marquee. Its picture is rendered once and reused until a change invalidates it.
class TMarqueeItem
{
public:
    explicit TMarqueeItem(TMarqueeCollection* collection);
    virtual ~TMarqueeItem();
    TMarqueeItem(const TMarqueeItem&) = delete;
    TMarqueeItem& operator=(const TMarqueeItem&) = delete;

    const QString& Text() const { return m_text; }
    void setText(const QString& text);
    TMarqueeAlignment Alignment() const { return m_alignment; }
    void setAlignment(TMarqueeAlignment alignment);
    TMarqueeStyle Style() const { return m_style; }
    void setStyle(TMarqueeStyle style);
    int Tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    bool Prepared() const { return m_prepared; }
    // Size of the rendered picture; asking prepares the item.
    QSize Size();
    // Extent along the scroll direction; asking prepares the item.
    int Length();
    const QImage& Bitmap() const { return m_bitmap; }
    const TSimpleLinks* Links() const { return m_links.get(); }
    int Index() const;
    TMarqueeCollection* Collection() const { return m_collection; }

    virtual void Draw(QPainter& painter, int x, int y);
    // The link at a point relative to the item, empty when none.
    virtual QString LinkAt(int x, int y) const;
    virtual void Unprepare();
    virtual void Prepare();

protected:
    virtual void PrepareText();
    virtual void PrepareHTML();
    virtual void PrepareOwnerDraw();
    TRealTimeMarquee* Marquee() const;
    QImage newPicture(QSize size) const;

private:
    void changed(bool unprepare);

    TMarqueeCollection* m_collection;
    QString m_text;
    TMarqueeAlignment m_alignment = maCenter;
    TMarqueeStyle m_style = msText;
    int m_tag = 0;
    bool m_prepared = false;
    QImage m_bitmap;
    std::unique_ptr<TSimpleLinks> m_links;
    QSize m_size{0, 0};
    // Kept between preparations so that delayed content and the image cache survive re-rendering.
    std::unique_ptr<TSimpleHTML> m_document;
};

// The owned item list. Changes are reported to the control; BeginUpdate/EndUpdate batch them.
class TMarqueeCollection
{
public:
    explicit TMarqueeCollection(TRealTimeMarquee* owner);
    virtual ~TMarqueeCollection();

    TMarqueeItem* Add();
    TMarqueeItem* Insert(int index);
    void Delete(int index);
    void Clear();
    int Count() const { return int(m_items.size()); }
    TMarqueeItem* GetItems(int index) const { return m_items.at(size_t(index)).get(); }
    int IndexOf(const TMarqueeItem* item) const;

    void BeginUpdate();
    void EndUpdate();
    // Replaces the items with one item per line, all of `style`.
    void LoadFromStrings(const QStringList& strings, TMarqueeStyle style);
    QStringList SaveToStrings() const;
    virtual void UnprepareAll();

    TRealTimeMarquee* Owner() const { return m_owner; }

private:
    friend class TMarqueeItem;
    void itemChanged(TMarqueeItem* item);
    void listChanged();

    TRealTimeMarquee* m_owner;
    std::vector<std::unique_ptr<TMarqueeItem>> m_items;
    int m_updateCount = 0;
    bool m_changedDuringUpdate = false;
};

// The source of the marquee's one-shot ticks; tests put a hand-driven one in its place.
class MarqueeTicker
{
public:
    virtual ~MarqueeTicker() = default;
    // Calls `fire` once after `milliseconds`, replacing any earlier request.
    virtual void arm(int milliseconds, std::function<void()> fire) = 0;
    virtual void cancel() = 0;
};

// Scrolls its items pixel by pixel across the client area. Each step moves the picture already on
// screen and paints only the strip that comes into view. Used from the GUI thread only.
class TRealTimeMarquee : public QWidget
{
    Q_OBJECT
public:
    static constexpr unsigned kMinInterval = 1;
    static constexpr unsigned kMaxInterval = 1000000;

    using LinkHandler = std::function<void(const QString& link)>;
    using ImageHandler = std::function<void(const QString& uri, QImage& image)>;
    using DrawItemHandler = std::function<void(TMarqueeItem* item, QImage& bitmap)>;

    explicit TRealTimeMarquee(QWidget* parent = nullptr);
    ~TRealTimeMarquee() override;

    bool Active() const { return m_active; }
    void setActive(bool active);
    unsigned Interval() const { return m_interval; }
    void setInterval(unsigned milliseconds);
    int Step() const { return m_step; }
    void setStep(int pixels);
    int Spacing() const { return m_spacing; }
    void setSpacing(int percent);
    int LoopSpacing() const { return m_loopSpacing; }
    void setLoopSpacing(int percent);
    unsigned NumLoops() const { return m_numLoops; }
    void setNumLoops(unsigned loops) { m_numLoops = loops; }
    TMarqueeOrientation Orientation() const { return m_orientation; }
    void setOrientation(TMarqueeOrientation orientation);
    TMarqueeCollection& Items() { return *m_items; }
    // Background colour and text colour; the font and the reading direction are the widget's own.
    // Until they are set, the colours follow the palette (Window, WindowText), so style sheets apply.
    QColor Color() const { return m_color; }
    void setColor(const QColor& color);
    QColor FontColor() const { return m_fontColor; }
    void setFontColor(const QColor& color);
    bool readsRightToLeft() const { return layoutDirection() == Qt::RightToLeft; }

    void setOnLink(LinkHandler handler) { m_onLink = std::move(handler); }
    void setOnImage(ImageHandler handler) { m_onImage = std::move(handler); }
    void setOnDrawItem(DrawItemHandler handler) { m_onDrawItem = std::move(handler); }

    // Empties the view and both loop counters, then repaints.
    void Reset();

    // What one tick of the timer does; does nothing unless a tick is pending.
    void step();
    void setTicker(std::unique_ptr<MarqueeTicker> ticker);
    bool timerPending() const { return m_timerPending; }

    // View state.
    int visibleCount() const { return m_visibleCount; }
    int oldestIndex() const { return m_oldestIndex; }
    int newestIndex() const { return m_newestIndex; }
    int oldestOffset() const { return m_oldestOffset; }
    int newestOffset() const { return m_newestOffset; }
    unsigned loopsStarted() const { return m_loopsStarted; }
    unsigned loopsEnded() const { return m_loopsEnded; }
    int gapBetweenItems() const { return m_gapBetweenItems; }
    int gapBetweenLoops() const { return m_gapBetweenLoops; }
    // Client extent along the scroll direction.
    int scrollExtent() const;

    QString activeLink() const { return m_activeLink; }
    bool mouseIsInside() const { return m_mouseInside; }
    // The link under a client point, empty when none; uses the same positions as painting.
    QString linkAt(QPoint point);
    // Where the item at `index` in view order (0 = newest) is drawn; null rectangle when out of view.
    QRect itemRect(int viewIndex);

Q_SIGNALS:
    void wrapped();
    void clicked();
    void mouseEntered();
    void mouseLeft();

protected:
    virtual void DoMouseEnter();
    virtual void DoMouseLeave();
    virtual void DoWrap();
    // Without a link handler a non-empty link is opened by the system shell.
    virtual void DoLink(const QString& link);
    // Without an image handler an existing file named by the URI is loaded; errors leave it empty.
    virtual void DoImage(const QString& uri, QImage& image);
    virtual void DoDrawItem(TMarqueeItem* item, QImage& bitmap);
    // Moves what is on screen in `area` by one step; the uncovered strip is then painted.
    virtual void scrollPicture(int dx, int dy, const QRect& area);
    // Fills `area` with the background and draws the items in view that reach into it.
    virtual void paintArea(QPainter& painter, const QRect& area);

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    friend class TMarqueeItem;
    friend class TMarqueeCollection;

    // Calls `visit(item, rect)` for the items in view from the newest backwards, stopping at `area`.
    template <class Visit> void walkView(const QRect& area, Visit visit);
    // The band across the scroll that the items in view before and after a step of `step` pixels
    // cover; outside it the strip is background, before the step and after.
    QRect itemBand(int step);
    void itemChanged(TMarqueeItem* item);
    void listChanged();
    void layoutAgain();
    void recomputeGaps();
    void updateTimer();
    void requestFullRepaint();
    void setActiveLink(const QString& link);
    void refreshCursorLink();
    void unprepareAndLayout();

    std::unique_ptr<TMarqueeCollection> m_items;
    std::unique_ptr<MarqueeTicker> m_ticker;
    bool m_active = false;
    unsigned m_interval = 10;
    int m_step = 1;
    int m_spacing = 100;
    int m_loopSpacing = 100;
    unsigned m_numLoops = 0;
    TMarqueeOrientation m_orientation = moHorizontal;
    QColor m_color;
    QColor m_fontColor;
    bool m_colorSet = false;
    bool m_fontColorSet = false;
    LinkHandler m_onLink;
    ImageHandler m_onImage;
    DrawItemHandler m_onDrawItem;

    int m_visibleCount = 0;
    int m_oldestIndex = 0;
    int m_newestIndex = 0;
    int m_oldestOffset = 0;
    int m_newestOffset = 0;
    unsigned m_loopsStarted = 0;
    unsigned m_loopsEnded = 0;
    int m_gapBetweenItems = 0;
    int m_gapBetweenLoops = 0;
    bool m_timerPending = false;
    bool m_fullRepaintPending = true;
    QString m_activeLink;
    bool m_mouseInside = false;
    bool m_pressed = false;
};

} // namespace kestrova
