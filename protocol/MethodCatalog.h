#pragma once

// Every method of the server class TServerMethods1: name, parameters in declaration order, result.
// The client, the reference server and kestrova-call all work from this one list, so a method's
// signature is written down exactly once.

#include <QList>
#include <QString>
#include <QStringView>

namespace kestrova {

// How a value travels. Dates travel as Double (day count since 1899-12-30).
enum class ValueKind : quint8 {
    None,       // result only: a procedure
    Text,       // JSON string
    Int32,      // JSON integer
    Int64,      // JSON integer, exact over the whole range
    Double,     // JSON number
    Boolean,    // true / false
    Record,     // marshalled object {"type":…,"id":…,"fields":{…}} or null; recordType names it
    Table,      // column-major table object
    Stream,     // JSON array of bytes, or the raw body for a method whose only output is the stream
    DataPacket, // a packaged table; travels as a table object
    JsonValue,  // any JSON value, kept as its text
    Callback,   // a callback registered on the connection; cannot travel over plain HTTP
};

enum class ParamDirection : quint8 { In, Out };

struct ParamSpec
{
    QString name;
    ValueKind kind = ValueKind::Text;
    ParamDirection direction = ParamDirection::In;
    QString recordType; // "<unit>.<Class>" for Record, empty otherwise

    bool isInput() const { return direction == ParamDirection::In; }
};

struct MethodSpec
{
    QString name;            // letter for letter, e.g. "SiparisAytintisiDip"
    QList<ParamSpec> params; // declaration order, inputs and out-parameters mixed
    ValueKind result = ValueKind::None;
    QString resultRecordType;
    bool calledByScreens = false;
    // Only reads: a request of it may be sent again when the connection dropped before any answer
    // byte. A method that changes something is never sent twice.
    bool readOnly = true;

    QString commandText() const { return QStringLiteral("TServerMethods1.") + name; }

    // Inputs in declaration order (what a request carries).
    QList<const ParamSpec*> inputs() const;
    // Out-parameters in declaration order (the result array carries these, then the result).
    QList<const ParamSpec*> outParams() const;
    int inputCount() const;
    int outputCount() const; // out-parameters + the result (when there is one)
    // The only output is one stream: the answer body is the raw bytes, not JSON.
    bool rawStreamResult() const;
    // True when some input cannot be sent over HTTP (a callback).
    bool needsCallback() const;
};

// All methods, screen methods first, in catalogue order.
const QList<MethodSpec>& allMethods();

// Looks a method up by name. Method names are matched letter for letter unless told otherwise.
const MethodSpec* findMethod(QStringView name, Qt::CaseSensitivity cs = Qt::CaseSensitive);

QString valueKindName(ValueKind kind);

} // namespace kestrova
