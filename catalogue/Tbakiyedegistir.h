#pragma once

#include <QDialog>
#include <optional>

class QLabel;
class QPushButton;
class QSpinBox;

namespace kestrova {

class MemTable;

// "Bakiye Değiştir": the balance line's facts and the new balance, a whole number from 1 to 1000.
// Opened through openDialog<Tbakiyedegistir>(owner, table, row, musteriTipi); answers the new balance.
class Tbakiyedegistir final : public QDialog
{
public:
    using Result = int;

    Tbakiyedegistir(QWidget* owner, const MemTable& satirlar, int row, int musteriTipi);

    std::optional<Result> answer() const;

    QLabel* barkod = nullptr;
    QLabel* aciklama = nullptr;
    QLabel* finishkod = nullptr;
    QLabel* marka = nullptr;
    QLabel* model = nullptr;
    QLabel* alinan = nullptr;
    QLabel* teslimedilen = nullptr;
    QLabel* elimizde = nullptr;
    QLabel* eskibakiye = nullptr;
    QSpinBox* adet = nullptr;
    QPushButton* degistir = nullptr;
    QPushButton* vazgec = nullptr;

    // A quantity as a plain decimal number: no thousands separators, no trailing zeros.
    static QString duzSayi(double value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace kestrova
