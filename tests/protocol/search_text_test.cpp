// The search text's length rule that the client's search field and the server's search share.

#include "protocol/SearchText.h"

#include <QString>
#include <gtest/gtest.h>

using namespace kestrova;

TEST(SearchText, ThreeCharactersThatAreNotBlanks)
{
    const std::pair<const char16_t*, bool> cases[] = {
        {u"", false},    {u"AB", false},    {u"AB   ", false},  {u"   AB", false},
        {u"A B", false}, {u" A B ", false}, {u"A\tB\n", false}, {u"12 ", false},
        {u"ABC", true},  {u" ABC ", true},  {u"A B C", true},   {u" A BC ", true},
        {u"123", true},  {u"ŞÖĞ", true},    {u"FR.", true},     {u"A\u00a0BC", true},
    };
    for (const auto& [text, ok] : cases)
        EXPECT_EQ(isSearchTextLongEnough(QString::fromUtf16(text)), ok)
            << QString::fromUtf16(text).toStdString();
    // The warning says the same number as the rule.
    EXPECT_EQ(kisaAramaUyarisi(), QStringLiteral("Lütfen en az 3 harf giriniz !"));
}

// What the client's search field sends and what the server's index holds: the same fold (the
// field's typing and pasting are tested with the stock search).
TEST(SearchText, FoldsTurkishAndCircumflexedLettersToPlainUpperCase)
{
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"şöğüçı", u"SOGUCI"},
        {u"ŞÖĞÜÇİ", u"SOGUCI"},
        {u"ğüşöçĞÜŞİÖÇı", u"GUSOCGUSIOCI"},
        {u"i", u"I"},
        {u"ı", u"I"},
        {u"İ", u"I"},
        {u"âîû", u"AIU"},
        {u"ÂÎÛ", u"AIU"},
        {u"kâğıt", u"KAGIT"},
        {u"fren balatası", u"FREN BALATASI"},
        {u"DB.10001 x", u"DB.10001 X"},
        {u"  abc  ", u"  ABC  "},
        {u"ß", u"ß"},
        {u"é", u"É"},
        {u"", u""},
    };
    for (const auto& [in, expected] : cases) {
        const QString text = QString::fromUtf16(in);
        const QString folded = foldForSearch(text);
        EXPECT_EQ(folded, QString::fromUtf16(expected)) << text.toStdString();
        EXPECT_EQ(folded.size(), text.size()) << text.toStdString();
        EXPECT_EQ(foldForSearch(folded), folded) << "folding twice changes nothing: " << text.toStdString();
    }
}
