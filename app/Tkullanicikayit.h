#pragma once

#include "model/Records.h"
#include "screen/Busy.h"

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kestrova {

class ServerConnection;

// Sends a request to the distributor by mail through the server: a new account for this computer,
// or a password change for the account registered for it. Sending does not close the dialog.
// The calls run in the background; meanwhile the dialog is busy (fields and buttons disabled, its
// spinner turning), stays modal and does not close.
class Tkullanicikayit final : public QDialog
{
public:
    enum TIstek { tyeni, teski };
    using Result = std::monostate; // the request is sent from inside the dialog

    // New-request mode: every edit empty.
    static std::unique_ptr<Tkullanicikayit> Yeni(QWidget* owner, const ServerConnection& connection,
                                                 const TSonucBilgisi& bilgi);
    // Password-change mode: name and firm filled, the account's address data on its way from the server
    // (prepare() has run).
    static std::unique_ptr<Tkullanicikayit> Ac(QWidget* owner, const ServerConnection& connection,
                                               const TSonucBilgisi& bilgi);

    Tkullanicikayit(QWidget* owner, TIstek kind, const ServerConnection& connection,
                    const TSonucBilgisi& bilgi);
    ~Tkullanicikayit() override;

    // Password-change mode: asks the server for the account's address data.
    void prepare();
    std::optional<Result> answer() const { return Result{}; }
    void reject() override; // not while a call is out

    TIstek durum() const { return m_durum; }
    QString mailSubject() const;
    // True while a call of the dialog is out.
    bool busy() const { return m_busy.isBusy(); }

    QLabel* lblid = nullptr;
    QLineEdit* firmaadi = nullptr;
    QLineEdit* adres1 = nullptr;
    QLineEdit* adres2 = nullptr;
    QLineEdit* ilce = nullptr;
    QLineEdit* sehir = nullptr;
    QLineEdit* telefon = nullptr;
    QLineEdit* fax = nullptr;
    QLineEdit* vd = nullptr;
    QLineEdit* vn = nullptr;
    QLineEdit* yetkili = nullptr;
    QLineEdit* kullaniciadi = nullptr;
    QLineEdit* sifre = nullptr;
    QLineEdit* mail = nullptr;
    QLineEdit* kargoambar = nullptr;
    QPushButton* gonder = nullptr;
    QPushButton* kapat = nullptr;

    void GonderClick();
    void KapatClick();

private:
    TIstek m_durum;
    QString m_idsi;
    std::unique_ptr<ServerConnection> m_con;
    TSonucBilgisi m_Bilgim;
    Busy m_busy;
};

// The login's forgotten-password request, in the background: sends the account card's data with the
// subject "Şifre Unutma Bilgilendirme" and shows the notice, then calls `done(true)` on the UI thread
// while `owner` lives. `done(false)`, silently, when the server cannot be reached, and after an error
// message when the card cannot be read or the request is not taken; the caller ends the process only
// on true.
void SifremiUnuttumGonder(QObject* owner, const ServerConnection& bagim, const QString& idsi,
                          std::function<void(bool sent)> done);

} // namespace kestrova
