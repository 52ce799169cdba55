#pragma once

// What an announcement or an opening advert can carry: its picture as hexadecimal text, and an
// action text that jumps to a tab, opens a web address or runs a stock search.

#include <QByteArray>
#include <QString>
#include <optional>

namespace kestrova {

class ScreenHost;

// The action texts that open a tab instead of searching; compared as stored, case and blanks included.
inline constexpr char16_t kKampanyaToken[] = u"#KAMPANYA#";
inline constexpr char16_t kYeniToken[] = u"#YENİ#";

// Bytes from hexadecimal text, two characters a byte from the start, either letter case; a final
// single character is a byte of its own. Nothing when a character is not a hexadecimal digit.
std::optional<QByteArray> HexCoz(const QString& text);

// A text whose first four characters are "http" is handed to the shell's "open" (the browser);
// true then, false for any other text.
bool AdresAc(const QString& text);

// Applies an action text: "#KAMPANYA#" and "#YENİ#" make their tab the current one (which loads
// it), a web address is opened, any other text runs a stock search with it. A blank text does nothing.
void AramaUygula(ScreenHost& host, const QString& text);

} // namespace kestrova
