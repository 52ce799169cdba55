/*
 * Encodes and decodes the JSON wire form of remote method calls: request bodies
 * {"_parameters":[…]}, answers {"result":[…]} or {"error":…}, single values, byte arrays and URL
 * path segments. Reading goes through simdjson's on-demand parser (od), borrowed through a
 * ParserLease over a PaddedInput. readValue turns one JSON value into a Value of the expected
 * ValueKind, with std::monostate standing for null. Because the on-demand parser stops once it has
 * what it needs, wholeJsonValid re-reads object and array text with a DOM parser. Each thread
 * keeps one parser of each kind, and a busy flag hands nested decodes a fresh one; tables go
 * through TableCodec.
 */
#include "WireCodec.h"

#include "JsonSupport.h"
#include "TableCodec.h"
#include "model/RecordJson.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <QUrl>
#include <cmath>
#include <cstring>
#include <limits>

namespace kestrova::wire {

namespace detail {

// simdjson reads up to SIMDJSON_PADDING bytes past the text. When the QByteArray's allocation
// already reaches that far, its buffer is used in place and `json` must outlive this object
// unchanged; otherwise the text is copied into m_copy, which carries its own padding.
PaddedInput::PaddedInput(const QByteArray& json)
{
    const size_t size = size_t(json.size());
    if (size_t(json.capacity()) >= size + simdjson::SIMDJSON_PADDING) {
        m_data = json.constData();
        m_size = size;
        m_capacity = size_t(json.capacity());
    } else {
        m_copy = simdjson::padded_string(json.constData(), size);
        m_data = m_copy.data();
        m_size = size;
        m_capacity = size + simdjson::SIMDJSON_PADDING;
    }
}

// Always copies, so the caller's buffer may go away; the capacity reported is the copy's text plus
// its padding.
PaddedInput::PaddedInput(const char* data, size_t size) : m_copy(data, size)
{
    m_data = m_copy.data();
    m_size = size;
    m_capacity = size + simdjson::SIMDJSON_PADDING;
}

namespace {
// True while a ParserLease on this thread holds sharedParser(); set by the lease's constructor and
// cleared by its destructor.
thread_local bool t_sharedParserBusy = false;

// The parsers a thread keeps between documents. They keep the capacity of the largest text they
// read, so they read only texts up to kKeepLimit: a few large requests must not leave every server
// thread holding tens of megabytes.
od::parser& sharedParser()
{
    // A function-local thread_local: each thread builds its own parser on first use and keeps it
    // until the thread ends.
    thread_local od::parser parser;
    return parser;
}
// A DOM parser, kept apart from the on-demand one so wholeJsonValid can run while an on-demand
// document is still being read.
simdjson::dom::parser& sharedCheckParser()
{
    thread_local simdjson::dom::parser parser;
    return parser;
}
} // namespace

// Counts only the calling thread's two parsers, the memory they keep between documents.
size_t keptParserBytes()
{
    return sharedParser().capacity() + sharedCheckParser().capacity();
}

// The lease must outlive every od::document iterated with its parser. Nesting happens:
// decodeRequest still holds the shared parser when it calls decodeValue, so that inner lease sees
// the busy flag and gets its own parser instead of resetting the outer document. A text one byte
// over kKeepLimit also gets a throwaway parser.
ParserLease::ParserLease(size_t textSize)
{
    // One parser per thread for ordinary texts; a fresh one, freed after the call, for large texts
    // and when this thread's parser is still reading another document.
    if (textSize <= kKeepLimit && !t_sharedParserBusy) {
        m_parser = &sharedParser();
        m_holdsShared = true;
        t_sharedParserBusy = true;
    } else {
        m_own = std::make_unique<od::parser>();
        m_parser = m_own.get();
    }
}

// Only the lease that took the shared parser clears the flag; an inner lease with its own parser
// leaves the outer lease's claim in place.
ParserLease::~ParserLease()
{
    if (m_holdsShared)
        t_sharedParserBusy = false;
}

// Puts simdjson's message for the code behind a fixed prefix.
QString jsonError(simdjson::error_code code)
{
    return QStringLiteral("Geçersiz JSON: %1").arg(QString::fromUtf8(simdjson::error_message(code)));
}

// Thin forwarders to the JSON writers of JsonSupport, so the code below does not name that
// namespace.
void writeDouble(QByteArray& out, double value)
{
    json::detail::writeJsonDouble(out, value);
}
void writeString(QByteArray& out, QStringView text)
{
    json::detail::writeJsonString(out, text);
}

void writeUtf8String(QByteArray& out, std::string_view utf8)
{
    json::detail::writeJsonUtf8String(out, utf8);
}

// raw_json() returns the array's whole text and moves the parser past it, so the elements are
// never visited one by one.
bool readByteArray(od::array array, QByteArray& out, QString& error)
{
    // The array's text is read straight: a picture is a million small numbers, and a per-element
    // parser call costs more than the digits themselves.
    std::string_view text;
    if (const auto code = array.raw_json().get(text)) {
        error = jsonError(code);
        return false;
    }
    return parseByteArrayText(text, out, error);
}

// Accepts only an array of plain decimal integers 0–255: no sign, fraction, exponent or leading
// zero, with white space allowed around items. Each byte after the first needs at least a comma
// and a digit, so size/2+1 bytes always suffice; "[1,2,3]" (7 chars) reserves 4 and keeps 3. On
// failure `out` is left as it was.
bool parseByteArrayText(std::string_view text, QByteArray& out, QString& error)
{
    // At most one byte per two characters ("0,"): size once, write through a pointer, cut at the end.
    QByteArray bytes(qsizetype(text.size() / 2 + 1), Qt::Uninitialized);
    char* out0 = bytes.data();
    char* o = out0;
    const char* p = text.data();
    const char* end = p + text.size();
    auto isSpace = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
    auto bad = [&](const QString& why) {
        error = why;
        return false;
    };
    while (p < end && isSpace(*p))
        ++p;
    if (p == end || *p != '[')
        return bad(QStringLiteral("Bayt dizisi bekleniyordu"));
    ++p;
    while (p < end && isSpace(*p))
        ++p;
    // "[]" and "[ ]" give an empty array, not null.
    if (p < end && *p == ']') {
        out = QByteArray();
        return true;
    }
    for (;;) {
        while (p < end && isSpace(*p))
            ++p;
        // Subtracting '0' and comparing as unsigned rejects every non-digit in one test: '-' or a
        // space wraps to a huge value. A trailing comma, as in "[1,]", also lands here because a
        // digit must follow each comma.
        if (p == end || unsigned(*p - '0') > 9)
            return bad(QStringLiteral("Bayt dizisinde 0-255 arası tamsayı olmayan değer"));
        unsigned value = unsigned(*p++ - '0');
        // A second digit after a leading 0 is refused, so "07" fails while "0" alone is a byte.
        if (p < end && unsigned(*p - '0') <= 9) {
            if (value == 0)
                return bad(QStringLiteral("Bayt dizisinde 0-255 arası tamsayı olmayan değer"));
            value = value * 10 + unsigned(*p++ - '0');
            if (p < end && unsigned(*p - '0') <= 9) {
                value = value * 10 + unsigned(*p++ - '0');
                // A fourth digit forces 1000 so the range check below refuses it: "1234" reads
                // 123, sees the 4 and fails. "256" is refused by the same check.
                if (p < end && unsigned(*p - '0') <= 9)
                    value = 1000;
            }
        }
        if (value > 255)
            return bad(QStringLiteral("Bayt dizisinde 255'ten büyük değer"));
        *o++ = char(value);
        // Fast path for the usual dense form "1,2,3", where the comma follows the digits directly.
        if (p < end && *p == ',') {
            ++p;
            continue;
        }
        while (p < end && isSpace(*p))
            ++p;
        if (p < end && *p == ',') {
            ++p;
            continue;
        }
        // The closing bracket ends the loop; callers pass text that ends at this bracket.
        if (p < end && *p == ']')
            break;
        return bad(QStringLiteral("Bayt dizisinde 0-255 arası tamsayı olmayan değer"));
    }
    // Cuts the buffer from its upper bound down to the bytes actually written.
    bytes.truncate(o - out0);
    out = std::move(bytes);
    return true;
}

namespace {

// The only kinds for which readValue accepts JSON null; text, numbers and booleans refuse it.
bool nullable(ValueKind kind)
{
    return kind == ValueKind::Record || kind == ValueKind::Table || kind == ValueKind::DataPacket ||
           kind == ValueKind::Stream || kind == ValueKind::JsonValue;
}

QString kindError(ValueKind kind)
{
    return QStringLiteral("Beklenmeyen değer türü (%1 bekleniyordu)").arg(valueKindName(kind));
}

// Type and number-range errors become a message naming the expected kind; any other simdjson code
// keeps simdjson's own message.
bool failWith(QString& error, simdjson::error_code code, ValueKind kind)
{
    error = (code == simdjson::INCORRECT_TYPE || code == simdjson::NUMBER_OUT_OF_RANGE ||
             code == simdjson::NUMBER_ERROR)
                ? kindError(kind)
                : jsonError(code);
    return false;
}

// Raw text from simdjson can carry white space up to the next token; the copy drops it at both
// ends.
QByteArray trimmed(std::string_view text)
{
    return QByteArray(text.data(), qsizetype(text.size())).trimmed();
}

// The whole text must be one valid JSON value in valid UTF-8. The streaming parser stops reading once
// it has what it needs (a request's parameters, the end of a record), so whatever lies inside or after
// (a stray bracket, a trailing comma, more members) would otherwise pass unseen.
bool wholeJsonValid(std::string_view text, QString& error)
{
    // Texts above kKeepLimit get a parser that is freed on return, so the thread's check parser
    // does not grow to the largest text it ever saw.
    std::unique_ptr<simdjson::dom::parser> own;
    if (text.size() > kKeepLimit)
        own = std::make_unique<simdjson::dom::parser>();
    simdjson::dom::parser& parser = own ? *own : sharedCheckParser();
    // The view may point into a larger buffer with no padding after it, so the text is copied into
    // a padded string before the full DOM parse, which checks the structure and the UTF-8 of
    // everything inside.
    simdjson::padded_string padded(text);
    simdjson::dom::element root;
    if (const auto code = parser.parse(padded).get(root)) {
        error = jsonError(code);
        return false;
    }
    return true;
}

} // namespace

// On success `out` holds the alternative matching `kind` (monostate for an accepted null); on
// failure `error` is set and `out` may be untouched. For Table and DataPacket the object goes to
// readTableObject.
bool readValue(od::value value, ValueKind kind, Value& out, QString& error)
{
    od::json_type type;
    if (const auto code = value.type().get(type))
        return failWith(error, code, kind);
    if (type == od::json_type::null) {
        bool isNullValue = false;
        // type() judges from the first character only; is_null() checks the whole literal, so a
        // token such as "nul" is refused here.
        if (const auto code = value.is_null().get(isNullValue); code || !isNullValue)
            return failWith(error, code ? code : simdjson::INCORRECT_TYPE, kind);
        if (!nullable(kind)) {
            error =
                QStringLiteral("Boş (null) değer gelmemeliydi (%1 bekleniyordu)").arg(valueKindName(kind));
            return false;
        }
        out = std::monostate{};
        return true;
    }
    switch (kind) {
    case ValueKind::Text: {
        std::string_view s;
        if (const auto code = value.get_string().get(s))
            return failWith(error, code, kind);
        out = QString::fromUtf8(s.data(), qsizetype(s.size()));
        return true;
    }
    case ValueKind::Int32:
    case ValueKind::Int64: {
        int64_t i = 0;
        // When get_int64 fails, a number that is a whole value in double form is accepted: "3.0"
        // gives 3 and "1e3" gives 1000, while "2.5" fails the trunc test. Magnitudes above 2^53
        // are refused because doubles there no longer hold every integer, so the value read could
        // differ from the text.
        if (const auto code = value.get_int64().get(i)) {
            // A whole number written with a fraction or exponent ("3.0", "1e3") is still an integer.
            double d = 0;
            if (type != od::json_type::number || value.get_double().get(d) || d != std::trunc(d) ||
                std::fabs(d) > 9007199254740992.0)
                return failWith(error, code, kind);
            i = int64_t(d);
        }
        if (kind == ValueKind::Int32) {
            // The value is read as 64 bits first, then range-checked: 2147483648 fails for Int32
            // but passes for Int64.
            if (i < std::numeric_limits<qint32>::min() || i > std::numeric_limits<qint32>::max()) {
                error = QStringLiteral("32 bitlik tamsayı aralığı dışında: %1").arg(i);
                return false;
            }
            out = qint32(i);
        } else {
            out = qint64(i);
        }
        return true;
    }
    case ValueKind::Double: {
        double d = 0;
        if (const auto code = value.get_double().get(d))
            return failWith(error, code, kind);
        out = d;
        return true;
    }
    case ValueKind::Boolean: {
        bool b = false;
        if (const auto code = value.get_bool().get(b))
            return failWith(error, code, kind);
        out = b;
        return true;
    }
    // The record is kept as its raw JSON text, not broken into fields. raw_json() skims the
    // object, so wholeJsonValid checks it in full before it is kept.
    case ValueKind::Record: {
        od::object object;
        if (const auto code = value.get_object().get(object))
            return failWith(error, code, kind);
        std::string_view raw;
        if (const auto code = object.raw_json().get(raw))
            return failWith(error, code, kind);
        if (!wholeJsonValid(raw, error))
            return false;
        out = JsonText{trimmed(raw)};
        return true;
    }
    // Accepts any JSON type. Objects and arrays keep their raw text after a full check; null was
    // already turned into monostate above.
    case ValueKind::JsonValue: {
        std::string_view raw;
        simdjson::error_code code = simdjson::SUCCESS;
        if (type == od::json_type::object) {
            od::object object;
            code = value.get_object().get(object);
            if (!code)
                code = object.raw_json().get(raw);
        } else if (type == od::json_type::array) {
            od::array array;
            code = value.get_array().get(array);
            if (!code)
                code = array.raw_json().get(raw);
        } else {
            // Scalars: validate by reading, then keep the token.
            raw = value.raw_json_token();
            if (type == od::json_type::string) {
                std::string_view ignored;
                code = value.get_string().get(ignored);
            } else if (type == od::json_type::number) {
                double ignored;
                code = value.get_double().get(ignored);
            } else if (type == od::json_type::boolean) {
                bool ignored;
                code = value.get_bool().get(ignored);
            }
        }
        if (code)
            return failWith(error, code, kind);
        if (type == od::json_type::object || type == od::json_type::array) {
            if (!wholeJsonValid(raw, error))
                return false;
        }
        out = JsonText{trimmed(raw)};
        return true;
    }
    // Both kinds use the same table object and give a MemTable.
    case ValueKind::Table:
    case ValueKind::DataPacket: {
        od::object object;
        if (const auto code = value.get_object().get(object))
            return failWith(error, code, kind);
        MemTable table;
        if (!readTableObject(object, table, error))
            return false;
        out = std::move(table);
        return true;
    }
    case ValueKind::Stream: {
        od::array array;
        if (const auto code = value.get_array().get(array))
            return failWith(error, code, kind);
        QByteArray bytes;
        if (!readByteArray(array, bytes, error))
            return false;
        out = std::move(bytes);
        return true;
    }
    // These kinds have no wire form; they fall to the error after the switch.
    case ValueKind::None:
    case ValueKind::Callback:
        break;
    }
    error = QStringLiteral("Bu tür bir değer aktarılamaz: %1").arg(valueKindName(kind));
    return false;
}

} // namespace detail

using namespace detail;

// --- Values -----------------------------------------------------------------------------------

bool isNull(const Value& value)
{
    // monostate is the null of every kind.
    return std::holds_alternative<std::monostate>(value);
}

// Scalar kinds accept only their exact alternative and never null, so a qint64 does not pass as
// Int32. The compound kinds accept either null or their own alternative.
bool valueFitsKind(const Value& value, ValueKind kind)
{
    switch (kind) {
    case ValueKind::Text:
        return std::holds_alternative<QString>(value);
    case ValueKind::Int32:
        return std::holds_alternative<qint32>(value);
    case ValueKind::Int64:
        return std::holds_alternative<qint64>(value);
    case ValueKind::Double:
        return std::holds_alternative<double>(value);
    case ValueKind::Boolean:
        return std::holds_alternative<bool>(value);
    case ValueKind::Record:
    case ValueKind::JsonValue:
        return isNull(value) || std::holds_alternative<JsonText>(value);
    case ValueKind::Table:
    case ValueKind::DataPacket:
        return isNull(value) || std::holds_alternative<MemTable>(value);
    case ValueKind::Stream:
        return isNull(value) || std::holds_alternative<QByteArray>(value);
    case ValueKind::None:
    case ValueKind::Callback:
        return false;
    }
    return false;
}

// Writes the form parseByteArrayText reads: no spaces and no leading zeros, so bytes {0, 7, 255}
// become "[0,7,255]".
void encodeByteArray(QByteArray& out, const QByteArray& bytes)
{
    // Up to four characters per byte; reserving once keeps this a single pass.
    out.reserve(out.size() + bytes.size() * 4 + 2);
    out += '[';
    char buf[4];
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // Cast through unsigned char first: with a signed char, byte 0xFF would read as -1.
        unsigned v = static_cast<unsigned char>(bytes[i]);
        int n = 0;
        if (v >= 100)
            buf[n++] = char('0' + v / 100);
        if (v >= 10)
            buf[n++] = char('0' + (v / 10) % 10);
        buf[n++] = char('0' + v % 10);
        if (i + 1 < bytes.size())
            buf[n++] = ',';
        out.append(buf, n);
    }
    out += ']';
}

// valueFitsKind runs first, so each std::get below matches the alternative held and cannot throw;
// on failure nothing is appended to `out`.
bool encodeValue(QByteArray& out, const Value& value, ValueKind kind, QString* error)
{
    if (!valueFitsKind(value, kind)) {
        if (error)
            *error = QStringLiteral("Değer %1 türüne uymuyor").arg(valueKindName(kind));
        return false;
    }
    if (isNull(value)) {
        out += "null";
        return true;
    }
    switch (kind) {
    case ValueKind::Text:
        writeString(out, std::get<QString>(value));
        break;
    case ValueKind::Int32:
        out += QByteArray::number(std::get<qint32>(value));
        break;
    case ValueKind::Int64:
        out += QByteArray::number(std::get<qint64>(value));
        break;
    case ValueKind::Double:
        writeDouble(out, std::get<double>(value));
        break;
    case ValueKind::Boolean:
        out += std::get<bool>(value) ? "true" : "false";
        break;
    case ValueKind::Record:
    case ValueKind::JsonValue: {
        const QByteArray& text = std::get<JsonText>(value).text;
        // An empty JsonText is written as null so the output stays valid JSON.
        out += text.isEmpty() ? QByteArray("null") : text;
        break;
    }
    case ValueKind::Table:
    case ValueKind::DataPacket:
        encodeTable(out, std::get<MemTable>(value));
        break;
    case ValueKind::Stream:
        encodeByteArray(out, std::get<QByteArray>(value));
        break;
    case ValueKind::None:
    case ValueKind::Callback:
        return false;
    }
    return true;
}

// Reads exactly one JSON value of `kind`; `out` is replaced only on success. Wrapping lets a bare
// scalar parse like any other value: "5" becomes "[5]". The reserve includes the padding so that
// PaddedInput can use the wrapped buffer in place.
bool decodeValue(const QByteArray& json, ValueKind kind, Value& out, QString* error)
{
    // Wrapped in an array so that a scalar text parses like any other value.
    QByteArray wrapped;
    wrapped.reserve(json.size() + 2 + qsizetype(simdjson::SIMDJSON_PADDING));
    wrapped += '[';
    wrapped += json;
    wrapped += ']';
    PaddedInput input(wrapped);
    ParserLease lease(input.size());
    QString err;
    od::document doc;
    auto fail = [&](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    if (const auto code = lease.parser().iterate(input.data(), input.size(), input.capacity()).get(doc))
        return fail(jsonError(code));
    od::array array;
    if (const auto code = doc.get_array().get(array))
        return fail(jsonError(code));
    Value result;
    int count = 0;
    for (auto element : array) {
        od::value v;
        if (const auto code = element.get(v))
            return fail(jsonError(code));
        if (++count > 1)
            return fail(QStringLiteral("Tek bir JSON değeri bekleniyordu"));
        if (!readValue(v, kind, result, err))
            return fail(err);
    }
    // An empty or blank text wraps to "[]" and ends up here.
    if (count == 0)
        return fail(QStringLiteral("Boş JSON metni"));
    // Refuses text that closes the wrapper early: for "1],[2" the wrapped text is "[1],[2]", whose
    // first array ends after 1 and leaves ",[2]" unread.
    if (!atEnd(doc))
        return fail(QStringLiteral("JSON değerinden sonra fazladan metin var"));
    out = std::move(result);
    return true;
}

// --- Requests ---------------------------------------------------------------------------------

bool encodeRequest(const MethodSpec& method, const std::vector<Value>& inputs, QByteArray& body,
                   QString* error)
{
    // Callback methods are refused before inputs are counted, and the input count must match the
    // method's inputs exactly.
    const QList<const ParamSpec*> params = method.inputs();
    if (method.needsCallback()) {
        if (error)
            *error = QStringLiteral("%1 geri çağrı ister; bu bağlantı türüyle çağrılamaz").arg(method.name);
        return false;
    }
    if (qsizetype(inputs.size()) != params.size()) {
        if (error)
            *error = QStringLiteral("%1: %2 girdi bekleniyordu, %3 verildi")
                         .arg(method.name)
                         .arg(params.size())
                         .arg(inputs.size());
        return false;
    }
    // Values go in parameter order: Text "a" and Int32 5 give {"_parameters":["a",5]}. `body` is
    // assigned only at the end, so a failed encoding leaves it unchanged.
    QByteArray out = "{\"_parameters\":[";
    for (qsizetype i = 0; i < params.size(); ++i) {
        if (i > 0)
            out += ',';
        QString err;
        if (!encodeValue(out, inputs[size_t(i)], params[i]->kind, &err)) {
            if (error)
                *error = QStringLiteral("%1, %2: %3").arg(method.name, params[i]->name, err);
            return false;
        }
    }
    out += "]}";
    body = std::move(out);
    return true;
}

// Lenient form: reports no error for decoded bytes that are not valid UTF-8.
QString decodePathSegment(QByteArrayView segment)
{
    return QUrl::fromPercentEncoding(segment.toByteArray());
}

// Returns nullopt when the decoded bytes are not valid UTF-8; "%FF" decodes to a lone 0xFF byte
// and is refused. The stateless decoder keeps no partial sequence between calls.
std::optional<QString> decodePathSegmentStrict(QByteArrayView segment)
{
    const QByteArray bytes = QByteArray::fromPercentEncoding(segment.toByteArray());
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return std::nullopt;
    return text;
}

// QUrl percent-encodes the UTF-8 form of the text, leaving unreserved characters as they are.
QByteArray encodePathSegment(const QString& segment)
{
    return QUrl::toPercentEncoding(segment);
}

namespace {

// What a null input becomes: text and numbers have no null on the server side.
Value emptyValue(ValueKind kind)
{
    // Text gives an empty QString rather than monostate, and numbers and booleans give zero or
    // false; compound kinds stay null.
    switch (kind) {
    case ValueKind::Text:
        return QString();
    case ValueKind::Int32:
        return qint32(0);
    case ValueKind::Int64:
        return qint64(0);
    case ValueKind::Double:
        return 0.0;
    case ValueKind::Boolean:
        return false;
    default:
        return std::monostate{};
    }
}

// The literal "null" gives the empty value for every kind, Text included, so a text input cannot
// receive the word "null" through the path.
bool valueFromPathSegment(const QString& segment, const ParamSpec& param, Value& out, QString& error)
{
    if (segment == QLatin1String("null")) {
        out = emptyValue(param.kind);
        return true;
    }
    bool ok = true;
    switch (param.kind) {
    case ValueKind::Text:
        out = segment;
        return true;
    case ValueKind::Int32:
        // The conversion must use the whole segment: "12a" or "" sets ok to false and produces the
        // error below.
        out = segment.toInt(&ok);
        break;
    case ValueKind::Int64:
        out = segment.toLongLong(&ok);
        break;
    case ValueKind::Double:
        out = segment.toDouble(&ok);
        break; // '.' decimal point in any locale
    case ValueKind::Boolean:
        // Only the exact words "true" and "false" are accepted; "1" or "True" is refused.
        ok = segment == QLatin1String("true") || segment == QLatin1String("false");
        out = segment == QLatin1String("true");
        break;
    default:
        error =
            QStringLiteral("%1 (%2) adres içinde gönderilemez").arg(param.name, valueKindName(param.kind));
        return false;
    }
    if (!ok)
        error = QStringLiteral("%1: \"%2\" %3 değil").arg(param.name, segment, valueKindName(param.kind));
    return ok;
}

} // namespace

// Inputs fill in order: path segments first, then the body. The body is either an object with a
// "_parameters" array, whose items fill the following inputs, or any other single JSON value,
// which fills the next one. Example: inputs (Text a, Int32 b, Int32 c), path ["x"] and body
// {"_parameters":[5]} give "x", 5 and 0, with *supplied = 2.
bool decodeRequest(const MethodSpec& method, const QStringList& pathSegments, const QByteArray& body,
                   std::vector<Value>& inputs, QString* error, qsizetype* supplied)
{
    const QList<const ParamSpec*> params = method.inputs();
    std::vector<Value> values;
    values.reserve(size_t(params.size()));
    QString err;
    auto fail = [&](const QString& text) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(method.name, text);
        return false;
    };

    for (const QString& segment : pathSegments) {
        if (qsizetype(values.size()) >= params.size())
            return fail(QStringLiteral("çok fazla parametre"));
        Value v;
        if (!valueFromPathSegment(segment, *params[qsizetype(values.size())], v, err))
            return fail(err);
        values.push_back(std::move(v));
    }

    // A blank body supplies nothing; only the path segments count.
    const QByteArray text = body.trimmed();
    if (!text.isEmpty()) {
        // The whole body is checked first because the on-demand reads below stop early:
        // find_field_unordered and decodeValue do not look at everything, so a malformed member
        // elsewhere would otherwise pass.
        if (!wholeJsonValid(std::string_view(text.constData(), size_t(text.size())), err))
            return fail(err);
        QByteArray wrapped;
        wrapped.reserve(text.size() + 2 + qsizetype(simdjson::SIMDJSON_PADDING));
        wrapped += '[';
        wrapped += text;
        wrapped += ']';
        PaddedInput input(wrapped);
        ParserLease lease(input.size());
        od::document doc;
        od::array outer;
        if (const auto code = lease.parser().iterate(input.data(), input.size(), input.capacity()).get(doc))
            return fail(jsonError(code));
        if (const auto code = doc.get_array().get(outer))
            return fail(jsonError(code));
        int count = 0;
        bool single = false; // a single value is read (and checked whole) by decodeValue
        for (auto element : outer) {
            od::value v;
            if (const auto code = element.get(v))
                return fail(jsonError(code));
            if (++count > 1)
                return fail(QStringLiteral("gövdede tek bir JSON değeri bekleniyordu"));
            bool isParameters = false;
            od::json_type type;
            if (const auto code = v.type().get(type))
                return fail(jsonError(code));
            if (type == od::json_type::object) {
                od::object object;
                if (const auto code = v.get_object().get(object))
                    return fail(jsonError(code));
                od::value list;
                // Looks up "_parameters" wherever it sits among the members; other members are
                // ignored. An object without it is treated as one value for the next input, for
                // instance a Record.
                const auto code = object.find_field_unordered("_parameters").get(list);
                if (!code) {
                    isParameters = true;
                    od::array array;
                    if (const auto c = list.get_array().get(array))
                        return fail(QStringLiteral("_parameters bir dizi olmalı"));
                    for (auto item : array) {
                        od::value iv;
                        if (const auto c = item.get(iv))
                            return fail(jsonError(c));
                        if (qsizetype(values.size()) >= params.size())
                            return fail(QStringLiteral("çok fazla parametre"));
                        const ParamSpec& p = *params[qsizetype(values.size())];
                        Value value;
                        bool nullInput = false;
                        // A null item becomes the input's empty value without going through
                        // readValue, so null is accepted for scalar inputs here even though
                        // readValue refuses it.
                        if (iv.is_null().get(nullInput) == simdjson::SUCCESS && nullInput)
                            value = emptyValue(p.kind);
                        else if (!readValue(iv, p.kind, value, err))
                            return fail(p.name + QStringLiteral(": ") + err);
                        values.push_back(std::move(value));
                    }
                } else if (code != simdjson::NO_SUCH_FIELD) {
                    return fail(jsonError(code));
                }
            }
            if (!isParameters) {
                // Any other value feeds just the next input; read it again on its own.
                if (qsizetype(values.size()) >= params.size())
                    return fail(QStringLiteral("çok fazla parametre"));
                const ParamSpec& p = *params[qsizetype(values.size())];
                Value value;
                // Re-reads the original body text on its own. This lease is still held, so
                // decodeValue takes a parser of its own.
                if (!decodeValue(text, p.kind, value, &err))
                    return fail(p.name + QStringLiteral(": ") + err);
                values.push_back(std::move(value));
                single = true;
                break;
            }
        }
        if (!single && !atEnd(doc))
            return fail(QStringLiteral("gövdede fazladan metin var"));
    }

    // A NUL inside a text would cut it short wherever it is stored or shown: refused like invalid text.
    for (size_t i = 0; i < values.size(); ++i)
        if (const QString* t = std::get_if<QString>(&values[i]); t && t->contains(QChar(u'\0')))
            return fail(params[qsizetype(i)]->name + QStringLiteral(": metinde NUL karakteri olamaz"));
    // Counts the values taken from the path and the body, before the missing inputs are filled in
    // below.
    if (supplied)
        *supplied = qsizetype(values.size());
    // Inputs with no value are null.
    while (qsizetype(values.size()) < params.size())
        values.push_back(emptyValue(params[qsizetype(values.size())]->kind));
    // `inputs` is replaced only on success; every failure above leaves it as it was.
    inputs = std::move(values);
    return true;
}

// --- Responses --------------------------------------------------------------------------------

bool encodeResponse(const MethodSpec& method, const std::vector<Value>& outputs, bool jsonStreams,
                    QByteArray& body, bool* raw, QString* error)
{
    // Out parameters come first, then the method result: one Int32 out parameter and a Text result
    // give {"result":[5,"x"]}.
    std::vector<ValueKind> kinds;
    for (const ParamSpec* p : method.outParams())
        kinds.push_back(p->kind);
    if (method.result != ValueKind::None)
        kinds.push_back(method.result);
    if (outputs.size() != kinds.size()) {
        if (error)
            *error = QStringLiteral("%1: %2 çıktı bekleniyordu, %3 verildi")
                         .arg(method.name)
                         .arg(kinds.size())
                         .arg(outputs.size());
        return false;
    }
    // A raw-stream answer is the stream's bytes themselves with *raw = true, and a null stream
    // gives an empty body. Only outputs[0] is looked at.
    if (method.rawStreamResult() && !jsonStreams) {
        if (!valueFitsKind(outputs[0], ValueKind::Stream)) {
            if (error)
                *error = QStringLiteral("%1: akış bekleniyordu").arg(method.name);
            return false;
        }
        body = isNull(outputs[0]) ? QByteArray() : std::get<QByteArray>(outputs[0]);
        if (raw)
            *raw = true;
        return true;
    }
    QByteArray out = "{\"result\":[";
    for (size_t i = 0; i < kinds.size(); ++i) {
        if (i > 0)
            out += ',';
        QString err;
        if (!encodeValue(out, outputs[i], kinds[i], &err)) {
            if (error)
                *error = QStringLiteral("%1, çıktı %2: %3").arg(method.name).arg(i).arg(err);
            return false;
        }
    }
    out += "]}";
    body = std::move(out);
    if (raw)
        *raw = false;
    return true;
}

// The message is escaped as a JSON string: {"error":"…"}.
QByteArray encodeError(const QString& message)
{
    QByteArray out = "{\"error\":";
    writeString(out, message);
    out += '}';
    return out;
}

namespace {

// Read: the bytes were parsed and the answer is complete. Bad: the shape matched but the bytes are
// not a valid byte array, which is a hard error. NotThisForm: use the general path.
enum class ClosingStream { Read, Bad, NotThisForm };

// The last output of {"result":[…, [bytes]]} read straight from the text. Applies when the byte array
// is followed by nothing but "]}" (and white space); the caller falls back to the general path for
// any other shape (null, more members after "result").
ClosingStream readClosingStream(od::value value, const PaddedInput& input, QByteArray& bytes, QString& error)
{
    od::json_type type;
    if (value.type().get(type) || type != od::json_type::array)
        return ClosingStream::NotThisForm;
    // Since a byte array holds only numbers, its first ']' closes it. The search stops at the end
    // of the body text, never in the padding.
    const char* start = value.raw_json_token().data();
    const char* end = input.data() + input.size();
    const char* close = static_cast<const char*>(std::memchr(start, ']', size_t(end - start)));
    if (!close)
        return ClosingStream::NotThisForm;
    const char* p = close + 1;
    auto skipSpace = [&] {
        while (p < end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t'))
            ++p;
    };
    // After the array only "]}" and white space may follow. For {"result":[1,[4,5]]} the slice
    // "[4,5]" is read; for {"result":[[1]],"error":"x"} a comma follows, so the general path runs
    // and still sees the error member.
    for (const char expected : {']', '}'}) {
        skipSpace();
        if (p == end || *p != expected)
            return ClosingStream::NotThisForm;
        ++p;
    }
    skipSpace();
    if (p != end)
        return ClosingStream::NotThisForm;
    return parseByteArrayText(std::string_view(start, size_t(close + 1 - start)), bytes, error)
               ? ClosingStream::Read
               : ClosingStream::Bad;
}

} // namespace

// Parsed with Qt's QJsonDocument and only when the trimmed text starts with '{'. Text that is not
// a JSON object, or an object without "error", gives nullopt; a non-string error gives a generic
// message.
std::optional<QString> errorInAnswer(const QByteArray& body)
{
    const QByteArray text = body.trimmed();
    if (!text.startsWith('{'))
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    const QJsonValue message = doc.isObject() ? doc.object().value(QLatin1String("error")) : QJsonValue();
    if (message.isUndefined())
        return std::nullopt;
    return message.isString() ? message.toString() : QStringLiteral("Sunucu hatası");
}

// A raw-stream method takes the whole body as its one output, unparsed. Otherwise members are read
// in order: "result" must appear exactly once and give one value per expected kind, "error" or
// "SessionExpired" records a server message, and other members are ignored. A server message wins
// over a result, and `outputs` changes only on success.
bool decodeResponse(const MethodSpec& method, const QByteArray& body, std::vector<Value>& outputs,
                    QString* error)
{
    auto fail = [&](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    if (method.rawStreamResult()) {
        outputs.clear();
        outputs.emplace_back(body);
        return true;
    }
    std::vector<ValueKind> kinds;
    for (const ParamSpec* p : method.outParams())
        kinds.push_back(p->kind);
    if (method.result != ValueKind::None)
        kinds.push_back(method.result);

    PaddedInput input(body);
    ParserLease lease(input.size());
    od::document doc;
    if (const auto code = lease.parser().iterate(input.data(), input.size(), input.capacity()).get(doc))
        return fail(jsonError(code));
    od::object object;
    if (const auto code = doc.get_object().get(object))
        return fail(code == simdjson::INCORRECT_TYPE ? QStringLiteral("Sunucu yanıtı bir JSON nesnesi değil")
                                                     : jsonError(code));
    std::vector<Value> values;
    bool seenResult = false;
    QString serverError;
    QString err;
    for (auto field : object) {
        od::field f;
        if (const auto code = std::move(field).get(f))
            return fail(jsonError(code));
        std::string_view key;
        if (const auto code = f.unescaped_key().get(key))
            return fail(jsonError(code));
        if (key == "result") {
            if (seenResult)
                return fail(QStringLiteral("Sunucu yanıtında iki \"result\" var"));
            seenResult = true;
            od::array array;
            if (const auto code = f.value().get_array().get(array))
                return fail(code == simdjson::INCORRECT_TYPE ? QStringLiteral("\"result\" bir dizi değil")
                                                             : jsonError(code));
            for (auto element : array) {
                od::value v;
                if (const auto code = element.get(v))
                    return fail(jsonError(code));
                if (values.size() >= kinds.size())
                    return fail(QStringLiteral("%1: yanıtta fazla değer var (%2 bekleniyordu)")
                                    .arg(method.name)
                                    .arg(kinds.size()));
                // The fast path returns at once, so it is taken only while no server message has
                // been seen; a message that came before the result still turns the call into a
                // failure. readClosingStream has already checked the text to its end, so no end
                // check is needed there.
                if (values.size() + 1 == kinds.size() && kinds.back() == ValueKind::Stream &&
                    serverError.isNull()) {
                    // A picture or file closing the answer: read to the end by hand, so that the parser
                    // does not walk a million array elements once more just to step over them.
                    QByteArray bytes;
                    const auto done = readClosingStream(v, input, bytes, err);
                    if (done == ClosingStream::Read) {
                        values.push_back(std::move(bytes));
                        outputs = std::move(values);
                        return true;
                    }
                    if (done == ClosingStream::Bad)
                        return fail(
                            QStringLiteral("%1, çıktı %2: %3").arg(method.name).arg(values.size()).arg(err));
                }
                Value value;
                if (!readValue(v, kinds[values.size()], value, err))
                    return fail(
                        QStringLiteral("%1, çıktı %2: %3").arg(method.name).arg(values.size()).arg(err));
                values.push_back(std::move(value));
            }
        } else if (key == "error" || key == "SessionExpired") {
            std::string_view message;
            if (f.value().get_string().get(message))
                serverError = QStringLiteral("Sunucu hatası");
            else
                serverError = QString::fromUtf8(message.data(), qsizetype(message.size()));
        }
    }
    // Refuses text after the answer object, for example a second object appended to the body.
    if (!atEnd(doc))
        return fail(QStringLiteral("Sunucu yanıtı bozuk: JSON nesnesinden sonra fazladan metin"));
    if (!serverError.isNull())
        return fail(serverError);
    if (!seenResult)
        return fail(QStringLiteral("Sunucu yanıtında \"result\" yok"));
    // Too few values fail here; for example two expected kinds and only one value in "result".
    if (values.size() != kinds.size())
        return fail(QStringLiteral("%1: yanıtta %2 değer bekleniyordu, %3 geldi")
                        .arg(method.name)
                        .arg(kinds.size())
                        .arg(values.size()));
    outputs = std::move(values);
    return true;
}

namespace {

// The first string member named `key` of a JSON object text, if any.
std::optional<QString> stringMember(const QByteArray& body, std::string_view key)
{
    // Every failure (invalid text, not an object, member absent or not a string) gives nullopt.
    // find_field_unordered finds the member wherever it sits in the object.
    PaddedInput input(body);
    ParserLease lease(input.size());
    od::document doc;
    if (lease.parser().iterate(input.data(), input.size(), input.capacity()).get(doc))
        return std::nullopt;
    od::object object;
    if (doc.get_object().get(object))
        return std::nullopt;
    od::value v;
    if (object.find_field_unordered(key).get(v))
        return std::nullopt;
    std::string_view s;
    if (v.get_string().get(s))
        return std::nullopt;
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

} // namespace

// Prefers the "error" string, then "SessionExpired"; otherwise the message names the HTTP status
// and appends up to 200 bytes of the body, trimmed, when any are left.
QString decodeErrorBody(int httpStatus, const QByteArray& body)
{
    if (auto message = stringMember(body, "error"))
        return *message;
    if (auto message = stringMember(body, "SessionExpired"))
        return *message;
    QString text = QStringLiteral("Sunucu hatası (HTTP %1)").arg(httpStatus);
    const QByteArray snippet = body.left(200).trimmed();
    if (!snippet.isEmpty())
        text += QStringLiteral(": ") + QString::fromUtf8(snippet);
    return text;
}

bool isSessionExpiredBody(const QByteArray& body)
{
    // True for any string value, the empty string included; a non-string SessionExpired member
    // does not count.
    return stringMember(body, "SessionExpired").has_value();
}

} // namespace kestrova::wire
