// Renders the order balances dialog, the previous-orders tab and the order detail against the reference
// server into KESTROVA_SCREENSHOT_DIR (skipped without it), at the size of the screen it runs on (one
// command line):
//   KESTROVA_SCREENSHOT_DIR=docs/screenshots xvfb-run -s "-screen 0 1366x768x24"
//       env QT_QPA_PLATFORM=xcb build/tests/account/account_orders_screenshot_test
#include "account/OncekiSiparisler.h"
#include "account/Tayrinti_siparis.h"
#include "catalogue/Tbakiyesiparisler.h"
#include "screen/TableScreen.h"
#include "screen/testing/PlainHost.h"
#include "tests/account/OrderDetailSupport.h"
#include "tests/catalogue/OrderTestSupport.h"
#include "widgets/grid/DataGrid.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

using namespace kestrova;
using namespace kestrova::test;
using kestrova::testing::PlainHost;

namespace {

// The fixture skips before ReferenceFixture::SetUp when no folder is set, so no server work is
// done without somewhere to save. File names get the "-1366x768" suffix only at exactly that
// screen size.
struct Screenshots : ReferenceFixture
{
    void SetUp() override
    {
        folder = qEnvironmentVariable("KESTROVA_SCREENSHOT_DIR");
        if (folder.isEmpty())
            GTEST_SKIP() << "KESTROVA_SCREENSHOT_DIR is not set";
        ReferenceFixture::SetUp();
        const QSize s = QGuiApplication::primaryScreen()->size();
        suffix = s == QSize(1366, 768) ? QStringLiteral("-1366x768") : QString();
    }
    bool save(QWidget* w, const char* name)
    {
        // Waits 300 ms for pending painting before the grab. Returning save()'s result makes a
        // failed write fail the EXPECT.
        QTest::qWait(300);
        return w->grab().save(
            QDir(folder).filePath(QString::fromLatin1(name) + suffix + QStringLiteral(".png")));
    }
    QString folder;
    QString suffix;
    TurkishNumbers turkish;
};

} // namespace

// The window takes the full screen size. The previous-orders shot is taken first, then the detail
// of the first row's order, then the balances dialog.
TEST_F(Screenshots, BalancesPreviousOrdersAndDetail)
{
    ASSERT_TRUE(signIn("DEMO", bagc, bilgi));
    PlainHost host(bagc, bilgi);
    auto* screen = new OncekiSiparisler(host);
    host.signIn(bilgi.MusteriTipi());
    const QSize size = QGuiApplication::primaryScreen()->size();
    host.window()->resize(size);
    host.resizeTo(size.width());
    host.window()->show();
    host.setTab(Tab::OncekiSiparisler);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->loader->loaded(); }, 20000));
    // The focused row is the same row whose IDNO is opened as the order detail next.
    screen->grid->setFocusedRow(0);
    EXPECT_TRUE(save(host.window(), "previous-orders"));

    const int idno = screen->ONCEKILER.value(0, u"IDNO").toInt();
    auto order = siparisAyrintisi(bagc, bilgi.CARINO(), idno);
    ASSERT_TRUE(order);
    Tayrinti_siparis detail(host.window(), std::move(*order), accountKindOf(bilgi.MusteriTipi()));
    detail.show();
    EXPECT_TRUE(save(&detail, "order-detail"));
    detail.close();

    Tbakiyesiparisler balances(host.window(), host, bagc, bilgi);
    ASSERT_TRUE(test::loadBalances(balances));
    balances.Goster();
    balances.show();
    // The balances shot waits up to 10 s for dipYolda() to turn false.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !balances.dipYolda(); }, 10000));
    EXPECT_TRUE(save(&balances, "order-balances"));
}
