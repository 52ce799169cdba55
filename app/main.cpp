// The ordering client: theme, main window (whose creation runs the login), message loop.
#include "app/TForm1.h"
#include "app/Theme.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kestrova"));
    // The process ends through the exit notice, not by the last window closing.
    QApplication::setQuitOnLastWindowClosed(false);
    kestrova::applyTheme(app);

    kestrova::TForm1 form;
    form.showMaximized();
    return app.exec();
}
