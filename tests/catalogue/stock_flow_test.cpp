// End-to-end: the stock list and the stock detail on a plain host against the reference server.

#include "catalogue/ResimIndirici.h"
#include "catalogue/StokAyrinti.h"
#include "catalogue/StokListesi.h"
#include "catalogue/Tstokayarinti.h"
#include "common/MessageDialog.h"
#include "common/TableHelpers.h"
#include "remote/EnsureConnected.h"
#include "remote/RemoteCall.h"
#include "remote/testing/LocalResponder.h"
#include "screen/AppSupport.h"
#include "screen/testing/PlainHost.h"
#include "tests/app/AppTestSupport.h"
#include "widgets/grid/DataGrid.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QThread>
#include <array>
#include <atomic>
#include <gtest/gtest.h>

using namespace kestrova;
using namespace kestrova::testing;
using kestrova::test::ReferenceServer;
using kestrova::test::whenShown;

namespace {

// The machine id that signIn registers with the reference server for the test user.
const QString kMachine = QStringLiteral("C11-CATALOGUE-FLOW");

struct StockFlow : ::testing::Test
{
    void SetUp() override
    {
        ReferenceServer& server = ReferenceServer::instance();
        // Every test needs the reference server; if it is not up, the test stops here.
        ASSERT_TRUE(server.ok) << server.error.toStdString();
        MessageDialog::reset();
        MessageDialog::setUnattended(true);
        oldSleeper = setConnectSleeper([](std::chrono::milliseconds) {});
        // Routes connection failures to errorBox, so a lost server appears among
        // MessageDialog::shown().
        oldNotifier = setConnectionFailureNotifier([](const QString& text) { errorBox(text); });
        bagc.setHostName(QStringLiteral("127.0.0.1"));
        bagc.setPort(server.port);
    }
    void TearDown() override
    {
        // Pending whenShown drivers are cancelled before the host and its screens are destroyed.
        kestrova::test::cancelDrivers();
        host.reset();
        setConnectionFailureNotifier(oldNotifier);
        setConnectSleeper(oldSleeper);
        MessageDialog::setUnattended(false);
        MessageDialog::reset();
    }

    // Signs in on bagc as the main window's login does, then builds the screens on a plain host with a
    // small basket of the test's own.
    void signIn(const QString& user, int carino = 0)
    {
        // BuyukGetir below only works for a machine registered to the user.
        ASSERT_TRUE(ReferenceServer::instance().registerMachine(kMachine, user));
        auto session =
            callRemote<TSonucBilgisi>(bagc, Via::Main, Connect::RetrySilently,
                                      [](TServerMethods1Client& c) { return c.BuyukGetir(kMachine); });
        ASSERT_TRUE(session.succeeded()) << session.error.toStdString();
        TSonucBilgisi bilgi = session.value;
        bilgi.setBILGISAYARID(kMachine);
        // A non-zero carino replaces the session's account number; the representative test uses it
        // to act for account 1001.
        if (carino)
            bilgi.setCARINO(carino);
        host = std::make_unique<PlainHost>(bagc, bilgi);
        host->resizeTo(1366);
        sepet.clear();
        host->provideSepet(&sepet);
        // Counts every basket reload and replaces the table only on success, so a failed load
        // keeps the previous basket.
        host->SepetYukle.provide([this] {
            ++reloads;
            const qint32 n = host->sbilgi().CARINO();
            auto loaded = callRemote<MemTable>(
                bagc, Via::Main, Connect::Retry,
                [n](TServerMethods1Client& c, MemTable& out) { return c.SepetVer(n, out); });
            if (loaded.succeeded())
                sepet = std::move(loaded.value);
        });
        list = new StokListesi(*host);
        ayrinti = new StokAyrinti(*host);
        // Signs the host in with the session's customer type; this decides the account kind and
        // which fields the dialog unlocks.
        host->signIn(bilgi.MusteriTipi());
        host->window()->show();
    }

    // Returns false when the search has not finished within 20 s.
    bool search(const QString& text)
    {
        host->araedit()->setFocus();
        host->araedit()->selectAll();
        QTest::keyClicks(host->araedit(), text);
        QTest::keyClick(host->araedit(), Qt::Key_Return);
        return QTest::qWaitFor([&] { return !list->araniyor(); }, 20000);
    }

    // The first row of the list that matches, -1 when none.
    int rowWhere(const std::function<bool(int row)>& match)
    {
        for (int r = 0; r < list->stok().rowCount(); ++r) {
            if (match(r))
                return r;
        }
        return -1;
    }
    double stockValue(int row, const char* column)
    {
        return list->stok().doubleAt(row, list->stok().columnIndex(QString::fromLatin1(column)));
    }
    // An unread basket has no columns, so -1 is returned instead of looking up STOKNO.
    int basketRowOf(int stokno)
    {
        return sepet.columnCount() ? sepet.findRow(sepet.columnIndex(u"STOKNO"), stokno) : -1;
    }
    double basketValue(int row, const char* column)
    {
        return sepet.doubleAt(row, sepet.columnIndex(QString::fromLatin1(column)));
    }
    // Opens the row with the keyboard: Down from the search field into the list, then Enter on the row.
    void openWithKeys(int row)
    {
        // Down from the search field must move focus into the grid before the row is chosen.
        QTest::keyClick(host->araedit(), Qt::Key_Down);
        ASSERT_TRUE(list->cxGrid1->view()->hasFocus());
        list->cxGrid1->setFocusedRow(row);
        QTest::keyClick(list->cxGrid1->view(), Qt::Key_Return);
    }

    ServerConnection bagc;
    Sleeper oldSleeper;
    FailureNotifier oldNotifier;
    std::unique_ptr<PlainHost> host;
    // Waits until the line sent from the stock detail has been answered.
    bool sent()
    {
        // isBusy stays true until the add or change, and the basket reload that follows it, have
        // been answered.
        return QTest::qWaitFor([&] { return !ayrinti->isBusy(); }, 20000);
    }

    StokListesi* list = nullptr;
    StokAyrinti* ayrinti = nullptr;
    MemTable sepet;
    int reloads = 0;
};

} // namespace

TEST_F(StockFlow, DealerAddsALineWithTheKeyboardAndChangesItOnTheNextOpening)
{
    signIn(QStringLiteral("DEMO"));
    ASSERT_TRUE(search(QStringLiteral("debriyaj")));
    const int rows = list->stok().rowCount();
    ASSERT_GT(rows, 0);
    // With results, the tab caption is the row count followed by "=Stok Listesi".
    EXPECT_EQ(host->tabCaption(Tab::StokListesi), QStringLiteral("%1=Stok Listesi").arg(rows));
    EXPECT_TRUE(MessageDialog::shown().isEmpty());

    // The basket is loaded first, so the chosen stock is one that is not in it and opening it
    // gives an add.
    host->SepetYukle();
    // K == 0 avoids campaign rows, and the basket check makes the first opening an add.
    const int row = rowWhere(
        [&](int r) { return stockValue(r, "K") == 0 && basketRowOf(int(stockValue(r, "STOK_STOKNO"))) < 0; });
    ASSERT_GE(row, 0);
    const int stokno = int(stockValue(row, "STOK_STOKNO"));
    const int linesBefore = sepet.rowCount();
    // Reset so that only the reload caused by the add is counted.
    reloads = 0;

    bool opened = false;
    whenShown<Tstokayarinti>([&](Tstokayarinti* d) {
        opened = true;
        EXPECT_TRUE(d->birimfiyat->isReadOnly()) << "a dealer changes only the quantity";
        // The quantity is selected on opening, so "3" replaces the 1 and Return confirms.
        QTest::keyClicks(d->adet, QStringLiteral("3"));
        QTest::keyClick(d->adet, Qt::Key_Return);
    });
    openWithKeys(row);
    ASSERT_TRUE(opened);
    ASSERT_TRUE(sent());
    EXPECT_EQ(reloads, 1) << "the basket is reloaded after the add";
    ASSERT_EQ(sepet.rowCount(), linesBefore + 1);
    const int line = basketRowOf(stokno);
    ASSERT_GE(line, 0);
    EXPECT_EQ(basketValue(line, "MIKTAR"), 3);
    // The server's prices: the list's unit price, its net price, and its discount.
    EXPECT_DOUBLE_EQ(basketValue(line, "BIRIMFIYAT"), stockValue(row, "FIYAT"));
    EXPECT_DOUBLE_EQ(basketValue(line, "NETBIRIMFIYAT"), stockValue(row, "NETFIYAT"));
    EXPECT_DOUBLE_EQ(basketValue(line, "INDIRIMORANI1"), stockValue(row, "INDIRIM"));
    // Back in the search field with the text selected, for the next code.
    // (the offscreen platform activates no window again after a modal one, so the window's focus is asked)
    EXPECT_EQ(host->window()->focusWidget(), host->araedit());
    // The search text comes back selected and in upper case, so the next code typed replaces it.
    EXPECT_EQ(host->araedit()->selectedText(), QStringLiteral("DEBRIYAJ"));

    // The same stock again: the change of that line, with its quantity.
    const int sirano = int(basketValue(line, "SIRANO"));
    opened = false;
    whenShown<Tstokayarinti>([&](Tstokayarinti* d) {
        opened = true;
        // A stock that is already in the basket opens with the basket's quantity.
        EXPECT_EQ(d->adet->value(), 3);
        d->adet->setValue(5);
        d->ParcaliTus1->click();
    });
    Q_EMIT list->cxGrid1->rowDoubleClicked(row, QStringLiteral("ADI"));
    ASSERT_TRUE(opened);
    ASSERT_TRUE(sent());
    EXPECT_EQ(sepet.rowCount(), linesBefore + 1) << "changed, not added";
    const int changed = basketRowOf(stokno);
    ASSERT_GE(changed, 0);
    EXPECT_EQ(int(basketValue(changed, "SIRANO")), sirano);
    EXPECT_EQ(basketValue(changed, "MIKTAR"), 5);
    EXPECT_TRUE(MessageDialog::shown().isEmpty());
}

TEST_F(StockFlow, CancelSendsNothingAndClosingStopsThePicture)
{
    signIn(QStringLiteral("DEMO"));
    ASSERT_TRUE(search(QStringLiteral("fren")));
    host->SepetYukle();
    // RESIM == 1 picks a stock that has a picture, so the download really runs.
    const int row = rowWhere([&](int r) {
        return stockValue(r, "RESIM") == 1 && basketRowOf(int(stockValue(r, "STOK_STOKNO"))) < 0;
    });
    ASSERT_GE(row, 0);
    const int lines = sepet.rowCount();
    reloads = 0;

    // The picture arrives while the dialog is open; Escape then closes it.
    bool pictured = false;
    whenShown<Tstokayarinti>([&](Tstokayarinti* d) {
        // Waits inside the open dialog until the picture is decoded; only then does Escape close
        // it.
        pictured = QTest::qWaitFor([d] { return !d->resim->resim().isNull(); }, 20000);
        QTest::keyClick(d, Qt::Key_Escape);
    });
    Q_EMIT list->cxGrid1->rowDoubleClicked(row, QStringLiteral("ADI"));
    EXPECT_TRUE(pictured);

    // Closed at once: the download stops and delivers nothing to the closed dialog.
    bool running = true;
    // A QPointer becomes null once the dialog is deleted, which shows whether the dialog outlived
    // its showing.
    QPointer<ResimIndirici> indirici;
    whenShown<Tstokayarinti>([&](Tstokayarinti* d) {
        indirici = d->indirici;
        // Vazgeç closes the dialog at once, before the picture can arrive.
        d->ParcaliTus2->click();
        running = d->indirici->isRunning();
    });
    Q_EMIT list->cxGrid1->rowDoubleClicked(row, QStringLiteral("ADI"));
    EXPECT_FALSE(running);
    EXPECT_TRUE(indirici.isNull()) << "the dialog lives only while it is shown";
    // Gives a late answer time to arrive before the basket is checked.
    QTest::qWait(200);

    EXPECT_EQ(reloads, 0) << "a cancelled dialog does not reload the basket";
    host->SepetYukle();
    EXPECT_EQ(sepet.rowCount(), lines);
    EXPECT_TRUE(MessageDialog::shown().isEmpty());
}

TEST_F(StockFlow, RepresentativeSetsPriceAndDiscount)
{
    // Account 1001 for this user gives the pricing representative kind, checked next.
    signIn(QStringLiteral("MUDUR"), 1001);
    ASSERT_EQ(host->accountKind(), AccountKind::PricingRepresentative);
    ASSERT_TRUE(search(QStringLiteral("motor")));
    host->SepetYukle();
    const int row = rowWhere(
        [&](int r) { return stockValue(r, "K") == 0 && basketRowOf(int(stockValue(r, "STOK_STOKNO"))) < 0; });
    ASSERT_GE(row, 0);
    whenShown<Tstokayarinti>([&](Tstokayarinti* d) {
        EXPECT_FALSE(d->birimfiyat->isReadOnly());
        d->birimfiyat->setFocus();
        d->birimfiyat->selectAll();
        // Price 50; Return moves to the rate with its text selected, so "20" replaces it. 50 with
        // 20% off gives the 40 shown in the net field.
        QTest::keyClicks(d->birimfiyat, QStringLiteral("50"));
        QTest::keyClick(d->birimfiyat, Qt::Key_Return); // on to the rate
        QTest::keyClicks(d->indoran, QStringLiteral("20"));
        EXPECT_EQ(d->indtutar->text(), QLocale().toString(40.0, 'f', 2));
        d->adet->setValue(2);
        d->ParcaliTus1->click();
    });
    Q_EMIT list->cxGrid1->rowDoubleClicked(row, QStringLiteral("ADI"));
    ASSERT_TRUE(sent());
    const int line = basketRowOf(int(stockValue(row, "STOK_STOKNO")));
    ASSERT_GE(line, 0);
    // The basket keeps the representative's own price and rate, and the server's net price matches
    // 50 x 0.8 = 40.
    EXPECT_DOUBLE_EQ(basketValue(line, "BIRIMFIYAT"), 50);
    EXPECT_DOUBLE_EQ(basketValue(line, "INDIRIMORANI1"), 20);
    EXPECT_DOUBLE_EQ(basketValue(line, "NETBIRIMFIYAT"), 40);
    EXPECT_DOUBLE_EQ(basketValue(line, "MIKTAR"), 2);
}

TEST_F(StockFlow, DepartmentsAndServerDown)
{
    signIn(QStringLiteral("DEMO"));
    // The department list is filled after sign-in; opening its first row runs a search and puts
    // its text in the search field.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->DEP().rowCount() > 0; }, 20000));
    Q_EMIT list->departmangrid->rowDoubleClicked(0, QStringLiteral("ADI"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list->araniyor(); }, 20000));
    EXPECT_GT(list->stok().rowCount(), 0);
    EXPECT_FALSE(host->araedit()->text().isEmpty());

    {
        // Refuses every call and is destroyed at the end of the block, so the searches that follow
        // find no server at that port.
        LocalResponder gone(methodHandler([](auto&, auto&, auto&, QString&) { return false; }));
        bagc.setPort(gone.port());
    }
    // The search still ends, with one connection error, an empty list and a caption without a
    // count.
    ASSERT_TRUE(search(QStringLiteral("fren")));
    ASSERT_EQ(MessageDialog::shown().size(), 1);
    EXPECT_EQ(MessageDialog::shown()[0].text,
              QStringLiteral("Bağlantı Kurulamıyor Lütfen Tekrar Deneyin ...!"));
    EXPECT_EQ(list->stok().rowCount(), 0);
    EXPECT_EQ(host->tabCaption(Tab::StokListesi), QStringLiteral("Stok Listesi"));
    EXPECT_TRUE(host->araedit()->isEnabled());
}

namespace {

// What a fake answers besides the basket: the stock detail's picture is empty, anything else refused.
bool noPictureElseRefused(const MethodSpec& m, std::vector<wire::Value>& out, QString& error)
{
    // An empty picture (size 0, no bytes) ends the download without any progress, so the dialog
    // opens with no picture.
    if (m.name == u"ResimVer5") {
        out = {qint64(0), QByteArray()};
        return true;
    }
    error = QStringLiteral("yok");
    return false;
}

// The stock detail's send against a fake server of the test's own, on a connection to it; the
// message boxes are recorded unanswered.
struct StockDetailSend : ::testing::Test
{
    void SetUp() override
    {
        MessageDialog::reset();
        MessageDialog::setUnattended(true);
    }
    void TearDown() override
    {
        MessageDialog::setUnattended(false);
        MessageDialog::reset();
    }

    // Must be called before any remote call, since it sets where bagc connects.
    void serve(MethodImpl methods)
    {
        fake = std::make_unique<LocalResponder>(methodHandler(std::move(methods)));
        bagc.setHostName(QStringLiteral("127.0.0.1"));
        bagc.setPort(fake->port());
    }

    // The basket as SepetVer answers it: one row (line number, stock number, quantity) a line.
    static MemTable basket(std::initializer_list<std::array<double, 3>> lines)
    {
        MemTable t;
        t.setColumns(
            {{"SIRANO", FieldType::Int32}, {"STOKNO", FieldType::Int32}, {"MIKTAR", FieldType::Double}});
        for (const auto& [sirano, stokno, miktar] : lines) {
            const int row = t.appendRow();
            t.setInt(row, 0, qint64(sirano));
            t.setInt(row, 1, qint64(stokno));
            t.setDouble(row, 2, miktar);
        }
        return t;
    }

    // A stock list of one stock, number 42, that is not in the basket.
    static MemTable stock42()
    {
        MemTable stock;
        stock.setColumns(
            {{"STOK_STOKNO", FieldType::Int32}, {"BARKOD", FieldType::Text}, {"ADI", FieldType::Text}});
        stock.appendRow();
        stock.setInt(0, 0, 42);
        stock.open();
        return stock;
    }

    std::unique_ptr<LocalResponder> fake;
    ServerConnection bagc;
};

} // namespace

// An add or a change that the server rejects with an error says the server's words.
TEST_F(StockDetailSend, AnAddOrChangeTheServerRejectsShowsItsText)
{
    // Set here and not in SetUp; it is put back after the host block, so the host is gone first.
    const Sleeper oldSleeper = setConnectSleeper([](std::chrono::milliseconds) {});
    std::atomic_int basketLoads{0};
    serve([&](const MethodSpec& m, const std::vector<wire::Value>&, std::vector<wire::Value>& out,
              QString& error) {
        // Both the add and the change fail with this text; the test expects it inside each error
        // message.
        if (m.name == u"SepetEkle" || m.name == u"SepetGuncelle") {
            error = QStringLiteral("Stok bulunamadı: 42");
            return false;
        }
        if (m.name == u"SepetVer") {
            ++basketLoads;
            out = {basket({{70, 7, 2}})};
            return true;
        }
        return noPictureElseRefused(m, out, error);
    });
    {
        PlainHost host(bagc);
        MemTable sepet;
        host.provideSepet(&sepet);
        host.SepetYukle.provide([&] {
            auto loaded = callRemote<MemTable>(
                bagc, Via::Main, Connect::Retry,
                [](TServerMethods1Client& c, MemTable& out) { return c.SepetVer(0, out); });
            if (loaded.succeeded()) {
                sepet = std::move(loaded.value);
                sepet.open();
            }
        });
        auto* ayrinti = new StokAyrinti(host);
        host.signIn(0);
        host.SepetYukle();
        MemTable stock = stock42();
        // Taken after the first load, so only the loads caused by the two sends are counted.
        const int loads = basketLoads;

        auto answered = [&] { return QTest::qWaitFor([&] { return !ayrinti->isBusy(); }, 20000); };
        whenShown<Tstokayarinti>([](Tstokayarinti* d) { d->ParcaliTus1->click(); });
        // Stock 42 is not in the basket (it holds only stock 7), so this opening gives an add.
        host.StokAyrintiAc(StockList::Stok, stock, 0); // not in the basket: an add
        ASSERT_TRUE(answered());
        whenShown<Tstokayarinti>([](Tstokayarinti* d) { d->ParcaliTus1->click(); });
        host.SepetSatiriDegistir(70); // the basket's line: a change
        ASSERT_TRUE(answered());
        kestrova::test::cancelDrivers();

        ASSERT_EQ(MessageDialog::shown().size(), 2);
        for (const auto& shown : MessageDialog::shown()) {
            EXPECT_TRUE(shown.text.contains(QStringLiteral("Stok bulunamadı: 42")))
                << shown.text.toStdString();
            EXPECT_EQ(shown.kind, MsgKind::Error);
        }
        // After a failed add nothing is reloaded; after a failed change the basket is read once
        // again.
        EXPECT_EQ(basketLoads - loads, 1) << "a refused add reloads nothing; a change reloads the basket";
    }
    setConnectSleeper(oldSleeper);
}

// The basket not read yet: it is read first (in the background), then the add opens. While the line is
// on its way the list's tab waits and another opening does nothing: the stock is sent once.
TEST_F(StockDetailSend, ALineOnItsWayIsSentOnceAndTheTabWaitsForIt)
{
    // While hold is set, the server's SepetEkle loops, so the add stays in progress as long as the
    // test needs.
    std::atomic_bool hold{false};
    std::atomic_int adds{0}, basketReads{0};
    serve([&](const MethodSpec& m, const std::vector<wire::Value>&, std::vector<wire::Value>& out,
              QString& error) {
        if (m.name == u"SepetEkle") {
            ++adds;
            while (hold)
                QThread::msleep(2);
            out = {qint32(1)};
            return true;
        }
        if (m.name == u"SepetVer") {
            ++basketReads;
            out = {basket({})};
            return true;
        }
        return noPictureElseRefused(m, out, error);
    });
    {
        PlainHost host(bagc);
        int reloads = 0;
        // The provider only counts calls, so the host's basket table is never filled and
        // StokAyrinti has to read the basket itself before the add.
        host.SepetYukle.provide([&] { ++reloads; }); // the basket table itself stays unread
        auto* ayrinti = new StokAyrinti(host);
        host.signIn(0);
        MemTable stock = stock42();

        int opened = 0;
        bool tabWaited = false;
        whenShown<Tstokayarinti>([&](Tstokayarinti* d) {
            ++opened;
            // Set before the click, so the add is held on the server as soon as it arrives.
            hold = true;
            d->ParcaliTus1->click();
        });
        host.StokAyrintiAc(StockList::Stok, stock, 0);
        EXPECT_TRUE(ayrinti->isBusy()) << "the basket is read first";
        ASSERT_TRUE(QTest::qWaitFor([&] { return opened == 1; }, 20000));
        // Read while the add is held: the sender is busy and the stock list's tab is disabled.
        tabWaited = ayrinti->isBusy() && !host.page(Tab::StokListesi)->isEnabled();
        // Given a 500 ms limit; the second opening should never show a dialog, so this handler
        // should never run.
        whenShown<Tstokayarinti>(
            [&](Tstokayarinti* d) {
                ++opened;
                d->reject();
            },
            500);
        host.StokAyrintiAc(StockList::Stok, stock, 0);
        // Longer than the 500 ms limit above, so a second dialog would have been seen by now.
        QTest::qWait(600);
        // Releases the held add so the send can finish and the basket can reload.
        hold = false;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !ayrinti->isBusy(); }, 20000));
        kestrova::test::cancelDrivers();
        EXPECT_TRUE(tabWaited);
        EXPECT_EQ(opened, 1);
        // One add and one basket read in total, although the stock was opened twice.
        EXPECT_EQ(adds.load(), 1);
        EXPECT_EQ(basketReads.load(), 1);
        EXPECT_EQ(reloads, 2) << "the basket tab reads it with the screen, then after the add";
        EXPECT_TRUE(host.page(Tab::StokListesi)->isEnabled());
        EXPECT_TRUE(MessageDialog::shown().isEmpty());
    }
}
