// The catalogue and the basket through the keyboard and through the accessibility interface, as a
// screen reader or an automation tool drives them: accessible actions on the choice controls, the
// pop-up menus' shortcuts and the context-menu key, the basket's keys, the confirmation's guard
// against keys pressed in a hurry, the search's hints and the add notice.

#include "screen/StatusNotice.h"
#include "tests/app/AccessibleDriving.h"
#include "screen/testing/PlainHost.h"
#include "catalogue/Sepet.h"
#include "catalogue/StokAyrinti.h"
#include "catalogue/StokListesi.h"
#include "catalogue/Tstokayarinti.h"
#include "common/MessageDialog.h"
#include "remote/EnsureConnected.h"
#include "remote/RemoteCall.h"
#include "remote/ServerConnection.h"
#include "remote/testing/LocalResponder.h"
#include "screen/StatusNotice.h"
#include "screen/testing/PlainHost.h"
#include "tests/app/AppTestSupport.h"
#include "widgets/grid/DataGrid.h"

#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMutex>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>
#include <map>

using namespace kestrova;
using namespace kestrova::testing;

namespace {

MemTable codeNames(const QStringList& names)
{
    MemTable t;
    t.setColumns({{"KOD", FieldType::Int32}, {"ADI", FieldType::Text}});
    for (int i = 0; i < names.size(); ++i) {
        t.appendRow();
        t.setInt(i, 0, i + 1);
        t.setText(i, 1, names[i]);
    }
    return t;
}

MemTable basketOf(int lines)
{
    MemTable t;
    t.setColumns({{"SEC", FieldType::Int32},
                  {"SIRANO", FieldType::Int32},
                  {"STOKNO", FieldType::Int32},
                  {"BARKOD", FieldType::Text},
                  {"STOKADI", FieldType::Text},
                  {"MIKTAR", FieldType::Double},
                  {"TUTAR", FieldType::Double},
                  {"INDIRIMTUTAR", FieldType::Double},
                  {"NETTUTAR", FieldType::Double}});
    for (int i = 0; i < lines; ++i) {
        const int r = t.appendRow();
        t.setInt(r, 0, 0);
        t.setInt(r, 1, 11 + i);
        t.setInt(r, 2, 500 + i);
        t.setText(r, 3, QStringLiteral("KOD-%1").arg(11 + i));
        t.setText(r, 4, QStringLiteral("PARÇA %1").arg(11 + i));
        t.setDouble(r, 5, 2);
        t.setDouble(r, 6, 100);
        t.setDouble(r, 7, 0);
        t.setDouble(r, 8, 100);
    }
    t.open();
    return t;
}

MemTable stockRows(int rows)
{
    MemTable t;
    t.setColumns({{"STOK_STOKNO", FieldType::Int32}, {"BARKOD", FieldType::Text}, {"ADI", FieldType::Text}});
    for (int r = 0; r < rows; ++r) {
        t.appendRow();
        t.setInt(r, 0, 100 + r);
        t.setText(r, 1, QStringLiteral("KOD%1").arg(r));
        t.setText(r, 2, QStringLiteral("PARÇA %1").arg(r));
    }
    return t;
}

// A distributor that answers the basket and the stock search, and counts the calls.
struct Fake
{
    QMutex mutex;
    MemTable basket = basketOf(3);
    int searchRows = 0;
    std::map<QString, int> calls;
    QList<std::pair<int, int>> marks;
    QList<int> deleted;

    int count(const char* method)
    {
        QMutexLocker lock(&mutex);
        return calls[QString::fromLatin1(method)];
    }
    bool serve(const MethodSpec& m, const std::vector<wire::Value>& in, std::vector<wire::Value>& out,
               QString& error)
    {
        QMutexLocker lock(&mutex);
        ++calls[m.name];
        const QString name = m.name;
        if (name == u"SepetVer") {
            out = {basket};
        } else if (name == u"SepetSecimGuncelle") {
            marks.append({std::get<qint32>(in[0]), std::get<qint32>(in[1])});
            const int row = basket.findRow(1, std::get<qint32>(in[0]));
            if (row >= 0)
                basket.setInt(row, 0, std::get<qint32>(in[1]));
            out = {};
        } else if (name == u"SepetSatirSil") {
            const int sirano = std::get<qint32>(in[1]);
            deleted << sirano;
            const int row = basket.findRow(1, sirano);
            if (row >= 0)
                basket.removeRow(row);
            out = {qint32(row >= 0 ? 1 : 0)};
        } else if (name == u"TeslimVer") {
            out = {codeNames({QStringLiteral("Mağazadan"), QStringLiteral("Kargo ile")})};
        } else if (name == u"KargoVer") {
            out = {codeNames({QStringLiteral("Anlaşmalı"), QStringLiteral("Ambar")})};
        } else if (name == u"KargolarVer") {
            MemTable t;
            t.setColumns({{"SIRANO", FieldType::Int32}, {"ADI", FieldType::Text}, {"UYARI", FieldType::Text}});
            const int kind = std::get<qint32>(in[0]);
            const int r = t.appendRow();
            t.setInt(r, 0, kind);
            t.setText(r, 1, kind == 1 ? QStringLiteral("YURTİÇİ") : QStringLiteral("AMBAR A"));
            out = {t};
        } else if (name == u"SiparisKaydet") {
            out = {true};
        } else if (name == u"StokAraDulvane") {
            out = {stockRows(searchRows)};
        } else if (name == u"DepartmanlariGetir") {
            MemTable t;
            t.setColumns({{"ADI", FieldType::Text}});
            out = {t};
        } else {
            error = QStringLiteral("yok: ") + name;
            return false;
        }
        return true;
    }
};

struct KeyboardAccess : ::testing::Test
{
    void SetUp() override
    {
        MessageDialog::reset();
        MessageDialog::setUnattended(true);
        oldSleeper = setConnectSleeper([](std::chrono::milliseconds) {});
        ConnectionProfile profile;
        profile.hostName = QStringLiteral("127.0.0.1");
        profile.port = responder.port();
        bagc.setProfile(profile);
        host = std::make_unique<PlainHost>(bagc);
        host->bilgi().setCARINO(1001);
        host->bilgi().setADI(QStringLiteral("DEMO"));
        sepet = new Sepet(*host);
        list = new StokListesi(*host);
        host->signIn(0);
        host->resizeTo(1366);
        host->window()->resize(1366, 768);
        host->window()->show();
        host->window()->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(host->window()));
    }
    void TearDown() override
    {
        test::cancelDrivers();
        host.reset();
        setConnectSleeper(oldSleeper);
        MessageDialog::setUnattended(false);
        MessageDialog::reset();
    }
    // Waits until the basket's calls have been answered.
    void settle() { ASSERT_TRUE(QTest::qWaitFor([&] { return !sepet->isBusy(); }, 10000)); }
    void showBasket()
    {
        host->setTab(Tab::Sepet);
        settle();
    }
    QList<QRadioButton*> radios(QWidget* box) { return box->findChildren<QRadioButton*>(); }
    int sec(int row) { return int(sepet->sepet.intAt(row, sepet->sepet.columnIndex(u"SEC"))); }
    // Does the named accessible action of the widget, as AT-SPI's "doAction" does.
    static bool doAction(QWidget* w, const QString& action) { return test::doAccessibleAction(w, action); }
    bool search(const QString& text)
    {
        host->araedit()->setText(text);
        list->araeditEnter();
        return QTest::qWaitFor([&] { return !list->araniyor(); }, 20000);
    }

    Fake fake;
    LocalResponder responder{methodHandler([this](const MethodSpec& m, const std::vector<wire::Value>& in,
                                                  std::vector<wire::Value>& out,
                                                  QString& error) { return fake.serve(m, in, out, error); })};
    ServerConnection bagc;
    Sleeper oldSleeper;
    std::unique_ptr<PlainHost> host;
    Sepet* sepet = nullptr;
    StokListesi* list = nullptr;
    StokAyrinti* ayrinti = nullptr;
    // Waits until the line and the basket's reload after it have been answered.
    bool answered()
    {
        return QTest::qWaitFor([&] { return !ayrinti->isBusy() && !sepet->isBusy(); }, 20000);
    }
};

} // namespace

// A screen reader's "Toggle" on a cargo type fills the firm list, as a click does; so do the arrow keys.
TEST_F(KeyboardAccess, ChoosingACargoTypeByItsAccessibleActionFillsTheFirms)
{
    showBasket();
    const QList<QRadioButton*> kinds = radios(sepet->boxkargo);
    ASSERT_EQ(kinds.size(), 2);
    EXPECT_EQ(sepet->kargocombo->count(), 0);
    ASSERT_TRUE(doAction(kinds[0], QAccessibleActionInterface::toggleAction()));
    settle();
    EXPECT_TRUE(kinds[0]->isChecked());
    EXPECT_EQ(fake.count("KargolarVer"), 1);
    ASSERT_EQ(sepet->kargocombo->count(), 2);
    EXPECT_EQ(sepet->kargocombo->itemText(1), QStringLiteral("YURTİÇİ"));

    // The other type by the keyboard: the arrow key moves the choice, the firms follow.
    kinds[0]->setFocus();
    QTest::keyClick(kinds[0], Qt::Key_Down);
    settle();
    EXPECT_TRUE(kinds[1]->hasFocus()) << "the focus is back on the choice after the firms came";
    EXPECT_TRUE(kinds[1]->isChecked());
    EXPECT_EQ(fake.count("KargolarVer"), 2);
    EXPECT_EQ(sepet->kargocombo->itemText(1), QStringLiteral("AMBAR A"));
    // Unchecking (a refill of the types) asks for nothing.
    sepet->kargoTurleri().select(-1);
    EXPECT_EQ(fake.count("KargolarVer"), 2);
}

// The basket's whole path with accessible actions (and the combo box's arrow key): mark every line,
// choose delivery, cargo type and firm, send, confirm.
TEST_F(KeyboardAccess, TheBasketsMainPathThroughAccessibleActions)
{
    showBasket();
    const QString press = QAccessibleActionInterface::pressAction();
    ASSERT_TRUE(doAction(sepet->hepsiniSecTus, press));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sec(0) == 1 && sec(2) == 1 && !sepet->isBusy(); }, 10000));
    ASSERT_TRUE(doAction(radios(sepet->teslimbox)[0], QAccessibleActionInterface::toggleAction()));
    ASSERT_TRUE(doAction(radios(sepet->boxkargo)[1], QAccessibleActionInterface::toggleAction()));
    settle();
    sepet->kargocombo->setFocus();
    QTest::keyClick(sepet->kargocombo, Qt::Key_Down);
    QTest::keyClick(sepet->kargocombo, Qt::Key_Down);
    ASSERT_EQ(sepet->kargocombo->currentText(), QStringLiteral("AMBAR A"));

    bool confirmed = false;
    test::whenShown<QDialog>([&](QDialog* d) {
        auto* evet = d->findChild<QPushButton*>(QStringLiteral("evet"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return evet->isDefault(); }, 5000));
        confirmed = doAction(evet, press);
    });
    MessageDialog::setNextAnswer(mrOk);
    ASSERT_TRUE(doAction(sepet->Button1, press));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.count("SiparisKaydet") == 1 && !MessageDialog::shown().isEmpty(); },
                                10000));
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(MessageDialog::shown().last().text, QStringLiteral("Siparişiniz Gönderildi !"));
}

// "Seç" flips with one click and with Space; a double-click flips it once, as before.
TEST_F(KeyboardAccess, BasketMarkFlipsWithOneClickAndWithSpace)
{
    showBasket();
    QTableView* view = sepet->grid->view();
    const QModelIndex cell = view->model()->index(sepet->grid->shownRowOf(0), sepet->grid->columnOf(u"SEC"));
    const QPoint at = view->visualRect(cell).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(sec(0), 1);
    settle();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(sec(0), 0);
    settle();
    // A click elsewhere on the row flips nothing.
    const QModelIndex name = view->model()->index(sepet->grid->shownRowOf(0), sepet->grid->columnOf(u"STOKADI"));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(name).center());
    EXPECT_EQ(sec(0), 0);
    // Space on the focused row, whatever column is focused.
    sepet->grid->setFocusedRow(1);
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_EQ(sec(1), 1);
    settle();
    EXPECT_TRUE(view->hasFocus()) << "the focus is back on the grid after the mark went";
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_EQ(sec(1), 0);
    settle();
    EXPECT_EQ(fake.marks, (QList<std::pair<int, int>>{{11, 1}, {11, 0}, {12, 1}, {12, 0}}));
    EXPECT_EQ(sepet->geneltoplaml->text(), QStringLiteral("0,00"));
}

// Delete asks about the focused line by name and deletes it on "Evet"; the other menu entries have
// their keys too, shown in the menu; the context-menu key opens the menu at the focused row.
TEST_F(KeyboardAccess, BasketMenuKeysDeleteAndContextMenuKey)
{
    showBasket();
    QTableView* view = sepet->grid->view();
    sepet->grid->setFocusedRow(1);
    view->setFocus();
    MessageDialog::setNextAnswer(mrYes);
    MessageDialog::setNextAnswer(mrOk);
    QTest::keyClick(view, Qt::Key_Delete);
    settle();
    const auto shown = MessageDialog::shown();
    ASSERT_GE(shown.size(), 1);
    EXPECT_EQ(shown[0].text, QStringLiteral("Satırı silmek istiyor musunuz \r\nKOD-12-PARÇA 12"));
    EXPECT_EQ(shown[0].focus, MsgButton::No);
    EXPECT_EQ(fake.deleted, QList<int>{12});
    EXPECT_EQ(sepet->sepet.rowCount(), 2);

    // Every entry of the menu has a key, and the menu shows it.
    QStringList keys;
    for (QAction* a : sepet->popup->actions()) {
        if (a->isSeparator())
            continue;
        EXPECT_FALSE(a->shortcut().isEmpty()) << a->text().toStdString();
        EXPECT_TRUE(a->isShortcutVisibleInContextMenu()) << a->text().toStdString();
        keys << a->shortcut().toString();
    }
    EXPECT_EQ(keys, (QStringList{QStringLiteral("F2"), QStringLiteral("Del"), QStringLiteral("Shift+Del")}));

    // Menu and Shift+F10 open the pop-up under the focused row.
    for (const auto& [key, modifiers] : {std::pair{Qt::Key_Menu, Qt::KeyboardModifiers()},
                                         std::pair{Qt::Key_F10, Qt::KeyboardModifiers(Qt::ShiftModifier)}}) {
        sepet->grid->setFocusedRow(1);
        view->setFocus();
        QTest::keyClick(view, key, modifiers);
        ASSERT_TRUE(QTest::qWaitFor([&] { return sepet->popup->isVisible(); }, 2000)) << key;
        const QRect row = view->visualRect(view->currentIndex());
        const QPoint rowBottom = view->viewport()->mapToGlobal(row.bottomLeft());
        EXPECT_NEAR(sepet->popup->pos().y(), rowBottom.y(), row.height()) << key;
        EXPECT_EQ(sepet->grid->focusedRow(), 1) << "the focused row stays";
        sepet->popup->hide();
    }
}

// Enter on "Gönder" sends as a click does; the confirmation ignores keys pressed before its summary
// was on screen for a moment, and a Tab to "Evet" makes it the answer at once.
TEST_F(KeyboardAccess, EnterOnSendAndTheConfirmationsGuard)
{
    showBasket();
    sepet->HepsiniSec();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sepet->isBusy(); }, 10000));
    radios(sepet->boxkargo)[0]->click();
    settle();
    sepet->kargocombo->setCurrentIndex(1);

    // Space Space and Enter at once: the dialog is still open and nothing was sent.
    bool stillOpen = false;
    bool evetFocusedLater = false;
    test::whenShown<QDialog>([&](QDialog* d) {
        auto* evet = d->findChild<QPushButton*>(QStringLiteral("evet"));
        EXPECT_FALSE(evet->isDefault());
        EXPECT_EQ(d->focusWidget(), d->findChild<QLabel*>(QStringLiteral("ozet")));
        QTest::keyClick(d->focusWidget(), Qt::Key_Space);
        QTest::keyClick(d->focusWidget(), Qt::Key_Space);
        QTest::keyClick(d->focusWidget(), Qt::Key_Return);
        stillOpen = d->isVisible();
        // After a moment "Evet" is the focused default: Enter confirms.
        evetFocusedLater = QTest::qWaitFor([&] { return evet->isDefault() && d->focusWidget() == evet; }, 5000);
        QTest::keyClick(d->focusWidget(), Qt::Key_Return);
    });
    MessageDialog::setNextAnswer(mrOk);
    sepet->Button1->setFocus();
    QTest::keyClick(sepet->Button1, Qt::Key_Return);
    settle();
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(evetFocusedLater);
    EXPECT_EQ(fake.count("SiparisKaydet"), 1);

    // An explicit Tab makes "Evet" the answer before the moment has passed.
    fake.basket = basketOf(2);
    sepet->SepetYukle();
    settle();
    sepet->HepsiniSec();
    settle();
    radios(sepet->boxkargo)[0]->click();
    settle();
    sepet->kargocombo->setCurrentIndex(1);
    bool tabbed = false;
    test::whenShown<QDialog>([&](QDialog* d) {
        QTest::keyClick(d->focusWidget(), Qt::Key_Tab);
        auto* evet = d->findChild<QPushButton*>(QStringLiteral("evet"));
        tabbed = d->focusWidget() == evet && evet->isDefault();
        QTest::keyClick(d->focusWidget(), Qt::Key_Return);
    });
    MessageDialog::setNextAnswer(mrOk);
    QTest::keyClick(sepet->Button1, Qt::Key_Enter, Qt::KeypadModifier);
    settle();
    EXPECT_TRUE(tabbed);
    EXPECT_EQ(fake.count("SiparisKaydet"), 2);
}

// A full answer says that there is more; an empty one says so in the grid, and both are read out.
TEST_F(KeyboardAccess, SearchHintsForAFullAndAnEmptyAnswer)
{
    StatusNotice* notice = host->statusNotice();
    ASSERT_NE(notice, nullptr);
    struct Case
    {
        int rows;
        QString notice;
        QString emptyText;
    };
    const Case cases[] = {
        {250, QStringLiteral("250+ sonuç — aramayı daraltın"), QString()},
        {0, QStringLiteral("Sonuç bulunamadı"), QStringLiteral("Sonuç bulunamadı")},
        {249, QString(), QString()},
        {1, QString(), QString()},
    };
    for (const Case& c : cases) {
        fake.searchRows = c.rows;
        ASSERT_TRUE(search(QStringLiteral("FREN")));
        EXPECT_EQ(list->stok().rowCount(), c.rows);
        EXPECT_EQ(notice->isVisible(), !c.notice.isEmpty()) << c.rows;
        EXPECT_EQ(notice->text(), c.notice) << c.rows;
        EXPECT_EQ(list->cxGrid1->emptyText(), c.emptyText) << c.rows;
        EXPECT_EQ(list->cxGrid1->view()->accessibleDescription(), c.emptyText) << c.rows;
    }
    // "Temizle" takes the hint away with the list.
    fake.searchRows = 250;
    ASSERT_TRUE(search(QStringLiteral("FREN")));
    host->temizletus()->click();
    EXPECT_FALSE(notice->isVisible());
}

// The notice is a notification to assistive tools, named by its text, and shown afresh for every text
// (a screen reader reads a notification when it is shown; the same text twice is read twice).
TEST(StatusNoticeAccess, IsANotificationShownAfreshForEveryText)
{
    struct ShowCounter : QObject
    {
        int shows = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Show)
                ++shows;
            return false;
        }
    } counter;
    QWidget window;
    auto* notice = new StatusNotice(&window);
    notice->installEventFilter(&counter);
    window.show();
    EXPECT_FALSE(notice->isVisible());
    notice->showNotice(QStringLiteral("FAR SAĞ — 1 adet sepete eklendi"), 0);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(notice);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::Notification);
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("FAR SAĞ — 1 adet sepete eklendi"));
    EXPECT_EQ(notice->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(counter.shows, 1);
    // The same text again is shown again; a short notice goes away by itself.
    notice->showNotice(QStringLiteral("FAR SAĞ — 1 adet sepete eklendi"), 50);
    EXPECT_EQ(counter.shows, 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !notice->isVisible(); }, 3000));
    EXPECT_TRUE(notice->text().isEmpty());
}

namespace {

struct AddNotice : ::testing::Test
{
    void SetUp() override
    {
        test::ReferenceServer& server = test::ReferenceServer::instance();
        ASSERT_TRUE(server.ok) << server.error.toStdString();
        MessageDialog::reset();
        MessageDialog::setUnattended(true);
        bagc.setHostName(QStringLiteral("127.0.0.1"));
        bagc.setPort(server.port);
        ASSERT_TRUE(server.registerMachine(kMachine, QStringLiteral("DEMO")));
        auto session =
            callRemote<TSonucBilgisi>(bagc, Via::Main, Connect::RetrySilently,
                                      [](TServerMethods1Client& c) { return c.BuyukGetir(kMachine); });
        ASSERT_TRUE(session.succeeded()) << session.error.toStdString();
        TSonucBilgisi bilgi = session.value;
        bilgi.setBILGISAYARID(kMachine);
        host = std::make_unique<PlainHost>(bagc, bilgi);
        sepet = new Sepet(*host);
        list = new StokListesi(*host);
        ayrinti = new StokAyrinti(*host);
        host->signIn(bilgi.MusteriTipi());
        host->window()->show();
    }
    void TearDown() override
    {
        test::cancelDrivers();
        host.reset();
        MessageDialog::setUnattended(false);
        MessageDialog::reset();
    }
    static inline const QString kMachine = QStringLiteral("C26-ADD-NOTICE");
    ServerConnection bagc;
    std::unique_ptr<PlainHost> host;
    Sepet* sepet = nullptr;
    StokListesi* list = nullptr;
    StokAyrinti* ayrinti = nullptr;
    // Waits until the line and the basket's reload after it have been answered.
    bool answered()
    {
        return QTest::qWaitFor([&] { return !ayrinti->isBusy() && !sepet->isBusy(); }, 20000);
    }
};

} // namespace

// Putting a stock into the basket says so beside the search bar, and the list marks it "Sepette: n".
TEST_F(AddNotice, AnAddIsAnnouncedAndTheListMarksWhatIsInTheBasket)
{
    host->SepetYukle();
    ASSERT_TRUE(answered());
    host->araedit()->setText(QStringLiteral("FAR"));
    list->araeditEnter();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list->araniyor(); }, 20000));
    MemTable& stok = list->stok();
    ASSERT_GT(stok.rowCount(), 0);
    // A stock that is not in the basket yet.
    int row = -1;
    for (int r = 0; r < stok.rowCount() && row < 0; ++r)
        if (list->sepetteMetni(r).isEmpty())
            row = r;
    ASSERT_GE(row, 0);
    const QString adi = stok.textAt(row, stok.columnIndex(u"ADI"));

    test::whenShown<Tstokayarinti>([](Tstokayarinti* d) {
        d->adet->setValue(2);
        QTest::keyClick(d->adet, Qt::Key_Return);
    });
    host->StokAyrintiAc(StockList::Stok, stok, row);
    ASSERT_TRUE(answered());
    StatusNotice* notice = host->statusNotice();
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text(), adi + QStringLiteral(" — 2 adet sepete eklendi"));
    EXPECT_TRUE(MessageDialog::shown().isEmpty()) << "no box to close";
    EXPECT_EQ(list->sepetteMetni(row), QStringLiteral("Sepette: 2"));

    // Cancelled: nothing is announced.
    notice->clearNotice();
    int other = -1;
    for (int r = 0; r < stok.rowCount() && other < 0; ++r)
        if (list->sepetteMetni(r).isEmpty())
            other = r;
    ASSERT_GE(other, 0);
    test::whenShown<Tstokayarinti>([](Tstokayarinti* d) { d->reject(); });
    host->StokAyrintiAc(StockList::Stok, stok, other);
    ASSERT_TRUE(answered());
    EXPECT_FALSE(notice->isVisible());
    EXPECT_TRUE(list->sepetteMetni(other).isEmpty());
}
