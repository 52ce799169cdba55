#pragma once

#include <QHash>
#include <QSet>
#include <QSortFilterProxyModel>

namespace kestrova {

class GridModel;

// Sorting and header filters of a grid. Sorting compares the typed values of the table, filters
// keep the rows whose shown text is one of the values chosen for the column.
class GridProxy : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit GridProxy(GridModel* source, QObject* parent = nullptr);

    void setValueFilter(int column, const QStringList& values); // empty list clears the column's filter
    QStringList valueFilter(int column) const;
    bool hasValueFilter(int column) const { return m_filters.contains(column); }
    bool hasValueFilters() const { return !m_filters.isEmpty(); }
    void clearValueFilters();
    bool acceptsRow(int sourceRow) const; // whether the header filters let the table row through
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    struct ValueFilter
    {
        QStringList values; // few values: compared one by one, cheaper than hashing every row's text
        QSet<QString> set;  // many values
        bool contains(const QString& text) const;
    };
    GridModel* m_source;
    QHash<int, ValueFilter> m_filters;
};

} // namespace kestrova
