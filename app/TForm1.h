#pragma once

#include "model/Records.h"

#include <QDate>
#include <QMainWindow>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QMenu;
class QMovie;
class QPushButton;
class QTabWidget;
class QToolButton;
class QAction;
class QBuffer;

namespace kestrova {

class ServerConnection;
class Spinner;
class TRealTimeMarquee;

// The main window: owns the run's connection profile and session record, runs the login from its
// creation handler, and carries the header, the search bar, the tab set, the news line, the general
// menu, the customer switch and the exit sequence.
class TForm1 final : public QMainWindow
{
public:
    static inline const QString kTitle = QStringLiteral("Kestrova Online Sipariş Programı");
    static inline const QString kWebSite = QStringLiteral("https://www.kestrova.com.tr");

    // The screens of the tabs attach themselves here: called when the frame is built (before the
    // login), after the login with the account kind known, and once the start-up loads have begun.
    enum class Stage { Built, SignedIn, Started };
    using Extension = std::function<void(TForm1& form, Stage stage)>;
    static void addExtension(Extension extension);

    // Builds the window and runs the creation handler; a login that does not end in OK ends the
    // process. The window is not shown here: the caller shows it maximised.
    TForm1();
    ~TForm1() override;

    ServerConnection& bagc() { return *m_bagc; }
    TSonucBilgisi& sbilgi() { return m_sbilgi; }
    bool sepettevar() const { return m_sepettevar; }
    void setSepettevar(bool value) { m_sepettevar = value; }
    bool indirmeyapiliyormu() const { return m_indirmeyapiliyormu; }
    int acilisadet() const { return m_acilisadet; }
    // The account statement's starting range: 1 January of the previous year to today.
    QDate ekstreTarih1() const { return m_ekstreTarih1; }
    QDate ekstreTarih2() const { return m_ekstreTarih2; }
    // True once the whole start-up job (labels, news, banner, advert count, counters) has completed.
    bool startupDone() const { return m_startupDone; }

    // Writes "N=Name" into a tab's caption.
    void setTabCounter(QWidget* tab, qint64 count, const QString& suffix);
    static QString counterCaption(qint64 count, const QString& suffix);

    // Header
    QLabel* kullanicilbl = nullptr;
    QLabel* cariadilbl = nullptr;
    QLabel* saticilbl = nullptr;
    QLabel* banner = nullptr;
    QToolButton* Button3 = nullptr;
    QMenu* Genelmenu = nullptr;
    QAction* M1 = nullptr;
    QAction* N4 = nullptr;
    QAction* websiteitem = nullptr;
    QAction* G1 = nullptr;
    // Search bar
    QLineEdit* araedit = nullptr;
    QPushButton* aratus = nullptr;
    QPushButton* temizletus = nullptr;
    Spinner* gifstokara = nullptr;
    Spinner* gifyeniler = nullptr;
    Spinner* gifkampanyali = nullptr;
    Spinner* gifduyuru = nullptr;
    Spinner* giforders = nullptr;
    Spinner* gifekstre = nullptr;
    Spinner* gifdosyalar = nullptr;
    Spinner* gifsanalpos = nullptr;
    QPushButton* musteritus = nullptr;
    // Tabs
    QTabWidget* sPageControl1 = nullptr;
    QWidget* sstoklistesi = nullptr;
    QWidget* ssepet = nullptr;
    QWidget* sonceki = nullptr;
    QWidget* sccariekstre = nullptr;
    QWidget* syeniler = nullptr;
    QWidget* skampanyali = nullptr;
    QWidget* sTabSheetduyuru = nullptr;
    QWidget* skredikarti = nullptr;
    QWidget* dosyalar = nullptr;
    // News line
    TRealTimeMarquee* kayanyazi = nullptr;

    void musteritusClick();
    void N4Click();
    void websiteitemClick();
    void G1Click();
    // The close question; false keeps the window open.
    bool FormCloseQuery();

    // Reloads the basket after a customer switch; the basket screen sets it when it lands.
    std::function<void()> SepetYukle;
    // Shows the opening adverts after the start-up job when there are any.
    std::function<void()> AcilisReklamGoster;
    // Empties the stock list after a customer switch.
    std::function<void()> StokListesiBosalt;
    // Reads the basket line count of the session's account into the basket tab's caption and the
    // basket flag; after a customer switch while no basket screen reloads the basket itself.
    void SepetSayisiOku();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildUi();
    void runExtensions(Stage stage);
    void FormCreate();
    void adaptToAccountKind();
    void BaslikYaz();
    void startupNews();
    void startupBanner();
    void showBanner(const QByteArray& picture);
    void startupAdvertCount();
    void startupCounters();
    void CikisGonder();
    // A clone of `bagc` for one piece of background work.
    std::shared_ptr<ServerConnection> cloneForWork() const;

    std::unique_ptr<ServerConnection> m_bagc;
    TSonucBilgisi m_sbilgi;
    bool m_sepettevar = false;
    bool m_indirmeyapiliyormu = false;
    int m_acilisadet = 0;
    QDate m_ekstreTarih1;
    QDate m_ekstreTarih2;
    bool m_startupDone = false;
    bool m_exiting = false;
    QMovie* m_bannerMovie = nullptr;
    QBuffer* m_bannerBytes = nullptr;
};

} // namespace kestrova
