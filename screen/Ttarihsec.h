#pragma once

#include <QDate>
#include <QDialog>
#include <optional>

class QDateEdit;
class QLabel;
class QPushButton;

namespace kestrova {

// The small date dialog: one or two dates, both starting at today; "Seç" answers OK.
// Opened through openDialog<Ttarihsec>(owner[, Ttarihsec::TekTarih]).
class Ttarihsec final : public QDialog
{
public:
    enum Mode { IkiTarih, TekTarih }; // TekTarih hides the second label and picker
    struct Result
    {
        QDate tarih1;
        QDate tarih2; // equals tarih1 in TekTarih mode
    };

    explicit Ttarihsec(QWidget* owner, Mode mode = IkiTarih);

    std::optional<Result> answer() const;
    QDate tarih1() const;
    QDate tarih2() const;

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QDateEdit* DateTimePicker1 = nullptr;
    QDateEdit* DateTimePicker2 = nullptr;
    QPushButton* secbtn = nullptr;

private:
    Mode m_mode;
};

} // namespace kestrova
