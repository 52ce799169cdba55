/*
 * Builds the main window: a header with account labels, banner and general menu, a search bar with
 * per-tab spinners, the tab set, a legend strip and the news line. It then drives the run from
 * login to exit. The nested Host hands those widgets, the connection and the session record to the
 * screens, which are created right after the widgets so their pages exist. FormCreate sets the
 * statement range and the connection, then runs the login while ahead calls fetch news, banner and
 * advert count. After that it adapts the tabs to the account kind and starts four start-up loads,
 * which report through startupAnswered. Closing hides the window and sends the exit notice, whose
 * completion ends the process.
 */
#include "app/TForm1.h"

#include "app/AheadCall.h"
#include "app/ConnectWait.h"
#include "app/HeaderWidgets.h"
#include "app/Screens.h"
#include "app/Tgirisform.h"
#include "app/Tkullanicikayit.h"
#include "app/Tseccari.h"
#include "common/Clock.h"
#include "common/MessageDialog.h"
#include "common/Shell.h"
#include "remote/RemoteCall.h"
#include "screen/AppSupport.h"
#include "screen/Dialogs.h"
#include "screen/Remote.h"
#include "screen/ScreenHost.h"
#include "screen/StatusNotice.h"
#include "widgets/marquee/NewsLine.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMovie>
#include <QPushButton>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrova {

namespace {

// A bold, right-aligned caption for column 0 of the header grid; its value label sits beside it in
// column 1.
QLabel* headerCaption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: #5b2a86; font-weight: bold;"));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

QLabel* headerValue(const char* name, QWidget* parent)
{
    // Long names and the representative's contact line are cut rather than widening the window.
    auto* label = new ElidedLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setStyleSheet(QStringLiteral("color: #2a143d; font-weight: bold;"));
    // The Ignored horizontal policy lets the grid give the label any width, even below its hint,
    // so the elided text gives way instead of the window growing.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

Spinner* searchSpinner(const char* name, QWidget* parent)
{
    auto* s = new Spinner(parent, 28);
    s->setObjectName(QString::fromLatin1(name));
    // Starts hidden; screens reach it through Host::spinner for their own tab.
    s->hide();
    return s;
}

QWidget* tabPage(const char* name)
{
    // Created without a parent; addTab in buildUi reparents it into the tab widget.
    auto* page = new QWidget;
    page->setObjectName(QString::fromLatin1(name));
    return page;
}

} // namespace

// The host the screens see: the frame's pages, spinners and search bar, and the run's connection
// and session record.
class TForm1::Host final : public ScreenHost
{
public:
    // The Host lives in the form's m_host, so the reference to the form stays valid for as long as
    // the Host exists.
    explicit Host(TForm1& form) : m_form(form) {}

    QWidget* window() const override { return &m_form; }
    QWidget* page(Tab tab) const override { return m_pages[size_t(tab)]; }
    Spinner* spinner(Tab tab) const override { return m_spinners[size_t(tab)]; }
    QLineEdit* araedit() const override { return m_form.araedit; }
    QPushButton* aratus() const override { return m_form.aratus; }
    QPushButton* temizletus() const override { return m_form.temizletus; }
    QWidget* legendPlace() const override { return m_form.durumaciklama; }
    StatusNotice* statusNotice() const override { return m_form.bildirim; }
    QTabWidget* tabs() const override { return m_form.sPageControl1; }
    int windowWidth() const override { return m_form.width(); }
    // m_bagc is created in the constructor's initialiser list, before any screen can call this.
    ServerConnection& bagc() const override { return *m_form.m_bagc; }
    const TSonucBilgisi& sbilgi() const override { return m_form.m_sbilgi; }

    // Signals are the host's own; the frame raises them through these.
    void raiseSignedIn() { Q_EMIT signedIn(); }
    void raiseStarted() { Q_EMIT started(); }
    void raiseStartupFinished(int acilisReklamAdedi) { Q_EMIT startupFinished(acilisReklamAdedi); }
    void raiseCustomerChanged() { Q_EMIT customerChanged(); }

    // Filled by buildUi and indexed by the Tab value. m_spinners keeps nullptr for Sepet, which
    // has no spinner.
    std::array<QWidget*, kTabCount> m_pages{};
    std::array<Spinner*, kTabCount> m_spinners{};

private:
    TForm1& m_form;
};

// The order matters. Widgets come first so that createScreens finds pages and spinners. The
// screens then register what they provide, so the menu items can be enabled from it. FormCreate
// comes last, because it blocks in the login dialog.
TForm1::TForm1() : m_bagc(std::make_unique<ServerConnection>()), m_host(std::make_unique<Host>(*this))
{
    buildUi();
    createScreens(*m_host);
    // Keeps the form's own basket flag in step with every basket reload; FormCloseQuery reads it
    // when the user exits.
    connect(m_host.get(), &ScreenHost::basketChanged, this, [this](int lines) { m_sepettevar = lines > 0; });
    M1->setEnabled(m_host->MailGonder.provided());
    hizlisiparisitem->setEnabled(m_host->HizliSiparisAc.provided());
    FormCreate();
}

TForm1::~TForm1() = default;

ScreenHost& TForm1::host()
{
    return *m_host;
}

void TForm1::buildUi()
{
    setObjectName(QStringLiteral("Form1"));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);

    // Header
    auto* header = new QWidget(central);
    header->setObjectName(QStringLiteral("ustpanel"));
    header->setFixedHeight(120);
    header->setAutoFillBackground(true);
    header->setStyleSheet(QStringLiteral("#ustpanel { background: qlineargradient(x1:0, y1:0, x2:1, y2:0,"
                                         " stop:0 #ffffff, stop:1 #eadcf5); border-radius: 6px; }"));
    auto* headerLayout = new QHBoxLayout(header);
    auto* logo = new QLabel(header);
    // The logo is rendered once at 220×96 and does not rescale with the header.
    logo->setPixmap(QIcon(QStringLiteral(":/kestrova/logo.svg")).pixmap(220, 96));
    headerLayout->addWidget(logo);
    auto* labels = new QGridLayout;
    kullanicilbl = headerValue("kullanicilbl", header);
    cariadilbl = headerValue("cariadilbl", header);
    saticilbl = headerValue("saticilbl", header);
    labels->addWidget(headerCaption(QStringLiteral("Kullanıcı: "), header), 0, 0);
    labels->addWidget(kullanicilbl, 0, 1);
    labels->addWidget(headerCaption(QStringLiteral("Firma: "), header), 1, 0);
    labels->addWidget(cariadilbl, 1, 1);
    labels->addWidget(headerCaption(QStringLiteral("Temsilci: "), header), 2, 0);
    labels->addWidget(saticilbl, 2, 1);
    // Only the value column stretches, so the captions keep their width and the values take what
    // is left.
    labels->setColumnStretch(1, 1);
    // The label grid and the banner share the spare header width equally, each with stretch 1.
    headerLayout->addLayout(labels, 1);
    // The banner keeps its proportions and shrinks on small screens.
    banner = new AspectPicture(QSize(480, 110), header);
    banner->setObjectName(QStringLiteral("banner"));
    // The built-in banner stays until showBanner receives a picture that decodes.
    banner->setPixmap(QIcon(QStringLiteral(":/kestrova/banner.svg")).pixmap(480, 110));
    headerLayout->addWidget(banner, 1);

    Genelmenu = new QMenu(this);
    Genelmenu->setObjectName(QStringLiteral("Genelmenu"));
    M1 = Genelmenu->addAction(QStringLiteral("Mail Gönder"));
    M1->setObjectName(QStringLiteral("M1"));
    // Goes through the host, so the item does nothing when no screen provided the mail entry
    // point.
    connect(M1, &QAction::triggered, this, [this] { m_host->MailGonder(this); });
    hizlisiparisitem = Genelmenu->addAction(QStringLiteral("Hızlı Sipariş"));
    hizlisiparisitem->setObjectName(QStringLiteral("hizlisiparisitem"));
    hizlisiparisitem->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V));
    hizlisiparisitem->setShortcutContext(Qt::WidgetShortcut); // the window's own shortcut is the quick order's
    connect(hizlisiparisitem, &QAction::triggered, this, [this] { m_host->HizliSiparisAc(this, 0); });
    Genelmenu->addSeparator();
    N4 = Genelmenu->addAction(QStringLiteral("Şifre Değiştirme İsteği"));
    N4->setObjectName(QStringLiteral("N4"));
    Genelmenu->addSeparator();
    // The caption is filled in FormCreate, and websiteitemClick opens that same text.
    websiteitem = Genelmenu->addAction(QString());
    websiteitem->setObjectName(QStringLiteral("websiteitem"));
    Genelmenu->addSeparator();
    G1 = Genelmenu->addAction(QStringLiteral("Çıkış"));
    G1->setObjectName(QStringLiteral("G1"));
    connect(N4, &QAction::triggered, this, &TForm1::N4Click);
    connect(websiteitem, &QAction::triggered, this, &TForm1::websiteitemClick);
    connect(G1, &QAction::triggered, this, &TForm1::G1Click);

    Button3 = new QToolButton(header);
    Button3->setObjectName(QStringLiteral("Button3"));
    Button3->setIcon(QIcon(QStringLiteral(":/kestrova/menu.svg")));
    Button3->setIconSize(QSize(32, 32));
    Button3->setText(QStringLiteral("Menü"));
    Button3->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    Button3->setPopupMode(QToolButton::MenuButtonPopup);
    Button3->setMenu(Genelmenu);
    Button3->setMinimumSize(80, 80);
    // A plain click also opens the menu, not only the arrow part of the MenuButtonPopup.
    connect(Button3, &QToolButton::clicked, Button3, &QToolButton::showMenu);
    headerLayout->addWidget(Button3);
    layout->addWidget(header);

    // Search bar
    auto* search = new QWidget(central);
    search->setFixedHeight(35);
    auto* searchLayout = new QHBoxLayout(search);
    searchLayout->setContentsMargins(0, 0, 0, 0);
    araedit = new QLineEdit(search);
    araedit->setObjectName(QStringLiteral("araedit"));
    QFont searchFont = araedit->font();
    searchFont.setPixelSize(20);
    araedit->setFont(searchFont);
    araedit->setMinimumWidth(360);
    araedit->setPlaceholderText(QStringLiteral("Stok kodu, adı veya OEM no"));
    searchLayout->addWidget(araedit);
    aratus = new QPushButton(QStringLiteral("Ara"), search);
    aratus->setObjectName(QStringLiteral("aratus"));
    temizletus = new QPushButton(QStringLiteral("Temizle"), search);
    temizletus->setObjectName(QStringLiteral("temizletus"));
    searchLayout->addWidget(aratus);
    searchLayout->addWidget(temizletus);
    gifstokara = searchSpinner("gifstokara", search);
    gifyeniler = searchSpinner("gifyeniler", search);
    gifkampanyali = searchSpinner("gifkampanyali", search);
    gifduyuru = searchSpinner("gifduyuru", search);
    gifoncekiler = searchSpinner("gifoncekiler", search);
    gifekstre = searchSpinner("gifekstre", search);
    gifdosyalar = searchSpinner("gifdosyalar", search);
    gifsanalpos = searchSpinner("gifsanalpos", search);
    // Hidden widgets take no room in a Qt layout, so the row only grows while a spinner is shown.
    for (Spinner* s : {gifstokara, gifyeniler, gifkampanyali, gifduyuru, gifoncekiler, gifekstre, gifdosyalar,
                       gifsanalpos})
        searchLayout->addWidget(s);
    bildirim = new StatusNotice(search);
    searchLayout->addWidget(bildirim);
    searchLayout->addStretch(1);
    musteritus = new QPushButton(QStringLiteral("Başka Cari Seç"), search);
    musteritus->setObjectName(QStringLiteral("musteritus"));
    musteritus->setIcon(QIcon(QStringLiteral(":/kestrova/status_all.svg")));
    // Made visible by adaptToAccountKind after the login, and only for a representative account.
    musteritus->hide();
    connect(musteritus, &QPushButton::clicked, this, &TForm1::musteritusClick);
    searchLayout->addWidget(musteritus);
    layout->addWidget(search);

    // Tabs; their contents come from the catalogue and account screens.
    sPageControl1 = new QTabWidget(central);
    sPageControl1->setObjectName(QStringLiteral("sPageControl1"));
    sPageControl1->setAccessibleName(QStringLiteral("Sekmeler"));
    sPageControl1->setIconSize(QSize(28, 28));
    sPageControl1->tabBar()->setStyleSheet(
        QStringLiteral("QTabBar::tab { min-width: 110px; min-height: 40px; }"));
    // On a small screen the tab row scrolls instead of widening the window.
    sPageControl1->tabBar()->setUsesScrollButtons(true);
    sPageControl1->tabBar()->setElideMode(Qt::ElideNone);
    // The tabs are reached from anywhere in the window, the search field included, so that the basket
    // is a key away while a part is being searched.
    auto stepTab = [this](int step) {
        const int count = sPageControl1->count();
        // Guards the modulo against a tab set with no tabs.
        if (count > 0)
            sPageControl1->setCurrentIndex((sPageControl1->currentIndex() + step + count) % count);
    };
    // A QShortcut parented to the window defaults to window context, so these fire even while the
    // search field has focus.
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this, [stepTab] { stepTab(1); });
    // Both Shift+Tab forms are bound, because with Shift held the key may arrive as Backtab.
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab),
                                    QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
                                    QKeySequence(Qt::CTRL | Qt::Key_PageUp)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this, [stepTab] { stepTab(-1); });
    // Listed in Tab order: pages[int(tab)] pairs each tab with its member and icon by the enum's
    // value.
    const std::pair<QWidget**, const char*> pages[kTabCount] = {
        {&sstoklistesi, "tab_stock"},     {&ssepet, "tab_basket"},   {&sonceki, "tab_orders"},
        {&sccariekstre, "tab_statement"}, {&syeniler, "tab_new"},    {&skampanyali, "tab_campaign"},
        {&sTabSheetduyuru, "tab_news"},   {&skredikarti, "tab_pos"}, {&dosyalar, "tab_files"},
    };
    // Pages are added in kAllTabs order, so tab-widget indices match the Tab values until
    // adaptToAccountKind removes the campaign tab.
    for (Tab tab : kAllTabs) {
        const auto& [member, icon] = pages[int(tab)];
        *member = tabPage(tabPageName(tab));
        // Host::page reads from this array, so a screen still gets its page even after its tab is
        // removed from the set.
        m_host->m_pages[size_t(tab)] = *member;
        sPageControl1->addTab(*member, QIcon(QStringLiteral(":/kestrova/%1.svg").arg(QLatin1String(icon))),
                              tabName(tab));
    }
    // Eight of the nine tabs get a spinner. Sepet is absent, so Host::spinner answers nullptr for
    // it.
    const std::pair<Tab, Spinner*> spinners[] = {
        {Tab::StokListesi, gifstokara},
        {Tab::YeniStoklar, gifyeniler},
        {Tab::KampanyaliStoklar, gifkampanyali},
        {Tab::Duyurular, gifduyuru},
        {Tab::OncekiSiparisler, gifoncekiler},
        {Tab::CariEkstre, gifekstre},
        {Tab::Dosyalar, gifdosyalar},
        {Tab::SanalPos, gifsanalpos},
    };
    for (const auto& [tab, spinner] : spinners)
        m_host->m_spinners[size_t(tab)] = spinner;
    // Called only after every page is in the tab set, as watchTabs requires.
    m_host->watchTabs();
    layout->addWidget(sPageControl1, 1);

    // The stock status legend: a strip at the bottom of the window, under the tabs.
    durumaciklama = new QWidget(central);
    durumaciklama->setObjectName(QStringLiteral("durumaciklama"));
    auto* legendLayout = new QHBoxLayout(durumaciklama);
    // The layout starts empty; the stock list adds the status pictures later through legendPlace.
    legendLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(durumaciklama);

    // News line
    auto* bottom = new QWidget(central);
    bottom->setFixedHeight(40);
    bottom->setObjectName(QStringLiteral("altpanel"));
    bottom->setStyleSheet(QStringLiteral("#altpanel { background: #2a1040; border-radius: 4px; }"
                                         "#kayanyazi { background: #2a1040; color: white; }"));
    auto* bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(6, 0, 6, 0);
    kayanyazi = new TRealTimeMarquee(bottom);
    kayanyazi->setObjectName(QStringLiteral("kayanyazi"));
    configureNewsLine(*kayanyazi);
    bottomLayout->addWidget(kayanyazi);
    layout->addWidget(bottom);

    setCentralWidget(central);
    // Tab from the search field goes straight to its "Ara" button.
    setTabOrder(araedit, aratus);
    araedit->setFocus();
}

QDate TForm1::ekstreTarih1() const
{
    // Both dates come from the host, which holds the range that FormCreate sets.
    return m_host->ekstreTarih1();
}
QDate TForm1::ekstreTarih2() const
{
    return m_host->ekstreTarih2();
}

void TForm1::FormCreate()
{
    // Cleared before the login; startupAdvertCount sets it again, and startupAnswered passes it on
    // with startupFinished.
    m_acilisadet = 0;
    const QDate today = Clock::instance().today();
    // The statement range runs from the first day of the previous year up to today.
    m_host->setEkstreAraligi(QDate(today.year() - 1, 1, 1), today);
    QFont messageFont = QApplication::font();
    messageFont.setPointSize(15);
    MessageDialog::setMessageFont(messageFont);
    // Only the window's own caption: an application display name would be appended by Qt to the
    // caption of every dialog and message box.
    setWindowTitle(kTitle);

    // The record carries this machine's name, user, local address and ID. The start-up counters
    // and the exit notice each send a copy of it.
    m_sbilgi = TSonucBilgisi::Create();
    m_sbilgi.setBilgiSayarAdi(GetComputerNameText());
    m_sbilgi.setBilgisayarKullanici(GetWindowsUserName());
    m_sbilgi.setIcip(GetLocalAddress());
    m_sbilgi.setBILGISAYARID(GetMachineId());

    const ServerAddress server = productionServer();
    m_bagc->setHostName(server.host);
    m_bagc->setPort(server.port);
    // From here on, a connection failure reaches the user as an error box.
    setConnectionFailureNotifier([](const QString& message) { errorBox(message); });
    // Retries never freeze the window; the user may give them up.
    installConnectWait();
    websiteitem->setText(kWebSite);

    // The connections and the session are made while the user reads the login dialog, by the calls
    // that need no sign-in: "Giriş" then costs one round trip, and the window one more.
    startAhead();
    {
        // Scoped so the dialog is destroyed before start-up continues. It works on the same
        // session record that the steps after it read the account kind from.
        Tgirisform login(*m_bagc, m_sbilgi, m_host.get());
        if (login.exec() != QDialog::Accepted) {
            // A rejected or closed login ends the process, and nothing after this runs.
            endProcess();
            return;
        }
    }

    // Tabs and the customer button must match the account kind before the screens hear signedIn.
    adaptToAccountKind();
    m_host->raiseSignedIn();

    // The start-up job: the header labels from the sign-in's record, then the news line, banner,
    // advert count (answered during the login, or asked again) and tab counters at once on the
    // profile's kept connections (none of them needs another's answer). The opening adverts follow
    // all four; a connection failure is told once.
    BaslikYaz();
    m_startupUnreachable = false;
    // One count for each of the four calls below. Each completion decrements it in
    // startupAnswered, and the last one finishes the start-up.
    m_startupPending = 4;
    startupNews();
    startupBanner();
    startupAdvertCount();
    startupCounters();
    // The start-up loads of the screens (the stock tab's departments) run beside it.
    m_host->raiseStarted();
}

void TForm1::adaptToAccountKind()
{
    const AccountKind kind = accountKindOf(m_sbilgi.MusteriTipi());
    musteritus->setVisible(isRepresentative(kind));
    if (!seesCampaigns(kind)) {
        // indexOf returns -1 once the page is no longer in the tab set, so a repeated call removes
        // nothing.
        const int index = sPageControl1->indexOf(skampanyali);
        if (index >= 0)
            sPageControl1->removeTab(index);
    }
}

void TForm1::BaslikYaz()
{
    kullanicilbl->setText(m_sbilgi.ADI());
    cariadilbl->setText(m_sbilgi.CariAdi());
    // The representative line reads "name Telefonu: phone email: mail" on one line; the elided
    // label cuts its end on a narrow window.
    saticilbl->setText(m_sbilgi.SaticiAdi() + QStringLiteral(" Telefonu: ") + m_sbilgi.SaticiTelefon() +
                       QStringLiteral(" email: ") + m_sbilgi.SaticiMail());
    for (QLabel* label : {kullanicilbl, cariadilbl, saticilbl})
        label->setToolTip(label->text()); // the whole text where the window cuts it
}

void TForm1::startAhead()
{
    // The three AheadCalls are created before the login so their calls can run while it is open.
    // Each lambda fills the value and returns whether it is usable.
    m_aheadNews = new AheadCall<QString>(this, *m_bagc, [](TServerMethods1Client& client, QString& text) {
        const std::optional<QString> news = client.KayanYaziGetir();
        if (news)
            text = *news;
        // An absent news text counts as failure and leaves text untouched.
        return news.has_value();
    });
    m_aheadBanner =
        new AheadCall<QByteArray>(this, *m_bagc, [](TServerMethods1Client& client, QByteArray& bytes) {
            qint64 size = 0;
            const auto answer = client.BannerResimVer(size);
            // Only a complete picture replaces the built-in one; anything else is dropped quietly.
            if (!answer || size == 0 || answer->size() != size)
                return false;
            bytes = *answer;
            return true;
        });
    m_aheadAdvertCount =
        new AheadCall<qint32>(this, *m_bagc, [](TServerMethods1Client& client, qint32& count) {
            count = client.AcilisReklamAdet().value_or(0); // an error counts as none
            // Always reports success, so after a server error the count is still taken, as 0.
            return true;
        });
}

void TForm1::startupNews()
{
    // Retries are silent; a failure to connect is gathered and told once by startupAnswered.
    m_aheadNews->take(*m_bagc, Connect::RetrySilently, [this](CallOutcome<QString>& news) {
        if (news.succeeded())
            showNewsText(*kayanyazi, news.value);
        // Reported even on failure, so the pending count always reaches zero.
        startupAnswered(news.connected);
    });
}

void TForm1::startupBanner()
{
    m_aheadBanner->take(*m_bagc, Connect::RetrySilently, [this](CallOutcome<QByteArray>& picture) {
        if (picture.succeeded())
            showBanner(picture.value);
        startupAnswered(picture.connected);
    });
}

void TForm1::startupAnswered(bool connected)
{
    // The flag sticks: one unreachable call is enough for the error box at the end.
    if (!connected)
        m_startupUnreachable = true;
    // Example: with four pending, the first three answers only decrement; the fourth reaches 0 and
    // finishes the start-up.
    if (--m_startupPending > 0)
        return;
    // Once for the whole start-up, however many of its calls could not connect.
    if (m_startupUnreachable)
        errorBox(connectionFailureText());
    m_startupDone = true;
    // The opening adverts follow this, with the count.
    m_host->raiseStartupFinished(m_acilisadet);
}

void TForm1::showBanner(const QByteArray& picture)
{
    // The buffer and the movie are parented to the form and kept as a pair. The movie reads its
    // frames from the buffer, so the buffer must live at least as long as the movie.
    auto* bytes = new QBuffer(this);
    bytes->setData(picture);
    bytes->open(QIODevice::ReadOnly);
    auto* movie = new QMovie(bytes, QByteArray(), this);
    // Bytes that QMovie cannot decode are dropped, and the current banner stays in place.
    if (!movie->isValid()) {
        delete movie;
        delete bytes;
        return;
    }
    // The old movie is deleted before its buffer, so it never reads from a freed device.
    delete m_bannerMovie;
    delete m_bannerBytes;
    m_bannerMovie = movie;
    m_bannerBytes = bytes;
    banner->setMovie(movie);
    // Each new frame repaints the banner, and its paintEvent draws the movie's current frame.
    connect(movie, &QMovie::frameChanged, banner, qOverload<>(&QWidget::update));
    movie->start();
}

void TForm1::startupAdvertCount()
{
    // Reset so that a call that cannot connect leaves no count from an earlier run.
    m_acilisadet = 0;
    m_aheadAdvertCount->take(*m_bagc, Connect::RetrySilently, [this](CallOutcome<qint32>& count) {
        // Any connected answer is used; a server error was already turned into 0 by the ahead
        // lambda.
        if (count.connected) {
            m_acilisadet = count.value;
            m_host->setTabCounter(Tab::Duyurular, count.value);
        }
        startupAnswered(count.connected);
    });
}

void TForm1::startupCounters()
{
    using Row = std::array<qint64, 3>;
    callInBackground<QList<Row>>(
        this, *m_bagc, Connect::RetrySilently,
        [copy = m_sbilgi](TServerMethods1Client& client, QList<Row>& rows) {
            MemTable t;
            // A missing table, or one with fewer than three columns, counts as failure. Columns 0
            // to 2 feed the basket, new-stock and campaign counters in the completion.
            if (!client.BalonGetir(copy, t) || t.columnCount() < 3)
                return false;
            for (int row = 0; row < t.rowCount(); ++row)
                rows.append({t.intAt(row, 0), t.intAt(row, 1), t.intAt(row, 2)});
            return true;
        },
        [this](CallOutcome<QList<Row>>& counters) {
            // With several rows, the last row's counts are the ones left showing; with no rows,
            // the counters stay as they were.
            for (const Row& row : counters.value) {
                m_sepettevar = false;
                m_sepettevar = row[0] > 0;
                m_host->setTabCounter(Tab::Sepet, row[0]);
                m_host->setTabCounter(Tab::YeniStoklar, row[1]);
                m_host->setTabCounter(Tab::KampanyaliStoklar, row[2]);
            }
            // Reported after the rows, whether or not any came.
            startupAnswered(counters.connected);
        });
}

void TForm1::musteritusClick()
{
    // Only a chosen account changes the session record. After a cancel, the header and the screens
    // are still refreshed below.
    if (const auto chosen = openDialog<Tseccari>(this, *m_bagc, m_sbilgi, m_host.get()))
        chosen->applyTo(m_sbilgi);
    BaslikYaz();
    // The screens follow it: the basket reloads, the stock list and the statement empty.
    m_host->raiseCustomerChanged();
    // The stock list empties for the new customer, so its counter goes back to 0.
    m_host->setTabCounter(Tab::StokListesi, 0);
    m_host->setTab(Tab::StokListesi);
    // Selecting the search text lets the next keystrokes replace it.
    araedit->selectAll();
    araedit->setFocus();
}

void TForm1::N4Click()
{
    openDialog<Tkullanicikayit>(this, Tkullanicikayit::teski, *m_bagc, m_sbilgi);
}

void TForm1::websiteitemClick()
{
    // Opens the menu item's own caption, which FormCreate set.
    Shell::instance().open(websiteitem->text());
    araedit->selectAll();
    araedit->setFocus();
}

void TForm1::G1Click()
{
    close();
}

// Returns true to let the window close. With lines in the basket, answering yes shows the basket
// tab and cancels the close; answering no falls through to the exit question.
bool TForm1::FormCloseQuery()
{
    if (m_sepettevar) {
        if (questionBox(
                QStringLiteral("Sepette ürünler bulunmaktadır. !\r\nKontrol Etmek İster misiniz !"))) {
            m_host->setTab(Tab::Sepet);
            return false;
        }
    }
    return questionBox(QStringLiteral("Programdan Çıkmak İstiyor musunuz ?"));
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // The window goes away at once; the process ends when the exit notice's completion runs.
    event->ignore();
    // A second close while the exit notice is pending does nothing.
    if (m_exiting)
        return;
    if (!FormCloseQuery())
        return;
    m_exiting = true;
    // The window is hidden rather than closed; the process stays alive until CikisGonder's
    // completion ends it.
    hide();
    CikisGonder();
}

void TForm1::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // Every resize is passed on; the host emits widthClassChanged only when the width crosses
    // kWideWindowWidth.
    m_host->announceWidth(width());
}

void TForm1::CikisGonder()
{
    // A failure is only noted: the process ends either way.
    callInBackground(
        this, *m_bagc, Connect::RetrySilently,
        [copy = m_sbilgi](TServerMethods1Client& client) {
            // The exit notice goes first, and its result is kept for the return value.
            const bool noted = client.CikisGonder(copy);
            // The session ends with the program rather than lingering signed in until it expires.
            return client.CloseSession() && noted;
        },
        [](CallOutcome<void>&) { endProcess(); });
}

} // namespace kestrova
