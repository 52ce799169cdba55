#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include "TextColumn.h"

#include <cstdint>
#include <vector>

namespace kestrova {

// Column types of the in-memory tables. Date-times are stored as the server's day count
// (days since 1899-12-30, fraction = time of day) so that they round-trip exactly.
enum class FieldType : quint8 { Int32, Int64, Double, Currency, Text, Boolean, DateTime, Bytes };

QString fieldTypeName(FieldType type);
bool isFloatType(FieldType type);   // Double only: the plain floating-point columns
bool isNumericType(FieldType type); // Int32, Int64, Double, Currency

struct ColumnDef {
    QString name;
    FieldType type = FieldType::Text;
};

// Receives the changes of a table, before and after, so that a Qt item model can wrap it.
class TableObserver {
public:
    virtual ~TableObserver() = default;
    virtual void tableAboutToReset() {}
    virtual void tableReset() {}
    virtual void rowsAboutToBeInserted(int first, int count) {}
    virtual void rowsInserted(int first, int count) {}
    virtual void rowsAboutToBeRemoved(int first, int count) {}
    virtual void rowsRemoved(int first, int count) {}
    virtual void cellChanged(int row, int column) {}
    virtual void tableDestroyed() {}
};

// A typed, named-column table held in memory, column by column (each column is one typed vector
// plus a null map), with the cursor operations the screens use. Not thread-safe: one thread at a
// time, and a grid must be detached while a worker fills it.
class MemTable {
public:
    MemTable();
    ~MemTable();
    MemTable(const MemTable& other);
    MemTable& operator=(const MemTable& other);
    MemTable(MemTable&& other) noexcept;
    MemTable& operator=(MemTable&& other) noexcept;

    // Structure ------------------------------------------------------------------------------
    void setColumns(const QList<ColumnDef>& columns); // drops all rows
    int addColumn(const QString& name, FieldType type); // existing rows get null
    void clear();                                      // no columns, no rows
    int columnCount() const { return int(m_columns.size()); }
    const QString& columnName(int column) const { return m_columns[size_t(column)].def.name; }
    FieldType columnType(int column) const { return m_columns[size_t(column)].def.type; }
    QList<ColumnDef> columns() const;
    // Column lookup ignores case, as the server's column names are matched by name only. -1 if absent.
    int columnIndex(QStringView name) const;
    bool hasColumn(QStringView name) const { return columnIndex(name) >= 0; }
    QString displayFormat(int column) const { return m_columns[size_t(column)].format; }
    void setDisplayFormat(int column, const QString& format) { m_columns[size_t(column)].format = format; }

    // Rows -----------------------------------------------------------------------------------
    int rowCount() const { return m_rowCount; }
    int appendRow();              // a row of nulls; returns its index
    void insertRow(int at);       // a row of nulls before `at` (at == rowCount appends)
    void removeRow(int row);
    void clearRows();
    void reserveRows(int rows);

    // Cells ----------------------------------------------------------------------------------
    bool isNull(int row, int column) const;
    QVariant value(int row, int column) const; // invalid QVariant for null
    QVariant value(int row, QStringView column) const;
    // Converts to the column's type; an invalid QVariant, or a value that does not convert, sets null.
    // Returns false when the value could not be converted.
    bool setValue(int row, int column, const QVariant& value);
    void setNull(int row, int column);
    void setInt(int row, int column, qint64 value);
    void setDouble(int row, int column, double value);
    void setBool(int row, int column, bool value);
    void setText(int row, int column, const QString& value);
    void setBytes(int row, int column, const QByteArray& value);

    // Typed reads; a null reads as 0, false, "" or empty bytes.
    qint64 intAt(int row, int column) const;
    double doubleAt(int row, int column) const; // any numeric or date column
    bool boolAt(int row, int column) const;
    QString textAt(int row, int column) const; // any column, as plain text
    QByteArray bytesAt(int row, int column) const;
    QDateTime dateTimeAt(int row, int column) const;

    // Direct column access for fast fills (the wire decoder) and for column scans.
    // The vectors must keep rowCount() entries; call setRowCountUnchecked() after filling.
    std::vector<qint64>& intColumn(int column) { return m_columns[size_t(column)].ints; }
    std::vector<double>& doubleColumn(int column) { return m_columns[size_t(column)].reals; }
    TextColumn& textColumn(int column) { return m_columns[size_t(column)].texts; }
    std::vector<QByteArray>& bytesColumn(int column) { return m_columns[size_t(column)].bytes; }
    std::vector<quint8>& nullColumn(int column) { return m_columns[size_t(column)].nulls; }
    const std::vector<qint64>& intColumn(int column) const { return m_columns[size_t(column)].ints; }
    const std::vector<double>& doubleColumn(int column) const { return m_columns[size_t(column)].reals; }
    const TextColumn& textColumn(int column) const { return m_columns[size_t(column)].texts; }
    const std::vector<QByteArray>& bytesColumn(int column) const { return m_columns[size_t(column)].bytes; }
    const std::vector<quint8>& nullColumn(int column) const { return m_columns[size_t(column)].nulls; }
    void setRowCountUnchecked(int rows) { m_rowCount = rows; }
    // The memory the cells take, for the benchmarks (approximate, excludes shared strings).
    qsizetype approximateBytes() const;

    // Open state and cursor --------------------------------------------------------------------
    bool isOpen() const { return m_open; }
    void open() { m_open = true; }
    void close(); // drops the rows, keeps the columns
    int recNo() const { return m_cursor; } // current row; == rowCount() after the end
    bool eof() const { return m_cursor >= m_rowCount; }
    bool bof() const { return m_bof; }
    void first();
    void next();
    void prior();
    void last();
    void setRecNo(int row);
    // Moves to the first row whose column equals `value` (text compared case-sensitively).
    bool locate(QStringView column, const QVariant& value);
    int findRow(int column, const QVariant& value, int from = 0) const;
    QVariant field(QStringView column) const; // value of the current row
    bool setField(QStringView column, const QVariant& value);
    // Inserts a row of nulls before the current row and makes it current; post() ends the edit.
    void insert();
    void append();
    void post() { m_editing = false; }
    bool isEditing() const { return m_editing; }

    // Replaces this table's columns and rows with a copy of `source` (columns, types, rows in order,
    // display formats). Observers see one reset.
    void copyFrom(const MemTable& source);

    // Observers ------------------------------------------------------------------------------
    void addObserver(TableObserver* observer);
    void removeObserver(TableObserver* observer);

private:
    struct Column {
        ColumnDef def;
        QString format;
        std::vector<qint64> ints;     // Int32, Int64, Boolean
        std::vector<double> reals;    // Double, Currency, DateTime
        TextColumn texts;             // Text
        std::vector<QByteArray> bytes; // Bytes
        std::vector<quint8> nulls;    // 1 = null
        void resize(size_t rows);
        void insertAt(size_t at);
        void eraseAt(size_t at);
        void reserve(size_t rows);
    };

    void rebuildIndex();
    void checkCell(int row, int column) const;
    template <class F> void notify(F&& f) const;

    std::vector<Column> m_columns;
    QHash<QString, int> m_index; // upper-cased name -> column
    int m_rowCount = 0;
    int m_cursor = 0;
    bool m_bof = true;
    bool m_open = true;
    bool m_editing = false;
    QList<TableObserver*> m_observers; // not copied
};

// Day count since 1899-12-30 <-> local date-time.
double dateTimeToDayCount(const QDateTime& dateTime);
double dateToDayCount(const QDate& date);
QDateTime dayCountToDateTime(double days);

} // namespace kestrova
