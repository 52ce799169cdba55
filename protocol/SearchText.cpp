/*
 * Folds search text into a plain upper-case form, one character for one, and applies the non-blank
 * character minimum that search text must meet.
 */
#include "protocol/SearchText.h"

namespace kestrova {

namespace {

struct Fold
{
    char16_t from;
    char16_t to;
};

// Lower- and upper-case forms map to the same plain capital. Plain "i" is not listed and reaches
// "I" through toUpper.
constexpr Fold kFolds[] = {
    {u'ğ', u'G'}, {u'Ğ', u'G'}, {u'ü', u'U'}, {u'Ü', u'U'}, {u'ş', u'S'}, {u'Ş', u'S'},
    {u'ö', u'O'}, {u'Ö', u'O'}, {u'ç', u'C'}, {u'Ç', u'C'}, {u'ı', u'I'}, {u'İ', u'I'},
    {u'â', u'A'}, {u'Â', u'A'}, {u'î', u'I'}, {u'Î', u'I'}, {u'û', u'U'}, {u'Û', u'U'},
};

} // namespace

bool isSearchTextLongEnough(QStringView text)
{
    int letters = 0;
    for (const QChar c : text) {
        // Blanks are skipped wherever they fall, so " A BC " reaches three at "C".
        if (!c.isSpace() && ++letters >= kEnAzAramaHarfi)
            return true;
    }
    return false;
}

QString kisaAramaUyarisi()
{
    return QStringLiteral("Lütfen en az %1 harf giriniz !").arg(kEnAzAramaHarfi);
}

QChar foldSearchChar(QChar c)
{
    for (const Fold& f : kFolds) {
        if (c.unicode() == f.from)
            return QChar(f.to);
    }
    const QChar upper = c.toUpper();
    // A null upper case keeps the original character.
    return upper.isNull() ? c : upper;
}

QString foldForSearch(QStringView text)
{
    // Every slot is overwritten below, so the uninitialized buffer is never read.
    QString out(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = foldSearchChar(text[i]);
    return out;
}

} // namespace kestrova
