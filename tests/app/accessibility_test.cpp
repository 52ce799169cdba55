// The program as a screen reader and automation see it over AT-SPI, against the reference server:
// every control that can take the focus, on every tab of the signed-in window (dealer and
// representative), in the customer selection and in every dialog, has an accessible name; and each
// screen's main path works through the accessibility interface alone: controls found by their names,
// buttons, tabs and menu entries pressed by their accessible actions, text typed through the
// editable-text interface and numbers set through the value interface. The screens answer
// on their own time (their calls run in the background): each step waits for what it shows.
#include "AccessibleDriving.h"
#include "AppTestSupport.h"
#include "DialogWalk.h"
#include "account/Tacilisreklam.h"
#include "account/Tmailform.h"
#include "screen/AppSupport.h"
#include "app/TForm1.h"
#include "screen/ScreenHost.h"
#include "app/Tdosyaindir.h"
#include "app/Tgirisform.h"
#include "app/Tkullanicikayit.h"
#include "app/Tseccari.h"
#include "catalogue/Tbakiyedegistir.h"
#include "catalogue/Tbakiyesiparisler.h"
#include "catalogue/Tstokayarinti.h"
#include "common/IniFile.h"
#include "common/MessageDialog.h"
#include "model/identity/Identity.h"
#include "remote/RemoteCall.h"
#include "remote/ServerConnection.h"

#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QScopeGuard>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace kestrova;
using namespace kestrova::test;

namespace {

class Accessibility : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server().ok) << server().error.toStdString();
        prepareClient();
        shellLog = QDir(sharedFolder("shell")).filePath(QStringLiteral("accessibility.log"));
        QFile::remove(shellLog);
        shell = std::make_unique<RecordingShell>(shellLog);
        Shell::setInstance(shell.get());
        MessageDialog::reset();
        MessageDialog::setUnattended(true);
    }
    void TearDown() override
    {
        cancelDrivers();
        Shell::setInstance(nullptr);
        MessageDialog::setUnattended(false);
        MessageDialog::reset();
        QFile::remove(SettingsFilePath());
    }
    static ReferenceServer& server() { return ReferenceServer::instance(); }

    // The main window signed in as `user`; a representative chooses the first customer, after
    // `onCustomers` has seen the customer selection with its list loaded.
    std::unique_ptr<TForm1> openMainWindow(const char* user, std::function<void(Tseccari*)> onCustomers = {})
    {
        EXPECT_TRUE(server().registerMachine(GetMachineId(), QString::fromLatin1(user)));
        IniFile ini(SettingsFilePath());
        writeLogin(ini, QString::fromLatin1(user), QStringLiteral("1234"), true);
        EXPECT_TRUE(ini.save());
        whenShown<Tgirisform>([](Tgirisform* d) { d->Button1Click(); });
        whenShown<Tseccari>([onCustomers](Tseccari* d) {
            // A driver left from an earlier case may find the same dialog while this one waits: one
            // chooses.
            if (d->property("choosing").toBool())
                return;
            d->setProperty("choosing", true);
            // The counts load while the dialog shows, then the list: each waits for its answer.
            ASSERT_TRUE(QTest::qWaitFor([d] { return !d->busy(); }, 20000));
            d->sBitBtn2Click();
            ASSERT_TRUE(QTest::qWaitFor([d] { return !d->busy() && d->CARILER.rowCount() > 0; }, 20000));
            if (onCustomers)
                onCustomers(d);
            d->grid->setFocusedRow(0);
            d->SecClick();
        });
        auto advertShown = std::make_shared<bool>(false);
        whenShown<Tacilisreklam>([advertShown](Tacilisreklam* d) {
            *advertShown = true;
            d->Button1xxxClick();
        });
        auto form = std::make_unique<TForm1>();
        form->resize(1366, 768);
        form->show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return form->startupDone(); }, 30000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return *advertShown; }, 30000));
        return form;
    }
    // Waits until no spinner of the window turns (the tab shown has what it loads).
    static bool settled(TForm1& form)
    {
        QTest::qWait(100);
        return QTest::qWaitFor(
            [&] {
                // (Spinner has no meta-object of its own: found by its C++ type.)
                for (QWidget* w : form.findChildren<QWidget*>()) {
                    const auto* s = dynamic_cast<const Spinner*>(w);
                    if (s && s->isVisible() && s->isAnimating())
                        return false;
                }
                return true;
            },
            20000);
    }
    TSonucBilgisi session()
    {
        ServerConnection c;
        c.setHostName(QStringLiteral("127.0.0.1"));
        c.setPort(server().port);
        auto s = callOn<TSonucBilgisi>(c, Connect::OpenOnce,
                                       [](TServerMethods1Client& cl) { return cl.BuyukGetir(GetMachineId()); });
        EXPECT_TRUE(s.succeeded()) << s.error.toStdString();
        return s.value;
    }
    int basketLines(const TSonucBilgisi& s)
    {
        ServerConnection c;
        c.setHostName(QStringLiteral("127.0.0.1"));
        c.setPort(server().port);
        auto b = callOn<MemTable>(c, Connect::OpenOnce, [&](TServerMethods1Client& cl, MemTable& t) {
            return cl.BuyukGetir(GetMachineId()).has_value() && cl.SepetVer(s.CARINO(), t);
        });
        EXPECT_TRUE(b.succeeded()) << b.error.toStdString();
        return b.value.rowCount();
    }

    QString shellLog;
    std::unique_ptr<RecordingShell> shell;
};

} // namespace

TEST_F(Accessibility, EveryFocusableControlOnEveryTabAndInTheCustomerSelectionHasAName)
{
    for (const char* user : {"DEMO", "TEMSILCI"}) {
        SCOPED_TRACE(user);
        QStringList unnamed;
        bool customersSeen = false;
        auto form = openMainWindow(user, [&](Tseccari* d) {
            customersSeen = true;
            for (const QString& u : unnamedFocusableControls(d))
                unnamed << QStringLiteral("Cari seçimi: ") + u;
        });
        EXPECT_EQ(customersSeen, std::string(user) == "TEMSILCI");
        QTabWidget* tabs = form->host().tabs();
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            EXPECT_TRUE(settled(*form)) << tabs->tabText(i).toStdString();
            for (const QString& u : unnamedFocusableControls(form.get()))
                unnamed << tabs->tabText(i) + QStringLiteral(": ") + u;
        }
        unnamed.removeDuplicates();
        EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(u'\n').toStdString();
    }
}

TEST_F(Accessibility, EveryFocusableControlOfEveryDialogHasAName)
{
    ServerConnection nowhere;
    nowhere.setHostName(QStringLiteral("127.0.0.1"));
    nowhere.setPort(1);
    TSonucBilgisi bilgi = TSonucBilgisi::Create();
    QStringList unnamed;
    QStringList seen;
    const auto visit = [&](QDialog& d, const DialogExpect& e) {
        d.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&d)) << e.name;
        QCoreApplication::processEvents();
        seen << QString::fromLatin1(e.name);
        for (const QString& u : unnamedFocusableControls(&d))
            unnamed << QString::fromLatin1(e.name) + QStringLiteral(": ") + u;
        d.hide();
    };
    // No remembered sign-in: the login dialog of the walk must only be shown, not sign in by itself.
    {
        IniFile ini(SettingsFilePath());
        writeLogin(ini, QString(), QString(), false);
        ASSERT_TRUE(ini.save());
    }
    forEveryDialog(nowhere, bilgi, visit);
    {
        Tkullanicikayit d(nullptr, Tkullanicikayit::teski, nowhere, bilgi);
        visit(d, {"Tkullanicikayit (eski)", {}, false, false});
    }
    {
        Tdosyaindir d(nullptr, 99, &nowhere);
        visit(d, {"Tdosyaindir", {}, false, false});
    }
    EXPECT_GE(seen.size(), 17) << seen.join(u' ').toStdString();
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(u'\n').toStdString();
}

// "Yeni Stoklar" and "Kampanyalı": the list's menu opens the stock detail, whose quantity is set
// through its value interface and whose "Sipariş ekle" adds the stock to the basket.
TEST_F(Accessibility, NewAndCampaignStocksReachTheBasketThroughAccessibleActions)
{
    auto form = openMainWindow("DEMO");
    const TSonucBilgisi s = session();
    for (const Tab tab : {Tab::YeniStoklar, Tab::KampanyaliStoklar}) {
        SCOPED_TRACE(tabName(tab).toStdString());
        const int before = basketLines(s);
        ASSERT_TRUE(chooseTab(form->host().tabs(), tabName(tab).left(9)));
        QWidget* grid = byAccessibleName(form.get(), tabName(tab));
        ASSERT_NE(grid, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return accessibleRows(grid) > 0; }, 20000));
        bool added = false;
        whenShown<Tstokayarinti>([&](Tstokayarinti* d) {
            QWidget* adet = byAccessibleName(d, QStringLiteral("Adet"));
            EXPECT_TRUE(setAccessibleValue(adet, 3));
            added = press(byAccessibleName(d, QStringLiteral("Sipariş ekle")));
        });
        ASSERT_TRUE(pressGridMenuEntry(grid, QStringLiteral("Stok Ayrıntısı")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return added; }, 20000)) << "the stock detail opened";
        EXPECT_TRUE(QTest::qWaitFor([&] { return basketLines(s) == before + 1; }, 20000))
            << "one line more in the basket";
    }
}

// "Duyurular": the menu's "Duyuruyu Aç" applies the announcement's action as a double-click does.
TEST_F(Accessibility, AnAnnouncementIsOpenedThroughTheGridsMenu)
{
    auto form = openMainWindow("DEMO");
    ASSERT_TRUE(chooseTab(form->host().tabs(), QStringLiteral("Duyurular")));
    QWidget* grid = byAccessibleName(form.get(), tabName(Tab::Duyurular));
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return accessibleRows(grid) > 0; }, 20000));
    auto* g = qobject_cast<DataGrid*>(grid);
    // The first announcement that does something: a tab, a web page or a search.
    int row = -1;
    QString action;
    for (int r = 0; r < g->table()->rowCount() && row < 0; ++r) {
        action = g->table()->value(r, u"ARAMA").toString().trimmed();
        if (!action.isEmpty())
            row = r;
    }
    ASSERT_GE(row, 0) << "the demo has announcements with actions";
    g->setFocusedRow(row);
    const int tabBefore = form->host().tabs()->currentIndex();
    ASSERT_TRUE(pressGridMenuEntry(grid, QStringLiteral("Duyuruyu Aç")));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return form->host().tabs()->currentIndex() != tabBefore || !shell->lines().isEmpty() ||
                   form->host().araedit()->text() == action;
        },
        20000))
        << "the announcement's action \"" << action.toStdString() << "\" was applied";
}

// "Dosyalar": the menu's "İndir", the question answered, the file saved and opened.
TEST_F(Accessibility, AFileIsDownloadedThroughTheGridsMenu)
{
    auto form = openMainWindow("DEMO");
    ASSERT_TRUE(chooseTab(form->host().tabs(), QStringLiteral("Dosyalar")));
    QWidget* grid = byAccessibleName(form.get(), QStringLiteral("Dosyalar"));
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return accessibleRows(grid) > 0; }, 20000));
    MessageDialog::setNextAnswer(mrYes);
    ASSERT_TRUE(pressGridMenuEntry(grid, QStringLiteral("İndir")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shell->lines().isEmpty(); }, 30000))
        << "the downloaded file is opened";
    const QStringList opened = shell->lines();
    ASSERT_FALSE(opened.isEmpty());
    const QString path = opened.first().section(u'|', 0, 0);
    EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
}

// "Sanal Pos": reached through its tab; the page (or its link) carries a name.
TEST_F(Accessibility, TheVirtualPosTabIsReached)
{
    auto form = openMainWindow("DEMO");
    ASSERT_TRUE(chooseTab(form->host().tabs(), QStringLiteral("Sanal Pos")));
    EXPECT_EQ(form->host().tabs()->currentWidget(), form->host().page(Tab::SanalPos));
    QWidget* page = form->host().page(Tab::SanalPos);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            for (QWidget* w : page->findChildren<QWidget*>()) {
                QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
                if (w->isVisible() && a &&
                    (a->text(QAccessible::Name) == QStringLiteral("Sanal Pos") ||
                     a->text(QAccessible::Name).startsWith(QStringLiteral("http"))))
                    return true;
            }
            return false;
        },
        20000));
}

// The mail form from the window's menu button: subject and text typed, "Gönder" pressed.
TEST_F(Accessibility, AMailIsSentFromTheMenuThroughAccessibleActions)
{
    auto form = openMainWindow("DEMO");
    const QString subject = QStringLiteral("Erişilebilir konu %1").arg(QDateTime::currentMSecsSinceEpoch());
    bool sent = false;
    whenShown<Tmailform>([&](Tmailform* d) {
        EXPECT_TRUE(typeAccessibly(byAccessibleName(d, QStringLiteral("Konu")), subject));
        EXPECT_TRUE(typeAccessibly(byAccessibleName(d, QStringLiteral("Mail")), QStringLiteral("Satır bir\nSatır iki")));
        EXPECT_TRUE(press(byAccessibleName(d, QStringLiteral("Gönder"))));
        sent = QTest::qWaitFor([&] { return server().mailSubjects().contains(subject); }, 20000);
        press(byAccessibleName(d, QStringLiteral("Kapat")));
        if (d->isVisible())
            static_cast<QDialog*>(d)->reject();
    });
    // The menu button's menu runs its own loop: its entry is pressed from there.
    bool entryPressed = false;
    whenShown<QMenu>([&](QMenu* m) { entryPressed = pressMenuEntry(m, QStringLiteral("Mail Gönder")); });
    QToolButton* menuButton = part<QToolButton>(*form, "Button3");
    ASSERT_TRUE(doAccessibleAction(menuButton, QAccessibleActionInterface::showMenuAction()) ||
                press(menuButton));
    EXPECT_TRUE(QTest::qWaitFor([&] { return entryPressed; }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return sent; }, 30000)) << "the server recorded the mail";
}

// The order balances from the stock list's menu; in them, "Bakiye Değiştir" (the new balance set
// through the value interface) and "Bakiyeyi Sil" through the grid's menu.
TEST_F(Accessibility, OrderBalancesChangeAndDeleteThroughTheGridsMenu)
{
    auto form = openMainWindow("DEMO");
    ASSERT_TRUE(chooseTab(form->host().tabs(), QStringLiteral("Stok Listesi")));
    QWidget* stocks = byAccessibleName(form.get(), QStringLiteral("Stok Listesi"));
    ASSERT_NE(stocks, nullptr);
    int rowsAtStart = -1, rowsAfterDelete = -1;
    bool changed = false;
    whenShown<Tbakiyesiparisler>([&](Tbakiyesiparisler* d) {
        QWidget* grid = byAccessibleName(d, QStringLiteral("Bakiye Siparişler"));
        const auto close = qScopeGuard([d] { press(byAccessibleName(d, QStringLiteral("Kapat"))); });
        if (!grid || !QTest::qWaitFor([&] { return accessibleRows(grid) > 1; }, 20000))
            return;
        rowsAtStart = accessibleRows(grid);
        // Change: the question answered, the new balance one less than the open quantity.
        MessageDialog::setNextAnswer(mrYes);
        whenShown<Tbakiyedegistir>([&](Tbakiyedegistir* b) {
            QWidget* yeni = byAccessibleName(b, QStringLiteral("Yeni bakiye"));
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(yeni);
            const int open = a && a->valueInterface() ? a->valueInterface()->currentValue().toInt() : 0;
            setAccessibleValue(yeni, qMax(1, open - 1));
            press(byAccessibleName(b, QStringLiteral("Değiştir")));
        });
        if (!pressGridMenuEntry(grid, QStringLiteral("Bakiye Değiştir")))
            return;
        changed = QTest::qWaitFor(
            [&] {
                const auto last = MessageDialog::lastShown();
                return last && last->text == QStringLiteral("Bakiye Değiştirildi !");
            },
            20000);
        // Delete: the question answered, one row fewer.
        MessageDialog::setNextAnswer(mrYes);
        if (!pressGridMenuEntry(grid, QStringLiteral("Bakiyeyi Sil")))
            return;
        (void)QTest::qWaitFor([&] { return accessibleRows(grid) == rowsAtStart - 1; }, 20000);
        rowsAfterDelete = accessibleRows(grid);
    });
    ASSERT_TRUE(pressGridMenuEntry(stocks, QStringLiteral("Sipariş Bakiyeleriniz")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowsAfterDelete >= 0 || rowsAtStart == -2; }, 60000));
    EXPECT_GT(rowsAtStart, 1) << "the demo dealer has order balances";
    EXPECT_TRUE(changed) << "the change was confirmed";
    EXPECT_EQ(rowsAfterDelete, rowsAtStart - 1) << "the deleted balance left the list";
}

// The basket: every line marked, delivery, cargo type (their "Toggle" actions) and firm chosen, sent
// and confirmed. The firm list is a drop-down: opened by its accessible action, chosen with the keys
// a screen reader user has for a list.
TEST_F(Accessibility, TheBasketIsChosenAndSentThroughAccessibleActions)
{
    auto form = openMainWindow("DEMO");
    const TSonucBilgisi s = session();
    {
        ServerConnection c;
        c.setHostName(QStringLiteral("127.0.0.1"));
        c.setPort(server().port);
        auto stock = callOn<MemTable>(c, Connect::OpenOnce, [&](TServerMethods1Client& cl, MemTable& t) {
            return cl.BuyukGetir(GetMachineId()).has_value() && cl.StokAraDulvane(QStringLiteral("FREN"), s, t);
        });
        ASSERT_TRUE(stock.succeeded() && stock.value.rowCount() > 0);
        const int stokno = int(stock.value.intAt(0, stock.value.columnIndex(u"STOK_STOKNO")));
        auto added = callOn<qint32>(c, Connect::OpenOnce, [&](TServerMethods1Client& cl) {
            return cl.SepetEkle(s, s.CARINO(), stokno, {}, {}, 2, 18, 0, 0, s.Sirano(), 0);
        });
        ASSERT_TRUE(added.succeeded());
    }
    ASSERT_TRUE(chooseTab(form->host().tabs(), QStringLiteral("Sepet")));
    QWidget* grid = byAccessibleName(form.get(), QStringLiteral("Sepet"));
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return accessibleRows(grid) > 0; }, 20000));
    QWidget* hepsini = byAccessibleName(form.get(), QStringLiteral("Hepsini Seç"));
    ASSERT_NE(hepsini, nullptr);
    // The basket is busy (its controls disabled) while its calls are out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return hepsini->isEnabled(); }, 20000));
    ASSERT_TRUE(press(hepsini));
    EXPECT_TRUE(settled(*form));
    const auto choose = [&](const char* box) {
        auto* group = form->findChild<QGroupBox*>(QString::fromLatin1(box));
        const QList<QRadioButton*> radios = group ? group->findChildren<QRadioButton*>() : QList<QRadioButton*>();
        return !radios.isEmpty() && doAccessibleAction(radios.first(), QAccessibleActionInterface::toggleAction());
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return choose("teslimbox"); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return choose("boxkargo"); }, 20000));
    QComboBox* firm = nullptr; // the drop-down named "Kargo" (its group box has the same caption)
    for (QComboBox* c : form->findChildren<QComboBox*>())
        if (c->isVisible() && QAccessible::queryAccessibleInterface(c)->text(QAccessible::Name) == u"Kargo")
            firm = c;
    ASSERT_NE(firm, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return firm->count() > 1; }, 20000)) << "the firms of the cargo type";
    // A busy basket (a reload queued behind the marks) disables the drop-down, which closes its list:
    // open it once the basket is idle, again if a late reload closed it.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (firm->view()->isVisible())
                return true;
            if (firm->isEnabled() && settled(*form))
                (void)press(firm);
            return false;
        },
        20000));
    QTest::keyClick(firm->view(), Qt::Key_Down);
    QTest::keyClick(firm->view(), Qt::Key_Return);
    ASSERT_GT(firm->currentIndex(), 0);

    bool confirmed = false;
    whenShown<QDialog>([&](QDialog* d) {
        QWidget* evet = byAccessibleName(d, QStringLiteral("Evet"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return qobject_cast<QPushButton*>(evet)->isDefault(); }, 5000));
        confirmed = press(evet);
    });
    MessageDialog::setNextAnswer(mrOk);
    ASSERT_TRUE(press(byAccessibleName(form.get(), QStringLiteral("Gönder"))));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto last = MessageDialog::lastShown();
            return last && last->text == QStringLiteral("Siparişiniz Gönderildi !");
        },
        30000));
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(basketLines(s), 0) << "the sent lines left the basket";
}

// "Cari Ekstre": both dates typed through their editable-text interface, "Göster" pressed; the statement
// covers that range, and a range without movements shows fewer rows.
TEST_F(Accessibility, TheStatementsDatesAreTypedThroughTheTextInterface)
{
    auto form = openMainWindow("DEMO");
    ASSERT_TRUE(chooseTab(form->host().tabs(), QStringLiteral("Ekstre")));
    QWidget* from = byAccessibleName(form.get(), QStringLiteral("Başlangıç Tarihi"));
    QWidget* to = byAccessibleName(form.get(), QStringLiteral("Bitiş Tarihi"));
    QWidget* grid = byAccessibleName(form.get(), QStringLiteral("Cari Ekstre"));
    QWidget* show = byAccessibleName(form.get(), QStringLiteral("Göster"));
    ASSERT_TRUE(from && to && grid && show);
    const QDate today = QDate::currentDate();
    // A date field's text is typed through its editable-text interface, in the field's own format (its
    // value interface speaks only numbers).
    const auto setDate = [](QWidget* field, const QDate& d) {
        return typeAccessibly(field, d.toString(qobject_cast<QDateEdit*>(field)->displayFormat()));
    };
    const auto rowsFor = [&](const QDate& a, const QDate& b) {
        EXPECT_TRUE(setDate(from, a));
        EXPECT_TRUE(setDate(to, b));
        EXPECT_EQ(qobject_cast<QDateEdit*>(from)->date(), a);
        EXPECT_EQ(qobject_cast<QDateEdit*>(to)->date(), b);
        // The statement comes in the background: its rows change when it is there.
        const int before = accessibleRows(grid);
        EXPECT_TRUE(press(show));
        EXPECT_TRUE(QTest::qWaitFor([&] { return accessibleRows(grid) != before; }, 20000));
        return accessibleRows(grid);
    };
    const int wide = rowsFor(QDate(today.year() - 3, 1, 1), today);
    EXPECT_GT(wide, 1);
    const int longAgo = rowsFor(QDate(today.year() - 10, 1, 1), QDate(today.year() - 10, 12, 31));
    EXPECT_LT(longAgo, wide) << "a year without movements shows fewer rows";
}
