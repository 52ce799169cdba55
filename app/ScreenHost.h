#pragma once

// What a screen sees of the main window: the tab pages and their spinners and captions, the search
// bar and the status legend strip, the run's connection and session record, the window's width
// class, a few pieces of shared state, the entry points that screens call on each other, and the
// signals they follow. The main window implements it (TForm1); tests implement it over plain widgets.
//
// Entry points: each has at most one provider, the screen that owns the operation, which registers
// it once (provideSepetYukle, ...); a second registration is refused. Calling an entry point that has
// no provider yet does nothing and answers false.
//
// Lifetime of a screen: it is created (app/Screens.cpp) when the frame is built, before the login,
// as a child of the host; it builds its widgets into its page there. signedIn() follows when the
// account kind is known (column and menu rules), started() once the start-up loads have begun.

#include "model/MemTable.h"
#include "model/Records.h"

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
    bool sepettevar() const { return m_sepettevar; }
    void setSepettevar(bool value) { m_sepettevar = value; }
    bool indirmeyapiliyormu() const { return m_indirmeyapiliyormu; }
    void setIndirmeyapiliyormu(bool value) { m_indirmeyapiliyormu = value; }
    int acilisadet() const { return m_acilisadet; }
    void setAcilisadet(int value) { m_acilisadet = value; }
    // The statement's starting range, set when the window is created.
    QDate ekstreTarih1() const { return m_ekstreTarih1; }
    QDate ekstreTarih2() const { return m_ekstreTarih2; }
    void setEkstreAraligi(const QDate& from, const QDate& to);

    // Entry points ----------------------------------------------------------------------------
    using StokAyrintiAcFn = std::function<void(StockList list, MemTable& table, int row)>;
    using AramaUygulaFn = std::function<void(const QString& text)>;
    using BakiyeSiparisleriAcFn =
        std::function<void(QWidget* owner, const TSonucBilgisi& bilgi, BakiyeAcan acan)>;
    using SepetYukleFn = std::function<void()>;
    using SepetSatiriDegistirFn = std::function<void(int sirano)>;
    using TumSiparislerAcFn = std::function<void(QWidget* owner, int stokno)>;
    using StokAraFn = std::function<void(const QString& text)>;
    using MailGonderFn = std::function<void(QWidget* owner)>;
    using HizliSiparisAcFn = std::function<void(QWidget* owner, int siparisNo)>;

    // Opens the stock detail for `row` of `table`, one of the stock lists (add or change the line).
    bool StokAyrintiAc(StockList list, MemTable& table, int row);
    // Applies an announcement's or advert's action text: a tab token, or a stock search with it.
    bool AramaUygula(const QString& text);
    // Puts `text` into the search box and runs the stock search as its "Ara" button does (the stock
    // search provides it).
    bool StokAra(const QString& text);
    // Opens the order balances dialog of `bilgi`'s account, owned by `owner`.
    bool BakiyeSiparisleriAc(QWidget* owner, const TSonucBilgisi& bilgi, BakiyeAcan acan = BakiyeAcan::Liste);
    // Reloads the basket and its totals.
    bool SepetYukle();
    // Opens the stock detail to change the basket line `sirano` (the basket table's cursor on it).
    bool SepetSatiriDegistir(int sirano);
    // Opens the order movements of one stock, or of all stocks for 0 ("Siparişleri Göster").
    bool TumSiparislerAc(QWidget* owner, int stokno);
    // Opens the mail dialog of the general menu ("Mail Gönder"), owned by `owner`.
    bool MailGonder(QWidget* owner);
    // Opens the quick order ("Hızlı Sipariş"), owned by `owner`; with an order number > 0, filled with
    // that earlier order's lines ("Tekrar Sipariş Ver").
    bool HizliSiparisAc(QWidget* owner, int siparisNo = 0);
    // The basket table `sepet`, owned by the basket screen; nullptr until that screen exists.
    MemTable* sepet() const { return m_sepet; }
    void provideSepet(MemTable* table) { m_sepet = table; }

    bool provideStokAyrintiAc(StokAyrintiAcFn fn);
    bool provideAramaUygula(AramaUygulaFn fn);
    bool provideBakiyeSiparisleriAc(BakiyeSiparisleriAcFn fn);
    bool provideSepetYukle(SepetYukleFn fn);
    bool provideSepetSatiriDegistir(SepetSatiriDegistirFn fn);
    bool provideTumSiparislerAc(TumSiparislerAcFn fn);
    bool provideStokAra(StokAraFn fn);
    bool provideMailGonder(MailGonderFn fn);
    bool provideHizliSiparisAc(HizliSiparisAcFn fn);
    bool hasHizliSiparisAc() const { return bool(m_hizliSiparis); }
    bool hasTumSiparislerAc() const { return bool(m_tumSiparisler); }
    bool hasBakiyeSiparisleriAc() const { return bool(m_bakiye); }
    bool hasMailGonder() const { return bool(m_mailGonder); } // the menu item M1 is enabled by this

    // Announcements by the screens ------------------------------------------------------------
    // The basket was loaded with `lines` lines: sets sepettevar and emits basketChanged.
    void announceBasket(int lines);

Q_SIGNALS:
    // A page became the current one; `first` on its first showing in this run.
    void tabShown(kestrova::Tab tab, bool first);
    // The account kind is known (after the login).
    void signedIn();
    // The start-up loads have begun.
    void started();
    // The start-up job (labels, news, banner, advert count, counters) has completed.
    void startupFinished();
    // The representative chose another customer account; the session record holds it now.
    void customerChanged();
    // The basket was reloaded.
    void basketChanged(int lines);
    // The window crossed the width at which wide and narrow layouts switch.
    void widthClassChanged(bool wide);

private:
    std::array<bool, kTabCount> m_shown{};
    std::optional<bool> m_wide;
    bool m_sepettevar = false;
    bool m_indirmeyapiliyormu = false;
    int m_acilisadet = 0;
    QDate m_ekstreTarih1;
    QDate m_ekstreTarih2;
    StokAyrintiAcFn m_stokAyrinti;
    AramaUygulaFn m_arama;
    BakiyeSiparisleriAcFn m_bakiye;
    SepetYukleFn m_sepetYukle;
    SepetSatiriDegistirFn m_sepetSatiri;
    TumSiparislerAcFn m_tumSiparisler;
    StokAraFn m_stokAra;
    MailGonderFn m_mailGonder;
    HizliSiparisAcFn m_hizliSiparis;
    MemTable* m_sepet = nullptr;
};

} // namespace kestrova
