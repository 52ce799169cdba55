#pragma once

#include "model/Records.h"

#include <QDate>
#include <QMainWindow>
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

template <class T> class AheadCall;
class ScreenHost;
class ServerConnection;
class Spinner;
class StatusNotice;
class TRealTimeMarquee;

// The main window: owns the run's connection profile and session record, runs the login from its
// creation handler, and carries the header, the search bar, the tab set, the news line, the general
// menu, the customer switch and the exit sequence.
class TForm1 final : public QMainWindow
{
public:
    static inline const QString kTitle = QStringLiteral("Kestrova Online Sipariş Programı");
    static inline const QString kWebSite = QStringLiteral("https://www.kestrova.com.tr");

    // Builds the window and runs the creation handler; a login that does not end in OK ends the
    // process. The window is not shown here: the caller shows it maximised.
    TForm1();
    ~TForm1() override;

    // What the screens see of this window.
    ScreenHost& host();

    ServerConnection& bagc() { return *m_bagc; }
    TSonucBilgisi& sbilgi() { return m_sbilgi; }
    // The basket has lines: from the start-up counters, then from every basket load.
    bool sepettevar() const { return m_sepettevar; }
    void setSepettevar(bool value) { m_sepettevar = value; }
    // The opening adverts the start-up job counted (announced with startupFinished).
    int acilisadet() const { return m_acilisadet; }
    // The account statement's starting range: 1 January of the previous year to today.
    QDate ekstreTarih1() const;
    QDate ekstreTarih2() const;
    // True once the whole start-up job (labels, news, banner, advert count, counters) has completed.
    bool startupDone() const { return m_startupDone; }

    void musteritusClick();
    void N4Click();
    void websiteitemClick();
    void G1Click();
    // The close question; false keeps the window open.
    bool FormCloseQuery();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Host;
    // The controls; tests reach them by object name or through host().
    // Header
    QLabel* kullanicilbl = nullptr;
    QLabel* cariadilbl = nullptr;
    QLabel* saticilbl = nullptr;
    QLabel* banner = nullptr;
    QToolButton* Button3 = nullptr;
    QMenu* Genelmenu = nullptr;
    QAction* M1 = nullptr;
    QAction* hizlisiparisitem = nullptr; // "Hızlı Sipariş"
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
    Spinner* gifoncekiler = nullptr;
    Spinner* gifekstre = nullptr;
    Spinner* gifdosyalar = nullptr;
    Spinner* gifsanalpos = nullptr;
    QPushButton* musteritus = nullptr;
    // The stock status legend between the search bar and the tabs; the stock list fills it.
    QWidget* durumaciklama = nullptr;
    StatusNotice* bildirim = nullptr; // the status notice beside the search bar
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

    void buildUi();
    void FormCreate();
    void adaptToAccountKind();
    void BaslikYaz();
    // The start-up calls that need no sign-in, made while the login dialog is shown.
    void startAhead();
    void startupNews();
    void startupBanner();
    void showBanner(const QByteArray& picture);
    void startupAdvertCount();
    // One of the four start-up calls has answered (or failed); after the last, the start-up is done.
    void startupAnswered(bool connected);
    void startupCounters();
    void CikisGonder();

    std::unique_ptr<ServerConnection> m_bagc;
    TSonucBilgisi m_sbilgi;
    std::unique_ptr<Host> m_host;
    bool m_startupDone = false;
    // A start-up call could not connect: told once, after all four.
    bool m_startupUnreachable = false;
    int m_startupPending = 0;
    int m_acilisadet = 0;
    AheadCall<QString>* m_aheadNews = nullptr;
    AheadCall<QByteArray>* m_aheadBanner = nullptr;
    AheadCall<qint32>* m_aheadAdvertCount = nullptr;
    bool m_exiting = false;
    bool m_sepettevar = false;
    QMovie* m_bannerMovie = nullptr;
    QBuffer* m_bannerBytes = nullptr;
};

} // namespace kestrova
