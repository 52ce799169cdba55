/*
 * Formats numbers through their decimal text: the value's shortest decimal form is rounded digit
 * by digit by roundDecimalText. The pattern section chosen by sign, and by whether the rounded
 * result is zero, is read into a Picture. render then fills that Picture with the digits and the
 * locale's separators. Working on decimal digits rather than binary arithmetic is what makes 1.005
 * at two decimals round to 1.01. RoundTo2 runs the same path with kRoundFormat and parses the text
 * back.
 */
#include "NumberFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace kestrova {

namespace {

// One section of a display picture, read once.
struct Picture
{
    QString prefix;       // literal text before the first digit placeholder
    QString innerInteger; // literal text between integer placeholders (shown before the point)
    QString innerFraction;
    QString suffix; // literal text after the last placeholder
    int integerPlaces = 0;
    // In "#,###,##0.00" there are seven integer places and the first '0' is the seventh, so
    // minInteger is 1 and zero shows "0,00" under the Turkish locale; kRoundFormat has no '0'
    // there, so 0.13 shows ",13".
    int minInteger = 0; // digits from the first '0' of the integer part on
    int decimals = 0;
    // "#.0#" gives decimals 2 and minDecimals 1, so with '.' as point 2 shows "2.0" and 1.25 shows
    // "1.25".
    int minDecimals = 0; // up to the last '0' of the fraction
    bool grouping = false;
    bool hasDigits = false;
};

// A quote opens a span that only the same quote character closes, and ';' inside it does not
// split. A trailing ';' yields an empty last section, and a pattern without ';' yields one
// section, so the list is never empty.
QList<QStringView> splitSections(QStringView pattern)
{
    QList<QStringView> sections;
    qsizetype start = 0;
    QChar quote;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u';') {
            sections.append(pattern.mid(start, i - start));
            start = i + 1;
        }
    }
    sections.append(pattern.mid(start));
    return sections;
}

// Literal text waits in pending until a placeholder, the point or the end shows where it belongs:
// before any digit it joins the prefix; after one it goes to the inner text of the current part
// or, at the end, to the suffix. Quoted text loses its quotes, and an unclosed quote runs to the
// section's end. A second '.' is ignored, and ',' only turns grouping on.
Picture readPicture(QStringView section)
{
    Picture p;
    bool afterPoint = false;
    int firstZero = -1;
    QString pending; // literal text not yet known to be inner or suffix
    auto placeLiteral = [&](QString& target) {
        if (!p.hasDigits)
            p.prefix += pending;
        else
            target += pending;
        pending.clear();
    };
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section[i];
        if (c == u'"' || c == u'\'') {
            const qsizetype end = section.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? section.size() : end;
            pending += section.mid(i + 1, stop - i - 1);
            i = stop;
            continue;
        }
        if (c == u'#' || c == u'0') {
            placeLiteral(afterPoint ? p.innerFraction : p.innerInteger);
            p.hasDigits = true;
            if (afterPoint) {
                ++p.decimals;
                if (c == u'0')
                    p.minDecimals = p.decimals;
            } else {
                if (c == u'0' && firstZero < 0)
                    firstZero = p.integerPlaces;
                ++p.integerPlaces;
            }
        } else if (c == u',') {
            if (!afterPoint)
                p.grouping = true;
        } else if (c == u'.') {
            if (!afterPoint) {
                placeLiteral(p.innerInteger);
                afterPoint = true;
            }
        } else {
            pending += c;
        }
    }
    if (p.hasDigits)
        p.suffix = pending;
    else
        p.prefix += pending;
    p.minInteger = firstZero < 0 ? 0 : p.integerPlaces - firstZero;
    return p;
}

// Leading zeros are already stripped, so -0.004 rounded to two decimals counts as zero here.
bool showsZero(const DecimalDigits& d)
{
    return d.integer.isEmpty() &&
           std::all_of(d.fraction.cbegin(), d.fraction.cend(), [](QChar c) { return c == u'0'; });
}

// Pads the integer digits with zeros up to minInteger and inserts the group separator every three
// digits from the right. Trailing fraction zeros beyond minDecimals are dropped, and an empty
// fraction also drops the decimal point. The sign goes before the prefix.
QString render(const Picture& p, const DecimalDigits& d, bool withSign, const QLocale& locale)
{
    QString integer = d.integer;
    if (integer.size() < p.minInteger)
        integer.prepend(QString(p.minInteger - integer.size(), u'0'));
    if (p.grouping && integer.size() > 3) {
        const QString group = locale.groupSeparator();
        for (qsizetype at = integer.size() - 3; at > 0; at -= 3)
            integer.insert(at, group);
    }
    QString fraction = d.fraction;
    while (fraction.size() > p.minDecimals && fraction.endsWith(u'0'))
        fraction.chop(1);

    QString out;
    if (withSign)
        out += locale.negativeSign();
    out += p.prefix;
    if (p.hasDigits) {
        out += integer;
        out += p.innerInteger;
        if (!fraction.isEmpty())
            out += locale.decimalPoint() + fraction;
        out += p.innerFraction;
    }
    out += p.suffix;
    return out;
}

} // namespace

// std::to_chars with fixed format and no precision writes the shortest digits that read back as
// the same double. A finite value needs at most 309 integer digits or 324 places after the point,
// so 400 characters suffice.
QString shortestDecimalText(double value)
{
    if (!std::isfinite(value))
        return {};
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (result.ec != std::errc())
        return {};
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

// "9.995" at two decimals: the kept digits are "999"; the dropped '5' rounds up, every '9' turns
// to '0', and the carry runs off the front, so '1' is prepended, giving "1000", which splits into
// "10" and "00". The sign is kept aside, so rounding is half away from zero.
DecimalDigits roundDecimalText(QStringView text, int decimals)
{
    DecimalDigits d;
    decimals = std::max(decimals, 0);
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        d.negative = text[i] == u'-';
        ++i;
    }
    const qsizetype point = text.indexOf(u'.', i);
    QStringView integer = point < 0 ? text.mid(i) : text.mid(i, point - i);
    QStringView fraction = point < 0 ? QStringView() : text.mid(point + 1);

    // Keep the digits up to the last wanted decimal, then round on the first dropped one.
    QString digits = integer.toString() + fraction.left(decimals).toString();
    if (fraction.size() < decimals)
        digits += QString(decimals - fraction.size(), u'0');
    if (fraction.size() > decimals && fraction[decimals] >= u'5') {
        qsizetype k = digits.size() - 1;
        for (; k >= 0; --k) {
            if (digits[k] == u'9') {
                digits[k] = u'0';
            } else {
                digits[k] = QChar(digits[k].unicode() + 1);
                break;
            }
        }
        if (k < 0)
            digits.prepend(u'1');
    }
    d.fraction = digits.right(decimals);
    d.integer = digits.left(digits.size() - decimals);
    qsizetype lead = 0;
    while (lead < d.integer.size() && d.integer[lead] == u'0')
        ++lead;
    d.integer.remove(0, lead);
    if (showsZero(d))
        d.negative = false;
    return d;
}

QString formatFloat(QStringView pattern, double value, const QLocale& locale)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");

    const QList<QStringView> sections = splitSections(pattern);
    const QString text = shortestDecimalText(value);
    const bool negative = value < 0;
    // The negative section is used only when present and non-empty; otherwise negatives take the
    // positive section with the locale's minus in front.
    const bool ownNegative = negative && sections.size() > 1 && !sections[1].isEmpty();

    Picture picture = readPicture(ownNegative ? sections[1] : sections[0]);
    DecimalDigits digits = roundDecimalText(text, picture.decimals);
    if (showsZero(digits)) {
        // Zero takes the zero section when there is one, else the positive one; never "-0,00".
        if (sections.size() > 2 && !sections[2].isEmpty())
            picture = readPicture(sections[2]);
        else if (ownNegative)
            picture = readPicture(sections[0]);
        // The zero section may ask for a different number of decimals, so the text is rounded
        // again for it.
        digits = roundDecimalText(text, picture.decimals);
        digits.negative = false;
        return render(picture, digits, false, locale);
    }
    return render(picture, digits, negative && !ownNegative, locale);
}

// With the Turkish locale, 1234.567 formats as "1.234,57", loses its group separator and parses as
// 1234.57. When parsing fails, the value comes back unrounded.
double RoundTo2(double value, const QLocale& locale)
{
    if (!std::isfinite(value))
        return value;
    QString text = formatFloat(kRoundFormat, value, locale);
    text.remove(locale.groupSeparator());
    // The picture has no required integer digit: ",13" and "-,13" need their zero back to parse.
    const QString point = locale.decimalPoint();
    const QString minus = locale.negativeSign();
    if (text.startsWith(point))
        text.prepend(u'0');
    else if (text.startsWith(minus + point))
        text.insert(minus.size(), u'0');
    bool ok = false;
    const double parsed = locale.toDouble(text, &ok);
    return ok ? parsed : value;
}

} // namespace kestrova
