#pragma once

// Background work with its completion on the UI thread, bound to an owner's lifetime:
//
//   runInBackground<Result>(this, [=] { …remote call on a clone…; return result; },
//                           [this](Result& r) { …touch controls, show messages… });
//
// `work` runs on a pool thread and must not touch widgets. `completion` runs later on the owner's
// thread, from the event loop (no nested loop), and only if the owner still exists: a window closed
// meanwhile receives nothing. The job's cancellation flag is raised when the owner is destroyed, so
// long work can stop early (JobContext::cancelled()).
//
// The work runs on backgroundThreads(), never on Qt's global pool: Qt's raster painting splits large
// fills into tasks on the global pool and the UI thread waits for them, so jobs that hold its threads
// while they wait on the network would hold the window's paint as long.

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QRunnable>
#include <QThreadPool>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace kestrova {

class JobContext
{
public:
    bool cancelled() const { return m_cancelled->load(std::memory_order_relaxed); }

    explicit JobContext(std::shared_ptr<std::atomic_bool> flag) : m_cancelled(std::move(flag)) {}

private:
    std::shared_ptr<std::atomic_bool> m_cancelled;
};

// The workers of background jobs (a child of the application, made on first use).
QThreadPool* backgroundThreads();

// A pool of at most `maxThreads` that is a child of the application, made in `threads` on first use:
// its destruction waits for the work still running, as for Qt's global pool.
QThreadPool* applicationPool(QPointer<QThreadPool>& threads, int maxThreads);

// W: Result() or Result(const JobContext&);  C: void(Result&). The owner lives on the UI thread.
template <class Result, class W, class C>
void runInBackground(QObject* owner, W&& work, C&& completion, QThreadPool* pool = backgroundThreads())
{
    static_assert(std::is_move_constructible_v<Result>);
    struct State
    {
        std::decay_t<W> work;
        std::decay_t<C> completion;
        std::shared_ptr<std::atomic_bool> cancelled = std::make_shared<std::atomic_bool>(false);
        QPointer<QObject> watch;
        std::optional<Result> result;
    };
    auto state = std::make_shared<State>(std::forward<W>(work), std::forward<C>(completion));
    // Owned by the owner: destroyed with it, raising the flag on the way.
    auto* watch = new QObject(owner);
    QObject::connect(watch, &QObject::destroyed, [flag = state->cancelled] { flag->store(true); });
    state->watch = watch;

    pool->start([state] {
        if constexpr (std::is_invocable_v<std::decay_t<W>&, const JobContext&>)
            state->result.emplace(state->work(JobContext(state->cancelled)));
        else
            state->result.emplace(state->work());
        // The check runs on the UI thread, where the owner is destroyed, so it cannot race with that.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [state] {
                if (!state->watch)
                    return; // the owner is gone
                state->completion(*state->result);
                delete state->watch.data();
            },
            Qt::QueuedConnection);
    });
}

} // namespace kestrova
