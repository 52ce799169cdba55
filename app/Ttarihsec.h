#pragma once

#include <QDate>
#include <QDialog>

class QDateEdit;
class QLabel;
class QPushButton;

namespace kestrova {

// The small date dialog: one or two dates, both starting at today; "Seç" answers OK.
class Ttarihsec final : public QDialog
{
public:
    explicit Ttarihsec(QWidget* owner);

    // Hides the second label and picker (reports that take one date).
    void tekTarih();

    QDate tarih1() const;
    QDate tarih2() const;

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QDateEdit* DateTimePicker1 = nullptr;
    QDateEdit* DateTimePicker2 = nullptr;
    QPushButton* secbtn = nullptr;
};

} // namespace kestrova
