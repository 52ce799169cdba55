/*
 * Implements a scrolling marquee widget whose items are pictures rendered once and then moved by a
 * timer. Each TMarqueeItem renders plain text, a TSimpleHTML document or an owner-drawn picture
 * into a cached image, and reports changes through TMarqueeCollection, which holds them back
 * between BeginUpdate and EndUpdate. TRealTimeMarquee tracks what is on screen as the oldest and
 * newest item indices plus how far each has travelled. step(), fired by a one-shot ticker that is
 * re-armed every time, scrolls the picture and lets items leave and enter. walkView turns this
 * state into rectangles for painting and hit tests, and layoutAgain rebuilds it after size
 * changes.
 */
#include "Marquee.h"

#include "common/Shell.h"

#include <QCursor>
#include <QEnterEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QtMath>
#include <algorithm>
#include <climits>

namespace kestrova {

namespace {

// One-shot precise timer on the GUI thread; re-armed after each step so steps never pile up.
class QtMarqueeTicker final : public MarqueeTicker
{
public:
    QtMarqueeTicker()
    {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (m_fire)
                m_fire();
        });
    }
    void arm(int milliseconds, std::function<void()> fire) override
    {
        // Each arm replaces the stored callback, so only the latest step function is called.
        m_fire = std::move(fire);
        m_timer.start(milliseconds);
    }
    void cancel() override { m_timer.stop(); }

private:
    QTimer m_timer;
    std::function<void()> m_fire;
};

// Offset across the scroll direction: 0, flush with the far side, or centred with integer halving,
// e.g. extent 20 and size 15 give 2; an item larger than the strip gets a negative offset unless
// it is placed at the left or top.
int crossPosition(TMarqueeAlignment alignment, int extent, int size)
{
    switch (alignment) {
    case maLeftOrTop:
        return 0;
    case maRightOrBottom:
        return extent - size;
    case maCenter:
        break;
    }
    return (extent - size) / 2;
}

} // namespace

// ---- TMarqueeItem ----

TMarqueeItem::TMarqueeItem(TMarqueeCollection* collection) : m_collection(collection)
{
}

TMarqueeItem::~TMarqueeItem() = default;

TRealTimeMarquee* TMarqueeItem::Marquee() const
{
    return m_collection->Owner();
}

int TMarqueeItem::Index() const
{
    return m_collection->IndexOf(this);
}

void TMarqueeItem::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    // Dropping the parsed document also drops its picture cache and DUR state, so they start
    // afresh for the new text or style.
    m_document.reset();
    changed(true);
}

void TMarqueeItem::setStyle(TMarqueeStyle style)
{
    if (style == m_style)
        return;
    m_style = style;
    m_document.reset();
    changed(true);
}

void TMarqueeItem::setAlignment(TMarqueeAlignment alignment)
{
    if (alignment == m_alignment)
        return;
    m_alignment = alignment;
    // Vertical text wraps by alignment, so the picture changes; horizontally only the position does.
    changed(Marquee()->Orientation() == moVertical);
}

// Invalidates the picture when asked and always tells the collection, which passes the change on
// to the control or, inside BeginUpdate, only notes it.
void TMarqueeItem::changed(bool unprepare)
{
    if (unprepare)
        Unprepare();
    m_collection->itemChanged(this);
}

QSize TMarqueeItem::Size()
{
    // Pictures are rendered lazily, on the first size or draw request after an Unprepare.
    if (!m_prepared)
        Prepare();
    return m_size;
}

int TMarqueeItem::Length()
{
    const QSize size = Size();
    // The length along the scroll direction is the unit in which every offset and gap is measured.
    return Marquee()->Orientation() == moVertical ? size.height() : size.width();
}

void TMarqueeItem::Draw(QPainter& painter, int x, int y)
{
    if (!m_prepared)
        Prepare();
    if (!m_bitmap.isNull())
        painter.drawImage(x, y, m_bitmap);
}

QString TMarqueeItem::LinkAt(int x, int y) const
{
    // Coordinates are relative to the item's top-left corner; plain-text and owner-drawn items
    // have no link list and answer empty.
    if (!m_links)
        return {};
    const int index = m_links->IndexOfLinkAt(x, y);
    return index >= 0 ? m_links->GetLinks(index) : QString();
}

void TMarqueeItem::Unprepare()
{
    // Keeps the link list object and the document; only their contents and the picture are reset,
    // so the next Size or Draw renders again.
    if (m_links)
        m_links->Clear();
    m_bitmap = QImage();
    m_size = QSize(0, 0);
    m_prepared = false;
}

void TMarqueeItem::Prepare()
{
    if (m_links)
        m_links->Clear();
    switch (m_style) {
    case msText:
        PrepareText();
        break;
    case msHTML:
        PrepareHTML();
        break;
    case msOwnerDraw:
        PrepareOwnerDraw();
        break;
    }
    // The size is in device-independent units, so a picture rendered at ratio 2 counts at half its
    // pixel size, and a picture cut by newPicture reports its cut width.
    m_size = m_bitmap.isNull() ? QSize(0, 0) : m_bitmap.deviceIndependentSize().toSize();
    m_prepared = true;
}

QImage TMarqueeItem::newPicture(QSize size) const
{
    if (size.width() <= 0 || size.height() <= 0)
        return {};
    // Rendered at the screen's pixel density, so that text stays sharp on scaled displays; the size
    // is given in the widget's own coordinates.
    const TRealTimeMarquee* marquee = Marquee();
    const qreal ratio = marquee->devicePixelRatioF();
    // An absurdly long text is cut rather than allowed to take all memory.
    constexpr qint64 kMaxPictureBytes = 64 << 20;
    const int height = qCeil(size.height() * ratio);
    // The width is capped so the picture stays under 64 MiB at 4 bytes per pixel: at a height of
    // 80 device pixels the width is at most 67108864 / 4 / 80 = 209715.
    const int width = int(std::min<qint64>(qCeil(size.width() * ratio), kMaxPictureBytes / 4 / height));
    QImage picture(QSize(width, height), QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull())
        return {};
    picture.setDevicePixelRatio(ratio);
    // Same resolution as the screen, so that point sizes inside HTML match the control's text.
    picture.setDotsPerMeterX(qRound(marquee->logicalDpiX() / 0.0254));
    picture.setDotsPerMeterY(qRound(marquee->logicalDpiY() / 0.0254));
    // The picture starts filled with the control's colour, so it covers what lies beneath it with
    // the background.
    picture.fill(marquee->Color());
    return picture;
}

void TMarqueeItem::PrepareText()
{
    TRealTimeMarquee* marquee = Marquee();
    const QFont font = marquee->font();
    const QFontMetrics metrics(font, marquee);
    const int average = metrics.averageCharWidth();
    const bool vertical = marquee->Orientation() == moVertical;

    int flags = Qt::TextExpandTabs | Qt::TextDontClip;
    QSize measured;
    if (vertical) {
        const int horizontal = m_alignment == maLeftOrTop       ? Qt::AlignLeft
                               : m_alignment == maRightOrBottom ? Qt::AlignRight
                                                                : Qt::AlignHCenter;
        flags |= Qt::TextWordWrap | horizontal | Qt::AlignTop;
        // Vertical items wrap to the control's width less one average character, kept at least 1
        // so that a very narrow control still lays the text out.
        const int available = std::max(1, marquee->width() - average);
        measured = metrics.boundingRect(QRect(0, 0, available, 0), flags, m_text).size();
    } else {
        flags |= Qt::TextSingleLine | Qt::AlignLeft | Qt::AlignTop;
        measured = metrics.size(flags, m_text);
    }

    // One average character width is added and the text is drawn inset by half of it on each side:
    // with an 8-pixel average, a 100-pixel text gives a 108-pixel picture that starts at x = 4.
    const QSize size(measured.width() + average, measured.height());
    m_bitmap = newPicture(size);
    if (m_bitmap.isNull())
        return;
    QPainter painter(&m_bitmap);
    painter.setFont(font);
    painter.setPen(marquee->FontColor());
    const int inset = average / 2;
    painter.drawText(QRect(inset, 0, size.width() - 2 * inset, size.height()), flags, m_text);
}

void TMarqueeItem::PrepareHTML()
{
    TRealTimeMarquee* marquee = Marquee();
    // The document is only recreated after a text or style change, so cached pictures and released
    // DUR elements survive an Unprepare.
    if (!m_document) {
        m_document = std::make_unique<TSimpleHTML>(m_text);
        m_document->setOnGetImage(
            [marquee](const QString& uri, QImage& image) { marquee->DoImage(uri, image); });
        // Delayed content is ready: render the picture again.
        m_document->setDelayedContentHandler([this] { changed(true); });
    }
    const QFont font = marquee->font();
    const int average = QFontMetrics(font, marquee).averageCharWidth();

    // Measuring on a 1x1 picture from newPicture gives the painter the same pixel ratio and
    // resolution as the real picture, so point sizes measure as they will draw.
    QImage probe = newPicture(QSize(1, 1));
    QSize measured;
    {
        QPainter painter(&probe);
        painter.setFont(font);
        HtmlCanvas canvas(painter);
        measured = m_document->Extend(canvas);
    }

    const QSize size(measured.width() + average, measured.height());
    m_bitmap = newPicture(size);
    // The link list is created before the null check, so every prepared HTML item has one for
    // LinkAt to search.
    if (!m_links)
        m_links = std::make_unique<TSimpleLinks>();
    if (m_bitmap.isNull())
        return;
    QPainter painter(&m_bitmap);
    painter.setFont(font);
    painter.setPen(marquee->FontColor());
    painter.setBrush(marquee->Color());
    // Text direction starts from the control's reading order, and an element can switch it with
    // DIR.
    HtmlCanvas canvas(painter, marquee->readsRightToLeft() ? quint32(TextRtlReading) : 0u);
    const int inset = average / 2;
    const QRect area(inset, 0, size.width() - 2 * inset, size.height());
    m_document->Draw(canvas, area);
    canvas.setHalted(false);
    // Links are collected over the same area as the drawing, so their rectangles are in item
    // coordinates, as LinkAt expects.
    m_document->CollectLinks(canvas, area, *m_links);
}

void TMarqueeItem::PrepareOwnerDraw()
{
    // An owner-draw item starts from a null picture; if the handler leaves it null, the item has
    // zero size and draws nothing.
    TRealTimeMarquee* marquee = Marquee();
    m_bitmap = QImage();
    marquee->DoDrawItem(this, m_bitmap);
}

// ---- TMarqueeCollection ----

TMarqueeCollection::TMarqueeCollection(TRealTimeMarquee* owner) : m_owner(owner)
{
}

TMarqueeCollection::~TMarqueeCollection() = default;

TMarqueeItem* TMarqueeCollection::Add()
{
    return Insert(Count());
}

TMarqueeItem* TMarqueeCollection::Insert(int index)
{
    // An out-of-range index is clamped, so -1 inserts at the front and any large index appends.
    index = std::clamp(index, 0, Count());
    auto it = m_items.insert(m_items.begin() + index, std::make_unique<TMarqueeItem>(this));
    listChanged();
    return it->get();
}

void TMarqueeCollection::Delete(int index)
{
    if (index < 0 || index >= Count())
        return;
    m_items.erase(m_items.begin() + index);
    listChanged();
}

void TMarqueeCollection::Clear()
{
    m_items.clear();
    listChanged();
}

int TMarqueeCollection::IndexOf(const TMarqueeItem* item) const
{
    for (int i = 0; i < Count(); ++i)
        if (m_items[size_t(i)].get() == item)
            return i;
    return -1;
}

void TMarqueeCollection::BeginUpdate()
{
    ++m_updateCount;
}

void TMarqueeCollection::EndUpdate()
{
    // Only the outermost EndUpdate reports, and it reports one list change even when only items
    // changed; an unmatched EndUpdate is ignored.
    if (m_updateCount > 0 && --m_updateCount == 0 && m_changedDuringUpdate) {
        m_changedDuringUpdate = false;
        m_owner->listChanged();
    }
}

void TMarqueeCollection::LoadFromStrings(const QStringList& strings, TMarqueeStyle style)
{
    // The whole reload, including each new item's style and text change, reaches the control as a
    // single list change.
    BeginUpdate();
    Clear();
    for (const QString& line : strings) {
        TMarqueeItem* item = Add();
        item->setStyle(style);
        item->setText(line);
    }
    EndUpdate();
}

QStringList TMarqueeCollection::SaveToStrings() const
{
    QStringList lines;
    for (const auto& item : m_items)
        lines << item->Text();
    return lines;
}

void TMarqueeCollection::UnprepareAll()
{
    for (const auto& item : m_items)
        item->Unprepare();
}

void TMarqueeCollection::itemChanged(TMarqueeItem* item)
{
    if (m_updateCount > 0) {
        m_changedDuringUpdate = true;
        return;
    }
    m_owner->itemChanged(item);
}

void TMarqueeCollection::listChanged()
{
    if (m_updateCount > 0) {
        m_changedDuringUpdate = true;
        return;
    }
    m_owner->listChanged();
}

// ---- TRealTimeMarquee ----

TRealTimeMarquee::TRealTimeMarquee(QWidget* parent)
    : QWidget(parent), m_items(std::make_unique<TMarqueeCollection>(this)),
      m_ticker(std::make_unique<QtMarqueeTicker>())
{
    // Every paint covers its whole area, and an opaque widget lets the backing store scroll in place.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    m_color = palette().color(QPalette::Window);
    m_fontColor = palette().color(QPalette::WindowText);
    resize(200, 20);
    recomputeGaps();
}

TRealTimeMarquee::~TRealTimeMarquee()
{
    m_ticker->cancel();
    m_timerPending = false;
    // Items call back into the control while they go; release them while it is still whole.
    m_items.reset();
}

void TRealTimeMarquee::setTicker(std::unique_ptr<MarqueeTicker> ticker)
{
    // The old ticker is cancelled and the pending flag cleared first, so updateTimer arms the new
    // ticker at once when the marquee should run.
    m_ticker->cancel();
    m_timerPending = false;
    m_ticker = std::move(ticker);
    updateTimer();
}

void TRealTimeMarquee::setActive(bool active)
{
    m_active = active;
    updateTimer();
}

void TRealTimeMarquee::setInterval(unsigned milliseconds)
{
    // A new interval takes effect the next time the ticker is armed.
    m_interval = std::clamp(milliseconds, kMinInterval, kMaxInterval);
}

void TRealTimeMarquee::setStep(int pixels)
{
    m_step = std::clamp(pixels, 1, 255);
}

void TRealTimeMarquee::setSpacing(int percent)
{
    // Gaps are percentages of the scroll extent: on a 200-pixel-wide horizontal strip, 25 gives a
    // 50-pixel gap.
    m_spacing = std::clamp(percent, 0, 100);
    recomputeGaps();
    if (m_visibleCount > 0)
        layoutAgain();
}

void TRealTimeMarquee::setLoopSpacing(int percent)
{
    m_loopSpacing = std::clamp(percent, 0, 100);
    recomputeGaps();
    if (m_visibleCount > 0)
        layoutAgain();
}

void TRealTimeMarquee::setOrientation(TMarqueeOrientation orientation)
{
    if (orientation == m_orientation)
        return;
    m_orientation = orientation;
    // Text is laid out differently across the two directions, so every picture is stale.
    m_items->UnprepareAll();
    recomputeGaps();
    // Reset empties the view, since positions measured along the old direction no longer apply.
    Reset();
}

void TRealTimeMarquee::setColor(const QColor& color)
{
    // Setting a colour, even the current one, pins it so that later palette changes no longer
    // replace it.
    m_colorSet = true;
    if (color == m_color)
        return;
    m_color = color;
    unprepareAndLayout();
}

void TRealTimeMarquee::setFontColor(const QColor& color)
{
    m_fontColorSet = true;
    if (color == m_fontColor)
        return;
    m_fontColor = color;
    unprepareAndLayout();
}

void TRealTimeMarquee::Reset()
{
    // With nothing visible, the next step starts a new pass with the first item at the entry edge.
    m_visibleCount = 0;
    m_loopsStarted = 0;
    m_loopsEnded = 0;
    requestFullRepaint();
}

int TRealTimeMarquee::scrollExtent() const
{
    return m_orientation == moVertical ? height() : width();
}

void TRealTimeMarquee::recomputeGaps()
{
    const int extent = scrollExtent();
    m_gapBetweenItems = qRound(extent * m_spacing / 100.0);
    m_gapBetweenLoops = qRound(extent * m_loopSpacing / 100.0);
}

void TRealTimeMarquee::updateTimer()
{
    // At most one tick is armed at a time; m_timerPending records it, and step() checks the flag
    // to ignore a tick that fires after a cancel.
    const bool wanted = m_active && isVisible() && m_items && m_items->Count() > 0;
    if (wanted && !m_timerPending) {
        m_timerPending = true;
        m_ticker->arm(int(m_interval), [this] { step(); });
    } else if (!wanted && m_timerPending) {
        m_timerPending = false;
        m_ticker->cancel();
    }
}

void TRealTimeMarquee::requestFullRepaint()
{
    // The flag makes the next step repaint everything instead of scrolling pixels that may not
    // have been painted yet; paintEvent clears it.
    m_fullRepaintPending = true;
    update();
}

void TRealTimeMarquee::scrollPicture(int dx, int dy, const QRect& area)
{
    // Moves already painted pixels in place; Qt repaints the part of `area` that the move exposes.
    scroll(dx, dy, area);
}

QRect TRealTimeMarquee::itemBand(int step)
{
    const bool vertical = m_orientation == moVertical;
    // The view is widened by one step on the scroll axis, so the band also covers items about to
    // come in or just leaving.
    const QRect reach = vertical ? rect().adjusted(0, -step, 0, step) : rect().adjusted(-step, 0, step, 0);
    int from = INT_MAX;
    int to = INT_MIN;
    walkView(reach, [&](TMarqueeItem*, const QRect& item) {
        if (item.intersects(reach)) {
            from = std::min(from, vertical ? item.left() : item.top());
            to = std::max(to, vertical ? item.right() + 1 : item.bottom() + 1);
        }
        return false;
    });
    if (from >= to)
        return {};
    const QRect band = vertical ? QRect(from, 0, to - from, height()) : QRect(0, from, width(), to - from);
    return band & rect();
}

void TRealTimeMarquee::step()
{
    if (!m_timerPending || m_items->Count() == 0)
        return;
    // Clearing the flag here lets updateTimer at the end arm the next tick.
    m_timerPending = false;

    const int count = m_items->Count();
    const int extent = scrollExtent();
    if (m_visibleCount == 0) {
        m_oldestIndex = m_newestIndex = 0;
        m_oldestOffset = m_newestOffset = 0;
        ++m_loopsStarted;
        m_visibleCount = 1;
    }
    // Both offsets measure how far the leading edge of the oldest and of the newest visible item
    // has travelled from the entry edge.
    m_oldestOffset += m_step;
    m_newestOffset += m_step;

    if (m_fullRepaintPending || !isVisible()) {
        requestFullRepaint();
    } else {
        // Only the band the items cover moves (a line of text is often lower than the strip); the
        // uncovered strip is painted across the whole strip, for an item that comes in there.
        const QRect band = itemBand(m_step);
        // The uncovered stripe is clamped to the strip's length when a step is longer than the
        // control.
        const int step = std::min(m_step, scrollExtent());
        QRect uncovered;
        if (m_orientation == moVertical) {
            if (!band.isEmpty())
                scrollPicture(0, -m_step, band);
            uncovered = QRect(0, height() - step, width(), step);
        } else if (readsRightToLeft()) {
            if (!band.isEmpty())
                scrollPicture(m_step, 0, band);
            uncovered = QRect(0, 0, step, height());
        } else {
            if (!band.isEmpty())
                scrollPicture(-m_step, 0, band);
            uncovered = QRect(width() - step, 0, step, height());
        }
        update(uncovered);
    }

    // Items that have left at the exit edge.
    bool passEnded = false;
    while (m_visibleCount > 0) {
        const int length = m_items->GetItems(m_oldestIndex)->Length();
        // An item has left once its trailing edge has passed the exit edge, e.g. at offset 280 for
        // extent 200 and length 80; the next item's offset is then this one less the length and
        // the gap.
        if (m_oldestOffset < extent + length)
            break;
        m_oldestOffset -= length;
        --m_visibleCount;
        if (++m_oldestIndex >= count) {
            m_oldestIndex = 0;
            passEnded = true;
            ++m_loopsEnded;
            // Reaching the loop count stops the marquee and clears both counters, so a later
            // setActive(true) runs the full count again.
            if (m_numLoops != 0 && m_loopsEnded >= m_numLoops) {
                m_active = false;
                m_loopsStarted = 0;
                m_loopsEnded = 0;
            }
            m_oldestOffset -= m_gapBetweenLoops;
        } else {
            m_oldestOffset -= m_gapBetweenItems;
        }
    }

    // Items that come in at the entry edge once the gap behind the newest one is open.
    while (m_active) {
        const bool last = m_newestIndex == count - 1;
        const int length = m_items->GetItems(m_newestIndex)->Length();
        const int advance = length + (last ? m_gapBetweenLoops : m_gapBetweenItems);
        // A new item enters once the newest item and the gap behind it have fully come in: with
        // length 80 and gap 20, at offset 105 the next item starts at offset 5.
        if (m_newestOffset < advance)
            break;
        // In the last permitted loop, no new pass is started after that pass's last item.
        if (m_numLoops != 0 && m_loopsStarted >= m_numLoops && last)
            break;
        m_newestOffset -= advance;
        if (++m_newestIndex >= count) {
            m_newestIndex = 0;
            ++m_loopsStarted;
        }
        ++m_visibleCount;
        // With zero-length items and no gaps the advance is 0, so at most one item enters per step
        // instead of the loop running forever.
        if (advance <= 0)
            break;
    }

    // Text moves under a still mouse, so the link under the pointer is looked up again.
    if (m_mouseInside && isEnabled())
        refreshCursorLink();
    if (passEnded)
        DoWrap();
    updateTimer();
}

template <class Visit> void TRealTimeMarquee::walkView(const QRect& area, Visit visit)
{
    const int count = m_items->Count();
    if (m_visibleCount <= 0 || count == 0)
        return;
    const bool vertical = m_orientation == moVertical;
    const bool rtl = !vertical && readsRightToLeft();

    // The newest index is clamped in case items were deleted since it was set.
    int index = std::min(m_newestIndex, count - 1);
    TMarqueeItem* item = m_items->GetItems(index);
    QSize size = item->Size();
    // Left to right, the newest item at offset 30 in a 200-wide control sits at x = 170; right to
    // left, its right edge is at x = 30.
    int position = vertical ? height() - m_newestOffset
                   : rtl    ? m_newestOffset - size.width()
                            : width() - m_newestOffset;
    for (int shown = 0; shown < m_visibleCount; ++shown) {
        // The walk stops at the first item lying wholly past the exit side of `area`; newer items
        // outside it on the entry side are still visited, so visitors test for overlap themselves.
        if (vertical ? position + size.height() <= area.top()
            : rtl    ? position > area.right()
                     : position + size.width() <= area.left())
            break;
        const QRect rect = vertical
                               ? QRect(crossPosition(item->Alignment(), width(), size.width()), position,
                                       size.width(), size.height())
                               : QRect(position, crossPosition(item->Alignment(), height(), size.height()),
                                       size.width(), size.height());
        if (visit(item, rect))
            return;

        // Stepping back from item 0 crosses into the previous pass, over the loop gap instead of
        // the item gap.
        const bool wraps = index == 0;
        const int gap = wraps ? m_gapBetweenLoops : m_gapBetweenItems;
        const int older = wraps ? count - 1 : index - 1;
        TMarqueeItem* olderItem = m_items->GetItems(older);
        const QSize olderSize = olderItem->Size();
        if (vertical)
            position -= gap + olderSize.height();
        else if (rtl)
            position += size.width() + gap;
        else
            position -= gap + olderSize.width();
        index = older;
        item = olderItem;
        size = olderSize;
    }
}

void TRealTimeMarquee::paintArea(QPainter& painter, const QRect& area)
{
    // The whole area is filled first because the widget is opaque and nothing beneath it is
    // painted.
    painter.fillRect(area, m_color);
    walkView(area, [&](TMarqueeItem* item, const QRect& rect) {
        if (rect.intersects(area))
            item->Draw(painter, rect.x(), rect.y());
        return false;
    });
}

void TRealTimeMarquee::paintEvent(QPaintEvent* event)
{
    m_fullRepaintPending = false;
    QPainter painter(this);
    paintArea(painter, event->rect());
}

QString TRealTimeMarquee::linkAt(QPoint point)
{
    QString link;
    // The first item under the point ends the walk; an item that is not HTML answers no link.
    walkView(rect(), [&](TMarqueeItem* item, const QRect& rect) {
        if (!rect.contains(point))
            return false;
        if (item->Style() == msHTML)
            link = item->LinkAt(point.x() - rect.x(), point.y() - rect.y());
        return true;
    });
    return link;
}

QRect TRealTimeMarquee::itemRect(int viewIndex)
{
    QRect found;
    int seen = 0;
    // View index 0 is the newest item and counts back toward the oldest; the huge area lets the
    // walk reach every visible item, and an index past them answers an empty rect.
    walkView(QRect(QPoint(-1000000, -1000000), QPoint(1000000, 1000000)),
             [&](TMarqueeItem*, const QRect& rect) {
                 if (seen++ != viewIndex)
                     return false;
                 found = rect;
                 return true;
             });
    return found;
}

void TRealTimeMarquee::layoutAgain()
{
    const int count = m_items->Count();
    if (count == 0) {
        m_visibleCount = 0;
        requestFullRepaint();
        return;
    }
    if (m_visibleCount == 0) {
        requestFullRepaint();
        return;
    }
    m_newestIndex = std::min(m_newestIndex, count - 1);
    const int extent = scrollExtent();

    // Walk back from the newest item, keeping its place, and count what is still in view. An older
    // item's leading edge has travelled the newer one's distance plus the gap and its own length.
    int index = m_newestIndex;
    int travelled = m_newestOffset;
    // passesBack counts loop gaps crossed; m_loopsStarted says how many passes exist to step back
    // into.
    unsigned passesBack = 0;
    int visible = 0;
    int oldestIndex = index;
    int oldestOffset = travelled;
    // The bound ends the walk when items and gaps have no length and travelled never grows.
    const int limit = extent + count + 1;
    while (visible < limit) {
        if (travelled >= extent + m_items->GetItems(index)->Length())
            break;
        ++visible;
        oldestIndex = index;
        oldestOffset = travelled;
        int older = index - 1;
        int gap = m_gapBetweenItems;
        if (older < 0) {
            // Stepping back over the loop gap enters the previous pass; there is none before the first.
            if (m_loopsStarted <= passesBack + 1)
                break;
            older = count - 1;
            gap = m_gapBetweenLoops;
            ++passesBack;
        }
        travelled += gap + m_items->GetItems(older)->Length();
        index = older;
    }
    m_visibleCount = visible;
    m_oldestIndex = oldestIndex;
    m_oldestOffset = oldestOffset;
    requestFullRepaint();
}

void TRealTimeMarquee::itemChanged(TMarqueeItem*)
{
    if (m_visibleCount > 0)
        layoutAgain();
}

void TRealTimeMarquee::listChanged()
{
    // With nothing shown, a change to a non-empty list needs no layout because the next step
    // starts a fresh pass; an empty list always resets the view.
    if (m_visibleCount > 0 || m_items->Count() == 0)
        layoutAgain();
    updateTimer();
}

void TRealTimeMarquee::unprepareAndLayout()
{
    m_items->UnprepareAll();
    layoutAgain();
}

void TRealTimeMarquee::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Vertical pictures wrap to the width, so a resize renders them again; horizontal pictures are
    // kept, but the gaps and the visible window are recomputed.
    if (m_orientation == moVertical)
        m_items->UnprepareAll();
    recomputeGaps();
    layoutAgain();
}

void TRealTimeMarquee::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::LayoutDirectionChange:
        unprepareAndLayout();
        break;
    case QEvent::PaletteChange: {
        // Colours follow the palette only until they are set through setColor or setFontColor.
        const QColor window = m_colorSet ? m_color : palette().color(QPalette::Window);
        const QColor text = m_fontColorSet ? m_fontColor : palette().color(QPalette::WindowText);
        if (window != m_color || text != m_fontColor) {
            m_color = window;
            m_fontColor = text;
            unprepareAndLayout();
        }
        break;
    }
    case QEvent::EnabledChange:
        // A disabled control shows no link cursor and clears the active link.
        if (!isEnabled())
            setActiveLink({});
        break;
    default:
        break;
    }
}

void TRealTimeMarquee::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Pixels may be stale after being hidden, so the next step repaints everything.
    requestFullRepaint();
    updateTimer();
}

void TRealTimeMarquee::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    updateTimer();
}

void TRealTimeMarquee::setActiveLink(const QString& link)
{
    if (link == m_activeLink)
        return;
    m_activeLink = link;
    if (link.isEmpty())
        unsetCursor();
    else
        setCursor(Qt::PointingHandCursor);
}

void TRealTimeMarquee::refreshCursorLink()
{
    setActiveLink(linkAt(mapFromGlobal(QCursor::pos())));
}

void TRealTimeMarquee::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    m_mouseInside = true;
    DoMouseEnter();
}

void TRealTimeMarquee::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_mouseInside = false;
    setActiveLink({});
    DoMouseLeave();
}

void TRealTimeMarquee::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
    if (isEnabled())
        setActiveLink(linkAt(event->position().toPoint()));
}

void TRealTimeMarquee::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        m_pressed = true;
}

void TRealTimeMarquee::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    // A click counts only when the left button is both pressed and released on the control.
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    m_pressed = false;
    if (!rect().contains(event->position().toPoint()))
        return;
    // The text keeps moving under a still mouse, so look again where the click landed.
    setActiveLink(linkAt(event->position().toPoint()));
    Q_EMIT clicked();
    if (!m_activeLink.isEmpty())
        DoLink(m_activeLink);
}

void TRealTimeMarquee::DoMouseEnter()
{
    Q_EMIT mouseEntered();
}

void TRealTimeMarquee::DoMouseLeave()
{
    Q_EMIT mouseLeft();
}

void TRealTimeMarquee::DoWrap()
{
    Q_EMIT wrapped();
}

void TRealTimeMarquee::DoLink(const QString& link)
{
    // Without a link handler, a non-empty link is passed to Shell::instance().open.
    if (m_onLink)
        m_onLink(link);
    else if (!link.isEmpty())
        Shell::instance().open(link);
}

void TRealTimeMarquee::DoImage(const QString& uri, QImage& image)
{
    // Without an image handler, only an existing file path is loaded; anything else leaves the
    // image null, which HTML layout still gives its box.
    if (m_onImage)
        m_onImage(uri, image);
    else if (QFileInfo(uri).isFile())
        image.load(uri);
}

void TRealTimeMarquee::DoDrawItem(TMarqueeItem* item, QImage& bitmap)
{
    if (m_onDrawItem)
        m_onDrawItem(item, bitmap);
}

} // namespace kestrova
