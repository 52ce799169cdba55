/*
 * Reads a method call's inputs by the parameter names of its MethodSpec: indexOf maps a name to
 * its position among input parameters only, and scalar checks the type the variant holds. Each
 * failed read records an error and returns a default value. Only the first error is kept, so a
 * handler can read every input and then check failed() once. Session records are parsed from JSON
 * and kept in the shared SessionRecords cache, keyed by their exact text, so a client that repeats
 * the same record is not parsed again.
 */
#include "server/methods/MethodCall.h"

#include "model/RecordJson.h"

#include <QJsonDocument>
#include <cmath>

namespace kestrova::server {

MethodCall::MethodCall(const MethodSpec& spec, const std::vector<wire::Value>& inputs, Caller& caller,
                       SessionRecords& records)
    : m_spec(spec), m_inputs(inputs), m_caller(caller), m_records(records)
{
}

// The first error wins: later failures that the first one caused do not hide it.
void MethodCall::setError(const QString& error)
{
    if (m_error.isEmpty())
        m_error = error;
}

// Counts input parameters only, since output parameters have no place in m_inputs. A name that is
// declared but lies past the end of the inputs gives -1.
int MethodCall::indexOf(QStringView name)
{
    int i = 0;
    for (const ParamSpec& p : m_spec.params) {
        if (!p.isInput())
            continue;
        if (p.name == name)
            return i < int(m_inputs.size()) ? i : -1;
        ++i;
    }
    return -1;
}

// A missing name or a different variant type (a null, for example) records the error and returns
// T{}: an empty string, or 0.
template <class T> T MethodCall::scalar(QStringView name, const char* what)
{
    const int i = indexOf(name);
    if (i >= 0)
        if (const T* v = std::get_if<T>(&m_inputs[size_t(i)]))
            return *v;
    fail(name, what);
    return T{};
}

void MethodCall::fail(QStringView name, const char* what)
{
    setError(QStringLiteral("%1: '%2' parametresi %3 olmalı")
                 .arg(m_spec.name, name.toString(), QString::fromUtf8(what)));
}

QString MethodCall::text(QStringView name)
{
    return scalar<QString>(name, "metin");
}

qint32 MethodCall::int32(QStringView name)
{
    return scalar<qint32>(name, "tamsayı");
}

double MethodCall::number(QStringView name)
{
    // Only after the type check: a missing number already failed and returned 0, while NaN or an
    // infinity adds the "finite" error.
    const double v = scalar<double>(name, "sayı");
    if (!std::isfinite(v))
        fail(name, "sonlu bir sayı");
    return v;
}

// Record parameters whose type name ends in ".TSonucBilgisi", in signature order; withUser checks
// each one against the session's user.
QList<QStringView> MethodCall::sessionInputs() const
{
    QList<QStringView> names;
    for (const ParamSpec& p : m_spec.params)
        if (p.isInput() && p.kind == ValueKind::Record && p.recordType.endsWith(u".TSonucBilgisi"))
            names.append(p.name);
    return names;
}

TSonucBilgisi MethodCall::session(QStringView name)
{
    const int i = indexOf(name);
    if (i < 0 || !std::holds_alternative<wire::JsonText>(m_inputs[size_t(i)])) {
        fail(name, "oturum kaydı");
        return {};
    }
    const QByteArray& text = std::get<wire::JsonText>(m_inputs[size_t(i)]).text;
    // A client sends the same record with every call: each text is read once.
    if (auto known = m_records.find(text, 0))
        return *known;
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &parseError);
    std::optional<TSonucBilgisi> record;
    QString why;
    if (parseError.error != QJsonParseError::NoError || !doc.isObject() ||
        !json::recordFromJson(QJsonValue(doc.object()), record, &why) || !record) {
        setError(QStringLiteral("Oturum kaydı okunamadı") + (why.isEmpty() ? QString() : u": " + why));
        return {};
    }
    // Longer texts are still parsed and returned, but are never kept, so a large input cannot fill
    // the cache.
    if (text.size() <= kLongestKeptSession) // a real record is well under 1 KiB
        m_records.insert(text, *record, 0);
    return *record;
}

} // namespace kestrova::server
