#pragma once

// Every dialog of the program opened one after another, as the tests that walk them need it: with
// what it shows at its opening and a connection to a port where nothing listens (nothing loads).

#include "model/Records.h"

#include <QDialog>
#include <QStringList>
#include <functional>

namespace kestrova {
class ServerConnection;
}

namespace kestrova::test {

struct DialogExpect
{
    const char* name;
    QString firstFocus;        // object name of the control focused at the opening
    bool enterHandledByFields; // Enter acts in the fields themselves (no default button needed)
    bool escapeEndsProgram;    // Escape is "Vazgeç", which ends the program (not run here)
};

// Calls `visit` with each dialog while it exists (not yet shown); `bagc` goes nowhere.
void forEveryDialog(ServerConnection& bagc, TSonucBilgisi& bilgi,
                    const std::function<void(QDialog&, const DialogExpect&)>& visit);

// The controls under `root` that are shown, enabled and take the focus (by Tab or by a click) but
// have no accessible name (texts shown for reading aside), described as "class 'name' (objectName)".
QStringList unnamedFocusableControls(QWidget* root);

} // namespace kestrova::test
