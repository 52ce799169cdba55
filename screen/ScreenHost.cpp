/*
 * Implements the non-virtual half of ScreenHost over the abstract frame accessors (tabs(), page(),
 * statusNotice(), araedit()). Each tab's designed caption, counter suffix and page name come from
 * one table indexed by Tab. Caption and counter updates find the tab's index in the tab widget
 * through its page and do nothing when the page is not in the tab set. The host also records which
 * tabs were shown, the window's width class and whether a stock search runs, and emits its signals
 * only when those change.
 */
#include "screen/ScreenHost.h"

#include "common/Turkish.h"
#include "remote/ServerConnection.h"
#include "screen/StatusNotice.h"

#include <QLineEdit>
#include <QTabWidget>

namespace kestrova {

namespace {

// One row per tab: designed caption, counter suffix and the page's object name.
struct TabInfo
{
    const char16_t* name;
    const char16_t* suffix;
    const char* page;
};

// Designed order; the suffixes are the counters' (the campaign tab's is shorter than its name).
constexpr TabInfo kTabInfo[kTabCount] = {
    {u"Stok Listesi", u"=Stok Listesi", "sstoklistesi"},
    {u"Sepet", u"=Sepet", "ssepet"},
    {u"Önceki Siparişler", u"=Önceki Siparişler", "sonceki"},
    {u"Cari Ekstre", u"=Cari Ekstre", "sccariekstre"},
    {u"Yeni Stoklar", u"=Yeni Stoklar", "syeniler"},
    {u"Kampanyalı Stoklar", u"=Kampanyalı", "skampanyali"},
    {u"Duyurular", u"=Duyurular", "sTabSheetduyuru"},
    {u"Sanal Pos", u"=Sanal Pos", "skredikarti"},
    {u"Dosyalar", u"=Dosyalar", "dosyalar"},
};

// Indexes by the enum's value, so kTabInfo must list its rows in the Tab enum's order; Tab::Sepet
// (1) reads the second row.
const TabInfo& info(Tab tab)
{
    return kTabInfo[int(tab)];
}

} // namespace

QString tabName(Tab tab)
{
    return QString::fromUtf16(info(tab).name);
}

QString counterSuffix(Tab tab)
{
    return QString::fromUtf16(info(tab).suffix);
}

const char* tabPageName(Tab tab)
{
    return info(tab).page;
}

QString counterCaption(qint64 count, const QString& suffix)
{
    return QString::number(count) + suffix;
}

// The screens show Turkish numbers and dates even on an English desktop.
ScreenHost::ScreenHost()
{
    useTurkishConventions();
}
ScreenHost::~ScreenHost() = default;

void ScreenHost::showNotice(const QString& text)
{
    if (StatusNotice* notice = statusNotice())
        notice->showNotice(text, StatusNotice::kShortMs);
}

void ScreenHost::showLastingNotice(const QString& text)
{
    if (StatusNotice* notice = statusNotice())
        notice->showNotice(text, 0);
}

void ScreenHost::clearNotice()
{
    if (StatusNotice* notice = statusNotice())
        notice->clearNotice();
}

bool ScreenHost::hasTab(Tab tab) const
{
    // indexOf answers -1 for a page that the account kind removed from the tab set.
    return tabs()->indexOf(page(tab)) >= 0;
}

void ScreenHost::setTab(Tab tab)
{
    if (hasTab(tab))
        tabs()->setCurrentWidget(page(tab));
}

std::optional<Tab> ScreenHost::currentTab() const
{
    const QWidget* current = tabs()->currentWidget();
    // No match, for example an empty tab widget with no current page, answers nothing.
    for (Tab tab : kAllTabs) {
        if (page(tab) == current)
            return tab;
    }
    return std::nullopt;
}

void ScreenHost::setTabCaption(Tab tab, const QString& caption)
{
    const int index = tabs()->indexOf(page(tab));
    // The same caption again (another search with as many rows) would still lay the tab row and the
    // whole page below it out again and repaint them.
    if (index >= 0 && tabs()->tabText(index) != caption)
        tabs()->setTabText(index, caption);
}

void ScreenHost::setTabCounter(Tab tab, qint64 count)
{
    // For Tab::Sepet and 3 the caption becomes "3=Sepet".
    setTabCounter(tab, count, counterSuffix(tab));
}

void ScreenHost::setTabCounter(Tab tab, qint64 count, const QString& suffix)
{
    setTabCaption(tab, counterCaption(count, suffix));
}

QString ScreenHost::tabCaption(Tab tab) const
{
    const int index = tabs()->indexOf(page(tab));
    return index < 0 ? QString() : tabs()->tabText(index);
}

void ScreenHost::watchTabs()
{
    // widget() answers nullptr for index -1, which the tab widget reports when it becomes empty,
    // so nothing is announced then.
    connect(tabs(), &QTabWidget::currentChanged, this, [this](int index) {
        const QWidget* shown = tabs()->widget(index);
        for (Tab tab : kAllTabs) {
            if (shown && page(tab) == shown)
                announceTabShown(tab);
        }
    });
}

void ScreenHost::announceTabShown(Tab tab)
{
    // Read before it is set, so only the first showing of each tab in this run reports first as
    // true.
    const bool first = !m_shown[size_t(tab)];
    m_shown[size_t(tab)] = true;
    Q_EMIT tabShown(tab, first);
}

bool ScreenHost::wasShown(Tab tab) const
{
    return m_shown[size_t(tab)];
}

void ScreenHost::announceWidth(int pixels)
{
    // 1152 pixels is narrow and 1153 wide. A resize from 1200 to 1300 stays in the same class and
    // returns here; 1200 to 1100 emits widthClassChanged(false).
    const bool wide = isWideWidth(pixels);
    if (m_wide == wide)
        return;
    const bool known = m_wide.has_value();
    m_wide = wide;
    // The first width is where every layout starts, not a crossing.
    if (known)
        Q_EMIT widthClassChanged(wide);
}

std::unique_ptr<ServerConnection> ScreenHost::cloneConnection() const
{
    return bagc().clone();
}

void ScreenHost::setEkstreAraligi(const QDate& from, const QDate& to)
{
    m_ekstreTarih1 = from;
    m_ekstreTarih2 = to;
}

void ScreenHost::setSearchBusy(bool busy)
{
    // The search box is enabled or disabled on every call; the signal below only follows an actual
    // change.
    if (QLineEdit* edit = araedit())
        edit->setEnabled(!busy);
    if (m_searchBusy == busy)
        return;
    m_searchBusy = busy;
    Q_EMIT searchBusyChanged(busy);
}

void ScreenHost::announceBasket(int lines)
{
    Q_EMIT basketChanged(lines);
}

} // namespace kestrova
