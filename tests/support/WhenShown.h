#pragma once

// Acting on a window as soon as it shows, from the event loop (modal dialogs included): the tests'
// drivers and the benchmarks' sign-in use the same wait.

#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace kestrova::test {

// Calls `action` with the first visible top-level widget of type T as soon as there is one, once.
// Gives up after `timeoutMs` (0: never). The polling timer is a child of `parent` (deleting it
// cancels the wait).
template <class T, class F>
QTimer* whenShown(QObject* parent, F action, int timeoutMs = 30000, int intervalMs = 10)
{
    auto* timer = new QTimer(parent);
    timer->setInterval(intervalMs);
    QObject::connect(timer, &QTimer::timeout, [timer, action, timeoutMs, intervalMs, elapsed = 0]() mutable {
        elapsed += intervalMs;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* t = dynamic_cast<T*>(w); t && t->isVisible()) {
                timer->stop();
                timer->deleteLater();
                action(t);
                return;
            }
        }
        if (timeoutMs > 0 && elapsed > timeoutMs) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
    return timer;
}

} // namespace kestrova::test
