#pragma once

// What the user sees while a connection is being tried again, so that the window never waits on the
// network and the user can give up ("Vazgeç"):
//   - a call made on the UI thread waits in a modal dialog that shows itself once the wait lasts
//     (the event loop keeps running; the attempts run beside it);
//   - calls in background work show a notice with "Vazgeç" at the bottom of the window in front
//     while any of them is retrying.
// A loop given up fails as if all its attempts had failed: its failure message (if it has one) is
// shown once, as after the last attempt.

#include <QDialog>
#include <QFrame>
#include <optional>

class QLabel;
class QPushButton;

namespace kestrova {

class ConnectAttempts;
class Spinner;

// Installs both on the connection attempts (the main window does at its creation).
void installConnectWait();

// The modal wait; it closes itself when the attempts are over, and "Vazgeç", Escape or the close
// box only cancel them.
class BaglantiBekle final : public QDialog
{
public:
    using Result = bool; // whether the user gave up

    BaglantiBekle(QWidget* owner, ConnectAttempts& attempts);
    ~BaglantiBekle() override;

    std::optional<Result> answer() const { return m_gaveUp; }
    void reject() override; // gives up instead of closing

    QLabel* durum = nullptr;
    QPushButton* vazgec = nullptr;

private:
    void refresh();

    ConnectAttempts& m_attempts;
    Spinner* m_spinner = nullptr;
    bool m_gaveUp = false;
};

// The notice of background retries, over the bottom of a window.
class BaglantiBildirimi final : public QFrame
{
public:
    // The one notice, created on first use in the window in front; null when there is none to show.
    static BaglantiBildirimi* current();
    // Shown or hidden after the number of retrying loops.
    static void refresh();

    QLabel* durum = nullptr;
    QPushButton* vazgec = nullptr;

private:
    explicit BaglantiBildirimi(QWidget* window);
    void place();
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace kestrova
