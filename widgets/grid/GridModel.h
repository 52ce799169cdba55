#pragma once

#include <optional>

#include "model/MemTable.h"
#include "widgets/grid/GridColumn.h"

#include <QAbstractTableModel>
#include <QCollator>
#include <vector>

namespace kestrova {

// The item model of a grid: one model column per declared grid column, one model row per table row.
// It reads the table only while attached and follows the table's changes as its observer; detached,
// it has no rows and never touches the table, so a worker may fill it.
class GridModel : public QAbstractTableModel, private TableObserver
{
    Q_OBJECT
public:
    enum Role {
        RawRole = Qt::UserRole + 1, // the typed value (invalid for null)
        KindRole,                   // CellKind as int
        TableRowRole,               // the record index in the table
    };

    explicit GridModel(QObject* parent = nullptr);
    ~GridModel() override;

    void setColumns(const QList<GridColumn>& columns);
    const QList<GridColumn>& columns() const { return m_columns; }
    const GridColumn& column(int c) const { return m_columns[c]; }
    GridColumn& mutableColumn(int c) { return m_columns[c]; } // flags only; not the binding
    Qt::Alignment alignmentOf(int c) const;                   // horizontal alignment of the column's cells
    int columnOf(QStringView field) const;                    // declared column, case-insensitive; -1 if none
    void setColumnCaption(int c, const QString& caption);
    void setCustomText(int c, CustomTextFn text); // text of a screen-drawn cell, for search and export

    void attach(MemTable* table);
    void detach();
    MemTable* table() const { return m_table; }
    bool isAttached() const { return m_table != nullptr; }
    bool isBound(int c) const { return m_table && m_bind[size_t(c)] >= 0; }

    // Fast reads for the grid's own code (no QVariant on the way).
    QString displayText(int row, int c) const;
    // A date-time column shown in the grid's own notation ("dd.MM.yyyy HH:mm:ss"), the date first.
    bool isDateTime(int c) const;
    // The stored text of a plain text cell; nullopt where the shown text is made (numbers, dates,
    // screen-drawn cells). A null cell reads as the empty text.
    std::optional<QString> storedText(int row, int c) const;
    double number(int row, int c) const; // numeric value; text is read as a number, else 0
    bool isNull(int row, int c) const;
    // Sum of column c over the table rows that `accept` lets through (all when it is empty).
    double sum(int c, const std::function<bool(int)>& accept = {}) const;
    int compare(int rowA, int rowB, int c) const; // sort order of two rows by column c
    // For one sort of a text column: the collation keys of all rows, so that a comparison is a
    // byte compare rather than a collation. Released by releaseSortKeys().
    void prepareSortKeys(int c);
    void releaseSortKeys();
    QString formatOf(int c) const; // the column's own, else the table column's

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void tableAboutToReset() override;
    void tableReset() override;
    void rowsAboutToBeInserted(int first, int count) override;
    void rowsInserted(int first, int count) override;
    void rowsAboutToBeRemoved(int first, int count) override;
    void rowsRemoved(int first, int count) override;
    void cellChanged(int row, int column) override;
    void tableDestroyed() override;
    void bind();
    void checkThread() const;

    QList<GridColumn> m_columns;
    std::vector<CustomTextFn> m_customText;
    std::vector<int> m_bind; // declared column -> table column, -1 when the table lacks it
    MemTable* m_table = nullptr;
    QCollator m_collator;
    std::vector<QCollatorSortKey> m_sortKeys;
    int m_sortKeyColumn = -1;
};

} // namespace kestrova
