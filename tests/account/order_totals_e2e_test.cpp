// One order, one total: a basket with an 8 % line and an 18 % line against the reference server. The
// basket's totals, the confirmation's "Tutar", the order list's figures and the order detail agree to the
// cent, and they are the lines' own VAT and net amounts. With KESTROVA_SCREENSHOT_DIR set, the basket, the
// confirmation and the order detail are saved there.

#include "account/OncekiSiparisler.h"
#include "account/Tayrinti_siparis.h"
#include "app/Theme.h"
#include "catalogue/Sepet.h"
#include "catalogue/SiparisOzeti.h"
#include "common/MessageDialog.h"
#include "common/NumberFormat.h"
#include "model/identity/Identity.h"
#include "remote/EnsureConnected.h"
#include "remote/RemoteCall.h"
#include "screen/TableScreen.h"
#include "screen/testing/PlainHost.h"
#include "tests/app/AppTestSupport.h"
#include "widgets/grid/DataGrid.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTest>
#include <gtest/gtest.h>

using namespace kestrova;
using kestrova::testing::PlainHost;

namespace {

struct Stock
{
    qint32 stokno = 0;
    double kdv = 0;
};

// A stock of the catalogue at `kdv` % that is not on campaign, found by a few searches.
std::optional<Stock> stockAt(TServerMethods1Client& c, const TSonucBilgisi& bilgi, double kdv)
{
    for (const char* text : {"FREN", "FILTRE", "MOTOR", "DEBRIYAJ", "AMORTISOR", "BUJI", "YAG"}) {
        MemTable found;
        if (!c.StokAraDulvane(QString::fromLatin1(text), bilgi, found))
            continue;
        const int stokno = found.columnIndex(u"STOK_STOKNO");
        const int rate = found.columnIndex(u"KDV");
        const int k = found.columnIndex(u"K");
        for (int row = 0; row < found.rowCount(); ++row) {
            if (found.doubleAt(row, rate) == kdv && found.doubleAt(row, k) == 0)
                return Stock{qint32(found.intAt(row, stokno)), kdv};
        }
    }
    return std::nullopt;
}

double sumOf(const MemTable& t, QStringView column)
{
    double sum = 0;
    for (int row = 0; row < t.rowCount(); ++row)
        sum = RoundTo2(sum + t.doubleAt(row, t.columnIndex(column)));
    return sum;
}

QString money(double value)
{
    return formatFloat(kMoneyFormat, value);
}

} // namespace

TEST(OrderTotalsE2E, AnEightPercentLineGivesOneTotalFromBasketToOrderList)
{
    test::ReferenceServer& server = test::ReferenceServer::instance();
    ASSERT_TRUE(server.ok) << server.error.toStdString();
    test::prepareClient();
    MessageDialog::setUnattended(true);
    applyTheme(*qApp);
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    const auto restore = qScopeGuard([] {
        test::cancelDrivers();
        QLocale::setDefault(QLocale::c());
        MessageDialog::setUnattended(false);
        MessageDialog::reset();
    });
    ASSERT_TRUE(server.registerMachine(GetMachineId(), QStringLiteral("DEMO")));
    ServerConnection bagc;
    bagc.setHostName(QStringLiteral("127.0.0.1"));
    bagc.setPort(server.port);
    auto session = callOn<TSonucBilgisi>(
        bagc, Connect::OpenOnce, [](TServerMethods1Client& c) { return c.BuyukGetir(GetMachineId()); });
    ASSERT_TRUE(session.succeeded()) << session.error.toStdString();
    TSonucBilgisi bilgi = session.value;
    bilgi.setBILGISAYARID(GetMachineId());

    // The basket: seven of an 8 % stock and two of an 18 % one, both marked.
    auto filled = callOn<MemTable>(bagc, Connect::OpenOnce, [&](TServerMethods1Client& c, MemTable& basket) {
        const auto eight = stockAt(c, bilgi, 8);
        const auto eighteen = stockAt(c, bilgi, 18);
        if (!eight || !eighteen || !c.SepetHepsiniSil(bilgi))
            return false;
        for (const auto& [stock, quantity] : {std::pair{*eight, 7}, std::pair{*eighteen, 2}}) {
            if (c.SepetEkle(bilgi, bilgi.CARINO(), stock.stokno, {}, {}, quantity, int(stock.kdv), 0, 0,
                            bilgi.Sirano(), 0) != 1)
                return false;
        }
        return c.SepetVer(bilgi.CARINO(), basket);
    });
    ASSERT_TRUE(filled.succeeded()) << filled.error.toStdString();
    const MemTable& lines = filled.value;
    ASSERT_EQ(lines.rowCount(), 2);
    const double vergi = sumOf(lines, u"VERGITUTARI");
    const double net = sumOf(lines, u"NETTUTAR");
    const double genel = RoundTo2(net + vergi);
    // A flat 18 % on the net would say something else: the 8 % line is what is tested.
    ASSERT_NE(money(RoundTo2(net * 1.18) - net), money(vergi));

    PlainHost host(bagc, bilgi);
    auto* basket = new Sepet(host);
    auto* orders = new OncekiSiparisler(host);
    host.signIn(0);
    host.window()->resize(1366, 768);
    host.resizeTo(1366);
    host.window()->show();
    host.setTab(Tab::Sepet);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !basket->isBusy(); }, 20000));
    EXPECT_EQ(basket->vergil->text(), money(vergi));
    EXPECT_EQ(basket->nettutarl->text(), money(net));
    EXPECT_EQ(basket->geneltoplaml->text(), money(genel));
    const QString folder = qEnvironmentVariable("KESTROVA_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        host.window()->grab().save(folder + QStringLiteral("/basket-8-percent.png"));

    // The confirmation's "Tutar" is the basket's grand total.
    basket->boxkargo->findChildren<QRadioButton*>()[0]->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !basket->isBusy(); }, 20000));
    basket->kargocombo->setCurrentIndex(1);
    QString summary;
    test::whenShown<QDialog>([&](QDialog* d) {
        QTest::qWait(50);
        summary = d->findChild<QLabel*>(QStringLiteral("ozet"))->text();
        if (!folder.isEmpty())
            d->grab().save(folder + QStringLiteral("/basket-confirmation-8-percent.png"));
        d->findChild<QPushButton*>(QStringLiteral("evet"))->click();
    });
    MessageDialog::setNextAnswer(mrOk);
    basket->Button1->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !basket->isBusy(); }, 20000));
    EXPECT_TRUE(summary.contains(QStringLiteral("Tutar    : ") + money(genel))) << summary.toStdString();
    ASSERT_EQ(MessageDialog::shown().size(), 1);
    ASSERT_EQ(MessageDialog::shown()[0].text, QStringLiteral("Siparişiniz Gönderildi !"));

    // The order list: the newest order carries the same VAT and net.
    host.setTab(Tab::OncekiSiparisler);
    ASSERT_TRUE(QTest::qWaitFor([&] { return orders->loader->loaded(); }, 20000));
    ASSERT_GT(orders->ONCEKILER.rowCount(), 0);
    const int idno = orders->ONCEKILER.value(0, u"IDNO").toInt();
    EXPECT_EQ(orders->grid->cellText(0, u"VERGI"), money(vergi));
    EXPECT_EQ(orders->grid->cellText(0, u"NETTUTAR"), money(net));

    // The order detail shows the same five figures.
    QStringList detail;
    test::whenShown<Tayrinti_siparis>([&](Tayrinti_siparis* d) {
        QTest::qWait(50);
        detail = {d->dip->nettutarl->text(), d->dip->vergil->text(), d->dip->geneltoplaml->text()};
        if (!folder.isEmpty())
            d->grab().save(folder + QStringLiteral("/order-detail-8-percent.png"));
        d->close();
    });
    SiparisAyrintisiniAc(host, idno);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !detail.isEmpty(); }, 20000));
    EXPECT_EQ(detail, (QStringList{money(net), money(vergi), formatFloat(kTotalFormat, genel)}));
    EXPECT_EQ(MessageDialog::shown().size(), 1) << "nothing else was said";
}
