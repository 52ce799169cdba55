#pragma once

#include "screen/Busy.h"

#include <QDialog>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kestrova {

// "Fiyat Değiştir": a balance line's new unit price and discount rate, with the net and the
// VAT-inclusive price (at the line's own VAT rate) recomputed whenever a key is released in either field.
// Opened through openDialog<Tfiyatdegistir>(owner, fiyat, iskonto, kdvoran, gonder). `gonder`, when
// given, sends the change on "Değiştir" in the background, owned by the dialog, and calls back whether
// the server took it; meanwhile the dialog stays modal with its fields disabled, and when the server
// did not take it, it stays open with what was typed (the refusal has been shown).
class Tfiyatdegistir final : public QDialog
{
public:
    struct Result
    {
        double fiyat = 0;
        double iskonto = 0;
    };

    using Bitti = std::function<void(bool alindi)>;
    using Gonder = std::function<void(QObject* sahip, const Result&, Bitti bitti)>;

    // The rate the price dialog assumes for a line that does not say its own.
    static constexpr double kVarsayilanKdv = 18;

    Tfiyatdegistir(QWidget* owner, double fiyat, double iskonto, double kdvoran = kVarsayilanKdv,
                   Gonder gonder = {});

    std::optional<Result> answer() const;
    void accept() override;
    void reject() override;
    // True while the answer is on its way to the server.
    bool gonderiyor() const { return m_busy.isBusy(); }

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

    double m_kdvoran;
    Gonder m_gonder;
    Busy m_busy;
};

} // namespace kestrova
