// The basket tab against the reference server: marks, deletions and order sending as a dealer does them.

#include "app/Theme.h"
#include "catalogue/Sepet.h"
#include "common/MessageDialog.h"
#include "common/NumberFormat.h"
#include "model/identity/Identity.h"
#include "remote/EnsureConnected.h"
#include "remote/RemoteCall.h"
#include "remote/ServerConnection.h"
#include "screen/testing/PlainHost.h"
#include "tests/app/AppTestSupport.h"
#include "tests/catalogue/BasketTestSupport.h"
#include "widgets/grid/DataGrid.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSet>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace kestrova;
using namespace kestrova::testing;

namespace {

struct BasketOrderE2E : ::testing::Test
{
    void SetUp() override
    {
        test::ReferenceServer& server = test::ReferenceServer::instance();
        ASSERT_TRUE(server.ok) << server.error.toStdString();
        ASSERT_TRUE(server.registerMachine(GetMachineId(), QStringLiteral("DEMO")));
        MessageDialog::reset();
        MessageDialog::setUnattended(true);
        oldSleeper = setConnectSleeper([](std::chrono::milliseconds) {});
        bagc.setHostName(QStringLiteral("127.0.0.1"));
        bagc.setPort(server.port);

        // Signed in on bagc as the main window's login does.
        auto session = callOn<TSonucBilgisi>(
            bagc, Connect::OpenOnce, [](TServerMethods1Client& c) { return c.BuyukGetir(GetMachineId()); });
        ASSERT_TRUE(session.succeeded()) << session.error.toStdString();
        bilgi = session.value;
        bilgi.setBILGISAYARID(GetMachineId());
        ASSERT_EQ(bilgi.ADI(), QStringLiteral("DEMO"));

        // A basket of three lines, from the new stock list.
        auto filled = callOn<QList<qint32>>(
            bagc, Connect::OpenOnce, [this](TServerMethods1Client& c, QList<qint32>& lines) {
                MemTable stocks;
                if (!c.SepetHepsiniSil(bilgi) || !c.YenilerVer(bilgi.CARINO(), stocks) ||
                    stocks.rowCount() < 3)
                    return false;
                const int stokno = stocks.columnIndex(u"STOK_STOKNO");
                for (int row = 0; row < 3; ++row) {
                    if (c.SepetEkle(bilgi, bilgi.CARINO(), qint32(stocks.intAt(row, stokno)), {}, {}, row + 1,
                                    18, 0, 0, bilgi.Sirano(), 0) != 1)
                        return false;
                }
                MemTable basket;
                if (!c.SepetVer(bilgi.CARINO(), basket))
                    return false;
                for (int row = 0; row < basket.rowCount(); ++row)
                    lines << qint32(basket.intAt(row, basket.columnIndex(u"SIRANO")));
                return true;
            });
        ASSERT_TRUE(filled.succeeded()) << filled.error.toStdString();
        ASSERT_EQ(filled.value.size(), 3);
        lines = filled.value;

        host = std::make_unique<PlainHost>(bagc, bilgi);
        screen = new Sepet(*host);
        host->signIn(0);
        host->window()->resize(1366, 768);
        host->window()->show();
        host->setTab(Tab::Sepet);
        settle();
    }
    void TearDown() override
    {
        host.reset();
        test::cancelDrivers();
        setConnectSleeper(oldSleeper);
        MessageDialog::setUnattended(false);
        MessageDialog::reset();
    }

    // The server's basket of the account, as a bare client reads it.
    MemTable serverBasket()
    {
        auto basket =
            callOn<MemTable>(bagc, Connect::OpenOnce, [this](TServerMethods1Client& c, MemTable& t) {
                return c.SepetVer(bilgi.CARINO(), t);
            });
        EXPECT_TRUE(basket.succeeded());
        return basket.value;
    }
    // How many stored order lines came from each basket line.
    QList<int> orderLinesFrom(const QList<qint32>& basketLines)
    {
        auto all = callOn<MemTable>(bagc, Connect::OpenOnce, [this](TServerMethods1Client& c, MemTable& t) {
            return c.TumSiparislerVer(bilgi.CARINO(), 0, t);
        });
        EXPECT_TRUE(all.succeeded());
        QList<int> counts;
        const int sirano = all.value.columnIndex(u"SIRANO");
        for (qint32 line : basketLines) {
            int n = 0;
            for (int row = 0; row < all.value.rowCount(); ++row)
                n += all.value.intAt(row, sirano) == line ? 1 : 0;
            counts << n;
        }
        return counts;
    }
    // Waits until the tab's calls have been answered.
    void settle() { ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isBusy(); }, 30000)); }
    void doubleClick(int tableRow, QStringView field)
    {
        test::doubleClickCell(*screen->grid, tableRow, field);
        settle();
    }
    void chooseCargo(int type, int firm)
    {
        screen->boxkargo->findChildren<QRadioButton*>()[type]->click();
        settle();
        screen->kargocombo->setCurrentIndex(firm);
    }
    // Queues a press and a release on `button`, as a click that the event loop delivers later.
    static void postClick(QWidget* button)
    {
        const QPointF at = QRectF(button->rect()).center();
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
            QCoreApplication::postEvent(
                button, new QMouseEvent(type, at, button->mapToGlobal(at), Qt::LeftButton,
                                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                        Qt::NoModifier));
    }
    int column(const char* name) { return screen->sepet.columnIndex(QString::fromLatin1(name)); }

    ServerConnection bagc;
    TSonucBilgisi bilgi;
    QList<qint32> lines;
    Sleeper oldSleeper;
    std::unique_ptr<PlainHost> host;
    Sepet* screen = nullptr;
};

} // namespace

TEST_F(BasketOrderE2E, MarksReachTheServerWithoutReloadDeletionsReload)
{
    ASSERT_EQ(screen->sepet.rowCount(), 3);
    EXPECT_EQ(host->tabCaption(Tab::Sepet), QStringLiteral("3=Sepet"));

    // A line added elsewhere is not seen until a reload: a mark change does not reload.
    auto added = callOn(bagc, Connect::OpenOnce, [this](TServerMethods1Client& c) {
        return c.SepetEkle(bilgi, bilgi.CARINO(), qint32(screen->sepet.intAt(0, column("STOKNO"))), {}, {}, 5,
                           18, 0, 0, bilgi.Sirano(), 0) == 1;
    });
    ASSERT_TRUE(added.succeeded());
    doubleClick(1, u"SEC");
    EXPECT_EQ(screen->sepet.rowCount(), 3);
    EXPECT_EQ(screen->sepet.intAt(1, column("SEC")), 0);
    MemTable onServer = serverBasket();
    ASSERT_EQ(onServer.rowCount(), 4);
    EXPECT_EQ(onServer.intAt(onServer.findRow(onServer.columnIndex(u"SIRANO"), lines[1]),
                             onServer.columnIndex(u"SEC")),
              0);

    // "Satır Sil" on line 3, answered Yes: gone on the server, the basket reloaded.
    screen->grid->setFocusedRow(2);
    MessageDialog::setNextAnswer(mrYes);
    MessageDialog::setNextAnswer(mrOk);
    screen->SatirSil();
    settle();
    EXPECT_EQ(MessageDialog::lastShown()->text, QStringLiteral("Satır silindi !"));
    EXPECT_EQ(screen->sepet.rowCount(), 3); // four on the server, one deleted
    EXPECT_EQ(screen->sepet.findRow(column("SIRANO"), lines[2]), -1);
    EXPECT_EQ(host->tabCaption(Tab::Sepet), QStringLiteral("3=Sepet"));
    EXPECT_EQ(serverBasket().rowCount(), 3);

    // "Hepsini Sil" answered No keeps everything, Yes empties the basket.
    MessageDialog::setNextAnswer(mrNo);
    screen->HepsiniSil();
    EXPECT_EQ(serverBasket().rowCount(), 3);
    MessageDialog::setNextAnswer(mrYes);
    MessageDialog::setNextAnswer(mrOk);
    screen->HepsiniSil();
    settle();
    EXPECT_EQ(MessageDialog::lastShown()->text, QStringLiteral("Sepet Silindi !"));
    EXPECT_EQ(serverBasket().rowCount(), 0);
    EXPECT_EQ(host->tabCaption(Tab::Sepet), QStringLiteral("0=Sepet"));
    EXPECT_FALSE(screen->sepettevar());
    EXPECT_EQ(screen->geneltoplaml->text(), formatFloat(kMoneyFormat, 0));
}

TEST_F(BasketOrderE2E, DoublePressAndDoubleEnterStoreOneOrderOfTheMarkedLines)
{
    doubleClick(1, u"SEC"); // the middle line stays in the basket
    chooseCargo(0, 1);
    screen->aciklamagir->setPlainText(QStringLiteral("Tek sipariş"));
    ASSERT_EQ(orderLinesFrom(lines), (QList<int>{0, 0, 0}));

    // Every confirmation that shows up is answered with Enter twice, both queued before the first is
    // handled (a second confirmation would be a second send).
    int confirmations = 0;
    QSet<QDialog*> seen;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* d = qobject_cast<QDialog*>(w);
            if (!d || !d->isVisible() || d->objectName() != u"ONAYSIP" || seen.contains(d))
                continue;
            // "Evet" is the default once the summary has been on screen for a moment.
            if (!d->findChild<QPushButton*>(QStringLiteral("evet"))->isDefault())
                continue;
            seen.insert(d);
            ++confirmations;
            EXPECT_FALSE(screen->Button1->isEnabled()) << "Gönder waits for the send";
            for (int i = 0; i < 2; ++i) {
                QCoreApplication::postEvent(d,
                                            new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
                QCoreApplication::postEvent(
                    d, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier));
            }
        }
    });
    driver.start(10);
    MessageDialog::setNextAnswer(mrOk);
    // A double-click: both clicks are queued before the first is handled.
    postClick(screen->Button1);
    postClick(screen->Button1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !MessageDialog::shown().isEmpty(); }, 30000));
    QTest::qWait(300); // whatever else was queued gets its chance
    settle();
    driver.stop();

    EXPECT_EQ(confirmations, 1);
    ASSERT_EQ(MessageDialog::shown().size(), 1);
    EXPECT_EQ(MessageDialog::shown()[0].text, QStringLiteral("Siparişiniz Gönderildi !"));
    EXPECT_EQ(orderLinesFrom(lines), (QList<int>{1, 0, 1})) << "one order with the marked lines";
    // Reloaded: the unmarked line is still in the basket; the message is cleared.
    ASSERT_EQ(screen->sepet.rowCount(), 1);
    EXPECT_EQ(screen->sepet.intAt(0, column("SIRANO")), lines[1]);
    EXPECT_EQ(host->tabCaption(Tab::Sepet), QStringLiteral("1=Sepet"));
    EXPECT_TRUE(screen->aciklamagir->toPlainText().isEmpty());
    EXPECT_TRUE(screen->Button1->isEnabled());
}

TEST_F(BasketOrderE2E, RefusedSendKeepsMessageAndBasket)
{
    // The marks were taken away on the server behind the screen's back: nothing to store.
    auto unmarked = callOn(bagc, Connect::OpenOnce, [this](TServerMethods1Client& c) {
        for (qint32 line : lines)
            c.SepetSecimGuncelle(line, 0);
    });
    ASSERT_TRUE(unmarked.succeeded());
    chooseCargo(1, 1);
    screen->aciklamagir->setPlainText(QStringLiteral("Kalsın"));
    test::whenShown<QDialog>([](QDialog* d) { d->findChild<QPushButton*>(QStringLiteral("evet"))->click(); });
    MessageDialog::setNextAnswer(mrOk);
    screen->Button1->click();
    settle();
    ASSERT_EQ(MessageDialog::shown().size(), 1);
    EXPECT_EQ(MessageDialog::shown()[0].text, QStringLiteral("Sipariş Göndermede Hata"));
    EXPECT_EQ(MessageDialog::shown()[0].kind, MsgKind::Error);
    EXPECT_EQ(screen->aciklamagir->toPlainText(), QStringLiteral("Kalsın"));
    EXPECT_EQ(screen->sepet.rowCount(), 3);
    EXPECT_EQ(orderLinesFrom(lines), (QList<int>{0, 0, 0}));
}

// The order panel fits a 1366x768 screen and a 1920x1080 one: every control is inside the window and the
// grid keeps room for lines. With KESTROVA_SCREENSHOT_DIR set, the tab and the confirmation are saved there.
TEST_F(BasketOrderE2E, OrderPanelFitsTheScreen)
{
    applyTheme(*qApp);
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    const auto restore = qScopeGuard([] { QLocale::setDefault(QLocale::c()); });
    host->setTab(Tab::StokListesi);
    host->setTab(Tab::Sepet); // loaded again, shown with the Turkish separators
    settle();
    const QString folder = qEnvironmentVariable("KESTROVA_SCREENSHOT_DIR");
    doubleClick(1, u"SEC");
    chooseCargo(1, 1);
    screen->aciklamagir->setPlainText(QStringLiteral("Salı günü teslim edilirse sevinirim."));
    for (const QSize size : {QSize(1366, 768), QSize(1920, 1080)}) {
        host->window()->resize(size);
        host->resizeTo(size.width());
        QTest::qWait(50);
        QWidget* window = host->window();
        const QRect inside = window->rect();
        for (QWidget* w : std::initializer_list<QWidget*>{
                 screen->teslimbox, screen->boxkargo, screen->kargocombo, screen->uyarikargo,
                 screen->aciklamagir, screen->aratoplaml, screen->geneltoplaml, screen->Button1,
                 screen->Button2, screen->hepsiniSecTus, screen->secimleriKaldirTus}) {
            const QRect at(w->mapTo(window, QPoint(0, 0)), w->size());
            EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
            EXPECT_TRUE(inside.contains(at)) << w->objectName().toStdString() << " at " << size.width();
            EXPECT_GE(w->width(), w->sizeHint().width() * 3 / 4) << w->objectName().toStdString();
        }
        EXPECT_GE(screen->grid->height(), 200) << size.width();
        EXPECT_EQ(screen->geneltoplaml->text(), screen->geneltoplaml->text().trimmed());
        if (!folder.isEmpty())
            window->grab().save(QStringLiteral("%1/basket-%2.png").arg(folder).arg(size.width()));
    }

    QSize summaryHint, summarySize;
    test::whenShown<QDialog>([&](QDialog* d) {
        QTest::qWait(50);
        auto* summary = d->findChild<QLabel*>(QStringLiteral("ozet"));
        summaryHint = summary->sizeHint();
        summarySize = summary->size();
        if (!folder.isEmpty())
            d->grab().save(folder + QStringLiteral("/basket-confirmation.png"));
        d->findChild<QPushButton*>(QStringLiteral("hayir"))->click();
    });
    screen->Button1->click();
    EXPECT_GE(summarySize.width(), summaryHint.width()) << "the summary is not cut";
    EXPECT_GE(summarySize.height(), summaryHint.height());
    EXPECT_EQ(orderLinesFrom(lines), (QList<int>{0, 0, 0}));
}
