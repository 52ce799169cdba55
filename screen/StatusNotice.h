#pragma once

// The frame's status notice: one line of text beside the search bar that tells what just happened
// ("FAR SAĞ TOYOTA AURIS 1.6 — 1 adet sepete eklendi") or what the list means ("250+ sonuç —
// aramayı daraltın"). It never takes the focus and never waits for an answer. Screen readers get it
// as a notification: each new text is shown afresh and its name changes, which they read out.

#include <QLabel>

class QTimer;

namespace kestrova {

class StatusNotice final : public QLabel
{
    Q_OBJECT
public:
    explicit StatusNotice(QWidget* parent = nullptr);

    // Shows `text`; after `msecs` it goes away by itself (0: it stays until replaced or cleared).
    void showNotice(const QString& text, int msecs);
    void clearNotice();

    static constexpr int kShortMs = 6000;

private:
    QTimer* m_timer;
};

} // namespace kestrova
