#pragma once

// What a screen sees of the main window: the tab pages and their spinners and captions, the search
// bar and the status legend strip, the run's connection and session record, the window's width
// class, a few pieces of shared state, the entry points that screens call on each other, and the
// signals they follow. The main window implements it (TForm1); tests implement it over plain widgets.
//
// Entry points (screen/EntryPoint.h): each has at most one provider, the screen that owns the operation,
// which registers it once (SepetYukle.provide(…)); a second registration is refused. Calling an entry
// point that has no provider yet does nothing and answers false.
//
// Lifetime of a screen: it is created (app/Screens.cpp) when the frame is built, before the login,
// as a child of the host; it builds its widgets into its page there. signedIn() follows when the
// account kind is known (column and menu rules), started() once the start-up loads have begun.

#include "model/AccountKind.h"
#include "model/MemTable.h"
#include "model/Records.h"
#include "screen/EntryPoint.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;

namespace kestrova {

class ServerConnection;
class Spinner;
class StatusNotice;

// The tabs of the main window, in their designed order.
enum class Tab {
    StokListesi,       // sstoklistesi
    Sepet,             // ssepet
    OncekiSiparisler,  // sonceki
    CariEkstre,        // sccariekstre
    YeniStoklar,       // syeniler
    KampanyaliStoklar, // skampanyali
    Duyurular,         // sTabSheetduyuru
    SanalPos,          // skredikarti
    Dosyalar,          // dosyalar
};
inline constexpr int kTabCount = 9;
inline constexpr std::array<Tab, kTabCount> kAllTabs = {
    Tab::StokListesi,       Tab::Sepet,     Tab::OncekiSiparisler, Tab::CariEkstre, Tab::YeniStoklar,
    Tab::KampanyaliStoklar, Tab::Duyurular, Tab::SanalPos,         Tab::Dosyalar};

// The designed caption of a tab ("Kampanyalı Stoklar"), its counter suffix ("=Kampanyalı") and the
// object name of its page ("skampanyali").
QString tabName(Tab tab);
QString counterSuffix(Tab tab);
const char* tabPageName(Tab tab);
// "57=Stok Listesi"
QString counterCaption(qint64 count, const QString& suffix);

// The lists that StokAyrintiAc opens a line from.
enum class StockList { Stok, Yeniler, Kampanyali };

// Who opens the order balances: the main window's lists (the signed-in account), or the customer
// selection (another account, with its own column rules).
enum class BakiyeAcan { Liste, CariSecimi };

// Windows this wide and wider use the wide layouts; narrower ones the narrow layouts.
inline constexpr int kWideWindowWidth = 1153;
inline bool isWideWidth(int pixels)
{
    return pixels >= kWideWindowWidth;
}

class ScreenHost : public QObject
{
    Q_OBJECT
public:
    ScreenHost();
    ~ScreenHost() override;

    // Frame -----------------------------------------------------------------------------------
    virtual QWidget* window() const = 0; // the owner of dialogs
    // The page a screen fills. Every tab has one, also a tab that the account kind removed from
    // the tab set (its page is then simply never shown).
    virtual QWidget* page(Tab tab) const = 0;
    // The tab's busy picture in the search bar; nullptr for tabs without one (basket).
    virtual Spinner* spinner(Tab tab) const = 0;
    // The search bar's controls (the stock search owns their behaviour).
    virtual QLineEdit* araedit() const = 0;
    virtual QPushButton* aratus() const = 0;
    virtual QPushButton* temizletus() const = 0;
    // A stock search runs: the search box is disabled until its answer came. The stock search sets
    // it; others ask before they move the focus to the box or start another search.
    bool searchBusy() const { return m_searchBusy; }
    void setSearchBusy(bool busy);
    // The strip that explains the stock status pictures; empty until the stock list fills it.
    virtual QWidget* legendPlace() const = 0;
    // The status notice beside the search bar; nullptr for a frame without one.
    virtual StatusNotice* statusNotice() const { return nullptr; }
    // A short notice of what just happened; it goes away by itself. Never modal.
    void showNotice(const QString& text);
    // A notice that stays until the next one or clearNotice() (what a list's contents mean).
    void showLastingNotice(const QString& text);
    void clearNotice();

    // Tabs ------------------------------------------------------------------------------------
    virtual QTabWidget* tabs() const = 0;
    bool hasTab(Tab tab) const; // false once the account kind removed it
    void setTab(Tab tab);       // makes it the current tab (which announces its showing)
    std::optional<Tab> currentTab() const;
    void setTabCaption(Tab tab, const QString& caption); // plain caption, e.g. "Stok Listesi"
    void setTabCounter(Tab tab, qint64 count);           // count + the tab's counter suffix
    void setTabCounter(Tab tab, qint64 count, const QString& suffix);
    QString tabCaption(Tab tab) const; // as shown, or empty when the tab is not in the tab set
    // Emits tabShown whenever one of the pages becomes the current tab; the frame calls it once,
    // after the pages are in the tab set.
    void watchTabs();
    void announceTabShown(Tab tab);
    bool wasShown(Tab tab) const;

    // Width -----------------------------------------------------------------------------------
    virtual int windowWidth() const = 0;
    bool isWide() const { return isWideWidth(windowWidth()); }
    // Called by the frame on every resize; emits widthClassChanged when the class changed.
    void announceWidth(int pixels);

    // Connection and session record -----------------------------------------------------------
    virtual ServerConnection& bagc() const = 0;
    virtual const TSonucBilgisi& sbilgi() const = 0; // the live record: read it, never keep it
    TSonucBilgisi sbilgiCopy() const { return sbilgi(); }
    std::unique_ptr<ServerConnection> cloneConnection() const;
    AccountKind accountKind() const { return accountKindOf(sbilgi().MusteriTipi()); }

    // Shared state ----------------------------------------------------------------------------
    // The statement's starting range, set when the window is created.
    QDate ekstreTarih1() const { return m_ekstreTarih1; }
    QDate ekstreTarih2() const { return m_ekstreTarih2; }
    void setEkstreAraligi(const QDate& from, const QDate& to);

    // Entry points ----------------------------------------------------------------------------
    // Each is provided by the screen that owns the operation (`host.SepetYukle.provide(fn)`) and
    // called as a function (`host.SepetYukle()`), which answers false while nobody provides it.

    // Opens the stock detail for `row` of `table`, one of the stock lists (add or change the line).
    EntryPoint<void(StockList list, MemTable& table, int row)> StokAyrintiAc;
    // Applies an announcement's or advert's action text: a tab token, or a stock search with it.
    EntryPoint<void(const QString& text)> AramaUygula;
    // Puts `text` into the search box and runs the stock search as its "Ara" button does (the stock
    // search provides it).
    EntryPoint<void(const QString& text)> StokAra;
    // Opens the order balances dialog of `bilgi`'s account, owned by `owner`; `acan` says who opens it.
    EntryPoint<void(QWidget* owner, const TSonucBilgisi& bilgi, BakiyeAcan acan)> BakiyeSiparisleriAc;
    // Reloads the basket and its totals.
    EntryPoint<void()> SepetYukle;
    // Opens the stock detail to change the basket line `sirano` (the basket table's cursor on it).
    EntryPoint<void(int sirano)> SepetSatiriDegistir;
    // Opens the order movements of one stock, or of all stocks for 0 ("Siparişleri Göster").
    EntryPoint<void(QWidget* owner, int stokno)> TumSiparislerAc;
    // Opens the mail dialog of the general menu ("Mail Gönder"), owned by `owner`; the menu item M1
    // is enabled when it is provided.
    EntryPoint<void(QWidget* owner)> MailGonder;
    // Opens the quick order ("Hızlı Sipariş"), owned by `owner`; with an order number > 0, filled with
    // that earlier order's lines ("Tekrar Sipariş Ver"), with 0 empty.
    EntryPoint<void(QWidget* owner, int siparisNo)> HizliSiparisAc;

    // The basket table `sepet`, owned by the basket screen; nullptr until that screen exists.
    MemTable* sepet() const { return m_sepet; }
    void provideSepet(MemTable* table) { m_sepet = table; }

    // Announcements by the screens ------------------------------------------------------------
    // The basket was loaded with `lines` lines: emits basketChanged.
    void announceBasket(int lines);

Q_SIGNALS:
    // A page became the current one; `first` on its first showing in this run.
    void tabShown(kestrova::Tab tab, bool first);
    // The account kind is known (after the login).
    void signedIn();
    // The start-up loads have begun.
    void started();
    // The start-up job (labels, news, banner, advert count, counters) has completed; `acilisReklamAdedi`
    // is the number of opening adverts it counted (0 when none or when the count did not arrive).
    void startupFinished(int acilisReklamAdedi);
    // The representative chose another customer account; the session record holds it now.
    void customerChanged();
    // The basket was reloaded.
    void basketChanged(int lines);
    // The window crossed the width at which wide and narrow layouts switch.
    void widthClassChanged(bool wide);
    // A stock search started (true) or ended.
    void searchBusyChanged(bool busy);

private:
    std::array<bool, kTabCount> m_shown{};
    std::optional<bool> m_wide;
    bool m_searchBusy = false;
    QDate m_ekstreTarih1;
    QDate m_ekstreTarih2;
    MemTable* m_sepet = nullptr;
};

} // namespace kestrova
