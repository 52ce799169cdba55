#pragma once

#include <QString>
#include <optional>
#include <utility>

namespace kestrova::server {

// A value or the reason there is none. The server's methods answer with these; the HTTP layer
// turns an error into the DataSnap error body.
template <class T> class Outcome
{
public:
    Outcome(T value) : m_value(std::move(value)) {}
    static Outcome failure(QString error)
    {
        Outcome o;
        o.m_error = error.isEmpty() ? QStringLiteral("Bilinmeyen hata") : std::move(error);
        return o;
    }
    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }
    const T& value() const { return *m_value; }
    T& value() { return *m_value; }
    T take() { return std::move(*m_value); }
    const QString& error() const { return m_error; }

private:
    Outcome() = default;
    std::optional<T> m_value;
    QString m_error;
};

struct Done
{
};

} // namespace kestrova::server
