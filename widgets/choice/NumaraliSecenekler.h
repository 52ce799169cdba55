#pragma once

// A radio group whose entries carry a number (a delivery option, a cargo type): filled from a
// code/name table, the chosen entry read back as its number.

#include <QString>

class QButtonGroup;
class QGroupBox;

namespace kestrova {

class MemTable;

class NumaraliSecenekler
{
public:
    NumaraliSecenekler(QGroupBox* box, QButtonGroup* group) : m_box(box), m_group(group) {}
    // One entry per row: the first column is the number, the second the name.
    void fill(const MemTable& rows);
    void select(int position); // -1: none
    int count() const;
    bool hasSelection() const;
    int selectedNumber() const; // -1 without a selection
    QString selectedName() const;

private:
    QGroupBox* m_box;
    QButtonGroup* m_group;
};

} // namespace kestrova
