/*
 * Presents an attached MemTable as a flat Qt table model whose rows are the table's rows and whose
 * columns are the GridColumn list. bind() maps each grid column to a table column in m_bind, with
 * -1 for unbound, and reruns whenever the columns or the table change. The model observes the
 * table and turns its about-to/done notifications into Qt's begin/end reset, insert and remove
 * calls, so the table must send them in pairs on the model's thread. Sorting calls prepareSortKeys
 * before many compare calls and releaseSortKeys afterwards; compare uses the cached collator keys
 * only for that column.
 */
#include "widgets/grid/GridModel.h"

#include "common/NumberFormat.h"
#include "common/Turkish.h"

#include <QThread>

namespace kestrova {

// GridRow reads one table row by field name. An unknown field, a missing table or an out-of-range
// row gives an empty value, 0 or an empty string.
QVariant GridRow::value(QStringView field) const
{
    if (!m_table)
        return {};
    const int c = m_table->columnIndex(field);
    return c < 0 || m_row < 0 || m_row >= m_table->rowCount() ? QVariant() : m_table->value(m_row, c);
}

double GridRow::number(QStringView field) const
{
    if (!m_table)
        return 0;
    const int c = m_table->columnIndex(field);
    return c < 0 || m_row < 0 || m_row >= m_table->rowCount() ? 0.0 : m_table->doubleAt(m_row, c);
}

QString GridRow::text(QStringView field) const
{
    if (!m_table)
        return {};
    const int c = m_table->columnIndex(field);
    return c < 0 || m_row < 0 || m_row >= m_table->rowCount() ? QString() : m_table->textAt(m_row, c);
}

// Text columns sort in Turkish alphabetical order whatever the desktop's locale.
GridModel::GridModel(QObject* parent) : QAbstractTableModel(parent), m_collator(turkishCollator()) {}

// Unregisters so the table does not call back into a destroyed model.
GridModel::~GridModel()
{
    if (m_table)
        m_table->removeObserver(this);
}

void GridModel::setColumns(const QList<GridColumn>& columns)
{
    beginResetModel();
    m_columns = columns;
    // Every custom text function is cleared here, so setCustomText must follow setColumns.
    m_customText.assign(size_t(columns.size()), {});
    bind();
    endResetModel();
}

int GridModel::columnOf(QStringView field) const
{
    for (int c = 0; c < m_columns.size(); ++c) {
        // Field names match without regard to case; the first match wins.
        if (m_columns[c].field.compare(field, Qt::CaseInsensitive) == 0)
            return c;
    }
    return -1;
}

void GridModel::setColumnCaption(int c, const QString& caption)
{
    m_columns[c].caption = caption;
    Q_EMIT headerDataChanged(Qt::Horizontal, c, c);
}

void GridModel::setCustomText(int c, CustomTextFn text)
{
    // Views are told the whole column changed, since each of its texts now comes from the new
    // function.
    m_customText[size_t(c)] = std::move(text);
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, c), index(rowCount() - 1, c));
}

void GridModel::attach(MemTable* table)
{
    if (table == m_table)
        return;
    beginResetModel();
    // The old table stops notifying before the new one starts, all inside one reset.
    if (m_table)
        m_table->removeObserver(this);
    m_table = table;
    if (m_table)
        m_table->addObserver(this);
    bind();
    endResetModel();
}

void GridModel::detach()
{
    attach(nullptr);
}

void GridModel::bind()
{
    // Every column restarts unbound, so an empty table pointer leaves all columns at -1.
    m_bind.assign(size_t(m_columns.size()), -1);
    if (!m_table)
        return;
    for (int c = 0; c < m_columns.size(); ++c)
        m_bind[size_t(c)] = m_columns[c].field.isEmpty() ? -1 : m_table->columnIndex(m_columns[c].field);
}

QString GridModel::formatOf(int c) const
{
    // The column's own picture wins over the table's display format.
    if (!m_columns[c].format.isEmpty())
        return m_columns[c].format;
    const int tc = m_table ? m_bind[size_t(c)] : -1;
    return tc >= 0 ? m_table->displayFormat(tc) : QString();
}

bool GridModel::isNull(int row, int c) const
{
    const int tc = m_table ? m_bind[size_t(c)] : -1;
    // An unbound column counts as null in every row.
    return tc < 0 || m_table->isNull(row, tc);
}

QString GridModel::displayText(int row, int c) const
{
    // A custom text function runs before the null check, so it also decides the text of null
    // cells.
    if (m_customText[size_t(c)] && m_table)
        return m_customText[size_t(c)](GridRow(m_table, row));
    if (isNull(row, c))
        return {};
    const int tc = m_bind[size_t(c)];
    const FieldType type = m_table->columnType(tc);
    if (isNumericType(type)) {
        const QString format = formatOf(c);
        // A numeric column without a picture shows the table's own text.
        return format.isEmpty() ? m_table->textAt(row, tc) : formatFloat(format, m_table->doubleAt(row, tc));
    }
    if (type == FieldType::DateTime) {
        const QDateTime dt = m_table->dateTimeAt(row, tc);
        if (!m_columns[c].format.isEmpty())
            return dt.toString(m_columns[c].format);
        // A value at exactly midnight shows its date alone; any other time adds hours, minutes and
        // seconds.
        return dt.toString(dt.time() == QTime(0, 0) ? QStringLiteral("dd.MM.yyyy")
                                                    : QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    }
    return m_table->textAt(row, tc);
}

bool GridModel::isDateTime(int c) const
{
    const int tc = m_table ? m_bind[size_t(c)] : -1;
    // True only for a bound date column that shows the default text, without custom text or its
    // own picture.
    return tc >= 0 && !m_customText[size_t(c)] && m_columns[c].format.isEmpty() &&
           m_table->columnType(tc) == FieldType::DateTime;
}

std::optional<QString> GridModel::storedText(int row, int c) const
{
    const int tc = m_table ? m_bind[size_t(c)] : -1;
    // Only plain bound text columns answer; everything else gives nullopt, so callers fall back to
    // displayText. A null cell gives an empty string.
    if (tc < 0 || m_customText[size_t(c)] || m_table->columnType(tc) != FieldType::Text)
        return std::nullopt;
    if (row < 0 || row >= m_table->rowCount())
        return std::nullopt;
    return m_table->nullColumn(tc)[size_t(row)] ? QString() : m_table->textColumn(tc).at(size_t(row));
}

double GridModel::number(int row, int c) const
{
    if (isNull(row, c))
        return 0;
    const int tc = m_bind[size_t(c)];
    if (m_table->columnType(tc) == FieldType::Text) {
        // text that does not read as a number counts as 0, in the user's notation or the plain one
        const QString text = m_table->textAt(row, tc).trimmed();
        bool ok = false;
        // The default locale is tried first ("1.234,5" under tr_TR), then the C form ("1234.5").
        double v = QLocale().toDouble(text, &ok);
        if (!ok)
            v = text.toDouble(&ok);
        return ok ? v : 0.0;
    }
    if (m_table->columnType(tc) == FieldType::Bytes)
        return 0;
    return m_table->doubleAt(row, tc);
}

double GridModel::sum(int c, const std::function<bool(int)>& accept) const
{
    const int tc = m_table ? m_bind[size_t(c)] : -1;
    if (tc < 0)
        return 0;
    const int rows = m_table->rowCount();
    const FieldType type = m_table->columnType(tc);
    const std::vector<quint8>& nulls = m_table->nullColumn(tc);
    double total = 0;
    // straight over the column's storage: a footer walks every row after each fill
    if (type == FieldType::Double || type == FieldType::Currency) {
        const std::vector<double>& values = m_table->doubleColumn(tc);
        for (int r = 0; r < rows; ++r) {
            if (!nulls[size_t(r)] && (!accept || accept(r)))
                total += values[size_t(r)];
        }
    } else if (type == FieldType::Int32 || type == FieldType::Int64 || type == FieldType::Boolean) {
        // Integers and booleans share the integer storage here.
        const std::vector<qint64>& values = m_table->intColumn(tc);
        for (int r = 0; r < rows; ++r) {
            if (!nulls[size_t(r)] && (!accept || accept(r)))
                total += double(values[size_t(r)]);
        }
    } else {
        // Text, dates and bytes go through number(): text is parsed, bytes count 0, and nulls
        // count 0.
        for (int r = 0; r < rows; ++r) {
            if (!accept || accept(r))
                total += number(r, c);
        }
    }
    return total;
}

int GridModel::compare(int rowA, int rowB, int c) const
{
    const bool nullA = isNull(rowA, c);
    const bool nullB = isNull(rowB, c);
    if (nullA || nullB)
        return int(nullB) - int(nullA); // nulls first
    if (c == m_sortKeyColumn)
        return m_sortKeys[size_t(rowA)].compare(m_sortKeys[size_t(rowB)]);
    const int tc = m_bind[size_t(c)];
    switch (m_table->columnType(tc)) {
    case FieldType::Text:
        return m_collator.compare(m_table->textAt(rowA, tc), m_table->textAt(rowB, tc));
    case FieldType::Bytes: {
        // Byte columns order by size alone.
        const qsizetype a = m_table->bytesAt(rowA, tc).size();
        const qsizetype b = m_table->bytesAt(rowB, tc).size();
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    case FieldType::Int32:
    case FieldType::Int64:
    case FieldType::Boolean: {
        const qint64 a = m_table->intAt(rowA, tc);
        const qint64 b = m_table->intAt(rowB, tc);
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    // Doubles, currency and date values compare as doubles.
    default: {
        const double a = m_table->doubleAt(rowA, tc);
        const double b = m_table->doubleAt(rowB, tc);
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    }
}

void GridModel::prepareSortKeys(int c)
{
    releaseSortKeys();
    // Only bound text columns get keys; for any other column the keys stay released and compare
    // reads the table.
    if (c < 0 || c >= m_columns.size() || !m_table || m_bind[size_t(c)] < 0 ||
        m_table->columnType(m_bind[size_t(c)]) != FieldType::Text)
        return;
    const int tc = m_bind[size_t(c)];
    const int rows = m_table->rowCount();
    m_sortKeys.reserve(size_t(rows));
    for (int r = 0; r < rows; ++r)
        m_sortKeys.push_back(m_collator.sortKey(m_table->textAt(r, tc)));
    m_sortKeyColumn = c;
}

void GridModel::releaseSortKeys()
{
    m_sortKeyColumn = -1;
    // Swapping with an empty vector frees the keys' memory.
    std::vector<QCollatorSortKey>().swap(m_sortKeys);
}

Qt::Alignment GridModel::alignmentOf(int c) const
{
    const GridColumn& col = m_columns[c];
    // An explicit horizontal alignment wins. Otherwise text goes left, numbers go right and other
    // kinds are centred.
    if (col.align & Qt::AlignHorizontal_Mask)
        return col.align & Qt::AlignHorizontal_Mask;
    switch (col.kind) {
    case CellKind::Text:
        return Qt::AlignLeft;
    case CellKind::Number:
        return Qt::AlignRight;
    default:
        return Qt::AlignHCenter;
    }
}

int GridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_table ? 0 : m_table->rowCount();
}

int GridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant GridModel::data(const QModelIndex& index, int role) const
{
    // Indexes beyond the table's current size give no data.
    if (!index.isValid() || !m_table || index.row() >= m_table->rowCount() ||
        index.column() >= m_columns.size())
        return {};
    const int row = index.row();
    const int c = index.column();
    const CellKind kind = m_columns[c].kind;
    switch (role) {
    case Qt::DisplayRole:
        if (kind == CellKind::Text || kind == CellKind::Number || kind == CellKind::Custom)
            return displayText(row, c);
        if (kind == CellKind::Progress)
            return isNull(row, c) ? QVariant()
                                  : QVariant(QString::number(qBound(0, int(number(row, c)), 100)) + u'%');
        if (kind == CellKind::Button)
            return m_columns[c].buttonText;
        return {};
    case Qt::EditRole:
    case RawRole: {
        // Edit and raw roles return the table's own value, untouched by any picture.
        const int tc = m_bind[size_t(c)];
        return tc < 0 ? QVariant() : m_table->value(row, tc);
    }
    case Qt::CheckStateRole:
        if (kind == CellKind::Check)
            return number(row, c) != 0 ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(alignmentOf(c) | Qt::AlignVCenter);
    case KindRole:
        return int(kind);
    case TableRowRole:
        return row;
    default:
        return {};
    }
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section >= 0 && section < m_columns.size()) {
        if (role == Qt::DisplayRole)
            return m_columns[section].headerText();
        // The whole caption, where a narrow column shortens it.
        if (role == Qt::ToolTipRole)
            return m_columns[section].headerText().isEmpty() ? QVariant() : m_columns[section].headerText();
        // A caption longer than its column goes on to a second line of the 40 px header.
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap));
        return {};
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    // The item only becomes checkable, and the model itself changes no data on a click.
    if (m_columns[index.column()].kind == CellKind::Check)
        f |= Qt::ItemIsUserCheckable; // shown as a box; the screen decides what a click changes
    return f;
}

// --- Table changes ------------------------------------------------------------------------------

void GridModel::checkThread() const
{
    // item models live on the UI thread; a worker must fill a detached table
    if (QThread::currentThread() != thread())
        qWarning("kestrova grid: the attached table was changed from another thread; detach the grid first");
}

void GridModel::tableAboutToReset()
{
    checkThread();
    beginResetModel();
}

void GridModel::tableReset()
{
    bind();
    endResetModel();
}

void GridModel::rowsAboutToBeInserted(int first, int count)
{
    checkThread();
    // A count of rows becomes an inclusive range: first 5 with count 3 announces rows 5..7.
    beginInsertRows({}, first, first + count - 1);
}
void GridModel::rowsInserted(int, int)
{
    endInsertRows();
}
void GridModel::rowsAboutToBeRemoved(int first, int count)
{
    beginRemoveRows({}, first, first + count - 1);
}
void GridModel::rowsRemoved(int, int)
{
    endRemoveRows();
}

void GridModel::cellChanged(int row, int column)
{
    for (int c = 0; c < m_columns.size(); ++c) {
        // A custom-text column may read any field of the row, so it is refreshed on every change
        // to that row.
        if (m_bind[size_t(c)] == column || m_customText[size_t(c)]) {
            const QModelIndex i = index(row, c);
            Q_EMIT dataChanged(i, i);
        }
    }
}

void GridModel::tableDestroyed()
{
    // the table goes away under us: forget it rather than read freed memory
    beginResetModel();
    m_table = nullptr;
    bind();
    endResetModel();
}

} // namespace kestrova
