/*
 * Builds a small tool dialog with two date rows, whose pickers both start at the application
 * clock's today, and reads back the chosen dates. Pressing the single button accepts it, and
 * answer() then yields the dates; any other way of closing yields nothing. In TekTarih mode the
 * second row is hidden.
 */
#include "screen/Ttarihsec.h"

#include "common/Clock.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace kestrova {

Ttarihsec::Ttarihsec(QWidget* owner, Mode mode) : QDialog(owner, Qt::Tool), m_mode(mode)
{
    setObjectName(QStringLiteral("tarihsec"));
    setWindowTitle(QStringLiteral("Tarih Seç"));
    auto* layout = new QGridLayout(this);
    Label1 = new QLabel(QStringLiteral("Tarih 1:"), this);
    Label2 = new QLabel(QStringLiteral("Tarih 2:"), this);
    const QDate today = Clock::instance().today();
    DateTimePicker1 = new QDateEdit(today, this);
    DateTimePicker2 = new QDateEdit(today, this);
    for (QDateEdit* picker : {DateTimePicker1, DateTimePicker2}) {
        picker->setCalendarPopup(true);
        picker->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        picker->setMinimumWidth(140);
    }
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    DateTimePicker2->setObjectName(QStringLiteral("DateTimePicker2"));
    Label1->setBuddy(DateTimePicker1);
    Label2->setBuddy(DateTimePicker2);
    // The accessible name is the label text without its colon, so "Tarih 1:" becomes "Tarih 1".
    DateTimePicker1->setAccessibleName(Label1->text().remove(u':').trimmed());
    DateTimePicker2->setAccessibleName(Label2->text().remove(u':').trimmed());
    secbtn = new QPushButton(QStringLiteral("Seç"), this);
    secbtn->setObjectName(QStringLiteral("secbtn"));
    layout->addWidget(Label1, 0, 0);
    layout->addWidget(DateTimePicker1, 0, 1);
    layout->addWidget(Label2, 1, 0);
    layout->addWidget(DateTimePicker2, 1, 1);
    layout->addWidget(secbtn, 2, 0, 1, 2);
    connect(secbtn, &QPushButton::clicked, this, &QDialog::accept);
    if (mode == TekTarih) {
        Label2->hide();
        DateTimePicker2->hide();
        // Shrinks the dialog to the one row left visible.
        adjustSize();
    }
    // Centres the dialog on the frame of the owner's top-level window; with no owner, Qt places
    // it.
    if (owner)
        move(owner->window()->frameGeometry().center() - rect().center());
}

std::optional<Ttarihsec::Result> Ttarihsec::answer() const
{
    if (result() != QDialog::Accepted)
        return std::nullopt;
    // In TekTarih mode the hidden second picker is ignored, and both fields carry the first date.
    return Result{tarih1(), m_mode == TekTarih ? tarih1() : tarih2()};
}

QDate Ttarihsec::tarih1() const
{
    return DateTimePicker1->date();
}
QDate Ttarihsec::tarih2() const
{
    return DateTimePicker2->date();
}

} // namespace kestrova
