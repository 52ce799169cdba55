#pragma once

// The busy state of a screen or a dialog while its call is out: its widgets disabled, its spinner shown
// and turning, the busy cursor. One call at a time: begin() answers false while it is busy already, so
// a second click does nothing. Widgets that are gone meanwhile are skipped; the state ends with its
// owner at the latest.
//
//   if (!m_busy.begin())
//       return;
//   callInBackground<T>(this, bagc, Connect::Retry, call, [this](CallOutcome<T>& r) {
//       m_busy.end();
//       …
//   });

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace kestrova {

class ScreenHost;
class Spinner;
enum class Tab;

class Busy
{
public:
    Busy() = default;
    explicit Busy(QList<QWidget*> widgets, Spinner* spinner = nullptr);
    ~Busy();
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

    // What the next begin() disables and turns. The focus that the disabling moved goes back at the end,
    // unless something took it meanwhile or `focusBack` is false (the caller places it itself).
    void setWidgets(QList<QWidget*> widgets, Spinner* spinner = nullptr, bool focusBack = true);
    bool begin();
    void end();
    bool isBusy() const { return m_busy; }

private:
    QList<QPointer<QWidget>> m_widgets;
    QPointer<Spinner> m_spinner;
    QPointer<QWidget> m_focusBefore; // the focus before begin() disabled its widget
    QPointer<QWidget> m_focusAfter;  // where the disabling moved it
    bool m_focusBack = true;
    bool m_busy = false;
};

// The owner of one call made for a tab: the tab is busy from the creation to done(), which also
// deletes it. It goes with the tab's page at the latest, and the call then completes nowhere.
//
//   auto* call = new TabCall(host, Tab::OncekiSiparisler);
//   callInBackground<T>(call, host.bagc(), Connect::Retry, work, [call](CallOutcome<T>& r) {
//       call->done();
//       …
//   });
class TabCall final : public QObject
{
public:
    TabCall(ScreenHost& host, Tab tab);
    void done();

private:
    Busy m_busy;
};

} // namespace kestrova
