#include "catalogue/StockSearchText.h"

#include <QLineEdit>

namespace kestrova {

QValidator::State SearchTextValidator::validate(QString& input, int& pos) const
{
    Q_UNUSED(pos); // the fold keeps the length, so the cursor stays right
    input = foldForSearch(input);
    return Acceptable;
}

void installSearchTextRules(QLineEdit* edit)
{
    edit->setValidator(new SearchTextValidator(edit));
}

} // namespace kestrova
