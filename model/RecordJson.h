#pragma once

// The marshalled-object form of the records:
//   {"type":"<unit>.<Class>","id":<n>,"fields":{"F…":value, …}}
// fields in declaration order; null for no record; arrays of records as JSON arrays of such objects;
// an object already sent in the same message may come back as {"type":…,"ref":<n>}.

#include "Records.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <cmath>
#include <optional>
#include <string_view>
#include <type_traits>

namespace kestrova::json {

namespace detail {

template <class T> struct IsList : std::false_type
{
};
template <class T> struct IsList<QList<T>> : std::true_type
{
    using Element = T;
};

struct MarshalContext
{
    int nextId = 1;
};

struct UnmarshalContext
{
    QHash<int, QJsonObject> byId; // objects seen so far in this message, for "ref"
    QString error;
    int depth = 0;
};

template <class R> QJsonObject marshal(const R& record, MarshalContext& ctx);

template <class T> QJsonValue fieldToJson(const T& value, MarshalContext& ctx)
{
    if constexpr (std::is_same_v<T, QString>) {
        return QJsonValue(value);
    } else if constexpr (std::is_same_v<T, bool>) {
        return QJsonValue(value);
    } else if constexpr (std::is_same_v<T, qint32>) {
        return QJsonValue(int(value));
    } else if constexpr (std::is_same_v<T, double>) {
        // JSON has no NaN or infinity; such a value goes out as 0 rather than as invalid JSON.
        return QJsonValue(std::isfinite(value) ? value : 0.0);
    } else if constexpr (IsList<T>::value) {
        QJsonArray array;
        for (const auto& element : value)
            array.append(marshal(element, ctx));
        return array;
    } else {
        static_assert(sizeof(T) == 0, "unsupported record field type");
    }
}

template <class R> QJsonObject marshal(const R& record, MarshalContext& ctx)
{
    QJsonObject object;
    object.insert(QStringLiteral("type"), R::typeName());
    object.insert(QStringLiteral("id"), ctx.nextId++);
    QJsonObject fields;
    // QJsonObject keeps its keys sorted: this form is for reading and comparing. The wire text,
    // with the fields in declaration order, comes from writeRecord().
    record.visitFields([&](const char* name, const auto& value) {
        fields.insert(QLatin1String(name), fieldToJson(value, ctx));
    });
    object.insert(QStringLiteral("fields"), fields);
    return object;
}

template <class R> bool unmarshal(const QJsonValue& value, R& out, UnmarshalContext& ctx);

inline QString typeError(const char* field, const char* expected)
{
    // The expected kinds are written in Turkish: UTF-8, not Latin-1.
    return QStringLiteral("Alan %1: %2 bekleniyordu").arg(QLatin1String(field), QString::fromUtf8(expected));
}

template <class T>
bool fieldFromJson(const char* name, const QJsonValue& value, T& out, UnmarshalContext& ctx)
{
    if constexpr (std::is_same_v<T, QString>) {
        if (!value.isString()) {
            ctx.error = typeError(name, "metin");
            return false;
        }
        out = value.toString();
        return true;
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!value.isBool()) {
            ctx.error = typeError(name, "true/false");
            return false;
        }
        out = value.toBool();
        return true;
    } else if constexpr (std::is_same_v<T, qint32>) {
        const double d = value.toDouble(std::nan(""));
        if (!value.isDouble() || !std::isfinite(d) || d != std::trunc(d) || d < -2147483648.0 ||
            d > 2147483647.0) {
            ctx.error = typeError(name, "32 bit tamsayı");
            return false;
        }
        out = qint32(d);
        return true;
    } else if constexpr (std::is_same_v<T, double>) {
        if (!value.isDouble()) {
            ctx.error = typeError(name, "sayı");
            return false;
        }
        out = value.toDouble();
        return true;
    } else if constexpr (IsList<T>::value) {
        out.clear();
        if (value.isNull())
            return true;
        if (!value.isArray()) {
            ctx.error = typeError(name, "dizi");
            return false;
        }
        const QJsonArray array = value.toArray();
        out.reserve(array.size());
        for (const QJsonValue& element : array) {
            typename IsList<T>::Element item;
            if (!unmarshal(element, item, ctx))
                return false;
            out.append(std::move(item));
        }
        return true;
    } else {
        static_assert(sizeof(T) == 0, "unsupported record field type");
    }
}

template <class R> bool unmarshal(const QJsonValue& value, R& out, UnmarshalContext& ctx)
{
    if (++ctx.depth > 32) {
        ctx.error = QStringLiteral("Kayıt çok derin iç içe");
        return false;
    }
    struct DepthGuard
    {
        int& d;
        ~DepthGuard() { --d; }
    } guard{ctx.depth};

    if (!value.isObject()) {
        ctx.error = QStringLiteral("%1 nesnesi bekleniyordu").arg(R::typeName());
        return false;
    }
    QJsonObject object = value.toObject();
    const QString type = object.value(QLatin1String("type")).toString();
    if (type != R::typeName()) {
        ctx.error =
            QStringLiteral("Beklenmeyen kayıt türü \"%1\" (%2 bekleniyordu)").arg(type, R::typeName());
        return false;
    }
    if (object.contains(QLatin1String("ref")) && !object.contains(QLatin1String("fields"))) {
        const int ref = object.value(QLatin1String("ref")).toInt(-1);
        auto it = ctx.byId.constFind(ref);
        if (it == ctx.byId.constEnd()) {
            ctx.error = QStringLiteral("Bilinmeyen nesne başvurusu %1").arg(ref);
            return false;
        }
        object = it.value();
    } else if (object.contains(QLatin1String("id"))) {
        ctx.byId.insert(object.value(QLatin1String("id")).toInt(-1), object);
    }
    const QJsonValue fieldsValue = object.value(QLatin1String("fields"));
    if (!fieldsValue.isObject()) {
        ctx.error = QStringLiteral("%1: \"fields\" eksik").arg(R::typeName());
        return false;
    }
    const QJsonObject fields = fieldsValue.toObject();
    R result;
    bool ok = true;
    result.visitFields([&](const char* name, auto& field) {
        if (!ok)
            return;
        const auto it = fields.constFind(QLatin1String(name));
        if (it == fields.constEnd() || it.value().isNull())
            return; // a field the sender does not know, or sends as null, keeps its default
        ok = fieldFromJson(name, it.value(), field, ctx);
    });
    if (!ok)
        return false;
    out = std::move(result);
    return true;
}

// JSON text writer that keeps the declaration order of the fields.
void writeJsonString(QByteArray& out, QStringView text);
void writeJsonUtf8String(QByteArray& out, std::string_view utf8);
void writeJsonDouble(QByteArray& out, double value);

template <class R> void writeRecordText(QByteArray& out, const R& record, MarshalContext& ctx);

template <class T> void writeFieldText(QByteArray& out, const T& value, MarshalContext& ctx)
{
    if constexpr (std::is_same_v<T, QString>) {
        writeJsonString(out, value);
    } else if constexpr (std::is_same_v<T, bool>) {
        out += value ? "true" : "false";
    } else if constexpr (std::is_same_v<T, qint32>) {
        out += QByteArray::number(value);
    } else if constexpr (std::is_same_v<T, double>) {
        writeJsonDouble(out, value);
    } else if constexpr (IsList<T>::value) {
        out += '[';
        bool first = true;
        for (const auto& element : value) {
            if (!first)
                out += ',';
            first = false;
            writeRecordText(out, element, ctx);
        }
        out += ']';
    } else {
        static_assert(sizeof(T) == 0, "unsupported record field type");
    }
}

template <class R> void writeRecordText(QByteArray& out, const R& record, MarshalContext& ctx)
{
    out += "{\"type\":\"";
    out += R::kUnit;
    out += '.';
    out += R::kClass;
    out += "\",\"id\":";
    out += QByteArray::number(ctx.nextId++);
    out += ",\"fields\":{";
    bool first = true;
    record.visitFields([&](const char* name, const auto& value) {
        if (!first)
            out += ',';
        first = false;
        out += '"';
        out += name;
        out += "\":";
        writeFieldText(out, value, ctx);
    });
    out += "}}";
}

} // namespace detail

// The wire text of a record (fields in declaration order); nullptr gives "null".
template <class R> void writeRecord(QByteArray& out, const R* record)
{
    if (!record) {
        out += "null";
        return;
    }
    detail::MarshalContext ctx;
    detail::writeRecordText(out, *record, ctx);
}

template <class R> QByteArray recordToJsonText(const R* record)
{
    QByteArray out;
    writeRecord(out, record);
    return out;
}

// A record as a marshalled object; nullptr gives JSON null.
template <class R> QJsonValue recordToJson(const R* record)
{
    if (!record)
        return QJsonValue(QJsonValue::Null);
    detail::MarshalContext ctx;
    return detail::marshal(*record, ctx);
}

template <class R> QJsonValue recordToJson(const R& record)
{
    return recordToJson(&record);
}

// Reads a record; JSON null gives an empty optional. Returns false with `error` set for anything
// that is not a well-formed object of type R.
template <class R>
bool recordFromJson(const QJsonValue& value, std::optional<R>& out, QString* error = nullptr)
{
    out.reset();
    if (value.isNull())
        return true;
    detail::UnmarshalContext ctx;
    R record;
    if (!detail::unmarshal(value, record, ctx)) {
        if (error)
            *error = ctx.error;
        return false;
    }
    out = std::move(record);
    return true;
}

} // namespace kestrova::json
