// Pictures of the account screens for docs/screenshots, against the reference server on a real
// display. Runs only when KESTROVA_SCREENSHOTS names the output folder, for example (one command line):
//   KESTROVA_SCREENSHOTS=docs/screenshots QT_QPA_PLATFORM=xcb QTWEBENGINE_DISABLE_SANDBOX=1
//   QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu xvfb-run -a -s "-screen 0 1920x1080x24"
//   build/tests/account/account_screenshots_test
#include "account/CariEkstre.h"
#include "account/Dosyalar.h"
#include "account/SanalPos.h"
#include "account/Tayrinti_fatura.h"
#include "account/Tayrinti_tahsilat.h"
#include "account/Tmailform.h"
#include "common/MessageDialog.h"
#include "remote/RemoteCall.h"
#include "screen/AppSupport.h"
#include "screen/TableScreen.h"
#include "screen/testing/PlainHost.h"
#include "tests/app/AppTestSupport.h"
#include "widgets/grid/DataGrid.h"

#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#ifdef KESTROVA_HAVE_WEBENGINE
#include <QWebEngineView>
#endif

using namespace kestrova;

namespace {

// Captures the account screens against the reference server and saves them as PNG files. The
// single test registers a machine, fetches its session and builds a PlainHost with the statement,
// files and virtual-POS screens. It then walks the tabs in a fixed order, waiting for each load
// before `shoot` grabs the window. Detail dialogs are caught by `test::whenShown` callbacks, which
// are registered before the click that opens them and accept the dialog once it is pictured.
// `g_folder` is set at the start of the test and read by every `shoot` call.
QString g_folder;

// The window as it is on the display (the web view draws outside Qt's own painting).
void shoot(QWidget* window, const QString& name)
{
    // The pause lets the layout and paints that follow a resize or tab switch reach the display.
    // `grabWindow(0, …)` copies whatever is on screen under the frame, so the window must be on
    // top and fully painted.
    QTest::qWait(400);
    const QRect frame = window->frameGeometry();
    const QPixmap picture =
        QGuiApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    // A failed save is only an expectation, so the remaining pictures are still attempted.
    EXPECT_TRUE(picture.save(QDir(g_folder).filePath(name))) << name.toStdString();
}

// Returns the first row whose `TURADI` matches exactly and whose `ACIKLAMA` starts with the given
// prefix; an empty prefix accepts any row. Returns -1 when nothing matches, which the callers stop
// on with `ASSERT_GE`.
int firstRow(const MemTable& t, const QString& turadi, const QString& aciklama = {})
{
    for (int r = 0; r < t.rowCount(); ++r) {
        if (t.value(r, u"TURADI").toString() == turadi &&
            (aciklama.isEmpty() || t.value(r, u"ACIKLAMA").toString().startsWith(aciklama)))
            return r;
    }
    return -1;
}

} // namespace

TEST(AccountScreenshots, StatementDocumentsFilesMailAndVirtualPos)
{
    g_folder = qEnvironmentVariable("KESTROVA_SCREENSHOTS");
    // The offscreen platform has no display to grab, so the test is skipped there as well as when
    // no folder is given.
    if (g_folder.isEmpty() || QGuiApplication::platformName() == u"offscreen")
        GTEST_SKIP() << "pictures are made on request (KESTROVA_SCREENSHOTS) on a real display";
    QDir().mkpath(g_folder);
    auto& server = test::ReferenceServer::instance();
    ASSERT_TRUE(server.ok) << server.error.toStdString();
    test::prepareClient();
    MessageDialog::setUnattended(true);
    test::RecordingShell shell(QDir(test::sharedFolder("shell")).filePath(QStringLiteral("shots.log")));
    Shell::setInstance(&shell);
    const QString machine = QStringLiteral("E16-SHOTS-PC");
    ASSERT_TRUE(server.registerMachine(machine, QStringLiteral("DEMO")));
    ServerConnection bagc;
    bagc.setHostName(QStringLiteral("127.0.0.1"));
    bagc.setPort(server.port);
    // The session comes from `BuyukGetir` for the machine registered just above; `BILGISAYARID` is
    // then set on the copy that the host uses.
    auto session = callRemote<TSonucBilgisi>(bagc, Via::Main, Connect::RetrySilently,
                                             [&](TServerMethods1Client& c) { return c.BuyukGetir(machine); });
    ASSERT_TRUE(session.succeeded());
    TSonucBilgisi bilgi = session.value;
    bilgi.setBILGISAYARID(machine);

    kestrova::testing::PlainHost host(bagc, bilgi);
    const QDate today = QDate::currentDate();
    // The range runs from January 1 of the previous year to today; for example, a run on
    // 2026-03-10 asks for 2025-01-01 to 2026-03-10.
    host.setEkstreAraligi(QDate(today.year() - 1, 1, 1), today);
    auto* ekstre = new CariEkstre(host);
    auto* dosyalar = new Dosyalar(host);
    auto* sanalpos = new SanalPos(host);
    host.signIn(0);
    QWidget* window = host.window();
    window->setWindowTitle(QStringLiteral("Kestrova Online Sipariş Programı"));
    window->move(0, 0);
    window->resize(1366, 768);
    window->show();

    // Statement
    host.setTab(Tab::CariEkstre);
    ekstre->gosterekstretusClick();
    // Loading runs in the background, and the first picture needs the finished table, so the test
    // waits up to 30 s.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ekstre->loader()->isLoading(); }, 30000));
    ekstre->grid->setFocusedRow(0);
    shoot(window, QStringLiteral("statement-1366x768.png"));
    // The same state is taken at two sizes. The window is then put back to 1366x768 so the later
    // pictures match the first.
    window->resize(1920, 1080);
    shoot(window, QStringLiteral("statement-1920x1080.png"));
    window->resize(1366, 768);

    const int invoice = firstRow(ekstre->EKSTRE, QStringLiteral("Satış Faturası"));
    ASSERT_GE(invoice, 0);
    ekstre->grid->setFocusedRow(invoice);
    // The callback has to exist before `H1Click`, which opens the dialog for the focused row. The
    // test then waits for `documentBusy` to clear before moving on.
    test::whenShown<Tayrinti_fatura>([](Tayrinti_fatura* d) {
        shoot(d, QStringLiteral("statement-invoice.png"));
        d->accept();
    });
    ekstre->H1Click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ekstre->documentBusy(); }, 30000));
    // Only a collection whose description begins with "Sanal Pos" is wanted here.
    const int collection = firstRow(ekstre->EKSTRE, QStringLiteral("Tahsilat"), QStringLiteral("Sanal Pos"));
    ASSERT_GE(collection, 0);
    ekstre->grid->setFocusedRow(collection);
    test::whenShown<Tayrinti_tahsilat>([](Tayrinti_tahsilat* d) {
        shoot(d, QStringLiteral("statement-collection.png"));
        d->accept();
    });
    ekstre->H1Click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ekstre->documentBusy(); }, 30000));

    // Files, after one download
    host.setTab(Tab::Dosyalar);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dosyalar->loader()->loaded(); }, 30000));
    // Downloads the document of the first listed row and waits for it to finish, so the picture
    // shows the list after one download.
    ASSERT_TRUE(dosyalar->BelgeyiIndir(dosyalar->dosyatable.value(0, u"SIRANO").toInt()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dosyalar->indirmeyapiliyormu(); }, 30000));
    shoot(window, QStringLiteral("files-1366x768.png"));

    // Mail
    {
        // The mail form lives on the stack inside this block, so it closes before the virtual-POS
        // tab is shown.
        Tmailform mail(window, bilgi, bagc);
        mail.baslik->setText(QStringLiteral("Fiyat listesi hakkında"));
        mail.konu->setPlainText(QStringLiteral("Merhaba,\nGüncel fiyat listesini gönderebilir misiniz?\n"
                                               "İyi çalışmalar."));
        mail.show();
        shoot(&mail, QStringLiteral("mail.png"));
    }

    // Virtual POS
    host.setTab(Tab::SanalPos);
#ifdef KESTROVA_HAVE_WEBENGINE
    // Waits up to 60 s for the page and ignores a timeout, then adds 1.5 s for late drawing.
    // Without web-engine support the tab is pictured as it is.
    if (auto* view = qobject_cast<QWebEngineView*>(sanalpos->sitem)) {
        bool finished = false;
        QObject::connect(view, &QWebEngineView::loadFinished, [&](bool) { finished = true; });
        (void)QTest::qWaitFor([&] { return finished; }, 60000); // the page is shown as far as it came
        QTest::qWait(1500);
    }
#endif
    shoot(window, QStringLiteral("virtual-pos-1366x768.png"));
    Shell::setInstance(nullptr);
}
