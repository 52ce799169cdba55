#pragma once

// The search field's text rules: Turkish letters folded to their unaccented Latin forms while the
// text is typed or pasted, shown in upper case, and at least three letters before a search runs (the server's
// own rule).

#include "protocol/SearchText.h" // isSearchTextLongEnough, shared with the server

#include <QString>
#include <QValidator>

class QLineEdit;

namespace kestrova {

// "ğ" → "g", "Ş" → "S", "ı" → "I", …; any other character comes back unchanged.
QChar foldSearchChar(QChar c);
// Every character folded, then upper-cased with the plain (not Turkish) rules, so that the server
// receives unaccented upper-case Latin letters: "şöğüçı" → "SOGUCI", "i" → "I".
QString foldSearchText(const QString& text);

// Folds whatever enters the field (typing, pasting, dropping) and keeps the cursor where it was.
class SearchTextValidator final : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};
void installSearchTextRules(QLineEdit* edit);

} // namespace kestrova
