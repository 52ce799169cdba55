#pragma once

// The stock search's length rule, the same on both sides: the client refuses a shorter text before
// sending it, the server refuses it if it comes anyway.

#include <QStringView>

namespace kestrova {

inline constexpr int kEnAzAramaHarfi = 3;

// At least three characters that are not blanks, wherever the blanks are: "ABC", " A BC " pass,
// "A B" and "AB   " do not.
bool isSearchTextLongEnough(QStringView text);

} // namespace kestrova
