#include "RecordJson.h"

#include <cmath>

#include <QLocale>

namespace kestrova::json::detail {

void writeJsonString(QByteArray& out, QStringView text)
{
    const QByteArray utf8 = text.toUtf8();
    writeJsonUtf8String(out, std::string_view(utf8.constData(), size_t(utf8.size())));
}

void writeJsonUtf8String(QByteArray& out, std::string_view utf8)
{
    // Runs of characters that need no escape are copied in one piece.
    const char* p = utf8.data();
    const char* end = p + utf8.size();
    out.reserve(out.size() + qsizetype(utf8.size()) + 2);
    out += '"';
    const char* run = p;
    for (; p < end; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(run, p - run);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default: {
            static const char hex[] = "0123456789abcdef";
            const char escape[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
            out.append(escape, 6);
        }
        }
        run = p + 1;
    }
    out.append(run, end - run);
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
