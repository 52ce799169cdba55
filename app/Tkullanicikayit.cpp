/*
 * Builds the request dialog in two modes and sends its fields to the server in one mail call; it
 * also implements the login's forgotten-password request. The dialog owns a clone of the
 * connection and a copy of the session record, so the caller's record is only read. Each dialog
 * call is bracketed by m_busy.begin() and end(), which cover every edit and both buttons with the
 * spinner, and reject refuses to close while busy. In password-change mode, Ac runs prepare to
 * fill the address edits from the account card. In both modes, GonderClick checks the required
 * fields before sending.
 */
#include "app/Tkullanicikayit.h"

#include "screen/AppSupport.h"
#include "screen/Remote.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrova {

namespace {

QLabel* heading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: white; background: #6a3595; padding: 4px;"));
    return label;
}

QLineEdit* edit(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

// Whether the dialog's call worked: a connection that did not open has been told already, the error
// of a call that failed is shown.
template <class T> bool worked(const CallOutcome<T>& outcome)
{
    if (!outcome.connected)
        return false;
    if (!outcome.ok)
        errorBox(outcome.error);
    return outcome.ok;
}

} // namespace

// New-request mode makes no server call until Gönder is pressed.
std::unique_ptr<Tkullanicikayit> Tkullanicikayit::Yeni(QWidget* owner, const ServerConnection& connection,
                                                       const TSonucBilgisi& bilgi)
{
    return std::make_unique<Tkullanicikayit>(owner, tyeni, connection, bilgi);
}

// prepare runs before the caller shows the dialog, so the card request may already be out, and the
// dialog busy, when it first appears.
std::unique_ptr<Tkullanicikayit> Tkullanicikayit::Ac(QWidget* owner, const ServerConnection& connection,
                                                     const TSonucBilgisi& bilgi)
{
    auto dialog = std::make_unique<Tkullanicikayit>(owner, teski, connection, bilgi);
    dialog->prepare();
    return dialog;
}

// m_con is a clone, so every call of the dialog runs on a connection the dialog owns; the record
// is copied into m_Bilgim.
Tkullanicikayit::Tkullanicikayit(QWidget* owner, TIstek kind, const ServerConnection& connection,
                                 const TSonucBilgisi& bilgi)
    : QDialog(owner), m_durum(kind), m_con(connection.clone())
{
    setObjectName(QStringLiteral("kullanicikayit"));
    m_Bilgim.Kopyala(bilgi);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(13);
    f.setBold(true);
    setFont(f);
    resize(705, 514);

    auto* layout = new QVBoxLayout(this);
    lblid = new QLabel(this);
    lblid->setObjectName(QStringLiteral("lblid"));
    layout->addWidget(lblid);

    layout->addWidget(heading(QStringLiteral("Firma Bilgileri"), this));
    auto* firm = new QGridLayout;
    firmaadi = edit(this, "firmaadi");
    adres1 = edit(this, "adres1");
    adres2 = edit(this, "adres2");
    ilce = edit(this, "ilce");
    sehir = edit(this, "sehir");
    telefon = edit(this, "telefon");
    fax = edit(this, "fax");
    vd = edit(this, "vd");
    vn = edit(this, "vn");
    yetkili = edit(this, "yetkili");
    int row = 0;
    // Puts the caption in column 0, and then either one edit spanning columns 1 to 2 or two edits
    // side by side. row is captured by reference and reset to 0 before the second grid.
    auto addRow = [&](QGridLayout* grid, const QString& caption, QLineEdit* a, QLineEdit* b = nullptr) {
        auto* label = new QLabel(caption, this);
        label->setBuddy(a);
        grid->addWidget(label, row, 0, Qt::AlignRight);
        // A screen reader names each field by the row's caption ("İlçe/Şehir:" names both, in turn).
        const QStringList parts = QString(caption).remove(u':').split(u'/');
        a->setAccessibleName(parts.first().trimmed());
        if (b)
            b->setAccessibleName(parts.last().trimmed());
        if (b) {
            grid->addWidget(a, row, 1);
            grid->addWidget(b, row, 2);
        } else {
            grid->addWidget(a, row, 1, 1, 2);
        }
        ++row;
    };
    addRow(firm, QStringLiteral("Firma Adı:"), firmaadi);
    addRow(firm, QStringLiteral("Adres:"), adres1);
    addRow(firm, QStringLiteral("Adres2:"), adres2);
    addRow(firm, QStringLiteral("İlçe/Şehir:"), ilce, sehir);
    addRow(firm, QStringLiteral("Telefon/Fax:"), telefon, fax);
    addRow(firm, QStringLiteral("Vergi Dairesi / No:"), vd, vn);
    addRow(firm, QStringLiteral("Yetkili:"), yetkili);
    firm->setColumnStretch(1, 1);
    firm->setColumnStretch(2, 1);
    layout->addLayout(firm);

    layout->addWidget(heading(QStringLiteral("Kullanıcı Bilgileri"), this));
    auto* user = new QGridLayout;
    row = 0;
    kullaniciadi = edit(this, "kullaniciadi");
    sifre = edit(this, "sifre");
    mail = edit(this, "mail");
    kargoambar = edit(this, "kargoambar");
    addRow(user, QStringLiteral("Kullanıcı Adı:"), kullaniciadi);
    addRow(user, QStringLiteral("Şifre:"), sifre);
    addRow(user, QStringLiteral("Mail:"), mail);
    addRow(user, QStringLiteral("Kargo Ambar:"), kargoambar);
    user->setColumnStretch(1, 1);
    user->setColumnStretch(2, 1);
    layout->addLayout(user);
    layout->addStretch(1);

    auto* buttons = new QHBoxLayout;
    gonder = new QPushButton(QStringLiteral("Gönder"), this);
    gonder->setObjectName(QStringLiteral("gonder"));
    gonder->setAutoDefault(false);
    gonder->setDefault(true); // Enter sends, as the button does
    kapat = new QPushButton(QStringLiteral("Kapat"), this);
    kapat->setObjectName(QStringLiteral("kapat"));
    kapat->setAutoDefault(false);
    for (QPushButton* b : {gonder, kapat})
        b->setMinimumSize(140, 36);
    auto* spinner = new Spinner(this, 32);
    spinner->hide();
    buttons->addWidget(gonder);
    buttons->addStretch(1);
    buttons->addWidget(spinner);
    buttons->addStretch(1);
    buttons->addWidget(kapat);
    layout->addLayout(buttons);

    // The same list sets the Tab order and is what m_busy covers. A new field added here is both
    // reachable by Tab and locked during calls.
    QWidget* order[] = {firmaadi, adres1,  adres2,       ilce,  sehir, telefon,    fax,    vd,
                        vn,       yetkili, kullaniciadi, sifre, mail,  kargoambar, gonder, kapat};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    m_busy.setWidgets(QList<QWidget*>(std::begin(order), std::end(order)), spinner);

    connect(gonder, &QPushButton::clicked, this, &Tkullanicikayit::GonderClick);
    connect(kapat, &QPushButton::clicked, this, &Tkullanicikayit::KapatClick);

    // The machine id is shown in lblid and sent with every request of the dialog.
    m_idsi = GetMachineId();
    lblid->setText(QStringLiteral("Bilgisayar ID: ") + m_idsi);

    // Password-change mode fills the name and firm from the copied record; the address edits wait
    // for prepare.
    if (m_durum == tyeni) {
        setWindowTitle(QStringLiteral("B2B İstek Formu"));
    } else {
        kullaniciadi->setText(m_Bilgim.ADI());
        firmaadi->setText(m_Bilgim.CariAdi());
        setWindowTitle(QStringLiteral("Şifre Değiştirme İsteği"));
    }
    if (owner)
        move(owner->window()->frameGeometry().center() - rect().center());
}

Tkullanicikayit::~Tkullanicikayit() = default;

QString Tkullanicikayit::mailSubject() const
{
    return m_durum == tyeni ? QStringLiteral("B2B Yeni Kullanıcı İstek")
                            : QStringLiteral("Şifre Değiştirme İsteği");
}

// Runs only in password-change mode, and only when m_busy.begin() succeeds, so a second call while
// the card request is out does nothing. The worker asks for card 0 of this machine id. It returns
// true for a card, and also for a null record, which becomes none. It returns false otherwise, and
// worked() then shows the error.
void Tkullanicikayit::prepare()
{
    if (m_durum != teski || !m_busy.begin())
        return;
    struct Card
    {
        TMobilCariBilgisi card;
        bool none = false; // the server has no card for this computer
    };
    callInBackground<Card>(
        this, *m_con, Connect::Retry,
        [idsi = m_idsi](TServerMethods1Client& client, Card& out) {
            auto answer = client.MobilCariBilgisiGetir(0, idsi);
            if (answer)
                out.card = std::move(*answer);
            else
                out.none = client.lastRecordWasNull();
            return answer.has_value() || out.none;
        },
        [this](CallOutcome<Card>& read) {
            // Busy ends before any early return, so the fields unlock on failure too.
            m_busy.end();
            // An account without a card just leaves the address edits empty.
            if (!worked(read) || read.value.none)
                return;
            const TMobilCariBilgisi& c = read.value.card;
            adres1->setText(c.ADRES1());
            adres2->setText(c.ADRES2());
            ilce->setText(c.ILCE());
            sehir->setText(c.SEHIR());
            telefon->setText(c.TEL1());
            fax->setText(c.FAX1());
            vd->setText(c.VERGIDAIRESI());
            vn->setText(c.VERGINO());
        });
}

void Tkullanicikayit::reject()
{
    // Not while a call is out: its answer is shown in this dialog.
    if (!m_busy.isBusy())
        QDialog::reject();
}

// Ignored while busy. The required fields are checked in the array's order, and the first one that
// trims to empty gets focus, selection and its warning. adres2, fax, vd, vn and kargoambar may
// stay empty. Example: with the firm and address filled but İlçe blank, the İlçe warning shows and
// nothing is sent.
void Tkullanicikayit::GonderClick()
{
    if (m_busy.isBusy())
        return;
    const std::pair<QLineEdit*, const char16_t*> required[] = {
        {firmaadi, u"Firma Adı boş olamaz !"},
        {adres1, u"Adres boş olamaz !"},
        {ilce, u"İlçe Adı boş olamaz !"},
        {sehir, u"Şehir Adı boş olamaz !"},
        {telefon, u"Telefon  boş olamaz !"},
        {yetkili, u"Yetkili  boş olamaz !"},
        {kullaniciadi, u"Kullanıcı  boş olamaz !"},
        {sifre, u"Şifre  boş olamaz !"},
        {mail, u"Mail  boş olamaz !"},
    };
    for (const auto& [field, message] : required) {
        if (field->text().trimmed().isEmpty()) {
            field->selectAll();
            field->setFocus();
            warnBox(QString::fromUtf16(message));
            return;
        }
    }
    // begin()'s result is not checked, because isBusy() was false a few lines above.
    m_busy.begin();
    // The worker gets the texts, not the edits.
    callInBackground<void>(
        this, *m_con, Connect::Retry,
        [idsi = m_idsi, konu = mailSubject(), firma = firmaadi->text(), adresBir = adres1->text(),
         adresIki = adres2->text(), ilceAdi = ilce->text(), sehirAdi = sehir->text(), tel = telefon->text(),
         faks = fax->text(), daire = vd->text(), vergiNo = vn->text(), yetkiliAdi = yetkili->text(),
         kullanici = kullaniciadi->text(), parola = sifre->text(), eposta = mail->text(),
         ambar = kargoambar->text()](TServerMethods1Client& client) {
            // True only when the call returned a value. The completion then shows either the error
            // or the "sent" notice, and the dialog stays open in both cases.
            return client
                .MailGonserCari(idsi, konu, firma, adresBir, adresIki, ilceAdi, sehirAdi, tel, faks, daire,
                                vergiNo, yetkiliAdi, kullanici, parola, eposta, ambar)
                .has_value();
        },
        [this](CallOutcome<void>& sent) {
            m_busy.end();
            if (worked(sent))
                infoBox(QStringLiteral("İsteğiniz Gönderildi!"));
        });
}

void Tkullanicikayit::KapatClick()
{
    reject();
}

// Uses the caller's connection, not a clone. The worker returns true on every path and records any
// failure as message text, so a connected outcome is judged by failure, not by ok. Only a
// connection that never opened gives done(false) with no message. Example: when no card exists,
// the message ends with "Bu bilgisayar için cari kart bulunamadı.".
void SifremiUnuttumGonder(QObject* owner, const ServerConnection& bagim, const QString& idsi,
                          std::function<void(bool sent)> done)
{
    // The card is read and the mail sent on one connection; either failing is reported.
    struct Sonuc
    {
        QString failure;
    };
    callInBackground<Sonuc>(
        owner, bagim, Connect::RetrySilently,
        [idsi](TServerMethods1Client& client, Sonuc& out) {
            const auto card = client.MobilCariBilgisiGetir(0, idsi);
            if (!card) {
                out.failure =
                    QStringLiteral("Hesap bilgileriniz alınamadı, isteğiniz gönderilmedi !\r\nHata: ") +
                    (client.lastRecordWasNull() ? QStringLiteral("Bu bilgisayar için cari kart bulunamadı.")
                                                : client.lastError());
                return true;
            }
            const TMobilCariBilgisi& c = *card;
            // The card's own fields fill every argument except the last, which is empty.
            if (!client.MailGonserCari(idsi, QStringLiteral("Şifre Unutma Bilgilendirme"), c.CARIADI(),
                                       c.ADRES1(), c.ADRES2(), c.ILCE(), c.SEHIR(), c.TEL1(), c.FAX1(),
                                       c.VERGIDAIRESI(), c.VERGINO(), c.YETKILI(), c.KULLANICIADI(),
                                       c.SIFRE(), c.MAIL(), QString()))
                out.failure = QStringLiteral("İsteğiniz gönderilemedi !\r\nHata: ") + client.lastError();
            return true;
        },
        [done = std::move(done)](CallOutcome<Sonuc>& sent) {
            // Not connected: done(false) with no message box.
            if (!sent.connected) {
                done(false);
                return;
            }
            if (!sent.value.failure.isEmpty()) {
                errorBox(sent.value.failure);
                done(false);
                return;
            }
            infoBox(QStringLiteral("İsteğiniz işleme alındı !\r\nEn kısa sürede size dönülecektir.!\r\n"
                                   "Bizim sisteme mail adresiniz kayıtlıysa mail kutunuzu kontrol ediniz."));
            done(true);
        });
}

} // namespace kestrova
