/*
 * runInBackground runs a job's work on a worker thread and passes the result by reference to a
 * completion that runs on the main thread through the event loop, tied to an owner QObject. No
 * event loop is running in these tests, so they drive it by hand with pumpUntil. They check where
 * each part runs, and that deleting the owner drops the completion and shows the work a cancelled
 * JobContext. They also check that an optional pool lets jobs overlap, and that jobs by default
 * use backgroundThreads() rather than Qt's global pool.
 */
#include "remote/BackgroundJob.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QThread>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>

using namespace kestrova;

namespace {

// Processes events in 10 ms rounds and returns quietly at the deadline, leaving the caller's
// checks to report a timeout.
void pumpUntil(const std::function<bool()>& condition, int timeoutMs = 5000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace

TEST(BackgroundJob, WorkRunsOnAWorkerAndCompletionOnTheUiThread)
{
    QObject owner;
    QThread* workThread = nullptr;
    QThread* completionThread = nullptr;
    int value = 0;
    runInBackground<int>(
        &owner,
        [&] {
            workThread = QThread::currentThread();
            return 42;
        },
        [&](int& result) {
            completionThread = QThread::currentThread();
            value = result;
        });
    EXPECT_EQ(value, 0) << "completion must not run before the event loop does";
    pumpUntil([&] { return value != 0; });
    EXPECT_EQ(value, 42);
    EXPECT_NE(workThread, QCoreApplication::instance()->thread());
    EXPECT_EQ(completionThread, QCoreApplication::instance()->thread());
    EXPECT_TRUE(owner.children().isEmpty()) << "the job's watcher is released after completion";
}

TEST(BackgroundJob, ClosedOwnerReceivesNothingAndWorkSeesTheCancellation)
{
    std::atomic_bool started = false;
    std::atomic_bool release = false;
    std::atomic_bool sawCancel = false;
    std::atomic_bool finished = false;
    // Only the main thread would ever touch completed, so it needs no atomic, unlike the flags the
    // worker sets.
    bool completed = false;
    auto* owner = new QObject;
    runInBackground<QString>(
        owner,
        [&](const JobContext& job) {
            started = true;
            while (!release)
                QThread::msleep(1);
            sawCancel = job.cancelled();
            finished = true;
            return QStringLiteral("sonuç");
        },
        [&](QString&) { completed = true; });
    pumpUntil([&] { return started.load(); });
    delete owner; // the window closes while the call is still running
    release = true;
    pumpUntil([&] { return finished.load(); });
    // Waiting for the pool and then flushing events gives any wrongly queued completion every
    // chance to run before completed is checked.
    backgroundThreads()->waitForDone();
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(sawCancel);
    EXPECT_FALSE(completed);
}

TEST(BackgroundJob, TwoJobsRunSideBySide)
{
    QObject owner;
    QThreadPool pool; // two workers whatever the machine's core count
    pool.setMaxThreadCount(2);
    std::atomic_int running = 0;
    std::atomic_int peak = 0;
    int completions = 0;
    for (int i = 0; i < 2; ++i) {
        runInBackground<int>(
            &owner,
            [&] {
                // Each job waits up to 500 ms for the other to start. If the jobs ran one after
                // the other, the first would give up and peak would stay at 1.
                const int now = ++running;
                peak = std::max(peak.load(), now);
                const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
                while (peak < 2 && std::chrono::steady_clock::now() < until)
                    QThread::msleep(1);
                --running;
                return 0;
            },
            [&](int&) { ++completions; }, &pool);
    }
    pumpUntil([&] { return completions == 2; });
    EXPECT_EQ(completions, 2);
    EXPECT_EQ(peak, 2);
}

// Jobs waiting on the network leave Qt's global pool free: the raster painting runs pieces of large
// fills there and the UI thread waits for them.
TEST(BackgroundJob, JobsLeaveQtsGlobalPoolToThePainting)
{
    QThreadPool* global = QThreadPool::globalInstance();
    QObject owner;
    std::atomic_int started = 0;
    std::atomic_bool release = false;
    const int jobs = global->maxThreadCount() + 1; // more than the global pool could take
    for (int i = 0; i < jobs; ++i)
        runInBackground<int>(
            &owner,
            [&] {
                ++started;
                while (!release)
                    QThread::msleep(1);
                return 0;
            },
            [](int&) {});
    pumpUntil([&] { return started.load() >= std::min(jobs, backgroundThreads()->maxThreadCount()); });
    // None of the blocked jobs took a global thread, so a task started there must run while they
    // are still waiting.
    EXPECT_EQ(global->activeThreadCount(), 0);
    QSemaphore ran;
    global->start([&] { ran.release(); });
    // The limit only keeps a fault from hanging the test; it is not a timing check.
    EXPECT_TRUE(ran.tryAcquire(1, 10000)) << "a task of the painting waited for the jobs";
    // Releasing the jobs and waiting on both pools ensures no thread is still using the captured
    // locals when the test returns.
    release = true;
    backgroundThreads()->waitForDone();
    global->waitForDone();
}
