// The product feeds against the reference server with its demo data: both stock lists with their
// counters, a double-click opening the stock detail and the row's stock reaching the basket, the
// announcements and their actions, and the opening advert dialog.
#include "../app/AppTestSupport.h"
#include "account/Duyurular.h"
#include "account/Tacilisreklam.h"
#include "account/UrunListesi.h"
#include "catalogue/Sepet.h"
#include "catalogue/StokAyrinti.h"
#include "catalogue/Tstokayarinti.h"
#include "common/MessageDialog.h"
#include "model/identity/Identity.h"
#include "remote/RemoteCall.h"
#include "remote/ServerConnection.h"
#include "screen/TableScreen.h"
#include "screen/testing/PlainHost.h"
#include "widgets/grid/DataGrid.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace kestrova;
using namespace kestrova::test;
using kestrova::testing::PlainHost;

namespace {

// Runs each test against the reference server's demo data, with a session opened on bagc.
// Addresses the code opens go to a recording shell instead of a browser.
class FeedsE2E : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server().ok) << server().error.toStdString();
        prepareClient();
        // The log lives in a shared folder and is removed first, so its lines come only from the
        // current test.
        shellLog = QDir(sharedFolder("shell")).filePath(QStringLiteral("feeds.log"));
        QFile::remove(shellLog);
        shell = std::make_unique<RecordingShell>(shellLog);
        // Replaces the process-wide shell. TearDown resets it to null before the recording shell
        // is destroyed.
        Shell::setInstance(shell.get());
        // The machine is registered under the demo account before BuyukGetir asks for its session.
        ASSERT_TRUE(server().registerMachine(GetMachineId(), QStringLiteral("DEMO")));
        bagc.setHostName(QStringLiteral("127.0.0.1"));
        bagc.setPort(server().port);
        // Signed in on bagc as the main window's login does.
        auto session =
            callRemote<TSonucBilgisi>(bagc, Via::Main, Connect::OpenOnce,
                                      [](TServerMethods1Client& c) { return c.BuyukGetir(GetMachineId()); });
        // A session without a positive CARINO has no account, and every later call needs one.
        ASSERT_TRUE(session.succeeded()) << session.error.toStdString();
        bilgi = session.value;
        ASSERT_GT(bilgi.CARINO(), 0);
    }
    void TearDown() override
    {
        // Running drivers are cancelled before the shell instance is cleared.
        cancelDrivers();
        Shell::setInstance(nullptr);
    }
    static ReferenceServer& server() { return ReferenceServer::instance(); }
    // New and campaign counts as the start-up counters report them.
    QList<qint64> counters()
    {
        // Asks BalonGetir on a clone connection. The first row's columns 1 and 2 are taken as the
        // new-stock and campaign counts.
        auto t = callRemote<MemTable>(
            bagc, Via::Clone, Connect::OpenOnce,
            [this](TServerMethods1Client& c, MemTable& out) { return c.BalonGetir(bilgi, out); });
        EXPECT_TRUE(t.succeeded()) << t.error.toStdString();
        // Fewer than one row or three columns gives an empty list, which the caller's size check
        // of 2 turns into a failure.
        if (t.value.rowCount() < 1 || t.value.columnCount() < 3)
            return {};
        return {t.value.intAt(0, 1), t.value.intAt(0, 2)};
    }

    ServerConnection bagc;
    TSonucBilgisi bilgi;
    QString shellLog;
    std::unique_ptr<RecordingShell> shell;
};

} // namespace

// Checks that both lists load with the counted captions, that their grids show only server fields,
// and that a double-click reaches the basket.
TEST_F(FeedsE2E, BothListsLoadWithTheirCountersAndARowReachesTheBasket)
{
    PlainHost host(bagc, bilgi);
    // Both lists, the basket and the stock detail are registered on the host before signing in, so
    // the sign-in sets up all of their tabs.
    auto* yeni = UrunListesi::yeniler(host);
    auto* kamp = UrunListesi::kampanyali(host);
    createSepet(host);
    createStokAyrinti(host);
    host.signIn(bilgi.MusteriTipi());
    host.window()->show();
    // The counts are fetched before the tabs load, because the captions are expected to carry
    // these start-up values.
    const QList<qint64> expected = counters();
    ASSERT_EQ(expected.size(), 2);

    // Each list loads when its tab is shown, so the test switches tabs one at a time and waits for
    // each load.
    host.setTab(Tab::YeniStoklar);
    ASSERT_TRUE(QTest::qWaitFor([&] { return yeni->loader()->loaded(); }, 20000));
    host.setTab(Tab::KampanyaliStoklar);
    ASSERT_TRUE(QTest::qWaitFor([&] { return kamp->loader()->loaded(); }, 20000));
    EXPECT_GT(yeni->table().rowCount(), 0);
    EXPECT_GT(kamp->table().rowCount(), 0);
    // The caption is the count, "=", then the title; a count of 12 gives "12=Yeni Stoklar".
    EXPECT_EQ(host.tabCaption(Tab::YeniStoklar), QStringLiteral("%1=Yeni Stoklar").arg(expected[0]));
    EXPECT_EQ(host.tabCaption(Tab::KampanyaliStoklar), QStringLiteral("%1=Kampanyalı").arg(expected[1]));
    EXPECT_TRUE(MessageDialog::shown().isEmpty());
    // Every column the grids show is one the server sends.
    for (const QString& field : kamp->grid()->visibleFields())
        EXPECT_TRUE(kamp->table().hasColumn(field)) << field.toStdString();
    for (const QString& field : yeni->grid()->visibleFields())
        EXPECT_TRUE(yeni->table().hasColumn(field)) << field.toStdString();

    // A double-click opens the stock detail for the row; "Sipariş ekle" makes it a basket line.
    ASSERT_TRUE(host.SepetYukle());
    ASSERT_NE(host.sepet(), nullptr);
    // Scans the basket for a row with this STOKNO.
    auto basketHas = [&](qint64 stokno) {
        const MemTable& sepet = *host.sepet();
        for (int r = 0; r < sepet.rowCount(); ++r) {
            if (sepet.value(r, u"STOKNO").toLongLong() == stokno)
                return true;
        }
        return false;
    };
    // From each list it picks the lowest row whose stock is not already in the basket, walking up
    // from the end. Then it opens that row and adds it. The assertion fails if every row is
    // already in the basket.
    for (UrunListesi* list : {kamp, yeni}) {
        MemTable& t = list->table();
        int row = t.rowCount() - 1;
        while (row >= 0 && basketHas(t.value(row, u"STOK_STOKNO").toLongLong()))
            --row;
        ASSERT_GE(row, 0);
        const qint64 stokno = t.value(row, u"STOK_STOKNO").toLongLong();
        QString barkod;
        // Runs when the stock detail dialog appears. Filling barkod marks that the dialog opened
        // for this row, and ParcaliTus1 is the button that adds the stock to the basket.
        whenShown<Tstokayarinti>([&](Tstokayarinti* d) {
            barkod = t.value(row, u"BARKOD").toString();
            d->ParcaliTus1->click();
        });
        list->grid()->setFocusedRow(row);
        // The double-click is emitted directly on the grid's signal, with the focused row set
        // first.
        Q_EMIT list->grid()->rowDoubleClicked(row, QStringLiteral("ADI"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !barkod.isEmpty(); }, 20000)) << "the stock detail opened";
        // The basket fills asynchronously. The barcode is printed if the stock never arrives.
        ASSERT_TRUE(QTest::qWaitFor([&] { return basketHas(stokno); }, 20000)) << barkod.toStdString();
    }
    EXPECT_TRUE(MessageDialog::shown().isEmpty());
}

// Sorts the five demo announcements by their action text, then double-clicks each kind and checks
// what happens.
TEST_F(FeedsE2E, AnnouncementsAndTheirActions)
{
    PlainHost host(bagc, bilgi);
    auto* duyurular = new Duyurular(host);
    auto* yeni = UrunListesi::yeniler(host);
    QStringList searches;
    // Captures stock searches instead of running them.
    host.StokAra.provide([&](const QString& text) { searches.append(text); });
    host.signIn(bilgi.MusteriTipi());

    host.setTab(Tab::Duyurular);
    ASSERT_TRUE(QTest::qWaitFor([&] { return duyurular->loader()->loaded(); }, 20000));
    const MemTable& t = duyurular->table();
    ASSERT_EQ(t.rowCount(), 5);
    // Rows are classified by their action text in column 2: "#YENİ#", a text starting with "http",
    // an empty text, or any text not starting with '#'. Other '#' texts stay unclassified.
    int yeniRow = -1, searchRow = -1, webRow = -1, emptyRow = -1;
    for (int r = 0; r < t.rowCount(); ++r) {
        EXPECT_FALSE(t.bytesAt(r, 0).isEmpty()) << "every demo announcement has its picture";
        EXPECT_TRUE(t.bytesAt(r, 0).startsWith("\xFF\xD8")) << "a JPEG";
        const QString arama = t.textAt(r, 2);
        if (arama == QStringLiteral("#YENİ#"))
            yeniRow = r;
        else if (arama.startsWith(QStringLiteral("http")))
            webRow = r;
        else if (arama.isEmpty())
            emptyRow = r;
        else if (!arama.startsWith(u'#'))
            searchRow = r;
    }
    ASSERT_GE(yeniRow, 0);
    ASSERT_GE(searchRow, 0);
    ASSERT_GE(webRow, 0);
    ASSERT_GE(emptyRow, 0);

    DataGrid& grid = *duyurular->grid();
    // The empty-action row is opened first. The single shell line checked after the web row then
    // also proves that the empty one opened nothing.
    grid.setFocusedRow(emptyRow);
    duyurular->cxGridduyuruBandedDuyuruDblClick();
    grid.setFocusedRow(webRow);
    duyurular->cxGridduyuruBandedDuyuruDblClick();
    EXPECT_EQ(shell->lines(), QStringList{t.textAt(webRow, 2)});
    grid.setFocusedRow(searchRow);
    duyurular->cxGridduyuruBandedDuyuruDblClick();
    // The plain text goes to the stock search unchanged.
    EXPECT_EQ(searches, QStringList{t.textAt(searchRow, 2)});
    // Neither the web address nor the search changes the tab.
    EXPECT_EQ(host.currentTab(), Tab::Duyurular);

    // "#YENİ#" switches to the new stocks, which load on that showing.
    grid.setFocusedRow(yeniRow);
    duyurular->cxGridduyuruBandedDuyuruDblClick();
    EXPECT_EQ(host.currentTab(), Tab::YeniStoklar);
    ASSERT_TRUE(QTest::qWaitFor([&] { return yeni->loader()->loaded(); }, 20000));
    // After loading, the caption count equals the rows actually loaded.
    EXPECT_EQ(host.tabCaption(Tab::YeniStoklar),
              QStringLiteral("%1=Yeni Stoklar").arg(yeni->table().rowCount()));
    EXPECT_TRUE(MessageDialog::shown().isEmpty());
}

// Pages through the four demo adverts and clicks the web advert's picture.
TEST_F(FeedsE2E, OpeningAdvertsPageThroughTheServersAdverts)
{
    PlainHost host(bagc, bilgi);
    Tacilisreklam dialog(host.window(), bagc);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.isLoading(); }, 20000));
    // The position reads "current / count" once the first advert has loaded.
    EXPECT_EQ(dialog.Label2->text(), QStringLiteral("1 / 4"));
    EXPECT_EQ(dialog.Label1->text(), QStringLiteral("KIŞ KAMPANYASI"));
    EXPECT_EQ(dialog.arama, QStringLiteral("#KAMPANYA#"));
    EXPECT_FALSE(dialog.cxImage1->pixmap().isNull());
    for (int n = 2; n <= 4; ++n) {
        // Button2Click is "next". Each page loads on its own, so the test waits after every click.
        dialog.Button2Click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.isLoading(); }, 20000));
        EXPECT_EQ(dialog.Label2->text(), QStringLiteral("%1 / 4").arg(n));
    }
    EXPECT_EQ(dialog.Label1->text(), QStringLiteral("WEB SİTEMİZ"));
    // The web advert's picture opens the browser and the dialog stays.
    QTest::mouseClick(dialog.cxImage1, Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(shell->lines(), QStringList{QStringLiteral("https://www.kestrova.com.tr")});
    EXPECT_TRUE(MessageDialog::shown().isEmpty());
}
