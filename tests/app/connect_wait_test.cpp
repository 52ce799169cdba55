// Connection retries never hold the UI thread: a call made on it waits in a modal dialog while the
// event loop runs, background calls show a notice; "Vazgeç" stops the attempts after the current
// one, and the failure message is still shown exactly once.
#include "AppTestSupport.h"
#include "app/ConnectWait.h"
#include "common/MessageDialog.h"
#include "remote/RemoteCall.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>

using namespace kestrova;

namespace {

// A port nothing listens on (taken from the system, then released).
quint16 closedPort()
{
    // Port 0 lets the system choose a free port. The listener closes when `server` is destroyed on
    // return, leaving a port where nothing listens.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

class ConnectWait : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The test hooks are set after `installConnectWait`. The hooks they replace are kept, and
        // `TearDown` restores them.
        installConnectWait();
        MessageDialog::reset();
        // Records each failure text and whether it arrived on the UI thread. It presets the answer
        // to OK before showing the dialog, so the message does not wait for a user.
        m_oldNotifier = setConnectionFailureNotifier([this](const QString& text) {
            messages << text;
            messagesOnUiThread << (QThread::currentThread() == qApp->thread());
            MessageDialog::setNextAnswer(mrOk);
            ShowMessageDialog(text, MsgKind::Error, mbOK);
        });
        // Each pause makes sure the UI thread answers meanwhile (a posted call runs there while the
        // attempts wait), and, from `giveUpAt` on, waits until the user has given up.
        m_oldSleeper = setConnectSleeper([this](std::chrono::milliseconds) {
            // `pause` is the 1-based number of this pause. With `giveUpAt` at 2, the first pause
            // returns at once and the second waits until `gaveUp` is set.
            const int pause = ++pauses;
            // The flag is sticky: once any pause runs on the UI thread it stays true for the whole
            // case.
            pausedOnUiThread = pausedOnUiThread || QThread::currentThread() == qApp->thread();
            std::atomic_bool answered = false;
            // The queued lambda can only run if the UI thread's event loop turns while this pause
            // waits.
            QMetaObject::invokeMethod(
                qApp, [&answered] { answered = true; }, Qt::QueuedConnection);
            // The limits only keep a fault from hanging the test; they measure nothing.
            for (int i = 0; i < 1000 && !answered; ++i)
                QThread::msleep(10);
            // A single pause without an answer turns `uiAnswered` false for good.
            uiAnswered = uiAnswered && answered;
            // The wait happens only when giving up is enabled and this pause has reached
            // `giveUpAt`.
            for (int i = 0; giveUpAt > 0 && pause >= giveUpAt && i < 1000 && !gaveUp; ++i)
                QThread::msleep(10);
        });
    }
    void TearDown() override
    {
        // Restores the saved hooks, clears the UI wait and the retry observer, and cancels any
        // `whenShown` handlers still waiting.
        setConnectSleeper(m_oldSleeper);
        setConnectionFailureNotifier(m_oldNotifier);
        setUiWait({});
        setRetryObserver({});
        MessageDialog::reset();
        test::cancelDrivers();
    }

    // Every attempt goes to the closed port, so each connection attempt fails.
    ServerConnection bagc{[] {
        ConnectionProfile p;
        p.hostName = QStringLiteral("127.0.0.1");
        p.port = closedPort();
        return p;
    }()};
    std::atomic_int pauses = 0;
    std::atomic_bool pausedOnUiThread = false;
    std::atomic_bool uiAnswered = true;
    std::atomic_int giveUpAt = 0; // 0: never
    // Set by the test after it clicks Vazgeç; this releases the sleeper waiting at `giveUpAt`.
    std::atomic_bool gaveUp = false;
    QStringList messages;
    QList<bool> messagesOnUiThread;

private:
    Sleeper m_oldSleeper;
    FailureNotifier m_oldNotifier;
};

} // namespace

TEST_F(ConnectWait, CallOnTheUiThreadWaitsWithTheLoopRunningAndCanBeGivenUp)
{
    struct Case
    {
        const char* name;
        int giveUpAt;
        int pauses;
        bool dialogShown;
    };
    // Without giving up there is one pause per connection attempt. Giving up at the second pause
    // stops after two pauses.
    const Case cases[] = {
        {"all attempts fail", 0, kConnectAttempts, false},
        {"Vazgeç after the second failure", 2, 2, true},
    };
    for (const Case& c : cases) {
        // Every counter, flag and recorded message is reset, so each case starts from nothing.
        pauses = 0;
        gaveUp = false;
        giveUpAt = c.giveUpAt;
        messages.clear();
        messagesOnUiThread.clear();
        MessageDialog::reset();
        bool shownModal = false;
        QString shownText;
        if (c.dialogShown) {
            // Clicks Vazgeç and then sets `gaveUp`, releasing the second pause that is waiting for
            // it.
            test::whenShown<BaglantiBekle>([&](BaglantiBekle* d) {
                shownModal = d->isModal();
                shownText = d->durum->text();
                if (const QString folder = qEnvironmentVariable("KESTROVA_SCREENSHOT_DIR"); !folder.isEmpty())
                    d->grab().save(folder + QStringLiteral("/connect-wait.png"));
                EXPECT_EQ(d->vazgec->text(), QStringLiteral("Vazgeç"));
                d->vazgec->click();
                gaveUp = true;
            });
        }
        const auto outcome =
            callRemote(bagc, Via::Main, Connect::Retry, [](TServerMethods1Client&) { return true; });
        EXPECT_FALSE(outcome.connected) << c.name;
        EXPECT_EQ(pauses, c.pauses) << c.name;
        EXPECT_FALSE(pausedOnUiThread) << c.name << ": the attempts ran on the UI thread";
        EXPECT_TRUE(uiAnswered) << c.name << ": the UI thread did not answer while they ran";
        // Even after Vazgeç the failure is reported once, and it is reported on the UI thread.
        EXPECT_EQ(messages, QStringList{connectionFailureText()}) << c.name;
        EXPECT_EQ(messagesOnUiThread, QList<bool>{true}) << c.name;
        ASSERT_EQ(MessageDialog::shown().size(), 1) << c.name;
        EXPECT_EQ(MessageDialog::shown()[0].kind, MsgKind::Error);
        if (c.dialogShown) {
            EXPECT_TRUE(shownModal) << c.name;
            EXPECT_TRUE(shownText.contains(QStringLiteral("yeniden deneniyor"))) << shownText.toStdString();
        }
        // No connection-wait dialog may stay visible after the call returns.
        for (QWidget* w : QApplication::topLevelWidgets())
            EXPECT_FALSE(dynamic_cast<BaglantiBekle*>(w) && w->isVisible()) << c.name << ": left open";
    }
}

TEST_F(ConnectWait, BackgroundRetriesShowANoticeWhoseVazgecStopsThem)
{
    // A shown main window gives the notice a window to sit in; the test checks that the notice
    // belongs to it.
    QMainWindow window;
    window.resize(1000, 700);
    window.show();
    // Giving up at 1 holds the first pause open, so the notice stays up while it is inspected.
    giveUpAt = 1;
    QObject owner;
    std::optional<CallOutcome<void>> outcome;
    callInBackground(
        &owner, bagc, Connect::Retry, [](TServerMethods1Client&) { return true; },
        [&](CallOutcome<void>& r) { outcome = r; });
    ASSERT_TRUE(QTest::qWaitFor([] { return BaglantiBildirimi::current() != nullptr; }, 20000));
    BaglantiBildirimi* notice = BaglantiBildirimi::current();
    EXPECT_EQ(notice->window(), &window);
    EXPECT_FALSE(notice->accessibleName().isEmpty());
    EXPECT_EQ(notice->vazgec->text(), QStringLiteral("Vazgeç"));
    EXPECT_TRUE(messages.isEmpty()) << "no message while it retries";
    // With KESTROVA_SCREENSHOT_DIR set, the window with the notice is saved there at two sizes.
    if (const QString folder = qEnvironmentVariable("KESTROVA_SCREENSHOT_DIR"); !folder.isEmpty()) {
        for (const QSize size : {QSize(1366, 768), QSize(1920, 1080)}) {
            window.resize(size);
            QTest::qWait(50);
            // At each screen size the notice must stay inside the window's area.
            EXPECT_TRUE(window.rect().contains(notice->geometry())) << size.width();
            window.grab().save(QStringLiteral("%1/connect-notice-%2.png").arg(folder).arg(size.width()));
        }
    }
    // The click is followed by `gaveUp`; since the first pause was the one waiting, `pauses` must
    // still be 1 afterwards.
    notice->vazgec->click();
    gaveUp = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 20000));
    EXPECT_FALSE(outcome->connected);
    EXPECT_EQ(pauses, 1) << "no attempt after Vazgeç";
    EXPECT_FALSE(pausedOnUiThread);
    EXPECT_EQ(messages, QStringList{connectionFailureText()});
    EXPECT_EQ(messagesOnUiThread, QList<bool>{true});
    ASSERT_TRUE(QTest::qWaitFor([] { return BaglantiBildirimi::current() == nullptr; }, 20000))
        << "the notice goes once nothing retries";
}
