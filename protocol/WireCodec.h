#pragma once

// The wire codec, shared by the client and the reference server. One place for every value form:
//
//   request   POST …/TServerMethods1/%22<Method>%22   body {"_parameters":[in1, in2, …]}
//             (or inputs from the path segments first, then the body)
//   success   {"result":[out1, out2, …, result]}   out-parameters in declaration order, result last
//   failure   HTTP 500 {"error":"<message>"}
//   raw       a method whose only output is one stream answers with the bytes themselves
//
// Value forms: text = JSON string, int32/int64 = JSON integer, double = JSON number (dates too),
// boolean = true/false, record = marshalled object or null, table / data packet = the column-major
// table object (TableCodec.h), stream = JSON array of bytes 0-255 or null, JSON value = any JSON.
//
// Every decode function either succeeds completely or leaves its output untouched and sets `error`
// to a Turkish text fit for the user; nothing here throws or crashes on bad input.

#include "model/MemTable.h"
#include "protocol/MethodCatalog.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

namespace kestrova::wire {

// The decoders read up to this many bytes past the end of a text. A QByteArray whose capacity leaves
// this much room is parsed in place; any other is copied once first.
inline constexpr qsizetype kJsonReadAhead = 64;

// The text of a JSON value as it stands on the wire (a marshalled record, or any JSON value).
struct JsonText
{
    QByteArray text;
    bool operator==(const JsonText&) const = default;
};

// Null is std::monostate. Which alternative a kind uses:
//   Text → QString, Int32 → qint32, Int64 → qint64, Double → double, Boolean → bool,
//   Record / JsonValue → JsonText (never the text "null": that is monostate),
//   Table / DataPacket → MemTable, Stream → QByteArray.
using Value =
    std::variant<std::monostate, QString, qint32, qint64, double, bool, JsonText, MemTable, QByteArray>;

bool isNull(const Value& value);
// True when `value` has the alternative of `kind`, or is null where the kind allows null
// (Record, Table, DataPacket, Stream, JsonValue).
bool valueFitsKind(const Value& value, ValueKind kind);

// --- Requests ---------------------------------------------------------------------------------

// {"_parameters":[…]} for the method's inputs, in declaration order. Fails (with `error`) when the
// count or a kind does not fit the method, or the method takes a callback.
bool encodeRequest(const MethodSpec& method, const std::vector<Value>& inputs, QByteArray& body,
                   QString* error = nullptr);

// Server side: the inputs of a call from the path segments after the method name (already
// percent-decoded, see decodePathSegment) and then the body. `{"_parameters":[…]}` feeds the
// remaining inputs in order; any other JSON value feeds only the next input; an empty body feeds
// nothing; inputs still missing are null. The segment "null" is null; records, tables and streams
// cannot come from the path. Too many values is an error. `supplied`: how many inputs the path and
// the body gave, before the missing ones were made null.
bool decodeRequest(const MethodSpec& method, const QStringList& pathSegments, const QByteArray& body,
                   std::vector<Value>& inputs, QString* error = nullptr, qsizetype* supplied = nullptr);

// One path segment, percent-decoded as UTF-8. '+' stays a plus sign.
QString decodePathSegment(QByteArrayView segment);
// The same, but nullopt when the decoded bytes are not valid UTF-8 (nothing is replaced).
std::optional<QString> decodePathSegmentStrict(QByteArrayView segment);
// One path segment, percent-encoded (everything but unreserved characters).
QByteArray encodePathSegment(const QString& segment);

// --- Responses --------------------------------------------------------------------------------

// The answer for a successful call: `outputs` = out-parameters in declaration order, then the result.
// For a method whose only output is a stream the body is the raw bytes unless `jsonStreams`
// (the URL carried ?json=true); `raw` tells which form was written.
bool encodeResponse(const MethodSpec& method, const std::vector<Value>& outputs, bool jsonStreams,
                    QByteArray& body, bool* raw = nullptr, QString* error = nullptr);

// {"error":"<message>"}
QByteArray encodeError(const QString& message);

// Client side: the outputs of a successful (2xx) answer. A method whose only output is a stream takes
// the body as its bytes. Anything else must be {"result":[…]} with exactly the method's outputs,
// each of the right kind.
bool decodeResponse(const MethodSpec& method, const QByteArray& body, std::vector<Value>& outputs,
                    QString* error = nullptr);

// The message of a failure answer: the "error" (or "SessionExpired") text when the body is such an
// object, otherwise a short text naming the HTTP status.
QString decodeErrorBody(int httpStatus, const QByteArray& body);
// True when the body is {"SessionExpired":…}.
bool isSessionExpiredBody(const QByteArray& body);
// The message of an answer that is a JSON object with an "error" member; nullopt for anything else.
std::optional<QString> errorInAnswer(const QByteArray& body);

// --- Single values ----------------------------------------------------------------------------

// The JSON text of one value of the given kind (a table as its table object, a stream as a byte array).
bool encodeValue(QByteArray& out, const Value& value, ValueKind kind, QString* error = nullptr);
// A stream as a JSON byte array.
void encodeByteArray(QByteArray& out, const QByteArray& bytes);

// Reads one complete JSON text as a value of the given kind.
bool decodeValue(const QByteArray& json, ValueKind kind, Value& out, QString* error = nullptr);

} // namespace kestrova::wire
