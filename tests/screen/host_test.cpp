/*
 * Tests ScreenHost through PlainHost, the host that screens share. Listener objects parented to
 * the host record its tabShown, customerChanged, basketChanged and widthClassChanged signals. The
 * tests cover tab captions with and without counters, tabs removed at sign-in, and the width
 * threshold. They also cover entry points that take one provider each, the search-busy state, and
 * copies of the session record. The Host fixture declares bagc before host, so the connection is
 * built first and outlives the host.
 */
#include "remote/ServerConnection.h"
#include "screen/testing/PlainHost.h"

#include <QLineEdit>
#include <QTabWidget>
#include <gtest/gtest.h>

using namespace kestrova;
using kestrova::testing::PlainHost;

namespace {

// A screen that writes down what it heard.
struct Listener : QObject
{
    // Parenting to the host means listeners are deleted with it, which is why the tests create
    // them with new and never delete them.
    Listener(ScreenHost& host) : QObject(&host)
    {
        connect(&host, &ScreenHost::tabShown, this, [this](Tab tab, bool first) {
            shown.append({tab, first});
        });
        connect(&host, &ScreenHost::customerChanged, this, [this] { ++customers; });
        connect(&host, &ScreenHost::basketChanged, this, [this](int lines) { baskets.append(lines); });
        connect(&host, &ScreenHost::widthClassChanged, this, [this](bool wide) { widths.append(wide); });
    }
    QList<std::pair<Tab, bool>> shown;
    int customers = 0;
    QList<int> baskets;
    QList<bool> widths;
};

struct Host : ::testing::Test
{
    ServerConnection bagc;
    PlainHost host{bagc};
};

} // namespace

TEST_F(Host, TwoScreensFollowTheSameSignals)
{
    auto* a = new Listener(host);
    auto* b = new Listener(host);
    // Each listener must receive every signal exactly once.
    host.setTab(Tab::YeniStoklar);
    host.switchCustomer();
    host.announceBasket(3);
    for (Listener* l : {a, b}) {
        ASSERT_EQ(l->shown.size(), 1);
        EXPECT_EQ(l->shown[0].first, Tab::YeniStoklar);
        EXPECT_EQ(l->customers, 1);
        EXPECT_EQ(l->baskets, QList<int>{3});
    }
    // A basket of zero lines is still announced, giving {3, 0}.
    host.announceBasket(0);
    for (Listener* l : {a, b})
        EXPECT_EQ(l->baskets, (QList<int>{3, 0}));
}

TEST_F(Host, FirstShowingIsFlaggedOncePerTab)
{
    auto* l = new Listener(host);
    host.setTab(Tab::Dosyalar);
    host.setTab(Tab::Sepet);
    host.setTab(Tab::Dosyalar);
    // Changing the tab widget's page directly emits tabShown just as setTab does.
    host.tabs()->setCurrentWidget(host.page(Tab::Sepet)); // a click on the tab counts the same
    const QList<std::pair<Tab, bool>> expected = {
        {Tab::Dosyalar, true}, {Tab::Sepet, true}, {Tab::Dosyalar, false}, {Tab::Sepet, false}};
    EXPECT_EQ(l->shown, expected);
    EXPECT_TRUE(host.wasShown(Tab::Dosyalar));
    EXPECT_FALSE(host.wasShown(Tab::CariEkstre));
    EXPECT_EQ(host.currentTab(), Tab::Sepet);
}

TEST_F(Host, PlainAndCounterCaptions)
{
    struct Case
    {
        Tab tab;
        qint64 count;
        const char* counter;
        const char* plain;
    };
    // The counter form is "count=name". A count of zero is still shown, large counts have no
    // grouping, and the campaign tab uses the shorter "Kampanyalı" in counter form.
    const Case cases[] = {
        {Tab::StokListesi, 57, "57=Stok Listesi", "Stok Listesi"},
        {Tab::Sepet, 3, "3=Sepet", "Sepet"},
        {Tab::YeniStoklar, 0, "0=Yeni Stoklar", "Yeni Stoklar"},
        {Tab::KampanyaliStoklar, 12, "12=Kampanyalı", "Kampanyalı Stoklar"},
        {Tab::Duyurular, 2, "2=Duyurular", "Duyurular"},
        {Tab::Dosyalar, 1234567, "1234567=Dosyalar", "Dosyalar"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host.tabCaption(c.tab), QString::fromUtf8(c.plain)) << c.plain;
        host.setTabCounter(c.tab, c.count);
        EXPECT_EQ(host.tabCaption(c.tab), QString::fromUtf8(c.counter));
        // Setting the caption back to tabName restores the plain caption after a counter.
        host.setTabCaption(c.tab, tabName(c.tab));
        EXPECT_EQ(host.tabCaption(c.tab), QString::fromUtf8(c.plain));
    }
}

TEST_F(Host, RemovedTabHasAPageButNoCaptionAndCannotBeShown)
{
    auto* l = new Listener(host);
    // After signIn(4) the campaign tab is gone from the tab bar but keeps its page. A counter on
    // it leaves the caption empty, and setTab on it emits nothing.
    host.signIn(4);
    EXPECT_FALSE(host.hasTab(Tab::KampanyaliStoklar));
    ASSERT_NE(host.page(Tab::KampanyaliStoklar), nullptr);
    host.setTabCounter(Tab::KampanyaliStoklar, 5);
    EXPECT_EQ(host.tabCaption(Tab::KampanyaliStoklar), QString());
    host.setTab(Tab::KampanyaliStoklar);
    EXPECT_TRUE(l->shown.isEmpty());
}

TEST_F(Host, WidthClassChangesOnlyWhenTheWindowCrosses1153Pixels)
{
    auto* l = new Listener(host); // the host starts at 1280: wide
    EXPECT_TRUE(host.isWide());
    // Trace: 1300 and 1153 stay wide, 1152 turns narrow (false), 1000 and 1152 stay narrow, 1153
    // turns wide (true), 2000 stays wide, so only two changes.
    for (int w : {1300, 1153, 1152, 1000, 1152, 1153, 2000})
        host.resizeTo(w);
    EXPECT_EQ(l->widths, (QList<bool>{false, true}));
    EXPECT_FALSE(isWideWidth(1152));
    EXPECT_TRUE(isWideWidth(1153));
}

TEST_F(Host, EachEntryPointHasOneProvider)
{
    // Calling an entry point that has no provider returns false.
    EXPECT_FALSE(host.SepetYukle()) << "nothing provided yet";
    int loads = 0;
    EXPECT_TRUE(host.SepetYukle.provide([&] { ++loads; }));
    // The refused provider is dropped and the first one kept, so loads ends at 1, not 101.
    EXPECT_FALSE(host.SepetYukle.provide([&] { loads += 100; })) << "a second provider is refused";
    EXPECT_TRUE(host.SepetYukle());
    // switchCustomer does not call SepetYukle, so loads stays at 1.
    host.switchCustomer(); // the basket screen follows the switch itself, the host does not reload
    EXPECT_EQ(loads, 1);

    QStringList searched;
    EXPECT_TRUE(host.AramaUygula.provide([&](const QString& text) { searched << text; }));
    host.AramaUygula(QStringLiteral("#YENİ#"));
    EXPECT_EQ(searched, QStringList{QStringLiteral("#YENİ#")});

    MemTable table;
    table.setColumns({{QStringLiteral("STOK_STOKNO"), FieldType::Int32}});
    std::optional<std::pair<StockList, int>> opened;
    EXPECT_TRUE(host.StokAyrintiAc.provide([&](StockList list, MemTable& t, int row) {
        // The table reaches the provider by reference, as the same object.
        EXPECT_EQ(&t, &table);
        opened = {list, row};
    }));
    host.StokAyrintiAc(StockList::Kampanyali, table, 7);
    EXPECT_EQ(opened, (std::pair{StockList::Kampanyali, 7}));

    EXPECT_FALSE(host.BakiyeSiparisleriAc.provided());
    int carino = 0;
    EXPECT_TRUE(host.BakiyeSiparisleriAc.provide(
        [&](QWidget*, const TSonucBilgisi& bilgi, BakiyeAcan) { carino = bilgi.CARINO(); }));
    // sbilgiCopy gives a separate record, so setting CARINO 4711 on it leaves the host's own
    // record unchanged.
    TSonucBilgisi other = host.sbilgiCopy();
    other.setCARINO(4711);
    host.BakiyeSiparisleriAc(host.window(), other, BakiyeAcan::Liste);
    EXPECT_EQ(carino, 4711);
    EXPECT_NE(host.sbilgi().CARINO(), 4711) << "the live record is not the one handed over";

    EXPECT_FALSE(host.SepetSatiriDegistir(3));
    int changed = 0;
    EXPECT_TRUE(host.SepetSatiriDegistir.provide([&](int sirano) { changed = sirano; }));
    EXPECT_TRUE(host.SepetSatiriDegistir(3));
    EXPECT_EQ(changed, 3);

    int stokno = -1;
    EXPECT_TRUE(host.TumSiparislerAc.provide([&](QWidget*, int s) { stokno = s; }));
    EXPECT_FALSE(host.TumSiparislerAc.provide([&](QWidget*, int) {}));
    // The call returns true because a provider exists; the stock number 0 is passed through.
    EXPECT_TRUE(host.TumSiparislerAc(host.window(), 0));
    EXPECT_EQ(stokno, 0);

    // sepet() is null until a basket screen calls provideSepet.
    EXPECT_EQ(host.sepet(), nullptr) << "no basket screen yet";
    MemTable sepet;
    host.provideSepet(&sepet);
    EXPECT_EQ(host.sepet(), &sepet);
}

TEST_F(Host, SharedStateAndSessionCopies)
{
    QList<bool> busy;
    // searchBusyChanged fires only on a real change, so true, true, false yields {true, false}.
    QObject::connect(&host, &ScreenHost::searchBusyChanged, [&](bool b) { busy.append(b); });
    EXPECT_FALSE(host.searchBusy());
    host.setSearchBusy(true);
    EXPECT_TRUE(host.searchBusy());
    // While a search is busy the search box is disabled, and it is enabled again when the search
    // ends.
    EXPECT_FALSE(host.araedit()->isEnabled()) << "the box waits for the answer";
    host.setSearchBusy(true);
    host.setSearchBusy(false);
    EXPECT_FALSE(host.searchBusy());
    EXPECT_TRUE(host.araedit()->isEnabled());
    EXPECT_EQ(busy, (QList<bool>{true, false})) << "announced once per change";
    host.bilgi().setCARINO(12);
    TSonucBilgisi copy = host.sbilgiCopy();
    copy.setCARINO(99);
    EXPECT_EQ(host.sbilgi().CARINO(), 12);
    // signIn(2) gives the pricing-representative account kind.
    host.signIn(2);
    EXPECT_EQ(host.accountKind(), AccountKind::PricingRepresentative);
    // The clone is a new connection with the same host name.
    auto clone = host.cloneConnection();
    EXPECT_EQ(clone->profile().hostName, bagc.profile().hostName);
    EXPECT_NE(clone.get(), &bagc);
}
