#include "protocol/SearchText.h"

namespace kestrova {

bool isSearchTextLongEnough(QStringView text)
{
    int letters = 0;
    for (const QChar c : text) {
        if (!c.isSpace() && ++letters >= kEnAzAramaHarfi)
            return true;
    }
    return false;
}

} // namespace kestrova
