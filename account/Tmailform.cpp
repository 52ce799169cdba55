/*
 * Sends a mail about the signed-in machine's account. The form checks that subject and body are
 * not blank and splits the body into lines. It then runs MailYolla on its cloned connection in the
 * background. MailYolla first fetches the account card by machine id, then sends the card's fields
 * with the lines joined as comma text. While a send runs, m_sending blocks another send and every
 * close path.
 */
#include "account/Tmailform.h"

#include "model/identity/Identity.h"
#include "remote/RemoteCall.h"
#include "screen/AppSupport.h"
#include "screen/Dialogs.h"
#include "screen/ScreenHost.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace kestrova {

namespace {

// A line needs quotes if it has a double quote, a comma, or any character at or below U+0020
// (space, tab or control).
bool needsQuotes(const QString& line)
{
    for (const QChar c : line) {
        if (c == u'"' || c == u',' || c.unicode() <= 0x20)
            return true;
    }
    return false;
}

} // namespace

// Example: ["a b", "c"] gives "a b" quoted, then ,c. A line x"y becomes "x""y" with the inner
// quote doubled. A lone empty line becomes "". An empty list gives an empty string. An empty
// middle line stays unquoted: ["a", "", "b"] gives a,,b.
QString commaText(const QStringList& lines)
{
    if (lines.size() == 1 && lines[0].isEmpty())
        return QStringLiteral("\"\"");
    QStringList parts;
    parts.reserve(lines.size());
    for (const QString& line : lines) {
        if (needsQuotes(line)) {
            QString quoted = line;
            quoted.replace(u'"', QStringLiteral("\"\""));
            parts.append(u'"' + quoted + u'"');
        } else {
            parts.append(line);
        }
    }
    return parts.join(u',');
}

// Example: "a\r\nb\n" gives ["a", "b"]. "\n" gives [""]. An empty text gives an empty list.
QStringList bodyLines(const QString& text)
{
    if (text.isEmpty())
        return {};
    QString normal = text;
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = normal.split(u'\n');
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

CallOutcome<void> MailYolla(ServerConnection& con, const QString& idsi, const QString& baslik,
                            const QStringList& konu)
{
    // A missing account card returns false, so no mail is sent without its fields.
    return callOn(con, Connect::Retry, [&](TServerMethods1Client& c) {
        const std::optional<TMobilCariBilgisi> cari = c.MobilCariBilgisiGetir(0, idsi);
        if (!cari)
            return false;
        return c
            .MailGonserCariNormal(idsi, baslik, cari->CARIADI(), cari->ADRES1(), cari->ADRES2(), cari->ILCE(),
                                  cari->SEHIR(), cari->TEL1(), cari->FAX1(), cari->VERGIDAIRESI(),
                                  cari->VERGINO(), cari->YETKILI(), cari->KULLANICIADI(), cari->SIFRE(),
                                  cari->MAIL(), QString(), commaText(konu))
            .has_value();
    });
}

Tmailform::Tmailform(QWidget* owner, const TSonucBilgisi& bilgi, const ServerConnection& connection)
    : QDialog(owner), m_con(connection.clone()), m_bilgim(bilgi)
{
    setObjectName(QStringLiteral("mailform"));
    setWindowTitle(QStringLiteral("Mail Gönder"));
    resize(671, 451);
    auto* layout = new QGridLayout(this);
    baslik = new QLineEdit(this);
    baslik->setObjectName(QStringLiteral("baslik"));
    baslik->setAccessibleName(QStringLiteral("Konu"));
    konu = new QPlainTextEdit(this);
    konu->setObjectName(QStringLiteral("konu"));
    konu->setAccessibleName(QStringLiteral("Mail"));
    konu->setLineWrapMode(QPlainTextEdit::NoWrap); // both scroll bars, lines as typed
    auto* konuLabel = new QLabel(QStringLiteral("Konu:"), this);
    konuLabel->setBuddy(baslik);
    auto* mailLabel = new QLabel(QStringLiteral("Mail:"), this);
    mailLabel->setBuddy(konu);
    Button2 = new QPushButton(QStringLiteral("Gönder"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button1 = new QPushButton(QStringLiteral("Kapat"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2->setAutoDefault(false);
    Button1->setAutoDefault(false);
    Button2->setDefault(true); // Enter sends (the message field keeps Enter for its new lines)
    layout->addWidget(konuLabel, 0, 0);
    layout->addWidget(baslik, 0, 1);
    layout->addWidget(mailLabel, 1, 0, Qt::AlignTop);
    layout->addWidget(konu, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button2);
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    layout->addLayout(buttons, 2, 0, 1, 2);
    connect(Button2, &QPushButton::clicked, this, &Tmailform::Button2Click);
    connect(Button1, &QPushButton::clicked, this, &Tmailform::Button1Click);
    baslik->setFocus();
}

Tmailform::~Tmailform() = default;

// Subject is checked before body. Whitespace alone counts as empty. The first empty field gets
// focus, its text selected, and a warning.
bool Tmailform::MailDenetle()
{
    if (baslik->text().trimmed().isEmpty()) {
        baslik->selectAll();
        baslik->setFocus();
        warnBox(QStringLiteral("Lütfen Başlık Giriniz !"));
        return false;
    }
    if (konu->toPlainText().trimmed().isEmpty()) {
        konu->selectAll();
        konu->setFocus();
        warnBox(QStringLiteral("Lütfen Konu Giriniz !"));
        return false;
    }
    return true;
}

void Tmailform::Button2Click()
{
    // m_sending stops a second send while one is running, even if the button is triggered again.
    if (m_sending || !MailDenetle())
        return;
    const QString subject = baslik->text();
    const QStringList lines = bodyLines(konu->toPlainText());
    // The machine id stored in the result info is used, and GetMachineId only when that one is
    // empty.
    const QString idsi = m_bilgim.BILGISAYARID().isEmpty() ? GetMachineId() : m_bilgim.BILGISAYARID();
    m_sending = true;
    Button2->setEnabled(false);
    runInBackground<CallOutcome<void>>(
        this, [con = m_con, idsi, subject, lines] { return MailYolla(*con, idsi, subject, lines); },
        [this](CallOutcome<void>& sent) {
            if (sent.succeeded())
                infoBox(QStringLiteral("Mail Gönderildi !"));
            else if (sent.connected) // a connection that did not open has said so: one message
                errorBox(QStringLiteral("Mail Göndermede Hata\r\nLütfen Tekrar Deneyin !"));
            // Cleared only after the message, so the dialog cannot close while that message is up.
            m_sending = false;
            Button2->setEnabled(true);
        });
}

void Tmailform::Button1Click()
{
    // The button is disabled exactly while a send runs, so Kapat does nothing then.
    if (Button2->isEnabled())
        accept();
}

void Tmailform::reject()
{
    if (!m_sending)
        QDialog::reject();
}

void Tmailform::done(int result)
{
    // Nothing closes the dialog under a running send.
    if (!m_sending)
        QDialog::done(result);
}

void createMailGonder(ScreenHost& host)
{
    // Registers the form as the host's MailGonder handler. Each request opens a new modal form
    // with the current result info and connection.
    host.MailGonder.provide(
        [&host](QWidget* owner) { openDialog<Tmailform>(owner, host.sbilgi(), host.bagc()); });
}

} // namespace kestrova
