#pragma once

#include "model/Records.h"

#include <QDialog>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kestrova {

class ServerConnection;

// Sends a request to the distributor by mail through the server: a new account for this computer,
// or a password change for the account registered for it. Sending does not close the dialog.
class Tkullanicikayit final : public QDialog
{
public:
    enum TIstek { tyeni, teski };

    // New-request mode: every edit empty.
    static std::unique_ptr<Tkullanicikayit> Yeni(QWidget* owner, const ServerConnection& connection,
                                                 const TSonucBilgisi& bilgi);
    // Password-change mode: name, firm and the account's address data filled from the server.
    static std::unique_ptr<Tkullanicikayit> Ac(QWidget* owner, const ServerConnection& connection,
                                               const TSonucBilgisi& bilgi);

    Tkullanicikayit(QWidget* owner, TIstek kind, const ServerConnection& connection,
                    const TSonucBilgisi& bilgi);
    ~Tkullanicikayit() override;

    TIstek durum() const { return m_durum; }
    QString mailSubject() const;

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
    void loadAccount();

    TIstek m_durum;
    QString m_idsi;
    std::unique_ptr<ServerConnection> m_con;
    TSonucBilgisi m_Bilgim;
};

// The login's forgotten-password request: sends the account card's data with the subject
// "Şifre Unutma Bilgilendirme" and shows the notice. Answers false, silently, when the server cannot
// be reached, and false after an error message when the card cannot be read or the request is not
// taken; the caller ends the process only on true.
bool SifremiUnuttumGonder(const ServerConnection& bagim, const QString& idsi);

} // namespace kestrova
