/*
 * Converts an in-memory column table to and from a JSON table object: a "table" member listing
 * column descriptions, then one array of cell values per column, keyed by the column's name.
 * Encoding writes the descriptions with type codes and sizes, then walks each column's vectors
 * cell by cell, writing dates as text. Decoding walks the object with a simdjson on-demand parser
 * in two passes: first the descriptions, then the value arrays in any order. Each array is
 * gathered into a per-column buffer whose null flags and values stay aligned by row. A MemTable is
 * built from the moved buffers only after every column has arrived and all columns are the same
 * length.
 */
#include "TableCodec.h"

#include "JsonSupport.h"

#include <QDate>
#include <QHash>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <unordered_map>

namespace kestrova::wire {

using namespace detail;

// Gives the type code written into a column description. Each code returned here maps back to the
// same type in dbxTypeToField, so an encoded table decodes to the same column types. A value
// outside the switch falls back to the text code.
int fieldTypeToDbx(FieldType type)
{
    switch (type) {
    case FieldType::Text:
        return 26;
    case FieldType::Int32:
        return 6;
    case FieldType::Int64:
        return 18;
    case FieldType::Double:
        return 7;
    case FieldType::Currency:
        return 25;
    case FieldType::Boolean:
        return 4;
    case FieldType::DateTime:
        return 11;
    case FieldType::Bytes:
        return 33;
    }
    return 26;
}

// Many codes map to one type. For example, 5 and 29 both give Int32, and UInt32 widens to Int64 so
// its whole range fits. nullopt tells readDescriptions that the code is unknown.
std::optional<FieldType> dbxTypeToField(int dbxType)
{
    switch (dbxType) {
    case 1:  // AnsiString
    case 26: // WideString
    case 37: // JsonValue: kept as its text
        return FieldType::Text;
    case 2:  // Date
    case 10: // Time
    case 11: // DateTime
    case 24: // TimeStamp
        return FieldType::DateTime;
    case 3:  // Blob
    case 9:  // Bytes
    case 15: // VarBytes
    case 33: // BinaryBlob
        return FieldType::Bytes;
    case 4:
        return FieldType::Boolean;
    case 5:  // Int16
    case 6:  // Int32
    case 12: // UInt16
    case 28: // Int8
    case 29: // UInt8
        return FieldType::Int32;
    case 13: // UInt32
    case 18: // Int64
    case 19: // UInt64
        return FieldType::Int64;
    case 7:  // Double
    case 27: // Single
        return FieldType::Double;
    case 8:  // BCD
    case 25: // Currency
        return FieldType::Currency;
    default:
        return std::nullopt;
    }
}

// --- Date text --------------------------------------------------------------------------------

namespace {

constexpr qint64 kMsPerDay = 86400000;

qint64 epochJulianDay()
{
    // Computed once. A date's toJulianDay() minus this value gives the whole-day part of its day
    // count, so the day after the epoch gives 1.
    static const qint64 jd = QDate(1899, 12, 30).toJulianDay();
    return jd;
}

// Reads exactly count ASCII digits starting at "at". It fails if the text is too short or any
// character is not a digit, so signs and blanks are refused. out is written only on success.
bool digits(std::string_view s, size_t at, size_t count, int& out)
{
    if (at + count > s.size())
        return false;
    int v = 0;
    for (size_t i = at; i < at + count; ++i) {
        const char c = s[i];
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    out = v;
    return true;
}

// "hh:nn:ss[.zzz]" from `at` to the end; milliseconds of the day.
std::optional<qint64> parseTime(std::string_view s, size_t at)
{
    int h = 0, n = 0, sec = 0, ms = 0;
    // The layout is fixed at eight characters, with two-digit fields and colons at offsets 2 and
    // 5, so "9:05:00" fails.
    if (!digits(s, at, 2, h) || s.size() < at + 8 || s[at + 2] != ':' || !digits(s, at + 3, 2, n) ||
        s[at + 5] != ':' || !digits(s, at + 6, 2, sec))
        return std::nullopt;
    size_t end = at + 8;
    if (end < s.size() && s[end] == '.') {
        // One to three fraction digits; more are tolerated and cut to milliseconds.
        size_t i = end + 1;
        // scale runs 100, 10, 1 and then 0 by integer division, so a fourth or later digit adds
        // nothing: ".5" gives 500 ms and ".1234" gives 123 ms.
        int scale = 100;
        // A dot with nothing after it is refused.
        if (i >= s.size())
            return std::nullopt;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            ms += (s[i] - '0') * scale;
            scale /= 10;
            ++i;
        }
        end = i;
    }
    // Trailing text fails, and the ranges are checked only here. For example, "12:30:05.5" gives
    // ((12·60+30)·60+5)·1000+500 = 45005500.
    if (end != s.size() || h > 23 || n > 59 || sec > 59)
        return std::nullopt;
    return ((qint64(h) * 60 + n) * 60 + sec) * 1000 + ms;
}

// 0001-01-01 and 9999-12-31 as day counts: what a date cell can hold.
constexpr double kFirstDayCount = -693593;
constexpr double kLastDayCount = 2958465;

double toDayCount(qint64 days, qint64 msOfDay)
{
    // The platform's day count keeps the time of day positive before the epoch: -1.25 is
    // 1899-12-29 06:00.
    const double fraction = double(msOfDay) / double(kMsPerDay);
    // Day zero takes the positive branch, so a time alone gives just its fraction.
    return days < 0 ? double(days) - fraction : double(days) + fraction;
}

} // namespace

std::optional<double> parseDateTimeText(std::string_view s)
{
    // Only spaces are trimmed, not tabs or line breaks.
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    // A colon at offset 2 marks a time with no date. The result is only the day fraction, so
    // "06:00:00" gives 0.25.
    if (s.size() >= 8 && s[2] == ':') { // time only
        const auto ms = parseTime(s, 0);
        if (!ms)
            return std::nullopt;
        return toDayCount(0, *ms);
    }
    // "yyyy-MM-dd" and, as a server under Turkish settings writes it, "dd.MM.yyyy"; both may go on
    // with a blank (or T) and the time.
    int y = 0, m = 0, d = 0;
    const bool iso = digits(s, 0, 4, y) && s.size() >= 10 && s[4] == '-' && digits(s, 5, 2, m) &&
                     s[7] == '-' && digits(s, 8, 2, d);
    // The dotted form is tried only when the ISO form fails. Both forms fill the same y, m and d.
    const bool dotted = !iso && digits(s, 0, 2, d) && s.size() >= 10 && s[2] == '.' && digits(s, 3, 2, m) &&
                        s[5] == '.' && digits(s, 6, 4, y);
    if (!iso && !dotted)
        return std::nullopt;
    const QDate date(y, m, d);
    // QDate refuses impossible days, such as a thirty-first day of a thirty-day month or month 13.
    if (!date.isValid())
        return std::nullopt;
    qint64 ms = 0;
    if (s.size() > 10) {
        // After the ten date characters must come a blank (or T in the ISO form) and then a full
        // time. A date alone means midnight.
        if (s[10] != ' ' && !(iso && s[10] == 'T'))
            return std::nullopt;
        const auto t = parseTime(s, 11);
        if (!t)
            return std::nullopt;
        ms = *t;
    }
    // Days before the epoch become negative, and the time is subtracted, which is the form
    // formatDateTimeText reads back.
    return toDayCount(date.toJulianDay() - epochJulianDay(), ms);
}

QByteArray formatDateTimeText(double dayCount)
{
    // NaN or infinity is written as the epoch itself.
    if (!std::isfinite(dayCount))
        dayCount = 0;
    // trunc goes toward zero, so the absolute fraction is the time of day for both signs. -1.25
    // gives days -1 and 21600000 ms, written as the day before the epoch at 06:00:00.000.
    const double whole = std::trunc(dayCount);
    qint64 days = qint64(whole);
    qint64 ms = std::llround(std::fabs(dayCount - whole) * double(kMsPerDay));
    if (ms >= kMsPerDay) { // rounding reached the next day
        ms -= kMsPerDay;
        // The step is away from zero, so a fraction of 0.9999999999 rounds to 86400000 ms and
        // becomes 00:00 of day 1.
        days += dayCount < 0 ? -1 : 1;
    }
    const QDate date = QDate::fromJulianDay(epochJulianDay() + days);
    char buf[40];
    // Output is always date, blank, then time with milliseconds, a form parseDateTimeText accepts.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", date.year(), date.month(),
                  date.day(), int(ms / 3600000), int(ms / 60000 % 60), int(ms / 1000 % 60), int(ms % 1000));
    return QByteArray(buf);
}

// --- Encoding ---------------------------------------------------------------------------------

int textCellSize(std::string_view utf8)
{
    // UTF-16 code units of valid UTF-8: every byte but continuation bytes, plus one for each
    // four-byte sequence (a surrogate pair). Anything not well formed is counted by Qt's decoder.
    int units = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = p + utf8.size();
    while (p < end) {
        const unsigned char c = *p;
        int length = 1;
        if (c >= 0x80) {
            // The lead byte gives the sequence length. A stray continuation byte gets length 0 and
            // goes to the fallback.
            length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
            if (length == 0 || c > 0xF4 || end - p < length)
                return int(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())).size());
            for (int i = 1; i < length; ++i)
                if ((p[i] & 0xC0) != 0x80)
                    return int(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())).size());
            const unsigned next = p[1];
            // Overlong forms, surrogate code points and values above U+10FFFF are passed to Qt's
            // decoder rather than counted here.
            if ((c == 0xC0 || c == 0xC1) || (c == 0xE0 && next < 0xA0) || (c == 0xED && next >= 0xA0) ||
                (c == 0xF0 && next < 0x90) || (c == 0xF4 && next >= 0x90))
                return int(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())).size());
        }
        // "ğ" (two bytes) counts 1, and a four-byte character counts 2, as a surrogate pair.
        units += length == 4 ? 2 : 1;
        p += length;
    }
    return units;
}

// This is the size written into a column's description. For text it is the longest non-null cell
// in UTF-16 units, and 0 when there are no rows or every cell is null. Other kinds get a fixed
// width; bytes get 0.
int columnDescriptionSize(const MemTable& table, int column)
{
    switch (table.columnType(column)) {
    case FieldType::Text: {
        const std::vector<quint8>& nulls = table.nullColumn(column);
        const TextColumn& texts = table.textColumn(column);
        int longest = 0;
        for (int r = 0; r < table.rowCount(); ++r)
            if (!nulls[size_t(r)])
                longest = std::max(longest, textCellSize(texts.utf8(size_t(r))));
        return longest;
    }
    case FieldType::Int32:
        return 4;
    case FieldType::Boolean:
        return 2;
    case FieldType::Bytes:
        return 0;
    default:
        return 8;
    }
}

// Writes one description array: name, type code, the column's position, a zero, the scale (4 for
// Currency, else 0), the size twice, then fixed trailing values. readDescriptions reads back only
// the first two items.
void encodeColumnDescription(QByteArray& out, const QString& name, FieldType type, int ordinal, int size)
{
    out += '[';
    writeString(out, name);
    const int scale = type == FieldType::Currency ? 4 : 0;
    out += ',' + QByteArray::number(fieldTypeToDbx(type)) + ',' + QByteArray::number(ordinal) + ",0," +
           QByteArray::number(scale) + ',' + QByteArray::number(size) + ',' + QByteArray::number(size) +
           ",0,true,false,0,false,false]";
}

void encodeColumnKey(QByteArray& out, const QString& name)
{
    writeString(out, name);
    out += ':';
}

void encodeCell(QByteArray& out, const MemTable& table, int row, int column)
{
    // Cells read straight from the column vectors: no per-cell QVariant.
    const size_t r = size_t(row);
    // The null flag overrides whatever placeholder the value vector holds for that row.
    if (table.nullColumn(column)[r]) {
        out += "null";
        return;
    }
    switch (table.columnType(column)) {
    case FieldType::Int32:
    case FieldType::Int64:
        out += QByteArray::number(table.intColumn(column)[r]);
        break;
    case FieldType::Boolean:
        // Booleans share the integer vector, stored as 0 or 1.
        out += table.intColumn(column)[r] ? "true" : "false";
        break;
    case FieldType::Double:
    case FieldType::Currency:
        writeDouble(out, table.doubleColumn(column)[r]);
        break;
    case FieldType::DateTime:
        // Dates go out as quoted text, not as day counts.
        out += '"';
        out += formatDateTimeText(table.doubleColumn(column)[r]);
        out += '"';
        break;
    case FieldType::Text:
        writeUtf8String(out, table.textColumn(column).utf8(r));
        break;
    case FieldType::Bytes:
        encodeByteArray(out, table.bytesColumn(column)[r]);
        break;
    }
}

// Columns are written in table order, and each value array is rowCount long. One Int32 column "ID"
// holding 7 and null gives
// {"table":[["ID",6,0,0,0,4,4,0,true,false,0,false,false]],"ID":[7,null]}. A table with no columns
// gives {"table":[]}.
void encodeTable(QByteArray& out, const MemTable& table)
{
    const int columns = table.columnCount();
    const int rows = table.rowCount();
    out += "{\"table\":[";
    for (int c = 0; c < columns; ++c) {
        if (c > 0)
            out += ',';
        encodeColumnDescription(out, table.columnName(c), table.columnType(c), c,
                                columnDescriptionSize(table, c));
    }
    out += ']';
    for (int c = 0; c < columns; ++c) {
        out += ',';
        encodeColumnKey(out, table.columnName(c));
        out += '[';
        for (int r = 0; r < rows; ++r) {
            if (r > 0)
                out += ',';
            encodeCell(out, table, r, c);
        }
        out += ']';
    }
    out += '}';
}

QByteArray encodeTable(const MemTable& table)
{
    QByteArray out;
    encodeTable(out, table);
    return out;
}

// --- Decoding ---------------------------------------------------------------------------------

namespace {

struct ColumnData
{
    ColumnDef def;
    // Unescaped string values go through interner.push into texts.
    TextColumnInterner interner;
    // Set when the column's value array arrives, so a second array or a missing one can be
    // detected.
    bool seen = false;
    bool anyValueAsText = false; // a column of an unknown type: every value is kept as its text
    std::vector<qint64> ints;
    std::vector<double> reals;
    TextColumn texts;
    std::vector<QByteArray> bytes;
    std::vector<quint8> nulls;
};

// Builds a message with a 1-based row number and returns false, so callers can return its result
// directly.
bool cellError(QString& error, const ColumnData& column, size_t row, const QString& what)
{
    error = QStringLiteral("Tablo sütunu %1, satır %2: %3").arg(column.def.name).arg(row + 1).arg(what);
    return false;
}

QString typeText(FieldType type)
{
    return QStringLiteral("%1 bekleniyordu").arg(fieldTypeName(type));
}

// The JSON text of a value that is not a string: a number or true/false as written, an array or an
// object whole.
bool rawJsonText(od::value& v, od::json_type jt, std::string_view& out)
{
    if (jt == od::json_type::array) {
        od::array a;
        // For an array or object, the whole text between its brackets is taken.
        return !v.get_array().get(a) && !a.raw_json().get(out);
    }
    if (jt == od::json_type::object) {
        od::object o;
        return !v.get_object().get(o) && !o.raw_json().get(out);
    }
    out = v.raw_json_token();
    // A scalar's raw token may carry the whitespace after it, so that whitespace is cut.
    while (!out.empty() &&
           (out.back() == ' ' || out.back() == '\n' || out.back() == '\r' || out.back() == '\t'))
        out.remove_suffix(1);
    return true;
}

// Appends one row per array element to the column's buffers, checking each value against def.type.
// expectedRows is the first column's length, or 0; it is used only to reserve room, and the caller
// compares lengths afterwards.
bool readColumn(od::array array, ColumnData& column, size_t expectedRows, QString& error)
{
    const FieldType type = column.def.type;
    if (expectedRows) {
        column.nulls.reserve(expectedRows);
        switch (type) {
        case FieldType::Int32:
        case FieldType::Int64:
        case FieldType::Boolean:
            column.ints.reserve(expectedRows);
            break;
        case FieldType::Double:
        case FieldType::Currency:
        case FieldType::DateTime:
            column.reals.reserve(expectedRows);
            break;
        case FieldType::Text:
            column.texts.reserve(expectedRows);
            break;
        case FieldType::Bytes:
            column.bytes.reserve(expectedRows);
            break;
        }
    }
    size_t row = 0;
    for (auto element : array) {
        od::value v;
        if (const auto code = element.get(v)) {
            error = jsonError(code);
            return false;
        }
        od::json_type jt;
        if (const auto code = v.type().get(jt)) {
            error = jsonError(code);
            return false;
        }
        const bool null = jt == od::json_type::null;
        column.nulls.push_back(null ? 1 : 0);
        if (null) {
            bool ignored;
            if (const auto code = v.is_null().get(ignored)) {
                error = jsonError(code);
                return false;
            }
            // A null still pushes a zero, an empty text or empty bytes, so the value vector stays
            // aligned with nulls.
            switch (type) {
            case FieldType::Int32:
            case FieldType::Int64:
            case FieldType::Boolean:
                column.ints.push_back(0);
                break;
            case FieldType::Double:
            case FieldType::Currency:
            case FieldType::DateTime:
                column.reals.push_back(0);
                break;
            case FieldType::Text:
                column.texts.pushUtf8({});
                break;
            case FieldType::Bytes:
                column.bytes.emplace_back();
                break;
            }
            ++row;
            continue;
        }
        switch (type) {
        case FieldType::Int32:
        case FieldType::Int64: {
            int64_t i = 0;
            // A number that is not an exact int64, such as 5.0 or 1e3, is accepted through double
            // if it is whole and no more than 2^53 in magnitude, where every integer is exact. 5.5
            // or a string fails.
            if (v.get_int64().get(i)) {
                double d = 0;
                if (jt != od::json_type::number || v.get_double().get(d) || d != std::trunc(d) ||
                    std::fabs(d) > 9007199254740992.0)
                    return cellError(error, column, row, typeText(type));
                i = int64_t(d);
            }
            // Int32 columns use the 64-bit vector, so their range is enforced here: 2147483648
            // fails.
            if (type == FieldType::Int32 && (i < INT32_MIN || i > INT32_MAX))
                return cellError(error, column, row, QStringLiteral("32 bitlik tamsayı aralığı dışında"));
            column.ints.push_back(i);
            break;
        }
        case FieldType::Boolean: {
            bool b = false;
            if (v.get_bool().get(b))
                return cellError(error, column, row, typeText(type));
            column.ints.push_back(b ? 1 : 0);
            break;
        }
        case FieldType::Double:
        case FieldType::Currency: {
            double d = 0;
            if (v.get_double().get(d))
                return cellError(error, column, row, typeText(type));
            column.reals.push_back(d);
            break;
        }
        case FieldType::DateTime: {
            if (jt == od::json_type::number) { // a day count is taken as it is, within years 1 to 9999
                double d = 0;
                if (v.get_double().get(d))
                    return cellError(error, column, row, typeText(type));
                // The bound is the last day plus one, so any time on the last day still passes.
                if (!(d >= kFirstDayCount && d < kLastDayCount + 1))
                    return cellError(error, column, row, QStringLiteral("tarih 1-9999 yılları dışında"));
                column.reals.push_back(d);
                break;
            }
            std::string_view s;
            if (v.get_string().get(s))
                return cellError(error, column, row, typeText(type));
            // Text is accepted in the yyyy-MM-dd or dd.MM.yyyy form, with or without a time.
            const auto days = parseDateTimeText(s);
            if (!days)
                return cellError(error, column, row,
                                 QStringLiteral("tarih anlaşılamadı: \"%1\"")
                                     .arg(QString::fromUtf8(s.data(), qsizetype(s.size()))));
            column.reals.push_back(*days);
            break;
        }
        case FieldType::Text: {
            // For a column of unknown type, a number, boolean, array or object is stored as its
            // JSON text: 12.50 stays "12.50" and [1,2] stays "[1,2]".
            if (jt != od::json_type::string && column.anyValueAsText) {
                std::string_view raw;
                if (!rawJsonText(v, jt, raw))
                    return cellError(error, column, row, typeText(type));
                column.texts.pushUtf8(raw);
                break;
            }
            if (jt != od::json_type::string)
                return cellError(error, column, row, typeText(type));
            // Without escapes the text between the quotes is the value itself: no copy through the
            // parser's string buffer. The document's UTF-8 was checked when it was indexed.
            std::string_view token = v.raw_json_token();
            // The whitespace is trimmed first so that the closing quote is the last character
            // checked.
            while (!token.empty() && (token.back() == ' ' || token.back() == '\n' || token.back() == '\r' ||
                                      token.back() == '\t'))
                token.remove_suffix(1);
            if (token.size() >= 2 && token.back() == '"' &&
                std::memchr(token.data() + 1, '\\', token.size() - 2) == nullptr) {
                column.interner.push(column.texts, token.substr(1, token.size() - 2));
                break;
            }
            // Text containing escapes is decoded by get_string instead.
            std::string_view s;
            if (v.get_string().get(s))
                return cellError(error, column, row, typeText(type));
            column.texts.pushUtf8(s);
            break;
        }
        case FieldType::Bytes: {
            // A string is kept as its UTF-8 bytes without further decoding. An array goes through
            // readByteArray.
            if (jt == od::json_type::string) { // a text blob
                std::string_view s;
                if (v.get_string().get(s))
                    return cellError(error, column, row, typeText(type));
                column.bytes.emplace_back(s.data(), qsizetype(s.size()));
                break;
            }
            od::array bytes;
            if (v.get_array().get(bytes))
                return cellError(error, column, row, typeText(type));
            QByteArray value;
            QString err;
            if (!readByteArray(bytes, value, err))
                return cellError(error, column, row, err);
            column.bytes.push_back(std::move(value));
            break;
        }
        }
        ++row;
    }
    return true;
}

// Produces one ColumnData per description, in order. Only the first item (name) and second (type
// code) of each description are read; fewer than two items, or an empty name, is an error.
bool readDescriptions(od::value value, std::vector<ColumnData>& columns, QString& error)
{
    od::array list;
    if (value.get_array().get(list)) {
        error = QStringLiteral("Tablonun \"table\" üyesi bir dizi değil");
        return false;
    }
    QHash<QString, int> names;
    for (auto item : list) {
        od::array description;
        if (item.get_array().get(description)) {
            error = QStringLiteral("Tablo sütun tanımı bir dizi değil");
            return false;
        }
        QString name;
        int64_t code = -1;
        int index = 0;
        for (auto part : description) {
            if (index == 0) {
                std::string_view s;
                if (part.get_string().get(s)) {
                    error = QStringLiteral("Tablo sütun adı metin değil");
                    return false;
                }
                name = QString::fromUtf8(s.data(), qsizetype(s.size()));
            } else if (index == 1) {
                if (part.get_int64().get(code)) {
                    error = QStringLiteral("Tablo sütunu %1: tür kodu sayı değil").arg(name);
                    return false;
                }
            }
            ++index; // the other items describe sizes and flags we do not need
        }
        if (index < 2 || name.isEmpty()) {
            error = QStringLiteral("Tablo sütun tanımı eksik");
            return false;
        }
        // A type code we do not know costs only that column's typing: it is read as text.
        const auto type = dbxTypeToField(int(code));
        // Names are compared upper-cased, so "Ad" and "AD" are refused as one column defined
        // twice.
        const QString key = name.toUpper();
        if (names.contains(key)) {
            error = QStringLiteral("Tablo sütunu iki kez tanımlı: %1").arg(name);
            return false;
        }
        names.insert(key, int(columns.size()));
        ColumnData column;
        // An unknown code gives a Text column with anyValueAsText set.
        column.def = {name, type.value_or(FieldType::Text)};
        column.anyValueAsText = !type;
        columns.push_back(std::move(column));
    }
    return true;
}

} // namespace

// The object is walked twice. find_field_unordered finds "table", then reset() rewinds so every
// member is visited again. Undescribed members are skipped. It is an error if a described column
// arrives twice, is not an array, differs in length from the first column read, or never arrives.
// out is replaced only on success.
bool detail::readTableObject(od::object object, MemTable& out, QString& error)
{
    od::value descriptions;
    if (const auto code = object.find_field_unordered("table").get(descriptions)) {
        error = code == simdjson::NO_SUCH_FIELD ? QStringLiteral("Tablo nesnesinde \"table\" yok")
                                                : jsonError(code);
        return false;
    }
    std::vector<ColumnData> columns;
    if (!readDescriptions(descriptions, columns, error))
        return false;

    // Second pass over the members: the value arrays, in whatever order they come.
    if (const auto code = object.reset().error()) {
        error = jsonError(code);
        return false;
    }
    // Value arrays are matched by the exact UTF-8 name, not by the upper-cased key used for
    // duplicates.
    QHash<QByteArray, int> byName;
    for (size_t i = 0; i < columns.size(); ++i)
        byName.insert(columns[i].def.name.toUtf8(), int(i));
    size_t rows = 0;
    bool haveRows = false;
    for (auto field : object) {
        od::field f;
        if (const auto code = std::move(field).get(f)) {
            error = jsonError(code);
            return false;
        }
        std::string_view key;
        if (const auto code = f.unescaped_key().get(key)) {
            error = jsonError(code);
            return false;
        }
        if (key == "table")
            continue;
        // fromRawData lets the lookup use the key's bytes without copying them.
        const auto it = byName.constFind(QByteArray::fromRawData(key.data(), qsizetype(key.size())));
        if (it == byName.constEnd())
            continue; // a member that is not a described column
        ColumnData& column = columns[size_t(it.value())];
        if (column.seen) {
            error = QStringLiteral("Tablo sütunu iki kez geldi: %1").arg(column.def.name);
            return false;
        }
        column.seen = true;
        od::array values;
        if (f.value().get_array().get(values)) {
            error = QStringLiteral("Tablo sütunu %1 bir dizi değil").arg(column.def.name);
            return false;
        }
        // The first array read fixes the row count. Later arrays use that count only to reserve
        // room.
        if (!readColumn(values, column, haveRows ? rows : 0, error))
            return false;
        if (!haveRows) {
            rows = column.nulls.size();
            haveRows = true;
        } else if (column.nulls.size() != rows) {
            error = QStringLiteral("Tablo sütunlarının uzunlukları tutmuyor (%1: %2 satır, beklenen %3)")
                        .arg(column.def.name)
                        .arg(column.nulls.size())
                        .arg(rows);
            return false;
        }
    }
    for (const ColumnData& column : columns) {
        if (!column.seen) {
            error = QStringLiteral("Tablo sütununun değerleri yok: %1").arg(column.def.name);
            return false;
        }
    }
    // The row count has to fit the int that setRowCountUnchecked takes.
    if (rows > size_t(std::numeric_limits<int>::max() - 1)) {
        error = QStringLiteral("Tablo çok büyük");
        return false;
    }

    MemTable table;
    QList<ColumnDef> defs;
    defs.reserve(qsizetype(columns.size()));
    for (const ColumnData& column : columns)
        defs.append(column.def);
    // Definitions are set first, then each buffer is moved into the table's column at the same
    // index.
    table.setColumns(defs);
    for (size_t i = 0; i < columns.size(); ++i) {
        const int c = int(i);
        ColumnData& column = columns[i];
        table.nullColumn(c) = std::move(column.nulls);
        switch (column.def.type) {
        case FieldType::Int32:
        case FieldType::Int64:
        case FieldType::Boolean:
            table.intColumn(c) = std::move(column.ints);
            break;
        case FieldType::Double:
        case FieldType::Currency:
        case FieldType::DateTime:
            table.doubleColumn(c) = std::move(column.reals);
            break;
        case FieldType::Text:
            table.textColumn(c) = std::move(column.texts);
            break;
        case FieldType::Bytes:
            table.bytesColumn(c) = std::move(column.bytes);
            break;
        }
    }
    // All buffers were checked above to hold rows entries, so the count is set without a further
    // check.
    table.setRowCountUnchecked(int(rows));
    table.open();
    out = std::move(table);
    return true;
}

// Decodes the whole of json as one table object and fails if further text follows it. error may be
// null. On failure out is left as it was, because the table is built locally and moved only at the
// end.
bool decodeTable(const QByteArray& json, MemTable& out, QString* error)
{
    PaddedInput input(json);
    ParserLease lease(input.size());
    QString err;
    od::document doc;
    auto fail = [&](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    // iterate is given the buffer's capacity as well as its length, because the on-demand parser
    // reads ahead past the input and needs padding.
    if (const auto code = lease.parser().iterate(input.data(), input.size(), input.capacity()).get(doc))
        return fail(jsonError(code));
    od::object object;
    // A document that is not an object gets its own message; any other failure is reported as a
    // parse error.
    if (const auto code = doc.get_object().get(object))
        return fail(code == simdjson::INCORRECT_TYPE ? QStringLiteral("Tablo bir JSON nesnesi değil")
                                                     : jsonError(code));
    MemTable table;
    if (!readTableObject(object, table, err))
        return fail(err);
    if (!atEnd(doc))
        return fail(QStringLiteral("Tablodan sonra fazladan metin var"));
    out = std::move(table);
    return true;
}

} // namespace kestrova::wire
