/*
 * Holds a table in memory column by column. Each Column keeps one typed vector chosen by its
 * FieldType: Int32, Int64 and Boolean in ints; Double, Currency and DateTime in reals; Text in
 * texts; Bytes in bytes. A null flag per row is set on every new cell. Columns are found through a
 * case-insensitive name index, and a cursor from 0 to the row count, where the count means past
 * the last row, serves record-style navigation together with m_bof. Structural changes are
 * bracketed by before and after calls to the registered TableObserver objects, and every cell
 * write reports cellChanged. Dates are stored as day counts from 1899-12-30.
 */
#include "MemTable.h"

#include <QTimeZone>

#include <cmath>
#include <stdexcept>

namespace kestrova {

QString fieldTypeName(FieldType type)
{
    switch (type) {
    case FieldType::Int32: return QStringLiteral("int32");
    case FieldType::Int64: return QStringLiteral("int64");
    case FieldType::Double: return QStringLiteral("double");
    case FieldType::Currency: return QStringLiteral("currency");
    case FieldType::Text: return QStringLiteral("text");
    case FieldType::Boolean: return QStringLiteral("boolean");
    case FieldType::DateTime: return QStringLiteral("datetime");
    case FieldType::Bytes: return QStringLiteral("bytes");
    }
    return {};
}

// Only Double counts; Currency does not, so FormatFloatFields leaves currency columns as they are.
bool isFloatType(FieldType type) { return type == FieldType::Double; }

bool isNumericType(FieldType type)
{
    return type == FieldType::Int32 || type == FieldType::Int64 || type == FieldType::Double ||
           type == FieldType::Currency;
}

namespace {
// These choices must match Column::resize, insertAt and eraseAt and every accessor: each type's
// cells live in exactly one vector.
bool usesInts(FieldType t) { return t == FieldType::Int32 || t == FieldType::Int64 || t == FieldType::Boolean; }
bool usesReals(FieldType t)
{
    return t == FieldType::Double || t == FieldType::Currency || t == FieldType::DateTime;
}
} // namespace

// --- Column -----------------------------------------------------------------------------------

void MemTable::Column::resize(size_t rows)
{
    // New cells are zero or empty and flagged null. Resizing to 0 is how close() drops rows while
    // keeping the columns.
    const FieldType t = def.type;
    if (usesInts(t))
        ints.resize(rows, 0);
    else if (usesReals(t))
        reals.resize(rows, 0.0);
    else if (t == FieldType::Text)
        texts.resize(rows);
    else
        bytes.resize(rows);
    nulls.resize(rows, 1);
}

void MemTable::Column::reserve(size_t rows)
{
    const FieldType t = def.type;
    if (usesInts(t))
        ints.reserve(rows);
    else if (usesReals(t))
        reals.reserve(rows);
    else if (t == FieldType::Text)
        texts.reserve(rows);
    else
        bytes.reserve(rows);
    nulls.reserve(rows);
}

// Inserts a null cell, shifting the typed vector and nulls together so that their indexes stay
// aligned.
void MemTable::Column::insertAt(size_t at)
{
    const FieldType t = def.type;
    if (usesInts(t))
        ints.insert(ints.begin() + qsizetype(at), 0);
    else if (usesReals(t))
        reals.insert(reals.begin() + qsizetype(at), 0.0);
    else if (t == FieldType::Text)
        texts.insert(size_t(at));
    else
        bytes.insert(bytes.begin() + qsizetype(at), QByteArray());
    nulls.insert(nulls.begin() + qsizetype(at), 1);
}

void MemTable::Column::eraseAt(size_t at)
{
    const FieldType t = def.type;
    if (usesInts(t))
        ints.erase(ints.begin() + qsizetype(at));
    else if (usesReals(t))
        reals.erase(reals.begin() + qsizetype(at));
    else if (t == FieldType::Text)
        texts.erase(size_t(at));
    else
        bytes.erase(bytes.begin() + qsizetype(at));
    nulls.erase(nulls.begin() + qsizetype(at));
}

// --- MemTable ---------------------------------------------------------------------------------

MemTable::MemTable() = default;

// The observer list is copied first because an observer may detach itself while handling
// tableDestroyed.
MemTable::~MemTable()
{
    const auto observers = m_observers;
    for (TableObserver* o : observers)
        o->tableDestroyed();
}

// Copies cells, name index, cursor and open state. Observers are not copied, so the new table
// starts unobserved.
MemTable::MemTable(const MemTable& other)
    : m_columns(other.m_columns), m_index(other.m_index), m_rowCount(other.m_rowCount),
      m_cursor(other.m_cursor), m_bof(other.m_bof), m_open(other.m_open)
{
}

// Goes through copyFrom, so this table's observers see a reset, the cursor returns to the first
// row and the table ends up open.
MemTable& MemTable::operator=(const MemTable& other)
{
    if (this != &other)
        copyFrom(other);
    return *this;
}

// Leaves the source with no rows and its cursor at 0.
MemTable::MemTable(MemTable&& other) noexcept
    : m_columns(std::move(other.m_columns)), m_index(std::move(other.m_index)),
      m_rowCount(other.m_rowCount), m_cursor(other.m_cursor), m_bof(other.m_bof), m_open(other.m_open)
{
    other.m_rowCount = 0;
    other.m_cursor = 0;
}

// Unlike the move constructor, this puts the cursor on the first row and explicitly empties the
// source's columns and index. This table's observers see one reset.
MemTable& MemTable::operator=(MemTable&& other) noexcept
{
    if (this == &other)
        return *this;
    notify([](TableObserver* o) { o->tableAboutToReset(); });
    m_columns = std::move(other.m_columns);
    m_index = std::move(other.m_index);
    m_rowCount = other.m_rowCount;
    m_cursor = 0;
    m_bof = true;
    m_open = other.m_open;
    m_editing = false;
    other.m_rowCount = 0;
    other.m_cursor = 0;
    other.m_columns.clear();
    other.m_index.clear();
    notify([](TableObserver* o) { o->tableReset(); });
    return *this;
}

// An empty observer list returns before the list is copied.
template <class F> void MemTable::notify(F&& f) const
{
    if (m_observers.isEmpty())
        return;
    const auto observers = m_observers; // an observer may detach itself
    for (TableObserver* o : observers)
        f(o);
}

// Index values are positions in m_columns, so this must run after every change to the column list.
void MemTable::rebuildIndex()
{
    m_index.clear();
    m_index.reserve(qsizetype(m_columns.size()));
    for (int i = 0; i < int(m_columns.size()); ++i) {
        const QString key = m_columns[size_t(i)].def.name.toUpper();
        if (!m_index.contains(key)) // the first of two equal names wins
            m_index.insert(key, i);
    }
}

int MemTable::columnIndex(QStringView name) const
{
    // Most look-ups use the exact upper-case name; avoid the allocation of toUpper() for them.
    auto it = m_index.constFind(name.toString());
    if (it != m_index.constEnd())
        return it.value();
    // Falls back to the upper-cased name, so "sec" finds a column named "Sec"; -1 when neither
    // look-up matches.
    it = m_index.constFind(name.toString().toUpper());
    return it != m_index.constEnd() ? it.value() : -1;
}

QList<ColumnDef> MemTable::columns() const
{
    QList<ColumnDef> out;
    out.reserve(qsizetype(m_columns.size()));
    for (const Column& c : m_columns)
        out.append(c.def);
    return out;
}

// Replaces the layout and drops every row; the cursor goes back to the first row.
void MemTable::setColumns(const QList<ColumnDef>& columns)
{
    notify([](TableObserver* o) { o->tableAboutToReset(); });
    m_columns.clear();
    m_columns.reserve(size_t(columns.size()));
    for (const ColumnDef& d : columns) {
        Column c;
        c.def = d;
        m_columns.push_back(std::move(c));
    }
    m_rowCount = 0;
    m_cursor = 0;
    m_bof = true;
    m_editing = false;
    rebuildIndex();
    notify([](TableObserver* o) { o->tableReset(); });
}

// The new column's cells start null for the existing rows. If its name equals an earlier column's,
// the name index keeps pointing at the earlier one. Answers the new column's position.
int MemTable::addColumn(const QString& name, FieldType type)
{
    notify([](TableObserver* o) { o->tableAboutToReset(); });
    Column c;
    c.def = {name, type};
    c.resize(size_t(m_rowCount));
    m_columns.push_back(std::move(c));
    rebuildIndex();
    notify([](TableObserver* o) { o->tableReset(); });
    return int(m_columns.size()) - 1;
}

void MemTable::clear() { setColumns({}); }

// Grows every column by one null cell and answers the new row's index, which equals the old row
// count.
int MemTable::appendRow()
{
    const int row = m_rowCount;
    notify([row](TableObserver* o) { o->rowsAboutToBeInserted(row, 1); });
    for (Column& c : m_columns)
        c.resize(size_t(row) + 1);
    ++m_rowCount;
    notify([row](TableObserver* o) { o->rowsInserted(row, 1); });
    return row;
}

void MemTable::insertRow(int at)
{
    // `at` may equal the row count, which appends; anything outside throws before observers are
    // told anything.
    if (at < 0 || at > m_rowCount)
        throw std::out_of_range("MemTable::insertRow");
    notify([at](TableObserver* o) { o->rowsAboutToBeInserted(at, 1); });
    for (Column& c : m_columns)
        c.insertAt(size_t(at));
    ++m_rowCount;
    notify([at](TableObserver* o) { o->rowsInserted(at, 1); });
}

void MemTable::removeRow(int row)
{
    if (row < 0 || row >= m_rowCount)
        throw std::out_of_range("MemTable::removeRow");
    notify([row](TableObserver* o) { o->rowsAboutToBeRemoved(row, 1); });
    for (Column& c : m_columns)
        c.eraseAt(size_t(row));
    --m_rowCount;
    // The cursor is only clamped to the past-the-end position; rows after the removed one move up
    // under an unchanged cursor.
    if (m_cursor > m_rowCount)
        m_cursor = m_rowCount;
    notify([row](TableObserver* o) { o->rowsRemoved(row, 1); });
}

// Keeps the columns and names and empties every vector of each column, whatever its type.
void MemTable::clearRows()
{
    notify([](TableObserver* o) { o->tableAboutToReset(); });
    for (Column& c : m_columns) {
        c.ints.clear();
        c.reals.clear();
        c.texts.clear();
        c.bytes.clear();
        c.nulls.clear();
    }
    m_rowCount = 0;
    m_cursor = 0;
    m_bof = true;
    m_editing = false;
    notify([](TableObserver* o) { o->tableReset(); });
}

// Capacity only; the row count does not change.
void MemTable::reserveRows(int rows)
{
    for (Column& c : m_columns)
        c.reserve(size_t(rows));
}

// Every cell accessor calls this first, so a bad row or column throws std::out_of_range instead of
// indexing outside a vector.
void MemTable::checkCell(int row, int column) const
{
    if (row < 0 || row >= m_rowCount || column < 0 || column >= int(m_columns.size()))
        throw std::out_of_range("MemTable: cell out of range");
}

bool MemTable::isNull(int row, int column) const
{
    checkCell(row, column);
    return m_columns[size_t(column)].nulls[size_t(row)] != 0;
}

// Builds a variant of the column's type: qint32 for Int32, bool for Boolean, a QDateTime from the
// day count for DateTime. A null cell gives an invalid QVariant.
QVariant MemTable::value(int row, int column) const
{
    checkCell(row, column);
    const Column& c = m_columns[size_t(column)];
    const size_t r = size_t(row);
    if (c.nulls[r])
        return {};
    switch (c.def.type) {
    case FieldType::Int32: return QVariant(qint32(c.ints[r]));
    case FieldType::Int64: return QVariant(qint64(c.ints[r]));
    case FieldType::Boolean: return QVariant(c.ints[r] != 0);
    case FieldType::Double:
    case FieldType::Currency: return QVariant(c.reals[r]);
    case FieldType::DateTime: return QVariant(dayCountToDateTime(c.reals[r]));
    case FieldType::Text: return QVariant(c.texts.at(r));
    case FieldType::Bytes: return QVariant(c.bytes[r]);
    }
    return {};
}

QVariant MemTable::value(int row, QStringView column) const
{
    const int c = columnIndex(column);
    return c < 0 ? QVariant() : value(row, c);
}

// Null or invalid input stores null and answers true. Otherwise the value is converted to the
// column's type; if conversion fails, the cell becomes null, losing what it held, and false is
// answered.
bool MemTable::setValue(int row, int column, const QVariant& value)
{
    checkCell(row, column);
    if (!value.isValid() || value.isNull()) {
        setNull(row, column);
        return true;
    }
    bool ok = true;
    switch (columnType(column)) {
    case FieldType::Int32:
    case FieldType::Int64: {
        const int id = value.metaType().id();
        // A floating variant must be whole: 3.0 stores 3, 3.5 fails. Text such as "3.0" fails
        // toLongLong and is retried as a double under the same rule.
        const bool floating = id == QMetaType::Double || id == QMetaType::Float;
        qint64 v = floating ? 0 : value.toLongLong(&ok);
        if (floating || !ok) {
            // a whole double such as 3.0 is acceptable
            const double d = value.toDouble(&ok);
            // The bound keeps the cast inside qint64, whose largest value is about 9.22e18.
            ok = ok && std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.2e18;
            v = ok ? qint64(d) : 0;
        }
        // An Int32 column also refuses values outside 32 bits, such as 3000000000.
        if (ok && columnType(column) == FieldType::Int32 && (v < INT32_MIN || v > INT32_MAX))
            ok = false;
        if (ok)
            setInt(row, column, v);
        break;
    }
    case FieldType::Double:
    case FieldType::Currency: {
        const double d = value.toDouble(&ok);
        if (ok)
            setDouble(row, column, d);
        break;
    }
    case FieldType::DateTime:
        // A date or date-time is stored as its day count; any other value is taken as a day count
        // already, so 36526.5 means 2000-01-01 12:00.
        if (value.metaType().id() == QMetaType::QDateTime || value.metaType().id() == QMetaType::QDate) {
            const QDateTime dt = value.toDateTime();
            ok = dt.isValid();
            if (ok)
                setDouble(row, column, dateTimeToDayCount(dt));
        } else {
            const double d = value.toDouble(&ok);
            if (ok)
                setDouble(row, column, d);
        }
        break;
    case FieldType::Boolean:
        // A bool is stored as is; other values go through toLongLong, and any nonzero number is
        // true.
        if (value.metaType().id() == QMetaType::Bool)
            setBool(row, column, value.toBool());
        else {
            const qint64 v = value.toLongLong(&ok);
            if (ok)
                setBool(row, column, v != 0);
        }
        break;
    case FieldType::Text: setText(row, column, value.toString()); break;
    case FieldType::Bytes: setBytes(row, column, value.toByteArray()); break;
    }
    if (!ok)
        setNull(row, column);
    return ok;
}

void MemTable::setNull(int row, int column)
{
    checkCell(row, column);
    Column& c = m_columns[size_t(column)];
    c.nulls[size_t(row)] = 1;
    // Text and bytes cells are emptied as well. Numeric cells keep their old number behind the
    // flag, which every reader checks first.
    if (c.def.type == FieldType::Text)
        c.texts.setUtf8(size_t(row), {});
    else if (c.def.type == FieldType::Bytes)
        c.bytes[size_t(row)].clear();
    notify([row, column](TableObserver* o) { o->cellChanged(row, column); });
}

// Converts into whatever the column stores: 0 or 1 for Boolean, a double for real columns, decimal
// digits for Text and Bytes. The cell stops being null.
void MemTable::setInt(int row, int column, qint64 value)
{
    checkCell(row, column);
    Column& c = m_columns[size_t(column)];
    if (usesInts(c.def.type))
        c.ints[size_t(row)] = c.def.type == FieldType::Boolean ? (value != 0) : value;
    else if (usesReals(c.def.type))
        c.reals[size_t(row)] = double(value);
    else if (c.def.type == FieldType::Text)
        c.texts.set(size_t(row), QString::number(value));
    else
        c.bytes[size_t(row)] = QByteArray::number(value);
    c.nulls[size_t(row)] = 0;
    notify([row, column](TableObserver* o) { o->cellChanged(row, column); });
}

// Whole-number columns round halves away from zero, so 2.5 stores 3. Text and Bytes get 17
// significant digits, so the double reads back exactly.
void MemTable::setDouble(int row, int column, double value)
{
    checkCell(row, column);
    Column& c = m_columns[size_t(column)];
    if (usesReals(c.def.type))
        c.reals[size_t(row)] = value;
    else if (usesInts(c.def.type))
        c.ints[size_t(row)] = c.def.type == FieldType::Boolean ? (value != 0) : qint64(std::llround(value));
    else if (c.def.type == FieldType::Text)
        c.texts.set(size_t(row), QString::number(value, 'g', 17));
    else
        c.bytes[size_t(row)] = QByteArray::number(value, 'g', 17);
    c.nulls[size_t(row)] = 0;
    notify([row, column](TableObserver* o) { o->cellChanged(row, column); });
}

void MemTable::setBool(int row, int column, bool value) { setInt(row, column, value ? 1 : 0); }

// Other columns parse the text through setValue: "42" into an Int32 column stores 42, and
// unparsable text leaves the cell null.
void MemTable::setText(int row, int column, const QString& value)
{
    checkCell(row, column);
    Column& c = m_columns[size_t(column)];
    if (c.def.type == FieldType::Text) {
        c.texts.set(size_t(row), value);
        c.nulls[size_t(row)] = 0;
        notify([row, column](TableObserver* o) { o->cellChanged(row, column); });
    } else {
        setValue(row, column, value);
    }
}

// Other columns decode the bytes as UTF-8 and continue through setValue.
void MemTable::setBytes(int row, int column, const QByteArray& value)
{
    checkCell(row, column);
    Column& c = m_columns[size_t(column)];
    if (c.def.type == FieldType::Bytes) {
        c.bytes[size_t(row)] = value;
        c.nulls[size_t(row)] = 0;
        notify([row, column](TableObserver* o) { o->cellChanged(row, column); });
    } else {
        setValue(row, column, QString::fromUtf8(value));
    }
}

// Null cells and Bytes columns give 0. Real columns truncate toward zero, so 2.9 gives 2. Text
// that is not a whole number gives 0.
qint64 MemTable::intAt(int row, int column) const
{
    checkCell(row, column);
    const Column& c = m_columns[size_t(column)];
    if (c.nulls[size_t(row)])
        return 0;
    if (usesInts(c.def.type))
        return c.ints[size_t(row)];
    if (usesReals(c.def.type))
        return qint64(c.reals[size_t(row)]);
    if (c.def.type == FieldType::Text)
        return c.texts.at(size_t(row)).toLongLong();
    return 0;
}

double MemTable::doubleAt(int row, int column) const
{
    checkCell(row, column);
    const Column& c = m_columns[size_t(column)];
    if (c.nulls[size_t(row)])
        return 0.0;
    if (usesReals(c.def.type))
        return c.reals[size_t(row)];
    if (usesInts(c.def.type))
        return double(c.ints[size_t(row)]);
    if (c.def.type == FieldType::Text)
        return c.texts.at(size_t(row)).toDouble();
    return 0.0;
}

bool MemTable::boolAt(int row, int column) const { return intAt(row, column) != 0; }

// Doubles use 15 significant digits, so 0.1 shows "0.1" rather than its 17-digit form. A null cell
// gives empty text.
QString MemTable::textAt(int row, int column) const
{
    checkCell(row, column);
    const Column& c = m_columns[size_t(column)];
    const size_t r = size_t(row);
    if (c.nulls[r])
        return {};
    switch (c.def.type) {
    case FieldType::Text: return c.texts.at(r);
    case FieldType::Int32:
    case FieldType::Int64: return QString::number(c.ints[r]);
    case FieldType::Boolean: return c.ints[r] ? QStringLiteral("True") : QStringLiteral("False");
    case FieldType::Double:
    case FieldType::Currency: return QString::number(c.reals[r], 'g', 15);
    case FieldType::DateTime: return dayCountToDateTime(c.reals[r]).toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    case FieldType::Bytes: return QString::fromUtf8(c.bytes[r]);
    }
    return {};
}

QByteArray MemTable::bytesAt(int row, int column) const
{
    checkCell(row, column);
    const Column& c = m_columns[size_t(column)];
    if (c.nulls[size_t(row)])
        return {};
    if (c.def.type == FieldType::Bytes)
        return c.bytes[size_t(row)];
    // Other column types answer their textAt form encoded as UTF-8.
    return textAt(row, column).toUtf8();
}

QDateTime MemTable::dateTimeAt(int row, int column) const
{
    checkCell(row, column);
    if (isNull(row, column))
        return {};
    return dayCountToDateTime(doubleAt(row, column));
}

qsizetype MemTable::approximateBytes() const
{
    // Sums capacities, not sizes, plus the capacity of each byte array held in a Bytes column.
    qsizetype total = 0;
    for (const Column& c : m_columns) {
        total += qsizetype(c.ints.capacity() * sizeof(qint64) + c.reals.capacity() * sizeof(double) +
                           c.nulls.capacity() + c.texts.memoryBytes() +
                           c.bytes.capacity() * sizeof(QByteArray));
        for (const QByteArray& b : c.bytes)
            total += b.capacity();
    }
    return total;
}

// --- Cursor -----------------------------------------------------------------------------------

void MemTable::close()
{
    // Empties every column but keeps the layout, then marks the table closed, so HasRows answers
    // false.
    notify([](TableObserver* o) { o->tableAboutToReset(); });
    for (Column& c : m_columns)
        c.resize(0);
    m_rowCount = 0;
    m_cursor = 0;
    m_bof = true;
    m_open = false;
    m_editing = false;
    notify([](TableObserver* o) { o->tableReset(); });
}

void MemTable::first()
{
    m_cursor = 0;
    m_bof = true;
}

void MemTable::next()
{
    // Stops at the row count, the position past the last row, so repeated calls never overrun; any
    // call clears bof.
    if (m_cursor < m_rowCount)
        ++m_cursor;
    m_bof = false;
}

void MemTable::prior()
{
    // At the first row, prior() stays put and sets bof.
    if (m_cursor > 0) {
        --m_cursor;
        m_bof = false;
    } else {
        m_bof = true;
    }
}

void MemTable::last()
{
    // An empty table leaves the cursor at 0, which is also past its last row, with bof set.
    m_cursor = m_rowCount > 0 ? m_rowCount - 1 : 0;
    m_bof = m_rowCount == 0;
}

void MemTable::setRecNo(int row)
{
    // rowCount itself is a valid target: the past-the-end position.
    m_cursor = qBound(0, row, m_rowCount);
    m_bof = false;
}

// A null or invalid value finds the first null cell; any other value skips null cells and is
// compared in the column's storage. Text is compared by exact UTF-8 bytes, so case matters. The
// search starts at `from`, clamped to 0, and answers -1 when nothing matches or the column is out
// of range.
int MemTable::findRow(int column, const QVariant& value, int from) const
{
    if (column < 0 || column >= columnCount())
        return -1;
    const Column& c = m_columns[size_t(column)];
    const FieldType t = c.def.type;
    const QByteArray needle = t == FieldType::Text ? value.toString().toUtf8() : QByteArray();
    for (int r = qMax(0, from); r < m_rowCount; ++r) {
        if (c.nulls[size_t(r)]) {
            if (!value.isValid() || value.isNull())
                return r;
            continue;
        }
        if (!value.isValid() || value.isNull())
            continue;
        bool match = false;
        if (usesInts(t))
            match = c.ints[size_t(r)] == value.toLongLong();
        else if (usesReals(t))
            match = c.reals[size_t(r)] == value.toDouble();
        else if (t == FieldType::Text)
            match = c.texts.utf8(size_t(r)) == std::string_view(needle.constData(), size_t(needle.size()));
        else
            match = c.bytes[size_t(r)] == value.toByteArray();
        if (match)
            return r;
    }
    return -1;
}

bool MemTable::locate(QStringView column, const QVariant& value)
{
    // An unknown column gives -1, which findRow refuses. The cursor moves only on a match.
    const int row = findRow(columnIndex(column), value);
    if (row < 0)
        return false;
    m_cursor = row;
    m_bof = false;
    return true;
}

QVariant MemTable::field(QStringView column) const
{
    const int c = columnIndex(column);
    // An unknown column or eof() gives an invalid QVariant.
    if (c < 0 || eof())
        return {};
    return value(m_cursor, c);
}

bool MemTable::setField(QStringView column, const QVariant& value)
{
    const int c = columnIndex(column);
    // Answers false without writing when the column is unknown or eof() holds; otherwise answers
    // what setValue answers.
    if (c < 0 || eof())
        return false;
    return setValue(m_cursor, c, value);
}

void MemTable::insert()
{
    // Inserts before the cursor's row, or appends when the cursor is past the end, then puts the
    // cursor on the new row in editing state.
    const int at = qBound(0, m_cursor, m_rowCount);
    insertRow(at);
    m_cursor = at;
    m_bof = false;
    m_editing = true;
}

void MemTable::append()
{
    m_cursor = appendRow();
    m_bof = false;
    m_editing = true;
}

void MemTable::copyFrom(const MemTable& source)
{
    // Deep-copies columns and name index but not the source's observers or cursor. This table
    // keeps its own observers, who see one reset.
    if (this == &source)
        return;
    notify([](TableObserver* o) { o->tableAboutToReset(); });
    m_columns = source.m_columns;
    m_index = source.m_index;
    m_rowCount = source.m_rowCount;
    m_cursor = 0;
    m_bof = true;
    m_open = true;
    m_editing = false;
    notify([](TableObserver* o) { o->tableReset(); });
}

void MemTable::addObserver(TableObserver* observer)
{
    // Null pointers and repeats are ignored. The table stores plain pointers and never deletes
    // them.
    if (observer && !m_observers.contains(observer))
        m_observers.append(observer);
}

void MemTable::removeObserver(TableObserver* observer) { m_observers.removeAll(observer); }

// --- Dates ------------------------------------------------------------------------------------

namespace {
// Day 0 of every stored day count.
const QDate kEpoch(1899, 12, 30);
}

// 2000-01-01 12:00 gives 36526 + 0.5 = 36526.5. 1899-12-29 06:00 gives -1 - 0.25 = -1.25, so the
// time moves the count away from zero on both sides.
double dateTimeToDayCount(const QDateTime& dateTime)
{
    const QDate d = dateTime.date();
    const QTime t = dateTime.time();
    const double days = double(kEpoch.daysTo(d));
    const double frac = t.isValid() ? t.msecsSinceStartOfDay() / 86400000.0 : 0.0;
    // Before the epoch the fraction counts forward from the day too (the platform's convention).
    return days >= 0 ? days + frac : days - frac;
}

double dateToDayCount(const QDate& date)
{
    return double(kEpoch.daysTo(date));
}

// The whole part picks the day, and the absolute fraction, rounded to the millisecond, picks the
// time, so -1.25 gives back 1899-12-29 06:00. A fraction that rounds to a full day, such as
// 0.9999999999, carries to 00:00 of the next day. NaN and infinities give an invalid QDateTime.
QDateTime dayCountToDateTime(double days)
{
    if (!std::isfinite(days))
        return {};
    const double whole = std::trunc(days);
    const double frac = std::fabs(days - whole);
    qint64 ms = qint64(std::llround(frac * 86400000.0));
    QDate d = kEpoch.addDays(qint64(whole));
    if (ms >= 86400000) {
        ms -= 86400000;
        d = d.addDays(1);
    }
    return QDateTime(d, QTime::fromMSecsSinceStartOfDay(int(ms)));
}

} // namespace kestrova
