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
    const double magnitude = std::fabs(value);
    if (value == std::trunc(value) && magnitude < 1e15) {
        out += QByteArray::number(qint64(value));
        return;
    }
    // Most values are amounts with a few decimals. When v is exactly the double nearest to n / 10^k,
    // the k-decimal text of n is the shortest that reads back to v (doubles below 1e9 lie far closer
    // together than 10^-k, so no shorter text can land on the same one), which is what the general
    // route below would find, only much slower.
    if (magnitude >= 1e-3 && magnitude < 1e9) {
        static constexpr double kScale[] = {10.0, 100.0, 1000.0, 10000.0};
        for (int k = 0; k < 4; ++k) {
            const double scaled = std::round(value * kScale[k]);
            if (scaled / kScale[k] != value)
                continue;
            char text[32];
            char* w = text + sizeof text;
            auto digits = static_cast<quint64>(std::fabs(scaled));
            for (int place = 0; place <= k + 1 || digits != 0; ++place) {
                if (place == k + 1)
                    *--w = '.';
                *--w = char('0' + digits % 10);
                digits /= 10;
            }
            if (value < 0)
                *--w = '-';
            // The last decimal is not 0 (else a shorter k would have matched), so nothing to strip.
            out.append(w, text + sizeof text - w);
            return;
        }
    }
    // shortest text that reads back to the same double
    out += QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
}

} // namespace kestrova::json::detail
