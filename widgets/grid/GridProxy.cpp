/*
 * Sorts and filters a GridModel by reading its typed values directly rather than going through
 * QVariant data. Each filtered column holds a list of accepted texts, and a row survives only if
 * every filtered column's text is in its list. sort() wraps the base sort so that the model's
 * collation keys exist while lessThan calls compare, and are freed afterwards. acceptsRow exposes
 * the same filter test for callers that work on table rows.
 */
#include "widgets/grid/GridProxy.h"

#include "widgets/grid/GridModel.h"

namespace kestrova {

GridProxy::GridProxy(GridModel* source, QObject* parent) : QSortFilterProxyModel(parent), m_source(source)
{
    setSourceModel(source);
}

void GridProxy::setValueFilter(int column, const QStringList& values)
{
    // A list of more than 8 values also gets a hash set for lookups: 9 values are hashed, while 8
    // are scanned one by one.
    if (values.isEmpty())
        m_filters.remove(column);
    else
        m_filters.insert(column,
                         ValueFilter{values, values.size() > 8 ? QSet<QString>(values.begin(), values.end())
                                                               : QSet<QString>()});
    // one remapping instead of a removal signal for every run of rows that drops out
    invalidate();
}

QStringList GridProxy::valueFilter(int column) const
{
    // A column with no filter yields a default filter and so an empty list. Deduplicating and
    // sorting change only the returned copy, not the stored filter.
    QStringList values = m_filters.value(column).values;
    values.removeDuplicates();
    values.sort();
    return values;
}

void GridProxy::clearValueFilters()
{
    if (m_filters.isEmpty())
        return;
    m_filters.clear();
    invalidate();
}

bool GridProxy::acceptsRow(int sourceRow) const
{
    return filterAcceptsRow(sourceRow, {});
}

bool GridProxy::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    if (m_filters.isEmpty())
        return true;
    for (auto it = m_filters.cbegin(); it != m_filters.cend(); ++it) {
        // A plain text cell is matched on its stored text, with a null cell read as the empty
        // text. Any other cell is matched on its shown text, which is what the user picks from.
        const std::optional<QString> text = m_source->storedText(sourceRow, it.key());
        if (!it.value().contains(text ? *text : m_source->displayText(sourceRow, it.key())))
            return false;
    }
    return true;
}

bool GridProxy::ValueFilter::contains(const QString& text) const
{
    // The set is filled only for lists longer than 8, so an empty set means the list is short.
    if (!set.isEmpty())
        return set.contains(text);
    for (const QString& value : values) {
        if (value == text)
            return true;
    }
    return false;
}

void GridProxy::sort(int column, Qt::SortOrder order)
{
    // The keys must exist for all of the base sort's lessThan calls and are freed right after it.
    m_source->prepareSortKeys(column);
    QSortFilterProxyModel::sort(column, order);
    m_source->releaseSortKeys();
}

bool GridProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    // Both indexes are source indexes in the sorted column, so their rows go straight to the
    // model's typed compare.
    return m_source->compare(left.row(), right.row(), left.column()) < 0;
}

} // namespace kestrova
