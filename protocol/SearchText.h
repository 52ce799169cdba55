#pragma once

// The search text's rules, the same on both sides: the client folds what is typed and refuses a
// shorter text before sending it; the server folds what it stores and what it is asked, and refuses a
// short text if it comes anyway.

#include <QString>
#include <QStringView>

namespace kestrova {

inline constexpr int kEnAzAramaHarfi = 3;
// What the user is told about a shorter text ("Lütfen en az 3 harf giriniz !"), wherever it is refused.
QString kisaAramaUyarisi();

// At least three characters that are not blanks, wherever the blanks are: "ABC", " A BC " pass,
// "A B" and "AB   " do not.
bool isSearchTextLongEnough(QStringView text);

// One character folded: Turkish and circumflexed letters to their plain Latin upper case ("ğ" → "G",
// "ı", "i", "İ", "î" → "I", "â" → "A"), any other letter upper-cased with the plain (not Turkish) rules,
// one character for one (a letter whose upper case is longer, "ß", stays as it is).
QChar foldSearchChar(QChar c);
// Every character folded: "şöğüçı" → "SOGUCI". The length stays, so a cursor keeps its place.
QString foldForSearch(QStringView text);

} // namespace kestrova
