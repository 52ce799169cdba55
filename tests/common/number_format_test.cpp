/*
 * Checks the picture-based number formatter under a Turkish and a US English locale, together with
 * the helpers shortestDecimalText, roundDecimalText and RoundTo2. Each parameterised case gives
 * one pattern, one value and the text expected under each locale, so the two expected strings
 * differ only in their group and decimal separators. The expectations require rounding half away
 * from zero on the shortest decimal text of the double rather than on its binary value. They also
 * require that a value which rounds to zero loses its minus sign.
 */
#include "common/NumberFormat.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace kestrova;

namespace {

const QLocale kTurkish(QLocale::Turkish, QLocale::Turkey);
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

struct FormatCase
{
    // UTF-16 literals let Turkish letters sit in patterns and results unchanged;
    // QString::fromUtf16 turns the expected text into a QString for comparison.
    const char16_t* pattern;
    double value;
    const char16_t* turkish;
    const char16_t* english;
};

class FormatFloatTest : public ::testing::TestWithParam<FormatCase>
{
};

TEST_P(FormatFloatTest, UsesTheLocaleSeparators)
{
    const FormatCase& c = GetParam();
    const QStringView pattern(c.pattern);
    // The pattern and value are streamed after each check so a failure names the case that broke.
    EXPECT_EQ(formatFloat(pattern, c.value, kTurkish), QString::fromUtf16(c.turkish))
        << pattern.toString().toStdString() << " " << c.value;
    EXPECT_EQ(formatFloat(pattern, c.value, kEnglish), QString::fromUtf16(c.english))
        << pattern.toString().toStdString() << " " << c.value;
}

// Worked cases: 1.005 is stored slightly below 1.005 yet must give 1,01, because its shortest text
// "1.005" is what gets rounded. 999.999 carries into a new group, giving 1.000,00. -0.001 rounds
// to zero and drops its minus. "#,###,##.00" has no required integer digit, so zero prints as
// ",00". A section after ';' serves negatives and a third section serves zero. Quoted text is
// copied as it stands.
INSTANTIATE_TEST_SUITE_P(
    Pictures, FormatFloatTest,
    ::testing::Values(FormatCase{u"#,###,##0.00", 0, u"0,00", u"0.00"},
                      FormatCase{u"#,###,##0.00", 1234567.891, u"1.234.567,89", u"1,234,567.89"},
                      FormatCase{u"#,###,##0.00", 999.999, u"1.000,00", u"1,000.00"},
                      FormatCase{u"#,###,##0.00", 1.005, u"1,01", u"1.01"},
                      FormatCase{u"#,###,##0.00", -1234.5, u"-1.234,50", u"-1,234.50"},
                      FormatCase{u"#,###,##0.00", -0.001, u"0,00", u"0.00"},
                      FormatCase{u"#,###,##0.00", 0.125, u"0,13", u"0.13"},
                      FormatCase{u"#,###,##0.00", 123456789012.5, u"123.456.789.012,50",
                                 u"123,456,789,012.50"},
                      FormatCase{u"#,###,##00.00", 5.5, u"05,50", u"05.50"},
                      FormatCase{u"#,###,##00.00", 12345.678, u"12.345,68", u"12,345.68"},
                      FormatCase{u"#,###,##.00", 0, u",00", u".00"},
                      FormatCase{u"#,###,##.00", -0.125, u"-,13", u"-.13"},
                      FormatCase{u"#,###,##.00", 2.675, u"2,68", u"2.68"},
                      FormatCase{u",0.00 TL;-,0.00 TL", 1500, u"1.500,00 TL", u"1,500.00 TL"},
                      FormatCase{u",0.00 TL;-,0.00 TL", -1500.255, u"-1.500,26 TL", u"-1,500.26 TL"},
                      FormatCase{u",0.00 TL;-,0.00 TL", -0.004, u"0,00 TL", u"0.00 TL"},
                      FormatCase{u"0.0#", 2.5, u"2,5", u"2.5"}, FormatCase{u"0.0#", 2.567, u"2,57", u"2.57"},
                      FormatCase{u"0", 2.5, u"3", u"3"}, FormatCase{u"0;(0);\"sıfır\"", -7, u"(7)", u"(7)"},
                      FormatCase{u"0;(0);\"sıfır\"", 0, u"sıfır", u"sıfır"},
                      FormatCase{u"\"Toplam: \"#,##0", 1234, u"Toplam: 1.234", u"Toplam: 1,234"}));

// The expected texts hold no separators or decimals, so NaN and infinity come back as fixed words
// rather than being laid out by the picture.
TEST(FormatFloat, NonFiniteValuesDoNotBreakTheText)
{
    EXPECT_EQ(formatFloat(kMoneyFormat, std::numeric_limits<double>::quiet_NaN(), kTurkish), u"NaN");
    EXPECT_EQ(formatFloat(kMoneyFormat, -std::numeric_limits<double>::infinity(), kTurkish), u"-INF");
}

TEST(FormatFloat, HugeAndTinyValuesKeepAllTheirDigits)
{
    // 1e20 must print all twenty-one digits with no exponent, and 5e-324, the smallest positive
    // double, must round to 0.00 instead of failing.
    EXPECT_EQ(formatFloat(u"0", 1e20, kEnglish), u"100000000000000000000");
    EXPECT_EQ(formatFloat(u"0.00", 5e-324, kEnglish), u"0.00");
}

TEST(ShortestDecimalText, IsTheTextPeopleWrite)
{
    // This is the shortest text that reads back to the same double: 1.005 comes back as written,
    // while 0.1 + 0.2 needs seventeen significant digits because it is not the double nearest 0.3.
    EXPECT_EQ(shortestDecimalText(1.005), u"1.005");
    EXPECT_EQ(shortestDecimalText(-0.125), u"-0.125");
    EXPECT_EQ(shortestDecimalText(1234567.891), u"1234567.891");
    EXPECT_EQ(shortestDecimalText(0.1 + 0.2), u"0.30000000000000004");
}

TEST(RoundDecimalText, CarriesThroughNines)
{
    // Trace of -999.995 to two places: the third decimal 5 rounds up and carries through every
    // nine into 1000.00, and the sign stays. -0.004 rounds to zero, so the sign is dropped and the
    // integer part is left empty rather than "0".
    const DecimalDigits d = roundDecimalText(u"-999.995", 2);
    EXPECT_TRUE(d.negative);
    EXPECT_EQ(d.integer, u"1000");
    EXPECT_EQ(d.fraction, u"00");
    const DecimalDigits zero = roundDecimalText(u"-0.004", 2);
    EXPECT_FALSE(zero.negative);
    EXPECT_EQ(zero.integer, u"");
    EXPECT_EQ(zero.fraction, u"00");
}

struct RoundCase
{
    double value;
    double expected;
};

class RoundTo2Test : public ::testing::TestWithParam<RoundCase>
{
};

// RoundTo2 takes a locale but must return the same double under both, so the locale may not
// influence the rounding itself.
TEST_P(RoundTo2Test, RoundsHalfAwayFromZeroUnderBothLocales)
{
    const RoundCase& c = GetParam();
    EXPECT_EQ(RoundTo2(c.value, kTurkish), c.expected) << c.value;
    EXPECT_EQ(RoundTo2(c.value, kEnglish), c.expected) << c.value;
}

// 0.125 is exact in binary and still rounds up to 0.13, half away from zero. 999999.995 carries to
// a whole million. 0.1 + 0.2 must equal the literal 0.3. EXPECT_EQ treats -0.0 and 0 as equal, so
// the sign of a zero result goes unchecked.
INSTANTIATE_TEST_SUITE_P(Money, RoundTo2Test,
                         ::testing::Values(RoundCase{0.125, 0.13}, RoundCase{1.005, 1.01},
                                           RoundCase{2.675, 2.68}, RoundCase{-0.125, -0.13},
                                           RoundCase{1234567.891, 1234567.89}, RoundCase{2.004, 2},
                                           RoundCase{0, 0}, RoundCase{1234.5, 1234.5}, RoundCase{0.005, 0.01},
                                           RoundCase{-2.004, -2}, RoundCase{0.1 + 0.2, 0.3},
                                           RoundCase{999999.995, 1000000}, RoundCase{-0.001, 0}));

TEST(RoundTo2, NonFiniteValuesComeBackUnchanged)
{
    // NaN is tested with isnan because it never compares equal to itself.
    EXPECT_TRUE(std::isnan(RoundTo2(std::numeric_limits<double>::quiet_NaN(), kTurkish)));
    EXPECT_EQ(RoundTo2(std::numeric_limits<double>::infinity(), kTurkish),
              std::numeric_limits<double>::infinity());
}

} // namespace
