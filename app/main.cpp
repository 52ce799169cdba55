// The ordering client: theme, main window (whose creation runs the login), message loop.
#include "app/TForm1.h"
#include "app/Tgirisform.h"
#include "app/Theme.h"
#include "common/Turkish.h"
#include "remote/ServerAddress.h"
#include "screen/AppSupport.h"

#include <QApplication>
#include <QScreen>
#include <cstdio>
#include <cstring>

static_assert(KESTROVA_VERSION == kestrova::Tgirisform::kClientVersion,
              "the package's version and the client version the login compares must agree");

int main(int argc, char** argv)
{
    // Before the application object: --version needs no display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("kestrova %d\n", KESTROVA_VERSION);
            return 0;
        }
    }
    // The web view of the virtual-POS tab shares its GL context with the windows.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kestrova"));
    // Turkish numbers and dates even on an English desktop.
    kestrova::useTurkishConventions();
    // The process ends through the exit notice, not by the last window closing.
    QApplication::setQuitOnLastWindowClosed(false);
    // A mistyped --server or --web is reported before any window opens.
    QStringList args = QApplication::arguments();
    kestrova::ServerAddress address;
    QString error;
    if (!kestrova::resolveServerAddress(args, address, &error)) {
        std::fprintf(stderr, "kestrova: %s\n", qPrintable(error));
        return 2;
    }
    kestrova::applyTheme(app);
    // The file dialogs and standard buttons speak Turkish like the rest of the program.
    if (!kestrova::loadQtTranslations())
        std::fprintf(stderr,
                     "kestrova: Qt's Turkish translations are not installed (qt6-translations-l10n)\n");

    kestrova::TForm1 form;
    // Without a window manager (a bare X server, kiosk sessions) "maximised" is only a request that
    // nobody grants: start with the screen's work area so the window fills it either way.
    if (const QScreen* screen = form.screen())
        form.setGeometry(screen->availableGeometry());
    form.showMaximized();
    return app.exec();
}
