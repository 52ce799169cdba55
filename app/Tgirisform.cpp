/*
 * Builds the fixed-size login dialog and runs the sign-in in two background stages. Button1Click
 * starts the first stage, whose result reaches firstStageDone. That method fetches this machine's
 * session record by machine id, and secondStageDone decides from it whether to update, request an
 * account, check name and password, pick a customer, or accept. The record and connection belong
 * to the caller and are held by reference, so a successful fetch overwrites the caller's record
 * before any check runs. The remembered name, password and tick box are read at construction and
 * written back only after the name and password match.
 */
#include "app/Tgirisform.h"

#include "app/Tdosyaindir.h"
#include "app/Tkullanicikayit.h"
#include "app/Tseccari.h"
#include "common/Folders.h"
#include "common/IniFile.h"
#include "model/AccountKind.h"
#include "screen/AppSupport.h"
#include "screen/Dialogs.h"
#include "screen/Remote.h"

#include <QCheckBox>
#include <QFile>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSvgRenderer>
#include <QVBoxLayout>

namespace kestrova {

namespace {

// Reported as the public address in both stages: firstStageDone stores it in the caller's record,
// and the second-stage worker writes it again into the fetched record.
const QString kPublicAddress = QStringLiteral("127.0.0.1");

// Paints the login artwork scaled to the whole widget rect; every visible child of the dialog is
// parented to this widget, so the artwork sits behind all of them.
class Background final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Being static, the SVG is parsed once on the first paint and reused by every later paint
        // and every instance.
        static QSvgRenderer picture(QStringLiteral(":/kestrova/login_background.svg"));
        picture.render(&painter, rect());
    }
};

// Builds the orange caption strip with bold white text that sits directly above each edit field.
QLabel* captionLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setAutoFillBackground(true);
    label->setStyleSheet(QStringLiteral("background: rgb(255,128,0); color: white; font-weight: bold;"
                                        "padding: 3px;"));
    return label;
}

} // namespace

// Every widget is placed at absolute coordinates on a 368 by 485 background that matches the fixed
// dialog size, so moving a widget means editing its geometry numbers. The dialog has no parent. It
// is centred on the primary screen's available area only when a primary screen exists.
Tgirisform::Tgirisform(ServerConnection& bagim, TSonucBilgisi& Bilgim, ScreenHost* host)
    : QDialog(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint),
      m_bagim(bagim), m_Bilgim(Bilgim), m_host(host)
{
    setObjectName(QStringLiteral("girisform"));
    setWindowTitle(QStringLiteral("Giriş"));
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(13);
    f.setBold(true);
    setFont(f);
    setFixedSize(368, 485);

    auto* back = new Background(this);
    back->setGeometry(0, 0, 368, 485);

    auto* logoBox = new QLabel(back);
    logoBox->setPixmap(QIcon(QStringLiteral(":/kestrova/logo.svg")).pixmap(220, 96));
    logoBox->setStyleSheet(QStringLiteral("background: rgba(255,255,255,225); border-radius: 8px;"));
    logoBox->setAlignment(Qt::AlignCenter);
    logoBox->setGeometry(64, 14, 240, 104);

    auto* nameCaption = captionLabel(QStringLiteral(" Kullanıcı Adı:"), back);
    nameCaption->setGeometry(34, 136, 300, 24);
    adi = new QLineEdit(back);
    adi->setObjectName(QStringLiteral("adi"));
    adi->setGeometry(34, 160, 300, 28);
    forceUpperCase(adi);

    auto* passCaption = captionLabel(QStringLiteral(" Şifre:"), back);
    passCaption->setGeometry(34, 196, 300, 24);
    sifre = new QLineEdit(back);
    sifre->setObjectName(QStringLiteral("sifre"));
    sifre->setGeometry(34, 220, 300, 28);
    sifre->setEchoMode(QLineEdit::Password);
    forceUpperCase(sifre);

    benihatirla = new QCheckBox(QStringLiteral("Beni hatırla"), back);
    benihatirla->setObjectName(QStringLiteral("benihatirla"));
    benihatirla->setChecked(true);
    benihatirla->setStyleSheet(QStringLiteral("color: white;"));
    benihatirla->setGeometry(34, 256, 150, 24);

    Button1 = new QPushButton(QStringLiteral("Giriş"), back);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(34, 288, 145, 36);
    // Auto-default is off on all three buttons, so a focused button does not take Enter; the event
    // filter below handles Enter in the two edits instead.
    Button1->setAutoDefault(false);
    Button2 = new QPushButton(QStringLiteral("Vazgeç"), back);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(189, 288, 145, 36);
    Button2->setAutoDefault(false);

    tussifreunuttum = new QPushButton(QStringLiteral("Şifremi Unuttum"), back);
    tussifreunuttum->setObjectName(QStringLiteral("tussifreunuttum"));
    tussifreunuttum->setGeometry(34, 332, 300, 30);
    tussifreunuttum->setAutoDefault(false);

    RxGIFAnimator1 = new Spinner(back, 66);
    RxGIFAnimator1->setObjectName(QStringLiteral("RxGIFAnimator1"));
    RxGIFAnimator1->move(151, 256);
    RxGIFAnimator1->hide();

    auto* contact = new QLabel(back);
    contact->setObjectName(QStringLiteral("iletisim"));
    contact->setAlignment(Qt::AlignCenter);
    contact->setWordWrap(true);
    QFont big(QStringLiteral("Tahoma"));
    big.setPixelSize(16);
    big.setBold(true);
    contact->setFont(big);
    contact->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    contact->setText(QStringLiteral("Kestrova Otomotiv Yedek Parça\nSipariş Hattı: 0 (212) 555 24 24\n"
                                    "destek@kestrova.com.tr"));
    contact->setGeometry(14, 380, 340, 90);

    // Tab follows the reading order: name, password, "Beni hatırla", "Giriş", "Vazgeç", "Şifremi Unuttum".
    setTabOrder(adi, sifre);
    setTabOrder(sifre, benihatirla);
    setTabOrder(benihatirla, Button1);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, tussifreunuttum);
    nameCaption->setBuddy(adi);
    passCaption->setBuddy(sifre);
    adi->setAccessibleName(QStringLiteral("Kullanıcı Adı"));
    sifre->setAccessibleName(QStringLiteral("Şifre"));

    // Key presses in both edits go through eventFilter first, which is how Enter moves from name
    // to password and then starts the sign-in.
    adi->installEventFilter(this);
    sifre->installEventFilter(this);
    connect(Button1, &QPushButton::clicked, this, &Tgirisform::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &Tgirisform::Button2Click);
    connect(tussifreunuttum, &QPushButton::clicked, this, &Tgirisform::tussifreunuttumClick);
    // Hands the busy helper the widgets it covers during a forgotten-password request, plus the
    // spinner. Button2 is not in the list.
    m_sifreIstegi.setWidgets({adi, sifre, benihatirla, Button1, tussifreunuttum}, RxGIFAnimator1);

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // The machine id is read once here and is used both for the session-record request and for the
    // forgotten-password request.
    m_idsi = GetMachineId();
    loadSettings();
    adi->setFocus();
}

Tgirisform::~Tgirisform() = default;

// If the file is missing or does not load, the constructor's state stays. The tick box comes from
// the file, defaulting to ticked when the key is absent, and the name and password are filled only
// when the box ends up ticked.
void Tgirisform::loadSettings()
{
    IniFile ini(SettingsFilePath());
    if (!ini.exists() || !ini.load())
        return; // as designed: box ticked, fields empty
    benihatirla->setChecked(ini.readBool(QStringLiteral("kullanici"), QStringLiteral("hatırla"), true));
    if (benihatirla->isChecked()) {
        adi->setText(ini.readString(QStringLiteral("kullanici"), QStringLiteral("isim"), {}));
        sifre->setText(ini.readString(QStringLiteral("kullanici"), QStringLiteral("sifre"), {}));
    }
}

// Reached only after the typed name and password match the fetched record; writeLogin receives the
// tick state along with both texts.
void Tgirisform::saveSettings()
{
    IniFile ini(SettingsFilePath());
    ini.load(); // keeps whatever else the file holds
    writeLogin(ini, adi->text(), sifre->text(), benihatirla->isChecked());
    ini.save(); // a failed write only loses the remembered name; the sign-in goes on
}

// Only Return or Enter presses on adi or sifre are consumed (true is returned); every other event
// goes to QDialog. A blank name, for example "   ", which trims to empty, warns and reselects the
// name. A non-blank name moves focus to the password with its text selected. A blank password
// warns in the same way. Otherwise the sign-in starts, but only while Button1 is enabled, so Enter
// during a running sign-in does nothing.
bool Tgirisform::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return QDialog::eventFilter(watched, event);

    if (watched == adi) {
        if (adi->text().trimmed().isEmpty()) {
            plainWarning(QStringLiteral("Lütfen kullanıcı adını giriniz !"));
            adi->selectAll();
            adi->setFocus();
        } else {
            sifre->selectAll();
            sifre->setFocus();
        }
        return true;
    }
    if (watched == sifre) {
        if (sifre->text().trimmed().isEmpty()) {
            plainWarning(QStringLiteral("Lütfen kullanıcı şifresini giriniz !"));
            sifre->selectAll();
            sifre->setFocus();
        } else if (Button1->isEnabled()) {
            Button1Click();
        }
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Button1 stays disabled for the whole sign-in. refuse() re-enables it after a refusal; every
// other outcome accepts the dialog or ends the process.
void Tgirisform::Button1Click()
{
    Button1->setText(QStringLiteral("Bağlanıyor..."));
    Button1->setEnabled(false);
    RxGIFAnimator1->show();
    RxGIFAnimator1->start();
    // The outside address is not looked up; the stage only keeps the login's two-step rhythm.
    runInBackground<QString>(
        this, [] { return kPublicAddress; }, [this](QString& address) { firstStageDone(address); });
}

// The spinner is stopped between stages, and Button1 reads "Giriş!" while staying disabled. The
// host is set to the production server before the call. The worker captures the id by value, so it
// reads nothing from the dialog. Any outcome that is not succeeded() leaves m_Bilgim untouched and
// reaches secondStageDone(false).
void Tgirisform::firstStageDone(const QString& publicAddress)
{
    Button1->setText(QStringLiteral("Giriş!"));
    RxGIFAnimator1->hide();
    RxGIFAnimator1->stop();
    m_Bilgim.setDisip(publicAddress);
    m_bagim.setHostName(productionServer().host);

    callInBackground<TSonucBilgisi>(
        this, m_bagim, Connect::RetrySilently,
        [id = m_idsi](TServerMethods1Client& client, TSonucBilgisi& record) {
            auto answer = client.BuyukGetir(id);
            if (!answer)
                return false; // an error or no record: the sign-in fails, the live record is kept
            // The dialog's record is overwritten only in the completion handler below, from
            // out.value, and only on success.
            record.Kopyala(*answer);
            // The machine facts are ours, whatever the server sent for them.
            record.setBilgiSayarAdi(GetComputerNameText());
            record.setBilgisayarKullanici(GetWindowsUserName());
            record.setIcip(GetLocalAddress());
            record.setBILGISAYARID(GetMachineId());
            record.setDisip(kPublicAddress);
            return true;
        },
        [this](CallOutcome<TSonucBilgisi>& out) {
            if (out.succeeded())
                m_Bilgim.Kopyala(out.value);
            secondStageDone(out.succeeded());
        });
}

void Tgirisform::refuse()
{
    Button1->setEnabled(true);
    adi->selectAll();
    adi->setFocus();
}

// The checks run in a fixed order: connection, version, known computer (Varmi), name and password,
// active flag, account kind. For example, a record with version 23 against kClientVersion 24 opens
// the update dialog even when the password is wrong, because the version comparison comes first.
void Tgirisform::secondStageDone(bool ok)
{
    RxGIFAnimator1->hide();
    RxGIFAnimator1->stop();
    if (!ok) {
        errorBox(QStringLiteral("Bağlantı Kurulamadı !"));
        refuse();
        return;
    }
    // What follows opens over this dialog and goes on when it closes, inside this dialog's one loop.
    if (m_Bilgim.Version() != kClientVersion) {
        // The update never hands back to an outdated client.
        showDialogThen(new Tdosyaindir(this, m_Bilgim.Version(), &m_bagim), [](int) { endProcess(); });
        return;
    }
    if (!m_Bilgim.Varmi()) {
        showDialogThen(new Tkullanicikayit(this, Tkullanicikayit::tyeni, m_bagim, m_Bilgim),
                       [](int) { endProcess(); });
        return;
    }
    // This is an exact comparison with no trimming or case folding: the edit texts against ADI()
    // and SIFRE() of the fetched record.
    if (adi->text() == m_Bilgim.ADI() && sifre->text() == m_Bilgim.SIFRE()) {
        saveSettings();
        // AKTIF must be exactly 1. Any other value after a correct name and password is refused
        // with the wrong-password message, and the settings saved just above stay written.
        if (m_Bilgim.AKTIF() == 1) {
            // Representative accounts must choose a customer in Tseccari. The choice is applied to
            // the caller's record before accept().
            if (isRepresentative(accountKindOf(m_Bilgim.MusteriTipi()))) {
                openDialogThen<Tseccari>(
                    [this](const std::optional<Tseccari::Result>& chosen) {
                        if (!chosen)
                            endProcess();
                        chosen->applyTo(m_Bilgim);
                        accept();
                    },
                    this, m_bagim, m_Bilgim, m_host);
                return;
            }
            accept();
            return;
        }
        warnBox(QStringLiteral("Kullanıcı Adı ve Şifre Hatalı Lütfen Tekrar Deneyiniz !"));
        refuse();
        return;
    }
    warnBox(QStringLiteral("Kullanıcı Adı ve Şifre Hatalı Lütfen Tekrar Deneyiniz !\r\n"
                           "Eğer hatırlamıyorsanız \"Şifremi Unuttum\" tuşuna basınız"));
    refuse();
    // After a name or password mismatch, the forgotten-password button is made visible.
    tussifreunuttum->setVisible(true);
}

// Vazgeç ends the process directly instead of rejecting the dialog.
void Tgirisform::Button2Click()
{
    endProcess();
}

// The completion ends the busy state before checking the result, so after a failed request the
// form takes input again. Only a sent request ends the process.
void Tgirisform::tussifreunuttumClick()
{
    // Not during a sign-in, and once: the login waits for the request's answer without taking input.
    if (!Button1->isEnabled() || !m_sifreIstegi.begin())
        return;
    SifremiUnuttumGonder(this, m_bagim, m_idsi, [this](bool sent) {
        m_sifreIstegi.end();
        if (sent)
            endProcess();
    });
}

} // namespace kestrova
