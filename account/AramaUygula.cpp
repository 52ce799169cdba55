/*
 * Turns announcement data into actions. hexDigit and HexCoz decode a hexadecimal picture text into
 * bytes, and AdresAc hands a web address to the shell. AramaUygula tries, in order, a tab token, a
 * web address, the host's stock search, and finally a typed search through the search box and its
 * button.
 */
#include "account/AramaUygula.h"

#include "common/Shell.h"
#include "screen/ScreenHost.h"

#include <QLineEdit>
#include <QPushButton>

namespace kestrova {

namespace {

// Gives the value 0..15 of one hexadecimal digit in either case, so 'b' and 'B' both give 11; any
// other character gives -1.
int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

} // namespace

std::optional<QByteArray> HexCoz(const QString& text)
{
    QByteArray bytes;
    bytes.reserve((text.size() + 1) / 2);
    // Example: "4a1" gives 0x4A from "4a", then the lone "1" gives 0x01. An empty text gives an
    // empty array, not nothing.
    for (qsizetype i = 0; i < text.size(); i += 2) {
        const int high = hexDigit(text[i]);
        if (high < 0)
            return std::nullopt;
        if (i + 1 == text.size()) {
            bytes.append(char(high)); // the last odd character stands alone
            break;
        }
        const int low = hexDigit(text[i + 1]);
        if (low < 0)
            return std::nullopt;
        bytes.append(char(high * 16 + low));
    }
    return bytes;
}

bool AdresAc(const QString& text)
{
    if (!text.startsWith(QLatin1String("http")))
        return false;
    Shell::instance().open(text);
    return true;
}

void AramaUygula(ScreenHost& host, const QString& text)
{
    if (text.trimmed().isEmpty())
        return;
    if (text == QStringView(kKampanyaToken))
        host.setTab(Tab::KampanyaliStoklar);
    else if (text == QStringView(kYeniToken))
        host.setTab(Tab::YeniStoklar);
    else if (!AdresAc(text) && !host.StokAra(text)) {
        // No entry point for it: the search runs as typed, the text in the box and then "Ara".
        host.araedit()->setText(text);
        host.aratus()->click();
    }
}

} // namespace kestrova
