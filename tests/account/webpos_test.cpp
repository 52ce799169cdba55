// The virtual-POS tab: the page address, a navigation on every showing, the link where no web view
// can run, and, on a real display, the reference server's payment page inside the web view.
#include "account/SanalPos.h"
#include "common/Folders.h"
#include "common/MessageDialog.h"
#include "common/Shell.h"
#include "model/identity/Identity.h"
#include "remote/RemoteCall.h"
#include "remote/ServerConnection.h"
#include "remote/TServerMethods1Client.h"
#include "screen/AppSupport.h"
#include "screen/testing/PlainHost.h"
#include "tests/app/AppTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

#ifdef KESTROVA_HAVE_WEBENGINE
#include <QWebEnginePage>
#include <QWebEngineView>
#endif

using namespace kestrova;

TEST(SanalPosRules, PageAddress)
{
    const QList<std::tuple<QString, int, QString>> cases = {
        {"http://127.0.0.1:8080/", 987, "http://127.0.0.1:8080/onlineodeme.aspx?carinosu=987"},
        {"http://siparis.kestrova.com.tr/", 1001,
         "http://siparis.kestrova.com.tr/onlineodeme.aspx?carinosu=1001"},
        {"http://host/alt", 5, "http://host/alt/onlineodeme.aspx?carinosu=5"},
        {"http://host/alt/", 0, "http://host/alt/onlineodeme.aspx?carinosu=0"},
    };
    // The base is printed with a failure, telling which case it was.
    for (const auto& [base, carino, expected] : cases)
        EXPECT_EQ(sanalPosAdresi(QUrl(base), carino).toString(), expected) << base.toStdString();
}

// The web view carries the run's session to the distributor's own web host and to no other.
TEST(SanalPosRules, SessionGoesOnlyToTheDistributorsHost)
{
    const QUrl base(QStringLiteral("http://siparis.kestrova.com.tr/"));
    const QString session = QStringLiteral("0123456789abcdef0123456789abcdef");
    // Only the base's scheme, host and port get the header. The host is compared without case, an
    // explicit :80 equals plain http, and https is another scheme and port. A longer host starting
    // with the base host, its parent domain, the base in a query or before an @ as user info, an
    // unrelated host, a data: URL and an empty URL get nothing.
    const QList<std::pair<QString, bool>> cases = {
        {"http://siparis.kestrova.com.tr/onlineodeme.aspx?carinosu=1001", true},
        {"http://SIPARIS.kestrova.com.tr/onlineodeme.aspx", true},
        {"http://siparis.kestrova.com.tr:80/sanalposmakbuz.pdf?belirtec=x", true},
        {"http://siparis.kestrova.com.tr/css/site.css", true},
        {"https://siparis.kestrova.com.tr/onlineodeme.aspx", false}, // another scheme, another port
        {"http://siparis.kestrova.com.tr:8080/onlineodeme.aspx", false},
        {"http://kestrova.com.tr/onlineodeme.aspx", false},
        {"http://siparis.kestrova.com.tr.example.org/onlineodeme.aspx", false},
        {"http://example.org/?next=http://siparis.kestrova.com.tr/", false},
        {"http://siparis.kestrova.com.tr@example.org/", false},
        {"https://www.google-analytics.com/collect", false},
        {"data:text/html,hi", false},
        {"", false},
    };
    for (const auto& [url, gets] : cases) {
        // An empty optional means no header for that URL.
        const auto header = sanalPosOturumBasligi(QUrl(url), base, session);
        EXPECT_EQ(header.has_value(), gets) << url.toStdString();
        if (header)
            EXPECT_EQ(*header, "dssession=" + session.toLatin1());
    }
    // A web base with its own port: only that port.
    const QUrl local(QStringLiteral("http://127.0.0.1:8123/"));
    // 8123 matches; 8124 and the default port are both refused.
    EXPECT_TRUE(sanalPosOturumBasligi(QUrl(QStringLiteral("http://127.0.0.1:8123/x")), local, session));
    EXPECT_FALSE(sanalPosOturumBasligi(QUrl(QStringLiteral("http://127.0.0.1:8124/x")), local, session));
    EXPECT_FALSE(sanalPosOturumBasligi(QUrl(QStringLiteral("http://127.0.0.1/x")), local, session));
    // No session yet: nothing to send.
    EXPECT_FALSE(sanalPosOturumBasligi(QUrl(QStringLiteral("http://127.0.0.1:8123/x")), local, QString()));
}

namespace {

// A shell that records each target it is asked to open and reports success; the arguments are
// dropped.
struct LinkShell final : Shell
{
    bool open(const QString& target, const QStringList&) override
    {
        opened.append(target);
        return true;
    }
    QStringList opened;
};

} // namespace

TEST(SanalPosTab, NavigatesOnEveryShowingAndOffersTheLinkWithoutAWebView)
{
    // Where a web view runs, the tab uses it instead of the link label, so this test has nothing
    // to check.
    if (webViewUsable())
        GTEST_SKIP() << "a web view runs here; the link is for where none can";
    // The web base the address is built from; it is taken away at the end.
    qputenv("KESTROVA_WEB", "http://127.0.0.1:8123/");
    ServerConnection bagc;
    TSonucBilgisi bilgi = TSonucBilgisi::Create();
    // Account 987 ends up in the address checked below.
    bilgi.setCARINO(987);
    kestrova::testing::PlainHost host(bagc, bilgi);
    auto* screen = new SanalPos(host);
    host.signIn(0);
    // Signing in alone does not navigate; only showing the tab does.
    EXPECT_EQ(screen->navigations(), 0);
    host.setTab(Tab::SanalPos);
    host.setTab(Tab::Dosyalar);
    host.setTab(Tab::SanalPos);
    // Two showings of SanalPos with another tab between give two navigations.
    EXPECT_EQ(screen->navigations(), 2);
    EXPECT_EQ(screen->adres().toString(),
              QStringLiteral("http://127.0.0.1:8123/onlineodeme.aspx?carinosu=987"));
    EXPECT_FALSE(screen->usesWebView());
    // The label's text carries the full address.
    EXPECT_TRUE(screen->baglanti->text().contains(screen->adres().toString()));
    LinkShell shell;
    Shell::setInstance(&shell);
    // Emitting linkActivated does what a click on the label does; the fake shell is removed before
    // the check so later tests do not reach it.
    Q_EMIT screen->baglanti->linkActivated(screen->adres().toString());
    Shell::setInstance(nullptr);
    EXPECT_EQ(shell.opened, QStringList{screen->adres().toString()});
    qunsetenv("KESTROVA_WEB");
}

// Runs this test again in a child process on a real display (the current one, or Xvfb), since the
// test programs start on the offscreen platform, where the browser engine cannot draw.
TEST(SanalPosView, ShowsTheReferencePaymentPage)
{
#ifndef KESTROVA_HAVE_WEBENGINE
    GTEST_SKIP() << "built without Qt WebEngine";
#else
    // The test programs start without a usable web view, so the parent runs this one test again in
    // a child process and reports its outcome.
    if (!webViewUsable()) {
        // A child still without a web view skips instead of starting a child of its own.
        if (qEnvironmentVariableIsSet("KESTROVA_WEBVIEW_CHILD"))
            GTEST_SKIP() << "the child got no display";
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
        const bool display = !qEnvironmentVariableIsEmpty("DISPLAY");
        if (!display && xvfb.isEmpty())
            GTEST_SKIP() << "no display: neither DISPLAY nor xvfb-run";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // xcb puts the child on an X display instead of the offscreen platform; the marker
        // variable tells it it is the child.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("KESTROVA_WEBVIEW_CHILD"), QStringLiteral("1"));
        // These turn off the browser engine's sandbox and pass it --disable-gpu.
        env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        env.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--disable-gpu"));
        // The child runs this same program filtered to this test only; takeFirst separates the
        // program from its arguments.
        QStringList args = {QCoreApplication::applicationFilePath(),
                            QStringLiteral("--gtest_filter=SanalPosView.ShowsTheReferencePaymentPage")};
        QString program = args.takeFirst();
        // Without DISPLAY the child runs under xvfb-run: -a picks a free display number, -s hands
        // the screen setting to the X server, and the test program follows as xvfb-run's command.
        if (!display) {
            args.prepend(program);
            args = QStringList{QStringLiteral("-a"), QStringLiteral("-s"),
                               QStringLiteral("-screen 0 1366x768x24")} +
                   args;
            program = xvfb;
        }
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(program, args);
        // Up to four minutes for the child.
        ASSERT_TRUE(child.waitForFinished(240000)) << "the child did not finish";
        const QString output = QString::fromUtf8(child.readAll());
        // A skip in the child becomes a skip here, with its output.
        if (output.contains(QStringLiteral("[  SKIPPED ]")))
            GTEST_SKIP() << output.toStdString();
        // The child must exit with 0 and report exactly one passed test.
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
        return;
    }
    // From here on a web view works, as in the child.
    auto& server = test::ReferenceServer::instance();
    ASSERT_TRUE(server.ok) << server.error.toStdString();
    test::prepareClient();
    ServerConnection bagc;
    bagc.setHostName(QStringLiteral("127.0.0.1"));
    bagc.setPort(server.port);
    // The page takes a payment only from the program's signed-in session: sign in as the login does.
    ASSERT_TRUE(server.registerMachine(GetMachineId(), QStringLiteral("DEMO")));
    const auto session =
        callRemote<TSonucBilgisi>(bagc, Via::Main, Connect::OpenOnce,
                                  [](TServerMethods1Client& c) { return c.BuyukGetir(GetMachineId()); });
    ASSERT_TRUE(session.succeeded()) << session.error.toStdString();
    // Only the account number is carried from the session into a fresh TSonucBilgisi.
    TSonucBilgisi bilgi = TSonucBilgisi::Create();
    bilgi.setCARINO(session.value.CARINO());
    kestrova::testing::PlainHost host(bagc, bilgi);
    auto* screen = new SanalPos(host);
    host.signIn(0);
    // Sized and shown so the engine has a window to draw into.
    host.window()->resize(1200, 800);
    host.window()->show();
    host.setTab(Tab::SanalPos);
    ASSERT_TRUE(screen->usesWebView());
    // sitem must be the tab's web view; the cast yields null if it is something else.
    auto* view = qobject_cast<QWebEngineView*>(screen->sitem);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->objectName(), QStringLiteral("sitem"));
    EXPECT_EQ(screen->adres().toString(),
              server.webBase() + QStringLiteral("onlineodeme.aspx?carinosu=%1").arg(bilgi.CARINO()));
    bool finished = false;
    bool loadedOk = false;
    // Records each load's outcome; finished is cleared before every later wait.
    QObject::connect(view, &QWebEngineView::loadFinished, [&](bool ok) {
        finished = true;
        loadedOk = ok;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 60000)) << "the page never finished loading";
    EXPECT_TRUE(loadedOk);
    EXPECT_TRUE(view->isEnabled());
    // After the load the view is enabled and the tab's spinner hidden.
    EXPECT_TRUE(host.spinner(Tab::SanalPos)->isHidden());
    EXPECT_EQ(view->url(), screen->adres());
    QVariant inputs;
    bool answered = false;
    // Counts the inputs of the page's forms; the answer arrives asynchronously, hence the wait.
    view->page()->runJavaScript(QStringLiteral("document.querySelectorAll('form input').length"),
                                [&](const QVariant& v) {
                                    inputs = v;
                                    answered = true;
                                });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 30000));
    EXPECT_GE(inputs.toInt(), 3) << "the payment form with its fields";

    // Showing the tab again navigates again.
    finished = false;
    host.setTab(Tab::Dosyalar);
    host.setTab(Tab::SanalPos);
    // Two navigations: the first showing and this one.
    EXPECT_EQ(screen->navigations(), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 60000));
    EXPECT_TRUE(loadedOk);

    // A payment, then its receipt: the link's download lands in the documents folder, is opened and
    // the user is told where it went.
    MessageDialog::reset();
    // Messages are recorded without being shown, and LinkShell records what the program opens.
    MessageDialog::setUnattended(true);
    LinkShell shell;
    Shell::setInstance(&shell);
    finished = false;
    // Fills the form and submits it; finished turns true once the answer page has loaded.
    view->page()->runJavaScript(QStringLiteral(
        "var f = document.querySelector('form'); f.tutar.value = '150'; f.kartsahibi.value = 'AYŞE YILMAZ';"
        "f.kartno.value = '4111111111111111'; f.skt.value = '12/35'; f.cvv.value = '123'; f.submit();"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 60000)) << "the payment's answer";
    // Clicking the receipt link starts a download, which the program announces with a message the
    // wait watches for.
    view->page()->runJavaScript(
        QStringLiteral("document.querySelector('a[href*=\"sanalposmakbuz\"]').click();"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !MessageDialog::shown().isEmpty(); }, 60000))
        << "the receipt's download was never announced";
    Shell::setInstance(nullptr);
    const MessageDialog::Shown said = MessageDialog::shown().first();
    EXPECT_EQ(said.kind, MsgKind::Information) << said.text.toStdString();
    // The message is this prefix followed by the saved file's path in native separators.
    const QString prefix = QStringLiteral("Dosya kaydedildi:\r\n");
    ASSERT_TRUE(said.text.startsWith(prefix)) << said.text.toStdString();
    const QString path = QDir::fromNativeSeparators(said.text.mid(prefix.size()));
    // The receipt is saved in the documents folder.
    EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(DocumentsFolder()).absolutePath());
    QFile receipt(path);
    ASSERT_TRUE(receipt.open(QIODevice::ReadOnly)) << path.toStdString();
    // A PDF file starts with %PDF-.
    EXPECT_EQ(receipt.read(5), QByteArray("%PDF-"));
    // The saved receipt is the one thing opened through the shell.
    EXPECT_EQ(shell.opened, QStringList{path});
    MessageDialog::setUnattended(false);
    MessageDialog::reset();
#endif
}
