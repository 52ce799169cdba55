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
}
