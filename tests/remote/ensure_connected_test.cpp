/*
 * Tests EnsureConnected, the connect-retry loop. The fixture replaces the pause sleeper and the
 * failure notifier with recorders in SetUp, and restores the previous ones in TearDown. The cases
 * cover a port that never opens, one that opens mid-loop, a call from a worker thread whose
 * message must appear on the UI thread, a waiting pool worker that must not block the global pool,
 * and cancellation from another thread.
 */
#include "remote/EnsureConnected.h"
#include "remote/ServerConnection.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <thread>

using namespace kestrova;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// A port nobody listens on (taken from the system, then released).
quint16 freePort()
{
    // Binding to port 0 lets the system choose a port. The acceptor closes on return, leaving that
    // port with no listener.
    asio::io_context io;
    tcp::acceptor a(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    return a.local_endpoint().port();
}

struct Recorder
{
    std::vector<std::chrono::milliseconds> pauses;
    std::vector<QString> messages;
    std::vector<bool> onUiThread;
    // Lets a test act at a given pause, for example opening a listener or cancelling the loop.
    std::function<void(int)> onPause; // called with the pause number (1-based)
};

class EnsureConnectedTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // setConnectSleeper returns the previous sleeper, which is kept for TearDown. This lambda
        // only records the duration, so the test spends no time in the 500 ms pauses.
        m_oldSleeper = setConnectSleeper([this](std::chrono::milliseconds d) {
            rec.pauses.push_back(d);
            if (rec.onPause)
                rec.onPause(int(rec.pauses.size()));
        });
        m_oldNotifier = setConnectionFailureNotifier([this](const QString& text) {
            rec.messages.push_back(text);
            // Records whether the notifier ran on the application's main thread; the worker test
            // checks this.
            rec.onUiThread.push_back(QThread::currentThread() == QCoreApplication::instance()->thread());
        });
    }
    void TearDown() override
    {
        setConnectSleeper(m_oldSleeper);
        setConnectionFailureNotifier(m_oldNotifier);
    }
    ConnectionProfile profile(quint16 port)
    {
        ConnectionProfile p;
        p.hostName = QStringLiteral("127.0.0.1");
        p.port = port;
        // Bounds each attempt to one second.
        p.connectTimeoutMs = 1000;
        return p;
    }
    Recorder rec;

private:
    Sleeper m_oldSleeper;
    FailureNotifier m_oldNotifier;
};

} // namespace

TEST_F(EnsureConnectedTest, ClosedPortMakesElevenAttemptsWithAPauseAfterEach)
{
    for (const int mesaj : {1, 0}) {
        // Both message modes run in one test, so the recordings are cleared between passes.
        rec = {};
        ServerConnection connection(profile(freePort()));
        QString error;
        // A mesaj of 1 expects one failure message; 0 expects none.
        EXPECT_FALSE(EnsureConnected(connection, mesaj, &error));
        EXPECT_FALSE(connection.isOpen());
        EXPECT_FALSE(error.isEmpty());
        ASSERT_EQ(rec.pauses.size(), 11u);
        for (const auto pause : rec.pauses)
            EXPECT_EQ(pause, std::chrono::milliseconds(500));
        if (mesaj == 1) {
            ASSERT_EQ(rec.messages.size(), 1u);
            EXPECT_EQ(rec.messages[0], QStringLiteral("Bağlantı Kurulamıyor Lütfen Tekrar Deneyin ...!"));
        } else {
            EXPECT_TRUE(rec.messages.empty());
        }
    }
}

TEST_F(EnsureConnectedTest, PortThatOpensOnTheThirdAttempt)
{
    const quint16 port = freePort();
    asio::io_context io;
    std::optional<tcp::acceptor> listener;
    // A listener opens during the second pause, so the third attempt connects. That gives two
    // pauses, no message and exactly one connect.
    rec.onPause = [&](int n) {
        if (n == 2)
            listener.emplace(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    };
    ServerConnection connection(profile(port));
    EXPECT_TRUE(EnsureConnected(connection, 1));
    EXPECT_TRUE(connection.isOpen());
    EXPECT_EQ(rec.pauses.size(), 2u);
    EXPECT_TRUE(rec.messages.empty());
    EXPECT_EQ(connection.connectCount(), 1);
}

TEST_F(EnsureConnectedTest, FromAWorkerTheMessageIsShownOnTheUiThreadWhileTheWorkerWaits)
{
    ServerConnection connection(profile(freePort()));
    std::atomic_bool done = false;
    std::atomic_bool result = true;
    std::atomic_int messagesSeenByWorker = -1;
    // The worker runs the loop off the UI thread. A count of 1 read right after the call shows the
    // worker waited until the notifier, run through the pumped main event loop, had finished.
    std::unique_ptr<QThread> worker(QThread::create([&] {
        result = EnsureConnected(connection, 1);
        messagesSeenByWorker = int(rec.messages.size()); // the message has been shown already
        done = true;
    }));
    worker->start();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Joins the worker even if the deadline ended the pumping loop first.
    worker->wait();
    ASSERT_TRUE(done);
    EXPECT_FALSE(result);
    EXPECT_EQ(messagesSeenByWorker, 1);
    ASSERT_EQ(rec.onUiThread.size(), 1u);
    EXPECT_TRUE(rec.onUiThread[0]);
}

// A pool worker waiting for the message must not starve the UI thread of pool threads: Qt's own
// painting runs pieces on the global pool and waits for them.
TEST_F(EnsureConnectedTest, WorkerWaitingForTheMessageLeavesThePoolToTheUiThread)
{
    QThreadPool* pool = QThreadPool::globalInstance();
    const int oldMax = pool->maxThreadCount();
    // With one pool thread held by the EnsureConnected task, the notifier's task can only run if
    // that waiting worker lets the pool start another thread.
    pool->setMaxThreadCount(1);
    bool poolTaskRanMeanwhile = false;
    QSemaphore finished;
    setConnectionFailureNotifier([&](const QString&) {
        pool->start([&] { finished.release(); });
        // The limit only keeps a failure from hanging the test; it is not a timing check.
        poolTaskRanMeanwhile = finished.tryAcquire(1, 10000);
    });
    ServerConnection connection(profile(freePort()));
    std::atomic_bool done = false;
    pool->start([&] {
        EnsureConnected(connection, 1);
        done = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    pool->waitForDone();
    // Restores the global pool's limit so that later tests are unaffected.
    pool->setMaxThreadCount(oldMax);
    ASSERT_TRUE(done);
    EXPECT_TRUE(poolTaskRanMeanwhile);
}

// "Vazgeç" from another thread: the loop stops after the attempt under way and fails as if every
// attempt had failed (its message once when it has one); a silent one stays silent.
TEST_F(EnsureConnectedTest, CancelledFromAnotherThreadStopsAfterTheCurrentAttempt)
{
    for (const int mesaj : {1, 0}) {
        rec = {};
        int retryingSeen = -1;
        rec.onPause = [&](int n) {
            if (n == 3) {
                // Counts the loops currently retrying: 1 during the third pause, then 0 after the
                // call returns.
                retryingSeen = retryingConnects();
                // Cancelling from a separate thread shows that cancelConnectRetries works across
                // threads.
                std::thread other([] { cancelConnectRetries(); });
                other.join();
            }
        };
        ServerConnection connection(profile(freePort()));
        QString error;
        EXPECT_FALSE(EnsureConnected(connection, mesaj, &error));
        EXPECT_EQ(rec.pauses.size(), 3u) << "no attempt after the cancel";
        EXPECT_EQ(retryingSeen, 1) << "a retrying loop is announced";
        EXPECT_EQ(retryingConnects(), 0);
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(rec.messages.size(), mesaj == 1 ? 1u : 0u);
    }
    // The next loop is not cancelled by the earlier "Vazgeç".
    rec = {};
    ServerConnection connection(profile(freePort()));
    EXPECT_FALSE(EnsureConnected(connection, 0));
    // The full kConnectAttempts pauses show that the earlier cancel did not carry over to this new
    // loop.
    EXPECT_EQ(rec.pauses.size(), size_t(kConnectAttempts));
}
