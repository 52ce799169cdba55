#pragma once

// A dialog whose answer is sent to the server from the open dialog ("Değiştir" of the balance and the
// price dialogs): accepting sends the answer once, in the background, owned by the dialog; meanwhile the
// dialog stays modal with its fields disabled and does not close on Escape; it closes when the server
// took the answer, and stays open with what was typed when it did not (the refusal has been shown).
// Without a sender the dialog simply closes with its answer.
//
//   void Tx::accept() { m_gonderim.accept(okunan()); }
//   void Tx::reject() { m_gonderim.reject(); }

#include "screen/Busy.h"

#include <QDialog>
#include <functional>

namespace kestrova {

template <class R> class SendOnAccept
{
public:
    // Called once the server answered: whether it took the answer.
    using Done = std::function<void(bool taken)>;
    // Sends `answer`; `owner` owns the call (a dialog closed meanwhile gets no answer).
    using Send = std::function<void(QObject* owner, const R& answer, Done done)>;

    SendOnAccept(QDialog& dialog, Send send) : m_dialog(dialog), m_send(std::move(send)) {}

    // What is disabled while the answer is on its way.
    void setWidgets(QList<QWidget*> widgets) { m_busy.setWidgets(std::move(widgets)); }

    void accept(const R& answer)
    {
        if (!m_send) {
            m_dialog.QDialog::accept();
            return;
        }
        if (!m_busy.begin())
            return; // sent once
        m_send(&m_dialog, answer, [this](bool taken) {
            m_busy.end();
            if (taken)
                m_dialog.QDialog::accept();
        });
    }

    // Not while the answer is on its way: the caller reads its list again after the answer.
    void reject()
    {
        if (!m_busy.isBusy())
            m_dialog.QDialog::reject();
    }

    bool sending() const { return m_busy.isBusy(); }

private:
    QDialog& m_dialog;
    Send m_send;
    Busy m_busy;
};

} // namespace kestrova
