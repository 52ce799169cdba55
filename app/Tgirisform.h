#pragma once

#include "model/Records.h"
#include "screen/Busy.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kestrova {

class ScreenHost;
class ServerConnection;
class Spinner;

// The login dialog. Asks the server for this computer's session record and decides from it: update,
// account request for an unknown computer, name and password, active flag, customer selection.
// Result OK: signed in, `Bilgim` filled. Every other way out ends the process.
class Tgirisform final : public QDialog
{
public:
    static constexpr int kClientVersion = 24;

    // `bagim` and `Bilgim` are the main window's and stay owned by it; `host` (optional) serves the
    // customer selection's order balances.
    Tgirisform(ServerConnection& bagim, TSonucBilgisi& Bilgim, ScreenHost* host = nullptr);
    ~Tgirisform() override;

    QLineEdit* adi = nullptr;
    QLineEdit* sifre = nullptr;
    QCheckBox* benihatirla = nullptr;
    QPushButton* Button1 = nullptr; // "Giriş"
    QPushButton* Button2 = nullptr; // "Vazgeç"
    QPushButton* tussifreunuttum = nullptr;
    Spinner* RxGIFAnimator1 = nullptr;

    const QString& idsi() const { return m_idsi; }

    void Button1Click();
    void Button2Click();
    void tussifreunuttumClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void loadSettings();
    void saveSettings();
    void firstStageDone(const QString& publicAddress);
    void secondStageDone(bool ok);
    void refuse(); // back to idle after a refusal

    ServerConnection& m_bagim;
    TSonucBilgisi& m_Bilgim;
    ScreenHost* m_host;
    QString m_idsi;
    Busy m_sifreIstegi; // the forgotten-password request while it is out
};

} // namespace kestrova
