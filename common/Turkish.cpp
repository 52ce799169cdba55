/*
 * Sets tr_TR as the process locale and sorts MemTable rows with a case-insensitive Turkish
 * collator.
 */
#include "common/Turkish.h"

#include "model/MemTable.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace kestrova {

QLocale turkishLocale()
{
    return QLocale(QLocale::Turkish, QLocale::Turkey);
}

void useTurkishConventions()
{
    QLocale::setDefault(turkishLocale());
}

QCollator turkishCollator()
{
    QCollator collator(turkishLocale());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

void sortRowsByText(MemTable& table, QStringView column)
{
    const int c = table.columnIndex(column);
    if (c < 0 || table.rowCount() < 2)
        return;
    const int rows = table.rowCount();
    const QCollator collator = turkishCollator();
    // Each row's sort key is built once, so the sort compares keys instead of collating the texts
    // again on every comparison.
    std::vector<QCollatorSortKey> keys;
    keys.reserve(size_t(rows));
    for (int r = 0; r < rows; ++r)
        keys.push_back(collator.sortKey(table.textAt(r, c)));
    std::vector<int> order(static_cast<size_t>(rows));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return keys[size_t(a)].compare(keys[size_t(b)]) < 0; });
    // Rows already in order leave the table untouched, so observers see no reset.
    if (std::is_sorted(order.begin(), order.end()))
        return;

    MemTable sorted;
    sorted.setColumns(table.columns());
    for (int k = 0; k < table.columnCount(); ++k)
        sorted.setDisplayFormat(k, table.displayFormat(k));
    sorted.reserveRows(rows);
    for (int from : order) {
        const int to = sorted.appendRow();
        for (int k = 0; k < table.columnCount(); ++k) {
            // Rows of the copy start null, so null cells are skipped and stay null.
            if (!table.isNull(from, k))
                sorted.setValue(to, k, table.value(from, k));
        }
    }
    // copyFrom gives observers a single reset, puts the cursor on the first row and marks the
    // table open.
    table.copyFrom(sorted);
}

} // namespace kestrova
