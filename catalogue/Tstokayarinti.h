#pragma once

// The stock detail dialog ("Sepete Ekle"): the stock's codes and picture and the order line editor.
// Opened through openDialog<Tstokayarinti>(owner, bagc, girdi); answers the line to send, or nothing
// when cancelled. The picture downloads while the dialog is open and stops when it closes.

#include "catalogue/StokSatiri.h"

#include <QDialog>
#include <optional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace kestrova {

class ResimAlani;
class ResimIndirici;
class ServerConnection;

class Tstokayarinti final : public QDialog
{
public:
    using Result = StokSatiri;

    Tstokayarinti(QWidget* owner, const ServerConnection& bagc, const StokAyrintiGirdisi& girdi);
    ~Tstokayarinti() override;

    std::optional<Result> answer() const;
    // "Sipariş ekle" and Enter in the quantity: a line that cannot be sent as typed is refused here,
    // saying why, and the dialog stays open on the field to correct.
    void accept() override;

    // The line recomputed from the fields (after a key in a money field, and after the quantity).
    void SatirHesapla();

    // Controls, by their product names.
    QSpinBox* adet = nullptr;
    QLineEdit* birimfiyat = nullptr;
    QLineEdit* indoran = nullptr;
    QLineEdit* indtutar = nullptr;
    QLineEdit* kdvdahiltutar = nullptr;
    QLineEdit* geneltutar = nullptr;
    QLabel* indirimoran = nullptr;
    QPushButton* ParcaliTus1 = nullptr; // "Sipariş ekle"
    QPushButton* ParcaliTus2 = nullptr; // "Vazgeç"
    QProgressBar* progress = nullptr;
    ResimAlani* resim = nullptr;
    ResimIndirici* indirici = nullptr;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void setMoney(QLineEdit* field, double value);

    StokAyrintiGirdisi m_girdi;
};

// The picture in proportion, centred; nothing when there is none.
class ResimAlani final : public QWidget
{
public:
    explicit ResimAlani(QWidget* parent = nullptr);
    void setResim(const QImage& image);
    const QImage& resim() const { return m_image; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
};

} // namespace kestrova
