#pragma once

// "Mail Gönder": a message with a subject to the distributor. The client does not send it itself: it
// hands it to the server with the account's contact data, and the server delivers it.

#include "model/Records.h"
#include "remote/RemoteCall.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <variant>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace kestrova {

class ScreenHost;
class ServerConnection;

// The lines joined with ","; a line with a double quote, a comma, a blank or a control character is
// enclosed in double quotes with its inner quotes doubled. One single empty line gives "\"\"".
QString commaText(const QStringList& lines);

// The body's lines as the user wrote them (a final line break adds no empty line).
QStringList bodyLines(const QString& text);

// The send, on a worker: the account record by the machine id, then MailGonserCariNormal with its
// seventeen values. `con` is opened with the failure message. Succeeded when the server took it.
CallOutcome<void> MailYolla(ServerConnection& con, const QString& idsi, const QString& baslik,
                            const QStringList& konu);

class Tmailform final : public QDialog
{
public:
    using Result = std::monostate;
    std::optional<Result> answer() const { return Result{}; }

    // Ac: the dialog with its own clone of `connection` and its own copy of `bilgi`.
    // Opened through openDialog<Tmailform>(owner, bilgi, connection).
    Tmailform(QWidget* owner, const TSonucBilgisi& bilgi, const ServerConnection& connection);
    ~Tmailform() override;

    bool MailDenetle();
    void Button2Click(); // "Gönder"
    void Button1Click(); // "Kapat"
    bool isSending() const { return m_sending; }

    QLineEdit* baslik = nullptr;
    QPlainTextEdit* konu = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button1 = nullptr;

protected:
    void reject() override; // Esc and the window's close button, also inert during a send
    void done(int result) override;

private:
    std::shared_ptr<ServerConnection> m_con; // shared with a running send
    TSonucBilgisi m_bilgim;
    bool m_sending = false;
};

// Offers the mail dialog to the main window's general menu (ScreenHost::MailGonder).
void createMailGonder(ScreenHost& host);

} // namespace kestrova
