#pragma once

#include "screen/SendOnAccept.h"

#include <QDialog>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kestrova {

// "Fiyat Değiştir": a balance line's new unit price and discount rate, with the net and the
// VAT-inclusive price (at the line's own VAT rate) recomputed whenever a key is released in either field.
// Opened through openDialog<Tfiyatdegistir>(owner, fiyat, iskonto, kdvoran, gonder). `gonder`, when
// given, sends the change on "Değiştir" (screen/SendOnAccept.h).
class Tfiyatdegistir final : public QDialog
{
public:
    struct Result
    {
        double fiyat = 0;
        double iskonto = 0;
    };

    using Bitti = SendOnAccept<Result>::Done;
    using Gonder = SendOnAccept<Result>::Send;

    // The rate the price dialog assumes for a line that does not say its own.
    static constexpr double kVarsayilanKdv = 18;

    Tfiyatdegistir(QWidget* owner, double fiyat, double iskonto, double kdvoran = kVarsayilanKdv,
                   Gonder gonder = {});

    std::optional<Result> answer() const;
    void accept() override;
    void reject() override;
    // True while the answer is on its way to the server.
    bool gonderiyor() const { return m_gonderim.sending(); }

    // The field's amount, 0 when it cannot be read ("1.234,50 TL", "90", "abc" -> 0).
    static double okunanTutar(const QString& text);
    // The two previews for price `a` and rate `b`: net and net with `kdvoran` % VAT, "#,###,##00.00".
    struct Onizleme
    {
        QString net;
        QString kdvDahil;
    };
    static Onizleme hesapla(double a, double b, double kdvoran = kVarsayilanKdv);

    QLineEdit* _fiyat = nullptr;
    QLineEdit* _iskonto = nullptr;
    QLabel* LBLNET = nullptr;
    QLabel* LABELKDV = nullptr;
    QPushButton* degistir = nullptr;
    QPushButton* vazgec = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FiyatKeyUp();
    // The price and the rate as typed.
    Result okunan() const;

    double m_kdvoran;
    SendOnAccept<Result> m_gonderim;
};

} // namespace kestrova
