#pragma once

// A start-up call that needs no signed-in session (the news line, the banner, the advert count),
// made while the login dialog is shown: it opens one of the profile's pooled connections and the
// session on the way, so that "Giriş" finds both ready, and the main window starts with its answer
// instead of asking again. An answer that is old, that came from another server than the one signed
// in to, or that never reached the server is not used: the call is then made again, as it would have
// been without this.

#include "remote/RemoteCall.h"

#include <QElapsedTimer>
#include <QObject>
#include <functional>
#include <optional>
#include <utility>

namespace kestrova {

template <class T> class AheadCall final : public QObject
{
public:
    using Call = std::function<bool(TServerMethods1Client&, T&)>;
    using Use = std::function<void(CallOutcome<T>&)>;

    // Older answers are asked again: the news may have changed while the login was left open.
    static constexpr qint64 kRecentMs = 60000;

    // Starts the call now on one of `bagc`'s pooled connections: one attempt, no message. Its answer
    // is used within `recentMs` of its coming.
    AheadCall(QObject* parent, const ServerConnection& bagc, Call call, qint64 recentMs = kRecentMs)
        : QObject(parent), m_call(std::move(call)), m_profile(bagc.profile()), m_recentMs(recentMs)
    {
        callInBackground<T>(this, bagc, Connect::OpenOnce, m_call, [this](CallOutcome<T>& answer) {
            m_answer = std::move(answer);
            m_answeredAt.start();
            if (m_waiting)
                take(*m_waitingOn, m_waitingPolicy, std::exchange(m_waiting, {}));
        });
    }

    // Hands the answer to `use` on the UI thread: soon when it is here and usable, when it comes if
    // it is on its way; otherwise the call is made again on `bagc` (which outlives this) by `policy`.
    // Once.
    void take(const ServerConnection& bagc, Connect policy, Use use)
    {
        if (!(bagc.profile() == m_profile) || (m_answer && !usable())) {
            m_answer.reset();
            callInBackground<T>(this, bagc, policy, m_call, std::move(use));
        } else if (m_answer) {
            QMetaObject::invokeMethod(
                this, [this, use = std::move(use)] { deliver(use); }, Qt::QueuedConnection);
        } else {
            m_waiting = std::move(use);
            m_waitingOn = &bagc;
            m_waitingPolicy = policy;
        }
    }

    // Whether its answer has come (and not been taken yet).
    bool answered() const { return m_answer.has_value(); }

private:
    bool usable() const { return m_answer->connected && m_answeredAt.elapsed() < m_recentMs; }
    void deliver(const Use& use)
    {
        CallOutcome<T> answer = std::move(*m_answer);
        m_answer.reset();
        use(answer);
    }

    Call m_call;
    ConnectionProfile m_profile;
    qint64 m_recentMs;
    std::optional<CallOutcome<T>> m_answer;
    QElapsedTimer m_answeredAt;
    Use m_waiting;
    const ServerConnection* m_waitingOn = nullptr; // the caller's, which outlives this
    Connect m_waitingPolicy = Connect::RetrySilently;
};

} // namespace kestrova
