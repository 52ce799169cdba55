// Drives the real `kestrova` program in the binary tests: loaded with LD_PRELOAD, it reads the steps
// from KESTROVA_DRIVE when the application object is created and performs them one by one, each as
// soon as its target is on screen. The program itself has no test code.
//
// Steps, separated by ';':
//   click:WINDOW/CHILD   click the enabled button (or action) CHILD of the visible window WINDOW
//   button:TEXT          click the visible button with text TEXT in any visible dialog
//   tab:WINDOW/TEXT      wait until a tab of WINDOW has a caption containing TEXT
//   show:WINDOW/TEXT     make the tab of WINDOW whose caption contains TEXT the current one
//   shot:WINDOW/FILE     save a picture of WINDOW to FILE
//   close:WINDOW         close the visible window WINDOW
//   wait:MS              let MS milliseconds pass
// Windows and children are named by object name. Every step prints "step N done" as it is performed.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <functional>

namespace {

QWidget* visibleWindow(const QString& name)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->objectName() == name)
            return w;
    }
    return nullptr;
}

using Action = std::function<void()>;

// The step's action once its target is there; empty while it is not. A step that only waits
// answers a no-op.
Action ready(const QString& step)
{
    const qsizetype colon = step.indexOf(u':');
    const QString kind = step.left(colon);
    const QString arg = step.mid(colon + 1);
    const QString window = arg.section(u'/', 0, 0);
    const QString rest = arg.section(u'/', 1);
    if (kind == u"click") {
        QWidget* w = visibleWindow(window);
        if (!w)
            return {};
        if (auto* b = w->findChild<QAbstractButton*>(rest); b && b->isVisible() && b->isEnabled())
            return [b] { b->click(); };
        if (auto* a = w->findChild<QAction*>(rest); a && a->isEnabled())
            return [a] { a->trigger(); };
        return {};
    }
    if (kind == u"button") {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible())
                continue;
            for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) {
                if (b->isVisible() && b->isEnabled() && b->text().remove(u'&') == arg)
                    return [b] { b->click(); };
            }
        }
        return {};
    }
    if (kind == u"tab" || kind == u"show") {
        QWidget* w = visibleWindow(window);
        if (!w)
            return {};
        for (QTabWidget* tabs : w->findChildren<QTabWidget*>()) {
            for (int i = 0; i < tabs->count(); ++i) {
                if (!tabs->tabText(i).contains(rest))
                    continue;
                if (kind == u"tab")
                    return [] {};
                return [tabs, i] { tabs->setCurrentIndex(i); };
            }
        }
        return {};
    }
    if (kind == u"shot") {
        QWidget* w = visibleWindow(window);
        if (!w)
            return {};
        return [w, rest] {
            if (!w->grab().save(rest))
                std::fprintf(stderr, "driver: cannot save %s\n", qPrintable(rest));
        };
    }
    if (kind == u"wait") {
        static QElapsedTimer since;
        static QString waiting;
        if (waiting != step || !since.isValid()) {
            waiting = step;
            since.start();
        }
        if (since.elapsed() < arg.toLongLong())
            return {};
        waiting.clear();
        return [] {};
    }
    if (kind == u"type") {
        // type:WINDOW/FIELD=TEXT puts the text into the field and presses Enter in it.
        QWidget* w = visibleWindow(window);
        auto* edit = w ? w->findChild<QLineEdit*>(rest.section(u'=', 0, 0)) : nullptr;
        if (!edit || !edit->isEnabled())
            return {};
        return [edit, text = rest.section(u'=', 1)] {
            edit->setFocus();
            edit->setText(text);
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(edit, &press);
        };
    }
    if (kind == u"close") {
        QWidget* w = visibleWindow(window);
        if (!w)
            return {};
        return [w] { w->close(); };
    }
    std::fprintf(stderr, "driver: unknown step %s\n", qPrintable(step));
    std::fflush(stderr);
    return {};
}

void startDriver()
{
    const QStringList steps = qEnvironmentVariable("KESTROVA_DRIVE").split(u';', Qt::SkipEmptyParts);
    if (steps.isEmpty())
        return;
    auto* timer = new QTimer(QCoreApplication::instance());
    auto* next = new int(0);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, next, steps] {
        if (*next >= steps.size()) {
            timer->stop();
            return;
        }
        // Counted and reported before it runs: an action may open a modal dialog (the next steps
        // then run from its event loop) or end the process.
        if (const Action action = ready(steps[*next])) {
            std::printf("step %d done\n", *next);
            std::fflush(stdout);
            ++*next;
            // Outside this timer's slot, so that the timer keeps firing inside a modal dialog.
            QTimer::singleShot(0, QCoreApplication::instance(), action);
        }
    });
    timer->start();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startDriver)
