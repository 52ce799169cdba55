#include "catalogue/StockSearchText.h"

#include <QLineEdit>

namespace kestrova {

namespace {

struct Fold
{
    char16_t from;
    char16_t to;
};

constexpr Fold kFolds[] = {
    {u'ğ', u'g'}, {u'ü', u'u'}, {u'ş', u's'}, {u'ö', u'o'}, {u'ç', u'c'}, {u'Ğ', u'G'},
    {u'Ü', u'U'}, {u'Ş', u'S'}, {u'İ', u'I'}, {u'Ö', u'O'}, {u'Ç', u'C'}, {u'ı', u'I'},
};

} // namespace

QChar foldSearchChar(QChar c)
{
    for (const Fold& f : kFolds) {
        if (c.unicode() == f.from)
            return QChar(f.to);
    }
    return c;
}

QString foldSearchText(const QString& text)
{
    QString out = text;
    for (QChar& c : out) {
        c = foldSearchChar(c);
        // one character for one: letters whose upper case is longer (ß) stay as they are
        const QChar upper = c.toUpper();
        if (!upper.isNull())
            c = upper;
    }
    return out;
}

QValidator::State SearchTextValidator::validate(QString& input, int& pos) const
{
    Q_UNUSED(pos); // the fold keeps the length, so the cursor stays right
    input = foldSearchText(input);
    return Acceptable;
}

void installSearchTextRules(QLineEdit* edit)
{
    edit->setValidator(new SearchTextValidator(edit));
}

} // namespace kestrova
