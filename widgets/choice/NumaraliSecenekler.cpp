/*
 * Fills a radio group from a table, one button per row, and reads the checked button back as its
 * number or its name. Each button carries the row's first column in a "numara" property and shows
 * the second column as its label. fill deletes the previous buttons before adding the new ones to
 * the group box's layout. select checks a button by position, and clears the choice when the
 * position is out of range.
 */
#include "widgets/choice/NumaraliSecenekler.h"

#include "model/MemTable.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGroupBox>
#include <QLayout>
#include <QRadioButton>

namespace kestrova {

void NumaraliSecenekler::fill(const MemTable& rows)
{
    // The list is copied first, because removing buttons changes the group while it is being
    // walked.
    const QList<QAbstractButton*> old = m_group->buttons();
    for (QAbstractButton* button : old) {
        m_group->removeButton(button);
        delete button;
    }
    auto* layout = m_box->layout();
    for (int row = 0; row < rows.rowCount(); ++row) {
        // A table with one column gives buttons with empty labels; a table with no columns gives
        // number 0.
        auto* radio = new QRadioButton(rows.columnCount() > 1 ? rows.textAt(row, 1) : QString(), m_box);
        // The number is kept as a dynamic property, so selectedNumber can read it back from
        // whichever button is checked.
        radio->setProperty("numara", rows.columnCount() > 0 ? rows.intAt(row, 0) : 0);
        m_group->addButton(radio);
        layout->addWidget(radio);
    }
}

void NumaraliSecenekler::select(int position)
{
    const QList<QAbstractButton*> buttons = m_group->buttons();
    if (position >= 0 && position < buttons.size()) {
        buttons[position]->setChecked(true);
        return;
    }
    // An exclusive group does not let its last checked button go by itself.
    if (QAbstractButton* checked = m_group->checkedButton()) {
        m_group->setExclusive(false);
        checked->setChecked(false);
        m_group->setExclusive(true);
    }
}

int NumaraliSecenekler::count() const
{
    return int(m_group->buttons().size());
}

bool NumaraliSecenekler::hasSelection() const
{
    return m_group->checkedButton() != nullptr;
}

int NumaraliSecenekler::selectedNumber() const
{
    const QAbstractButton* checked = m_group->checkedButton();
    // Returns −1 when no button is checked, which can never be confused with a row number.
    return checked ? checked->property("numara").toInt() : -1;
}

QString NumaraliSecenekler::selectedName() const
{
    const QAbstractButton* checked = m_group->checkedButton();
    return checked ? checked->text() : QString();
}

} // namespace kestrova
