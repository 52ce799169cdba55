#pragma once

#include "screen/SendOnAccept.h"

#include <QDialog>
#include <optional>

class QLabel;
class QPushButton;
class QSpinBox;

namespace kestrova {

class MemTable;

// "Bakiye Değiştir": the balance line's facts and the new balance, a whole number from 1 to 1000 that
// starts at the line's current balance. Opened through
// openDialog<Tbakiyedegistir>(owner, table, row, musteriTipi, gonder); answers the new balance.
// `gonder`, when given, sends the balance on "Değiştir" (screen/SendOnAccept.h).
class Tbakiyedegistir final : public QDialog
{
public:
    using Result = int;
    using Bitti = SendOnAccept<Result>::Done;
    using Gonder = SendOnAccept<Result>::Send;

    Tbakiyedegistir(QWidget* owner, const MemTable& satirlar, int row, int musteriTipi, Gonder gonder = {});

    void accept() override;
    void reject() override;
    // True while the answer is on its way to the server.
    bool gonderiyor() const { return m_gonderim.sending(); }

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

private:
    SendOnAccept<Result> m_gonderim;
};

} // namespace kestrova
