/*
 * Busy puts a set of widgets into a busy state: begin() disables them, shows and starts a spinner,
 * and sets the busy cursor, and end() undoes all of it; the destructor also calls end(). Widgets
 * and the spinner are held by QPointer, so ones deleted meanwhile are skipped. TabCall ties one
 * Busy to a tab's page, busy from construction until done(), which ends the state and schedules
 * the TabCall's deletion.
 */
#include "screen/Busy.h"

#include "screen/AppSupport.h"
#include "screen/ScreenHost.h"

#include <QApplication>

namespace kestrova {

Busy::Busy(QList<QWidget*> widgets, Spinner* spinner)
{
    setWidgets(std::move(widgets), spinner);
}

Busy::~Busy()
{
    end();
}

void Busy::setWidgets(QList<QWidget*> widgets, Spinner* spinner, bool focusBack)
{
    m_focusBack = focusBack;
    m_widgets.clear();
    for (QWidget* w : widgets)
        m_widgets.append(w);
    m_spinner = spinner;
}

bool Busy::begin()
{
    if (m_busy)
        return false;
    m_busy = true;
    // Disabling the focused control moves the focus on; it comes back when the call is done.
    QWidget* focused = QApplication::focusWidget();
    m_focusBefore = nullptr;
    for (const QPointer<QWidget>& w : m_widgets) {
        if (!w)
            continue;
        // The focus is remembered only when it sits in one of the disabled widgets or one of their
        // children.
        if (m_focusBack && focused && (w == focused || w->isAncestorOf(focused)))
            m_focusBefore = focused;
        w->setEnabled(false);
    }
    // Read after the disabling, to learn where Qt moved the focus; end() restores the focus only
    // if it is still there.
    m_focusAfter = QApplication::focusWidget();
    if (m_spinner) {
        m_spinner->show();
        m_spinner->start();
    }
    QApplication::setOverrideCursor(Qt::BusyCursor);
    return true;
}

void Busy::end()
{
    if (!m_busy)
        return;
    m_busy = false;
    for (const QPointer<QWidget>& w : m_widgets) {
        if (w)
            w->setEnabled(true);
    }
    if (m_spinner) {
        m_spinner->stop();
        m_spinner->hide();
    }
    // The m_busy guard pairs each begin() with one end(), so exactly one override cursor is pushed
    // and popped.
    QApplication::restoreOverrideCursor();
    // Only when nothing else took the focus meanwhile.
    if (m_focusBefore && m_focusBefore->isEnabled() && m_focusBefore->isVisible() &&
        QApplication::focusWidget() == m_focusAfter)
        m_focusBefore->setFocus();
    m_focusBefore = nullptr;
    m_focusAfter = nullptr;
}

// The TabCall is a child of the page, so it is deleted with the page, and its Busy then ends in
// its destructor.
TabCall::TabCall(ScreenHost& host, Tab tab) : QObject(host.page(tab)), m_busy({host.page(tab)}, host.spinner(tab))
{
    m_busy.begin();
}

void TabCall::done()
{
    m_busy.end();
    deleteLater();
}

} // namespace kestrova
