// Every dialog (DialogWalk.h) with the keyboard alone: the first field has the focus, Tab walks the controls in
// reading order (top to bottom, left to right), every control Tab reaches has an accessible name,
// Enter has a default action and Escape closes (or is the "Hayır"/"Vazgeç" answer).
#include "AppTestSupport.h"
#include "DialogWalk.h"
#include "app/Tseccari.h"
#include "common/MessageDialog.h"
#include "remote/RemoteCall.h"
#include "remote/ServerConnection.h"
#include "screen/Ttarihsec.h"
#include "screen/testing/PlainHost.h"
#include "widgets/grid/DataGrid.h"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

using namespace kestrova;
using namespace kestrova::test;

namespace {

QString describe(const QWidget* w)
{
    const QAccessibleInterface* a = QAccessible::queryAccessibleInterface(const_cast<QWidget*>(w));
    return QStringLiteral("%1 '%2' (%3)")
        .arg(QString::fromLatin1(w->metaObject()->className()), a ? a->text(QAccessible::Name) : QString(),
             w->objectName());
}

// The controls Tab reaches, from the focused one on, once round.
QList<QWidget*> tabChain(QDialog& d)
{
    QList<QWidget*> chain;
    QWidget* start = d.focusWidget();
    if (!start)
        return chain;
    chain << start;
    for (QWidget* w = start->nextInFocusChain(); w && w != start; w = w->nextInFocusChain()) {
        if (w->window() == &d && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
            !w->focusProxy() && !chain.contains(w))
            chain << w;
    }
    return chain;
}

QRect placeOf(const QWidget* w, const QDialog& d)
{
    return QRect(w->mapTo(&d, QPoint(0, 0)), w->size());
}

// `b` comes after `a` in reading order: below it, or beside it on the right.
bool readsAfter(const QRect& a, const QRect& b)
{
    constexpr int slack = 3;
    if (b.top() >= a.bottom() - slack)
        return true;
    const bool sameRow = b.top() < a.bottom() && a.top() < b.bottom();
    return sameRow && b.left() >= a.right() - slack;
}


void checkDialog(QDialog& d, const DialogExpect& e)
{
    SCOPED_TRACE(e.name);
    d.show();
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    QCoreApplication::processEvents();

    QWidget* focus = d.focusWidget();
    ASSERT_NE(focus, nullptr) << "something has the focus at the opening";
    // A grid's table has no name of its own: the grid's is used.
    const QString focusName = focus->objectName().isEmpty() && focus->parentWidget()
                                  ? focus->parentWidget()->objectName()
                                  : focus->objectName();
    EXPECT_EQ(focusName, e.firstFocus) << describe(focus).toStdString();

    QList<QWidget*> chain = tabChain(d);
    // The cycle is read from the control that comes first on the page (the first field may be lower).
    if (!chain.isEmpty()) {
        qsizetype first = 0;
        for (qsizetype i = 1; i < chain.size(); ++i) {
            const QRect a = placeOf(chain[i], d);
            const QRect b = placeOf(chain[first], d);
            if (a.top() < b.top() || (a.top() == b.top() && a.left() < b.left()))
                first = i;
        }
        chain = chain.mid(first) + chain.first(first);
    }
    QStringList unnamed, outOfOrder;
    for (qsizetype i = 0; i < chain.size(); ++i) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(chain[i]);
        if (a && a->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << describe(chain[i]);
        // From the first control on; the way round from the last to the first is the cycle's end.
        if (i > 0 && !readsAfter(placeOf(chain[i - 1], d), placeOf(chain[i], d)))
            outOfOrder << describe(chain[i - 1]) + QStringLiteral(" -> ") + describe(chain[i]);
    }
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(u'\n').toStdString();
    EXPECT_TRUE(outOfOrder.isEmpty()) << outOfOrder.join(u'\n').toStdString();

    // Tab really moves along the chain (a date field's Tab steps through its day, month and year first).
    const qsizetype at = chain.indexOf(focus);
    if (chain.size() > 1 && !qobject_cast<QDateTimeEdit*>(focus)) {
        QTest::keyClick(focus, Qt::Key_Tab);
        EXPECT_EQ(d.focusWidget(), chain[(at + 1) % chain.size()]) << describe(d.focusWidget()).toStdString();
        QTest::keyClick(d.focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(d.focusWidget(), focus);
    }

    if (!e.enterHandledByFields) {
        QPushButton* byDefault = nullptr;
        for (QPushButton* b : d.findChildren<QPushButton*>())
            if (b->isDefault() && b->isVisible())
                byDefault = b;
        EXPECT_NE(byDefault, nullptr) << "Enter has a default button";
    }

    if (!e.escapeEndsProgram) {
        QTest::keyClick(d.focusWidget(), Qt::Key_Escape);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !d.isVisible(); }, 2000)) << "Escape closes";
    }
    d.hide();
}

class DialogKeyboard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MessageDialog::reset();
        MessageDialog::setUnattended(true);
        bagc.setHostName(QStringLiteral("127.0.0.1"));
        bagc.setPort(1); // nothing listens: the dialogs are only opened, never loaded
    }
    void TearDown() override
    {
        cancelDrivers();
        MessageDialog::setUnattended(false);
        MessageDialog::reset();
    }
    ServerConnection bagc;
    TSonucBilgisi bilgi = TSonucBilgisi::Create();
};

} // namespace

TEST_F(DialogKeyboard, EveryDialogWalksInReadingOrderWithDefaultAndEscape)
{
    forEveryDialog(bagc, bilgi, checkDialog);
}

namespace {

class CustomerKeys : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server().ok) << server().error.toStdString();
        prepareClient();
        MessageDialog::setUnattended(true);
        bagc.setHostName(QStringLiteral("127.0.0.1"));
        bagc.setPort(server().port);
        ASSERT_TRUE(server().registerMachine(kMachine, QStringLiteral("MUDUR")));
        auto session =
            callRemote<TSonucBilgisi>(bagc, Via::Main, Connect::RetrySilently,
                                      [](TServerMethods1Client& c) { return c.BuyukGetir(kMachine); });
        ASSERT_TRUE(session.succeeded()) << session.error.toStdString();
        bilgi = session.value;
    }
    void TearDown() override
    {
        cancelDrivers();
        MessageDialog::setUnattended(false);
        MessageDialog::reset();
    }
    static ReferenceServer& server() { return ReferenceServer::instance(); }
    static inline const QString kMachine = QStringLiteral("C26-CUSTOMER-KEYS");
    ServerConnection bagc;
    TSonucBilgisi bilgi = TSonucBilgisi::Create();
};

} // namespace

// Type, Enter, ↓ into the list, ↓ to the next customer, Enter: that customer is chosen. The focused
// row stays marked while the focus is in the search field.
TEST_F(CustomerKeys, DownEntersTheListAndEnterPicksTheFocusedCustomer)
{
    Tseccari d(nullptr, bagc, bilgi);
    d.show();
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    ASSERT_EQ(d.focusWidget(), d.NEdit1);
    QTest::keyClick(d.NEdit1, Qt::Key_Return); // every customer
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d.busy(); }, 20000));
    ASSERT_GT(d.CARILER.rowCount(), 2);
    EXPECT_EQ(d.focusWidget(), d.NEdit1);
    const int first = d.grid->tableRowAt(0);
    EXPECT_EQ(d.grid->focusedRow(), first);
    EXPECT_EQ(d.grid->selectedRows(), QList<int>{first});
    const QPalette pal = d.grid->view()->palette();
    EXPECT_EQ(pal.color(QPalette::Inactive, QPalette::Highlight), pal.color(QPalette::Active, QPalette::Highlight));

    QTest::keyClick(d.NEdit1, Qt::Key_Down);
    EXPECT_EQ(d.focusWidget(), d.grid->view());
    EXPECT_EQ(d.grid->focusedRow(), first) << "the first customer, not the second";
    QTest::keyClick(d.grid->view(), Qt::Key_Down);
    const int second = d.grid->tableRowAt(1);
    EXPECT_EQ(d.grid->focusedRow(), second);
    EXPECT_EQ(d.grid->selectedRows(), QList<int>{second});
    EXPECT_EQ(d.cariadi->text(), d.CARILER.textAt(second, d.CARILER.columnIndex(u"CARIADI")));
    QTest::keyClick(d.grid->view(), Qt::Key_Return);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    ASSERT_TRUE(d.answer().has_value());
    EXPECT_EQ(d.answer()->CARINO, int(d.CARILER.intAt(second, d.CARILER.columnIndex(u"CARINO"))));

    // Its pop-up's entries have keys, shown in the menu.
    for (QAction* a : d.popup->actions()) {
        if (!a->isSeparator())
            EXPECT_FALSE(a->shortcut().isEmpty()) << a->text().toStdString();
    }
}
