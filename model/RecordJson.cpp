#include "RecordJson.h"

#include <cmath>
#include <cstdio>

#include <QLocale>

namespace kestrova::json::detail {

void writeJsonString(QByteArray& out, QStringView text)
{
    const QByteArray utf8 = text.toUtf8();
    out.reserve(out.size() + utf8.size() + 2);
    out += '"';
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

void writeJsonDouble(QByteArray& out, double value)
{
    if (!std::isfinite(value)) {
        out += '0'; // JSON has no NaN or infinity
        return;
    }
    if (value == std::trunc(value) && std::fabs(value) < 1e15) {
        out += QByteArray::number(qint64(value));
        return;
    }
    // shortest text that reads back to the same double
    out += QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
}

} // namespace kestrova::json::detail
