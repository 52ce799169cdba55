/*
 * Helpers over MemTable: the money picture for Double columns, and a scan for the "SEC" flag that
 * moves the table's cursor.
 */
#include "TableHelpers.h"

#include "NumberFormat.h"
#include "model/MemTable.h"

namespace kestrova {

void FormatFloatFields(MemTable& table)
{
    for (int column = 0; column < table.columnCount(); ++column) {
        if (isFloatType(table.columnType(column)))
            table.setDisplayFormat(column, kMoneyFormat.toString());
    }
}

bool HasRows(const MemTable& table)
{
    return table.isOpen() && table.rowCount() > 0;
}

bool AnySelected(MemTable& table)
{
    if (!HasRows(table))
        return false;
    const int column = table.columnIndex(u"SEC");
    table.first();
    while (!table.eof()) {
        // Only an exact 1.0 counts. A missing column makes the walk end past the last row and
        // answer false.
        if (column >= 0 && !table.isNull(table.recNo(), column) &&
            table.doubleAt(table.recNo(), column) == 1.0)
            return true;
        table.next();
    }
    return false;
}

} // namespace kestrova
