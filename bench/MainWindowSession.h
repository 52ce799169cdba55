#pragma once

// The real main window, signed in against a BenchServer, for figures of what a user sees: this
// computer is registered as the demo dealer, the login is remembered in a settings folder of the
// server's temporary folder, "Giriş" is pressed as soon as the login dialog shows, and the program
// waits (runUntil, whenStartedUp) until the window's start-up is over.
// Header-only; the program links kestrova_app.

#include "app/TForm1.h"
#include "app/Tgirisform.h"
#include "bench/BenchServer.h"
#include "common/Folders.h"
#include "common/IniFile.h"
#include "model/identity/Identity.h"
#include "tests/support/WhenShown.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <functional>

namespace kestrova::bench {

// Calls `f` with the first visible top-level widget of type T once (the tests' wait, polled every
// millisecond, without a time limit).
template <class T, class F> void whenShown(F f)
{
    test::whenShown<T>(qApp, std::move(f), 0, 1);
}

// Rejects every dialog of type T as soon as it shows (the opening advert, say), for the whole run.
template <class T> void dismissWhenShown()
{
    auto* timer = new QTimer(qApp);
    timer->setInterval(2);
    QObject::connect(timer, &QTimer::timeout, [] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* t = dynamic_cast<T*>(w); t && t->isVisible())
                t->reject();
        }
    });
    timer->start();
}

// Registers this computer as `user` and points the client (server address, settings folder) at
// `server`, with the login remembered. Call before the main window is made; false when the server
// refused the registration.
inline bool prepareSignIn(BenchServer& server, const QString& user = QStringLiteral("DEMO"),
                          const QString& password = QStringLiteral("1234"))
{
    if (!server.registerMachine(GetMachineId(), user))
        return false;
    const QTemporaryDir& dir = server.folder();
    qputenv("KESTROVA_SERVER", server.hostPort().toUtf8());
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
    qputenv("HOME", dir.path().toUtf8());
    const QString folder = dir.filePath(QStringLiteral("config/kestrova"));
    QDir().mkpath(folder);
    IniFile ini(QDir(folder).filePath(QStringLiteral("ayar.ini")));
    writeLogin(ini, user, password, true);
    ini.save();
    return true;
}

// Presses "Giriş" on the login dialog once it shows.
inline void signInWhenAsked()
{
    whenShown<Tgirisform>([](Tgirisform* d) { d->Button1Click(); });
}

// Runs the event loop until `done` or `timeoutMs` (0: no limit), checked every millisecond by a timer,
// so that the wait itself neither holds the UI thread nor spins; false on the timeout.
inline bool runUntil(const std::function<bool()>& done, int timeoutMs = 0)
{
    if (done())
        return true;
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(1);
    bool reached = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        reached = done();
        if (reached || (timeoutMs > 0 && clock.elapsed() > timeoutMs))
            loop.quit();
    });
    poll.start();
    loop.exec();
    return reached;
}

// Whether the main window's start-up is over: signed in, header and tab counters filled.
inline bool startedUp(const TForm1& form)
{
    return form.startupDone();
}

// Calls `f(form)` once, as soon as a main window has finished its start-up, from the event loop (also
// while the window's constructor still runs the login).
template <class F> void whenStartedUp(F f)
{
    auto* timer = new QTimer(qApp);
    timer->setInterval(1);
    QObject::connect(timer, &QTimer::timeout, [timer, f] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* form = dynamic_cast<TForm1*>(w); form && startedUp(*form)) {
                timer->stop();
                timer->deleteLater();
                f(*form);
                return;
            }
        }
    });
    timer->start();
}

} // namespace kestrova::bench
