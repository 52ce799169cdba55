#pragma once

// simdjson plumbing shared by the codec files; not part of the codec's interface.

#include "protocol/WireCodec.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <simdjson.h>

namespace kestrova::wire::detail {

namespace od = simdjson::ondemand;

// Holds the text being parsed with the read-ahead room the parser needs. The caller's buffer is used
// as it is when it already has the room (the transport reserves it), otherwise it is copied once.
class PaddedInput
{
public:
    explicit PaddedInput(const QByteArray& json);
    PaddedInput(const char* data, size_t size);
    const char* data() const { return m_data; }
    size_t size() const { return m_size; }
    size_t capacity() const { return m_capacity; }

private:
    simdjson::padded_string m_copy;
    const char* m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

// Texts up to this size are read by the parsers a thread keeps; larger ones by a parser of their own.
inline constexpr size_t kKeepLimit = 256 * 1024;
// What this thread's kept parsers hold (their capacity in bytes of text).
size_t keptParserBytes();

// A parser for this thread; a fresh one for large texts so that no thread keeps a huge buffer.
class ParserLease
{
public:
    explicit ParserLease(size_t textSize);
    ~ParserLease();
    ParserLease(const ParserLease&) = delete;
    ParserLease& operator=(const ParserLease&) = delete;
    od::parser& parser() { return *m_parser; }

private:
    std::unique_ptr<od::parser> m_own;
    od::parser* m_parser = nullptr;
    bool m_holdsShared = false;
};

QString jsonError(simdjson::error_code code);

// True when the whole document has been read (nothing but white space after the value).
inline bool atEnd(od::document& doc)
{
    return doc.current_location().error() == simdjson::OUT_OF_BOUNDS;
}

bool readValue(od::value value, ValueKind kind, Value& out, QString& error);
bool readTableObject(od::object object, MemTable& out, QString& error);
bool readByteArray(od::array array, QByteArray& out, QString& error);
// The text of a byte array, "[1,2,…]", strictly: integers 0-255 only.
bool parseByteArrayText(std::string_view text, QByteArray& out, QString& error);

// Appends the JSON text of a double (shortest round-trip form, NaN/infinity as 0).
void writeDouble(QByteArray& out, double value);
void writeString(QByteArray& out, QStringView text);
void writeUtf8String(QByteArray& out, std::string_view utf8);

} // namespace kestrova::wire::detail

static_assert(kestrova::wire::kJsonReadAhead >= qsizetype(simdjson::SIMDJSON_PADDING));
