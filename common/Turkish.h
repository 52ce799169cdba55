#pragma once

// The product's Turkish conventions, whatever the desktop is set to: a dealer's machine may run an
// English desktop, yet numbers read "31.480,70", dates "13.12.2026" and lists sort Ç after C.

#include <QCollator>
#include <QLocale>
#include <QStringView>

namespace kestrova {

class MemTable;

// tr_TR.
QLocale turkishLocale();

// Makes tr_TR the default locale of the process: every number, date and collation that does not name
// a locale of its own follows it. Called once at start, before the first window.
void useTurkishConventions();

// Turkish alphabetical order (C < Ç < D, G < Ğ, I < İ, O < Ö, S < Ş, U < Ü), case ignored.
QCollator turkishCollator();

// Reorders the rows of `table` by the text of `column` in Turkish alphabetical order; rows with equal
// texts keep their order. A table without that column is left as it is. Observers see one reset.
void sortRowsByText(MemTable& table, QStringView column);

} // namespace kestrova
