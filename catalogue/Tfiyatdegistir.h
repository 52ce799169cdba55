#pragma once

#include <QDialog>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kestrova {

// "Fiyat Değiştir": a balance line's new unit price and discount rate, with the net and the
// VAT-inclusive price recomputed whenever a key is released in either field.
// Opened through openDialog<Tfiyatdegistir>(owner, fiyat, iskonto).
class Tfiyatdegistir final : public QDialog
{
public:
    struct Result
    {
        double fiyat = 0;
        double iskonto = 0;
    };

    Tfiyatdegistir(QWidget* owner, double fiyat, double iskonto);

    std::optional<Result> answer() const;

    // The field's amount, 0 when it cannot be read ("1.234,50 TL", "90", "abc" -> 0).
    static double okunanTutar(const QString& text);
    // The two previews for price `a` and rate `b`: net and net with 18 % VAT, "#,###,##00.00".
    struct Onizleme
    {
        QString net;
        QString kdvDahil;
    };
    static Onizleme hesapla(double a, double b);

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
};

} // namespace kestrova
