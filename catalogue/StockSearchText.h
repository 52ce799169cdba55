#pragma once

// The search field's text rules: Turkish letters folded to their unaccented Latin forms while the
// text is typed or pasted, shown in upper case, and at least three letters before a search runs. Both
// rules are the server's own (protocol/SearchText.h).

#include "protocol/SearchText.h" // foldForSearch, isSearchTextLongEnough, shared with the server

#include <QString>
#include <QValidator>

class QLineEdit;

namespace kestrova {

// Folds whatever enters the field (typing, pasting, dropping) and keeps the cursor where it was.
class SearchTextValidator final : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};
void installSearchTextRules(QLineEdit* edit);

} // namespace kestrova
