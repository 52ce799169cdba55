// Prints the identifier this computer signs in with, and the facts stamped beside it.
#include "model/identity/Identity.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    if (app.arguments().contains(u"--all"_qs)) {
        out << "computer: " << kestrova::GetComputerNameText() << '\n'
            << "user: " << kestrova::GetWindowsUserName() << '\n'
            << "address: " << kestrova::GetLocalAddress() << '\n'
            << "adapter: " << kestrova::GetMacAddress() << '\n'
            << "machine id: ";
    }
    out << kestrova::GetMachineId() << '\n';
    return 0;
}
