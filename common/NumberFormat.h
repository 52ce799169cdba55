#pragma once

#include <QLocale>
#include <QString>
#include <QStringView>

namespace kestrova {

// Display pictures of money and quantity columns.
inline constexpr QStringView kMoneyFormat = u"#,###,##0.00";  // float columns, amount labels
inline constexpr QStringView kTotalFormat = u"#,###,##00.00"; // grand totals, price previews
inline constexpr QStringView kRoundFormat = u"#,###,##.00";   // used by RoundTo2 only
inline constexpr QStringView kLiraFormat = u",0.00 TL;-,0.00 TL";

// Formats `value` with a display picture: '#' optional digit, '0' required digit, ',' anywhere in the
// integer part turns on thousands grouping, '.' places the decimal separator; up to three sections
// separated by ';' (positive;negative;zero; a negative section brings its own sign); text in quotes and
// any other character is kept literally. The separators shown are the locale's. Rounding is half away
// from zero on the value's shortest decimal form, so 1.005 with two decimals shows 1.01.
// Exponent pictures are not supported (E is literal). NaN and infinities give "NaN", "INF", "-INF".
QString formatFloat(QStringView pattern, double value, const QLocale& locale = QLocale());

// `value` rounded to two decimals, half away from zero on its shortest decimal form:
// formatted with kRoundFormat, group separators removed, parsed back with `locale`.
// Non-finite values come back unchanged.
double RoundTo2(double value, const QLocale& locale = QLocale());

// The shortest decimal text that reads back as `value`, without exponent and with '.' ("1.005",
// "1234567.891", "-0.125", "100000000000000000000"). Empty for NaN and infinities.
QString shortestDecimalText(double value);

// Rounds a plain decimal text ("-12.345") to `decimals` places, half away from zero, by digit
// arithmetic. Answers the digits before and after the point (no sign) and whether it is negative;
// a result of zero is never negative.
struct DecimalDigits
{
    bool negative = false;
    QString integer;  // no leading zeros; empty for zero
    QString fraction; // exactly `decimals` digits
};
DecimalDigits roundDecimalText(QStringView text, int decimals);

} // namespace kestrova
