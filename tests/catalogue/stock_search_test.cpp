/*
 * Tests the stock list screen's search against a local fake server. A LocalResponder answers the
 * fixture's ServerConnection through serve, which records each search text in a mutex-guarded list
 * and counts calls. serve can also be made to wait through g_hold until the test releases it. Each
 * StockSearch test builds a fresh PlainHost and StokListesi, drives the search field, menus and
 * grids, then checks what reached the server, the rows, the tab caption and the dialogs
 * MessageDialog recorded. The plain TESTs check the search-text length rule, the price cell text
 * and the column declarations without any server.
 */
#include "catalogue/StockPriceCell.h"
#include "catalogue/StockSearchText.h"
#include "catalogue/StokListesi.h"
#include "common/MessageDialog.h"
#include "remote/EnsureConnected.h"
#include "remote/ServerConnection.h"
#include "remote/testing/LocalResponder.h"
#include "screen/AppSupport.h"
#include "screen/ColumnRules.h"
#include "screen/testing/PlainHost.h"
#include "widgets/grid/DataGrid.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMutex>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>

using namespace kestrova;
using namespace kestrova::testing;

namespace {

// The fake server's stock search: as many rows as the text's first character says ("3ABC" → 3),
// after the test lets it answer.
QMutex g_lock;
// Every text serve received for the search method, in arrival order. It is only read or written
// under g_lock, and the test reads it through searched().
QStringList g_searched;
// While true, serve's search branch loops in 5 ms sleeps, so the screen stays busy and its busy
// state can be inspected.
std::atomic_bool g_hold{false};
// Counted before the hold loop, so a test can wait for the held call to arrive before releasing
// it.
std::atomic_int g_calls{0};

// Row r gets stock number 100 + r, code KODr and list price 1234.5 + r. So focused row 2 carries
// stock number 102, which the popup menu test expects.
MemTable stockRows(int rows)
{
    MemTable t;
    t.setColumns({{"STOK_STOKNO", FieldType::Int32},
                  {"BARKOD", FieldType::Text},
                  {"ADI", FieldType::Text},
                  {"LISTEFIYAT1", FieldType::Double}});
    for (int r = 0; r < rows; ++r) {
        t.appendRow();
        t.setInt(r, 0, 100 + r);
        t.setText(r, 1, QStringLiteral("KOD%1").arg(r));
        t.setText(r, 2, QStringLiteral("PARÇA %1").arg(r));
        t.setDouble(r, 3, 1234.5 + r);
    }
    return t;
}

// Answers two method names and fails every other name with an error text. It returns true with out
// filled, or false with error set.
bool serve(const MethodSpec& m, const std::vector<wire::Value>& in, std::vector<wire::Value>& out,
           QString& error)
{
    if (m.name == "StokAraDulvane") {
        // The first input must hold a QString; std::get throws otherwise.
        const QString text = std::get<QString>(in[0]);
        {
            QMutexLocker lock(&g_lock);
            g_searched << text;
        }
        ++g_calls;
        while (g_hold)
            QThread::msleep(5);
        // Any text starting with RED fails with the server's own words. This lets the
        // refused-search path be told apart from a connection failure.
        if (text.startsWith(u"RED")) {
            error = QStringLiteral("Bu arama yapılamaz");
            return false;
        }
        // The row count comes from the first character after trimming: " 5BC " becomes "5BC", then
        // "5", giving 5 rows. A non-digit first character makes toInt return 0, and blank text
        // gives 0 as well.
        const int rows = text.trimmed().isEmpty() ? 0 : text.trimmed().left(1).toInt();
        out = {stockRows(rows)};
        return true;
    }
    if (m.name == "DepartmanlariGetir") {
        MemTable t;
        t.setColumns({{"ADI", FieldType::Text}});
        // Deliberately out of the order the screen shows, with one all-blank name, so the sorting
        // test has something to reorder.
        for (const char16_t* name : {u"FREN SİSTEMİ", u"   ", u"2DEBRİYAJ"}) {
            t.setText(t.appendRow(), 0, QString::fromUtf16(name));
        }
        out = {t};
        return true;
    }
    error = QStringLiteral("yok");
    return false;
}

// Key presses carrying the characters, as a Turkish keyboard sends them.
void typeText(QWidget* w, const QString& text)
{
    // The key code is Key_unknown, so the widget can only act on the event text. Each character
    // gets both a press and a release.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(w, &release);
    }
}

// responder is declared before bagc, so it exists and has a port when SetUp points bagc at it.
// screen is a raw pointer that is never deleted here; host is reset in TearDown, and again before
// each new screen in the column test.
struct StockSearch : ::testing::Test
{
    void SetUp() override
    {
        g_searched.clear();
        g_calls = 0;
        g_hold = false;
        MessageDialog::reset();
        // In unattended mode the dialogs are recorded, so tests can read them from
        // MessageDialog::shown().
        MessageDialog::setUnattended(true);
        // A no-op sleeper makes connection retries return at once. The previous sleeper is kept
        // and restored in TearDown.
        oldSleeper = setConnectSleeper([](std::chrono::milliseconds) {});
        bagc.setHostName(QStringLiteral("127.0.0.1"));
        bagc.setPort(responder.port());
        host = std::make_unique<PlainHost>(bagc);
        // The screen is built on the host, so the host has to exist first.
        screen = new StokListesi(*host);
    }
    void TearDown() override
    {
        // Released before the host goes, so a search still looping in serve can finish.
        g_hold = false;
        host.reset();
        setConnectSleeper(oldSleeper);
        MessageDialog::setUnattended(false);
        MessageDialog::reset();
    }
    // Copies the list under the lock, since serve appends to it from its own call.
    QStringList searched()
    {
        QMutexLocker lock(&g_lock);
        return g_searched;
    }
    // Calls araeditEnter directly after setText, skipping key handling, so the text reaches the
    // screen exactly as given.
    void search(const QString& text)
    {
        host->araedit()->setText(text);
        screen->araeditEnter();
    }
    // Waits until araniyor turns false, up to qWaitFor's default timeout, and returns false on
    // timeout. If no search is running it returns at once.
    bool waitSearch()
    {
        return QTest::qWaitFor([&] { return !screen->araniyor(); });
    }
    // gone is destroyed on return, leaving bagc aimed at a port the tests then expect to fail with
    // the connection message.
    void refuseConnections()
    {
        LocalResponder gone(methodHandler(serve));
        bagc.setPort(gone.port());
    }

    LocalResponder responder{methodHandler(serve)};
    ServerConnection bagc;
    Sleeper oldSleeper;
    std::unique_ptr<PlainHost> host;
    StokListesi* screen = nullptr;
};

} // namespace

// Only non-blank characters count. "A B C" has three and passes, " A B " has two and fails, and
// "12 " fails while "123" passes.
TEST(StockSearchText, ThreeLettersNotCountingBlanks)
{
    // " A B " once passed here (five characters once trimmed) and was refused by the server.
    const std::pair<const char*, bool> cases[] = {
        {"", false},   {"AB", false},   {"AB   ", false}, {"   AB", false}, {" A B ", false}, {"A B", false},
        {"ABC", true}, {" ABC ", true}, {"12 ", false},   {"123", true},    {"A B C", true},
    };
    // On failure the text is printed in quotes so blank cases can be read.
    for (const auto& [text, ok] : cases)
        EXPECT_EQ(isSearchTextLongEnough(QString::fromLatin1(text)), ok) << '"' << text << '"';
}

// Typed and inserted text is folded to upper case without the Turkish letters: "şöğüçı" becomes
// "SOGUCI".
TEST_F(StockSearch, TypedAndPastedTextIsFolded)
{
    QLineEdit* araedit = host->araedit();
    typeText(araedit, QString::fromUtf16(u"şöğüçı"));
    EXPECT_EQ(araedit->text(), QStringLiteral("SOGUCI"));
    araedit->clear();
    araedit->insert(QString::fromUtf16(u"güneş ışığı")); // as a paste does
    EXPECT_EQ(araedit->text(), QStringLiteral("GUNES ISIGI"));
    // The cursor stays where the typing left it.
    araedit->setCursorPosition(5);
    typeText(araedit, QString::fromUtf16(u"ç"));
    EXPECT_EQ(araedit->text(), QStringLiteral("GUNESC ISIGI"));
    EXPECT_EQ(araedit->cursorPosition(), 6);
}

// Each short text runs after a real search that filled three rows, and with another tab in front.
// This way both the emptying and the tab change can be seen.
TEST_F(StockSearch, ShortTextWarnsAndEmptiesTheList)
{
    for (const QString& text : {QStringLiteral("AB   "), QStringLiteral("A B")}) {
        MessageDialog::reset();
        // " 3AB" has three non-blank characters, so it is sent untrimmed; serve trims it to "3AB"
        // and returns 3 rows.
        search(QStringLiteral(" 3AB"));
        ASSERT_TRUE(waitSearch());
        ASSERT_EQ(screen->stok().rowCount(), 3);
        host->setTab(Tab::Sepet);
        search(text);
        EXPECT_EQ(host->currentTab(), Tab::StokListesi) << "the stock tab comes forward anyway";
        EXPECT_FALSE(screen->araniyor());
        // Exactly one dialog, because MessageDialog is reset at the top of each pass.
        ASSERT_EQ(MessageDialog::shown().size(), 1);
        EXPECT_EQ(MessageDialog::shown()[0].text, QStringLiteral("Lütfen en az 3 harf giriniz !"));
        EXPECT_EQ(MessageDialog::shown()[0].kind, MsgKind::Warning);
        EXPECT_EQ(MessageDialog::shown()[0].buttons, mbOK);
        // Not the last results under a text that found nothing.
        EXPECT_EQ(screen->stok().rowCount(), 0) << text.toStdString();
        EXPECT_EQ(host->tabCaption(Tab::StokListesi), QStringLiteral("Stok Listesi"));
    }
    // Only the two long searches arrive, both untrimmed.
    EXPECT_EQ(searched(), (QStringList{QStringLiteral(" 3AB"), QStringLiteral(" 3AB")}))
        << "nothing short is sent";
}

// A refusal shows a dialog containing the server's own words, and not the connection message. It
// also empties the list, drops the count from the caption and re-enables the field.
TEST_F(StockSearch, ASearchTheServerRefusesShowsItsWordsAndEmptiesTheList)
{
    search(QStringLiteral("4ABC"));
    ASSERT_TRUE(waitSearch());
    ASSERT_EQ(screen->stok().rowCount(), 4);
    search(QStringLiteral("REDDET"));
    ASSERT_TRUE(waitSearch());
    ASSERT_EQ(MessageDialog::shown().size(), 1);
    EXPECT_TRUE(MessageDialog::shown()[0].text.contains(QStringLiteral("Bu arama yapılamaz")))
        << MessageDialog::shown()[0].text.toStdString();
    EXPECT_NE(MessageDialog::shown()[0].text,
              QStringLiteral("Bağlantı Kurulamıyor Lütfen Tekrar Deneyin ...!"));
    EXPECT_EQ(MessageDialog::shown()[0].kind, MsgKind::Error);
    EXPECT_EQ(screen->stok().rowCount(), 0);
    EXPECT_EQ(host->tabCaption(Tab::StokListesi), QStringLiteral("Stok Listesi"));
    EXPECT_TRUE(host->araedit()->isEnabled());
}

// The orders action must not call TumSiparislerAc when no row is focused. This is checked first on
// an empty list, then with rows present but the current index cleared.
TEST_F(StockSearch, OrdersOfTheStockWithoutAFocusedLineDoNothing)
{
    QList<int> orders;
    host->TumSiparislerAc.provide([&](QWidget*, int stokno) { orders << stokno; });
    for (QMenu* menu : {screen->stokMenu, screen->departmanMenu}) {
        // The menu is never really shown, so aboutToShow is emitted by hand. It is what updates
        // the actions' enabled state before a trigger.
        Q_EMIT menu->aboutToShow();
        // Index 4 is "Siparişleri Göster", by the menu order the popup test checks.
        menu->actions()[4]->trigger(); // an empty list
    }
    search(QStringLiteral("3ABC"));
    ASSERT_TRUE(waitSearch());
    screen->cxGrid1->view()->setCurrentIndex(QModelIndex());
    ASSERT_LT(screen->cxGrid1->focusedRow(), 0);
    for (QMenu* menu : {screen->stokMenu, screen->departmanMenu}) {
        Q_EMIT menu->aboutToShow();
        menu->actions()[4]->trigger();
    }
    EXPECT_TRUE(orders.isEmpty()) << "stock number 0 would have opened every order";
}

// serve is held so the busy state can be checked while the call is still open.
TEST_F(StockSearch, SearchRunsInTheBackgroundWithTheUntrimmedText)
{
    g_hold = true;
    host->setTab(Tab::Dosyalar);
    search(QStringLiteral(" 5BC "));
    // Busy: field disabled, busy picture, grid detached and in update mode.
    EXPECT_EQ(host->currentTab(), Tab::StokListesi);
    EXPECT_TRUE(screen->araniyor());
    EXPECT_FALSE(host->araedit()->isEnabled());
    EXPECT_FALSE(host->spinner(Tab::StokListesi)->isHidden());
    EXPECT_FALSE(screen->cxGrid1->isAttached());
    EXPECT_TRUE(screen->cxGrid1->isUpdating());
    // Nothing else starts or clears meanwhile.
    host->temizletus()->click();
    host->aratus()->click();
    screen->araeditEnter(); // a caller that does not look first: the search's connection is in use
    EXPECT_EQ(host->araedit()->text(), QStringLiteral(" 5BC "));
    // The held call must have reached serve before release; otherwise searched() could still be
    // empty when waitSearch returns.
    ASSERT_TRUE(QTest::qWaitFor([] { return g_calls == 1; }));
    g_hold = false;
    ASSERT_TRUE(waitSearch());

    EXPECT_EQ(searched(), QStringList{QStringLiteral(" 5BC ")});
    EXPECT_EQ(screen->stok().rowCount(), 5);
    // After a successful search the caption is the row count, then "=", then the tab name.
    EXPECT_EQ(host->tabCaption(Tab::StokListesi), QStringLiteral("5=Stok Listesi"));
    EXPECT_TRUE(screen->cxGrid1->isAttached());
    EXPECT_FALSE(screen->cxGrid1->isUpdating());
    EXPECT_TRUE(host->spinner(Tab::StokListesi)->isHidden());
    // The text is left selected after the search, so typing replaces it.
    EXPECT_EQ(host->araedit()->selectedText(), QStringLiteral(" 5BC "));
    // The expected text uses the current default locale, so the check holds whatever that default
    // is.
    EXPECT_EQ(screen->cxGrid1->cellText(0, u"LISTEFIYAT1"), QLocale().toString(1234.5, 'f', 2))
        << "float columns get the money format";
    EXPECT_TRUE(MessageDialog::shown().isEmpty());
}

// Zero hits still put a count in the caption ("0="), unlike a failure, which shows the bare name.
TEST_F(StockSearch, NoHitsGiveAnEmptyListAndZeroCaption)
{
    search(QStringLiteral("0XYZ"));
    ASSERT_TRUE(waitSearch());
    EXPECT_EQ(screen->stok().rowCount(), 0);
    EXPECT_EQ(host->tabCaption(Tab::StokListesi), QStringLiteral("0=Stok Listesi"));
}

TEST_F(StockSearch, FailureShowsTheMessageAndEmptiesTheList)
{
    search(QStringLiteral("4ABC"));
    ASSERT_TRUE(waitSearch());
    ASSERT_EQ(screen->stok().rowCount(), 4);
    // Run after a successful search, so the failure can be seen emptying an existing list.
    refuseConnections();
    search(QStringLiteral("2ABC"));
    ASSERT_TRUE(waitSearch());
    ASSERT_EQ(MessageDialog::shown().size(), 1);
    EXPECT_EQ(MessageDialog::shown()[0].text,
              QStringLiteral("Bağlantı Kurulamıyor Lütfen Tekrar Deneyin ...!"));
    EXPECT_EQ(MessageDialog::shown()[0].kind, MsgKind::Error);
    EXPECT_EQ(screen->stok().rowCount(), 0);
    EXPECT_EQ(host->tabCaption(Tab::StokListesi), QStringLiteral("Stok Listesi"));
    EXPECT_TRUE(host->araedit()->isEnabled());
    // A failure still reattaches the grid that the search detached.
    EXPECT_TRUE(screen->cxGrid1->isAttached());
}

// Temizle empties the rows and the field, shows the bare caption and brings the stock tab forward.
// A customer switch also empties the list but shows "0=" in the caption.
TEST_F(StockSearch, TemizleEmptiesAndFocusesTheField)
{
    search(QStringLiteral("3ABC"));
    ASSERT_TRUE(waitSearch());
    host->setTab(Tab::Sepet);
    host->temizletus()->click();
    EXPECT_EQ(screen->stok().rowCount(), 0);
    EXPECT_EQ(host->tabCaption(Tab::StokListesi), QStringLiteral("Stok Listesi"));
    EXPECT_EQ(host->currentTab(), Tab::StokListesi);
    EXPECT_TRUE(host->araedit()->text().isEmpty());
    // A customer switch empties it with a zero counter.
    search(QStringLiteral("3ABC"));
    ASSERT_TRUE(waitSearch());
    host->switchCustomer();
    EXPECT_EQ(screen->stok().rowCount(), 0);
    EXPECT_EQ(host->tabCaption(Tab::StokListesi), QStringLiteral("0=Stok Listesi"));
}

TEST_F(StockSearch, DepartmentsLoadAtStartAndSearchOnDoubleClick)
{
    // Signing in starts the department load in the background; the test waits first for the rows,
    // then for the grid to be enabled.
    host->signIn(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->DEP().rowCount() == 3; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->departmangrid->isEnabled(); }));
    EXPECT_TRUE(screen->departmangrid->isAttached());
    // The department column caption keeps its leading spaces.
    EXPECT_EQ(screen->departmangrid->columns()[0].caption, QStringLiteral("    Departmanlar"));

    // In Turkish alphabetical order (the blank name first).
    const int adi = screen->DEP().columnIndex(u"ADI");
    EXPECT_EQ(screen->DEP().textAt(0, adi), QStringLiteral("   "));
    EXPECT_EQ(screen->DEP().textAt(1, adi), QStringLiteral("2DEBRİYAJ"));
    EXPECT_EQ(screen->DEP().textAt(2, adi), QStringLiteral("FREN SİSTEMİ"));
    // A blank name does nothing.
    Q_EMIT screen->departmangrid->rowDoubleClicked(0, QStringLiteral("ADI"));
    EXPECT_FALSE(screen->araniyor());
    EXPECT_TRUE(searched().isEmpty());
    // A name goes into the field as the list shows it, and is searched.
    Q_EMIT screen->departmangrid->rowDoubleClicked(1, QStringLiteral("ADI"));
    ASSERT_TRUE(waitSearch());
    EXPECT_EQ(searched(), QStringList{QString::fromUtf16(u"2DEBRİYAJ")});
    EXPECT_EQ(host->araedit()->text(), QString::fromUtf16(u"2DEBRİYAJ"));
    EXPECT_EQ(host->tabCaption(Tab::StokListesi), QStringLiteral("2=Stok Listesi"));
}

// A failed department load leaves the grid enabled and empty, and records no dialog.
TEST_F(StockSearch, DepartmentFailureSaysNothing)
{
    refuseConnections();
    host->signIn(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->departmangrid->isEnabled(); }));
    EXPECT_EQ(screen->DEP().rowCount(), 0);
    EXPECT_TRUE(MessageDialog::shown().isEmpty());
}

TEST_F(StockSearch, KeyboardFlowFromFieldToGridToDetail)
{
    QList<std::pair<StockList, int>> opened;
    host->StokAyrintiAc.provide([&](StockList list, MemTable& table, int row) {
        EXPECT_EQ(&table, &screen->stok());
        opened.append({list, row});
    });
    // The window is shown so that real key events and focus changes take effect.
    host->window()->show();
    QLineEdit* araedit = host->araedit();
    araedit->setFocus();
    // Lowercase keys are folded, so "3abc" reaches the server as "3ABC".
    QTest::keyClicks(araedit, QStringLiteral("3abc"));
    QTest::keyClick(araedit, Qt::Key_Return);
    ASSERT_TRUE(waitSearch());
    EXPECT_EQ(searched(), QStringList{QStringLiteral("3ABC")});
    EXPECT_TRUE(araedit->hasFocus());
    // Down moves focus from the field to the grid on row 0. A second Down goes to row 1, and
    // Return opens the detail for row 1 on the screen's own stok table.
    QTest::keyClick(araedit, Qt::Key_Down);
    QTableView* view = screen->cxGrid1->view();
    EXPECT_TRUE(view->hasFocus());
    EXPECT_EQ(screen->cxGrid1->focusedRow(), 0);
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Return);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].first, StockList::Stok);
    EXPECT_EQ(opened[0].second, 1);
    // A double-click opens the same way.
    Q_EMIT screen->cxGrid1->rowDoubleClicked(2, QStringLiteral("ADI"));
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[1].second, 2);
}

// Both popup menus hold the same five entries. The balances and orders entries are disabled until
// a search has given them a focused row; the balances entry stays visible while disabled.
TEST_F(StockSearch, PopupMenusOfBothGrids)
{
    int balances = 0;
    QList<int> orders;
    for (QMenu* menu : {screen->stokMenu, screen->departmanMenu}) {
        QStringList texts;
        for (QAction* a : menu->actions())
            texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
        EXPECT_EQ(texts, (QStringList{QStringLiteral("Sepete Ekle"), QStringLiteral("-"),
                                      QStringLiteral("Sipariş Bakiyeleriniz"), QStringLiteral("-"),
                                      QStringLiteral("Siparişleri Göster")}));
        Q_EMIT menu->aboutToShow();
        EXPECT_FALSE(menu->actions()[2]->isEnabled()) << "no order balances dialog yet";
        EXPECT_FALSE(menu->actions()[4]->isEnabled());
        EXPECT_TRUE(menu->actions()[2]->isVisible());
    }
    // The handlers are provided only after the disabled state was checked, so their absence there
    // does not matter.
    host->BakiyeSiparisleriAc.provide([&](QWidget*, const TSonucBilgisi&, BakiyeAcan) { ++balances; });
    host->TumSiparislerAc.provide([&](QWidget*, int stokno) { orders << stokno; });
    search(QStringLiteral("3ABC"));
    ASSERT_TRUE(waitSearch());
    // Row 2 carries stock number 102 from stockRows.
    screen->cxGrid1->setFocusedRow(2);
    for (QMenu* menu : {screen->stokMenu, screen->departmanMenu}) {
        Q_EMIT menu->aboutToShow();
        ASSERT_TRUE(menu->actions()[2]->isEnabled());
        ASSERT_TRUE(menu->actions()[4]->isEnabled());
        menu->actions()[2]->trigger();
        menu->actions()[4]->trigger();
    }
    // Each of the two menus fired each action once.
    EXPECT_EQ(balances, 2);
    EXPECT_EQ(orders, (QList<int>{102, 102}));
}

// Picture labels have no text, so they are listed as "[objectName]". In the expected order, durum5
// comes before durum4.
TEST_F(StockSearch, LegendExplainsTheStatusPictures)
{
    QStringList texts;
    for (QLabel* label : host->legendPlace()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        if (!label->text().isEmpty())
            texts << label->text();
        else
            texts << QStringLiteral("[%1]").arg(label->objectName());
    }
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Durum Açıklaması:    "), QStringLiteral("[durum1]"),
                                  QStringLiteral(" Stok mevcut  "), QStringLiteral("[durum2]"),
                                  QStringLiteral(" Telefon Açınız  "), QStringLiteral("[durum3]"),
                                  QStringLiteral(" Yolda  "), QStringLiteral("[durum5]"),
                                  QStringLiteral(" Tedarik Sürecinde "), QStringLiteral("[durum4]"),
                                  QStringLiteral(" Özel Sipariş  "), QStringLiteral("[durum0]"),
                                  QStringLiteral(" Yok  ")}));
    // This pass takes all descendants, not only direct children: any label with empty text must
    // have a pixmap.
    for (QLabel* label : host->legendPlace()->findChildren<QLabel*>()) {
        if (label->text().isEmpty())
            EXPECT_FALSE(label->pixmap().isNull()) << label->objectName().toStdString();
    }
}

// The text has one "label: value\r\n" line per price. The campaign line appears only when
// KAMPFIYAT is nonzero, and the discount line only when INDIRIM is nonzero, so the first case has
// three lines.
TEST(StockPriceCell, LinesFollowTheRowsValues)
{
    // The Turkish locale gives "1.234,50"; the default is set back to C at the end.
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    struct Case
    {
        double liste, kamp, indirim, net, kdvli;
        const char16_t* expected;
    };
    const Case cases[] = {
        {100, 0, 0, 100, 118, u"Liste Fiyatı: 100,00\r\nNetFiyat: 100,00\r\nKDV li Fiyat: 118,00\r\n"},
        {1234.5, 1000, 0, 1000, 1180,
         u"Liste Fiyatı: 1.234,50\r\nKampanyalı Fiyat: 1.000,00\r\nNetFiyat: 1.000,00\r\nKDV li Fiyat: "
         u"1.180,00\r\n"},
        {100, 0, 12.5, 87.5, 103.25,
         u"Liste Fiyatı: 100,00\r\nİskonto %: 12,50\r\nNetFiyat: 87,50\r\nKDV li Fiyat: 103,25\r\n"},
        {0.5, 0.4, 10, 0.36, 0.42,
         u"Liste Fiyatı: 0,50\r\nKampanyalı Fiyat: 0,40\r\nİskonto %: 10,00\r\nNetFiyat: 0,36\r\nKDV li "
         u"Fiyat: 0,42\r\n"},
    };
    for (const Case& c : cases) {
        MemTable t;
        t.setColumns({{"LISTEFIYAT1", FieldType::Double},
                      {"KAMPFIYAT", FieldType::Double},
                      {"INDIRIM", FieldType::Double},
                      {"NETFIYAT", FieldType::Double},
                      {"KDVDAHIL", FieldType::Double}});
        t.appendRow();
        for (int col = 0; col < 5; ++col)
            t.setDouble(0, col, (&c.liste)[col]);
        // GridRow reads row 0 of t, the only row.
        const GridRow row(&t, 0);
        EXPECT_EQ(fiyatBilgisiMetni(row), QString::fromUtf16(c.expected));
    }
    QLocale::setDefault(QLocale::c());
}

// stokKolonlari is static, so no screen is needed; only selected indexes out of the 34 are
// checked.
TEST(StockColumns, DeclaredAsTheListShowsThem)
{
    const QList<GridColumn>& columns = StokListesi::stokKolonlari();
    // Size is asserted first, so the fixed indexes below stay in range.
    ASSERT_EQ(columns.size(), 34);
    struct Case
    {
        int index;
        const char* field;
        const char16_t* caption;
        int weight;
        bool visible;
        bool offered;
    };
    const Case cases[] = {
        {0, "DURUM", u"Durum", 1, true, true},
        {1, "OEM1", u"Oem1", 2, false, false},
        {4, "BARKOD", u"Stok Kod", 2, true, true},
        {6, "STOK_STOKNO", u"", 1, false, false},
        {9, "ADI", u"Açıklama", 3, true, true},
        {10, "RESIM", u"Resim", 1, true, true},
        {19, "OZELKOD", u"Tedarikçi", 2, true, true},
        {20, "KALAN", u"Kalan", 1, false, false},
        {22, "KDV", u"", 1, false, true},
        {26, "KAMPFIYAT", u"Kampanyalı Fiyat", 2, true, true},
        {27, "FIYAT", u"KDV siz Fiyat", 2, false, true},
        {29, "K", u"Kampanyalı", 1, true, true},
        {31, "INDIRIM", u"%İsk", 1, true, true},
        {32, "KDVDAHIL", u"KDV Dahil Fiyat", 3, true, true},
        {33, "FIYATBILGISI", u"Fiyat Bilgisi", 2, false, true},
    };
    for (const Case& c : cases) {
        const GridColumn& col = columns[c.index];
        EXPECT_EQ(col.field, QString::fromLatin1(c.field));
        EXPECT_EQ(col.caption, QString::fromUtf16(c.caption)) << c.field;
        EXPECT_EQ(col.weight, c.weight) << c.field;
        EXPECT_EQ(col.visible, c.visible) << c.field;
        EXPECT_EQ(col.offered, c.offered) << c.field;
    }
    // Only index 0 is checked for the Picture kind; the other pictures entries are checked by
    // their set alone.
    EXPECT_EQ(columns[0].kind, CellKind::Picture);
    EXPECT_EQ(columns[0].pictures, PictureSet::Status);
    EXPECT_EQ(columns[10].pictures, PictureSet::Photo);
    EXPECT_EQ(columns[28].pictures, PictureSet::New);
    EXPECT_EQ(columns[29].pictures, PictureSet::Campaign);
    EXPECT_TRUE(columns[9].wrap);
    EXPECT_EQ(columns[33].kind, CellKind::Custom);
}

// Account kind and window width together decide which price columns show. Widths of 1153 and up
// give separate price columns, while 1152 and below give the single FIYATBILGISI column.
// Representative kinds add KALAN and the order columns, and kind 4 never shows or offers
// KAMPFIYAT.
TEST_F(StockSearch, AccountKindsAndWidthDecideThePriceColumns)
{
    struct Case
    {
        int kind;
        int width;
        QStringList shown;
        QStringList hidden;
    };
    const QStringList reps = {"KALAN", "ALINANSIPARIS", "VERILENSIPARIS"};
    const QStringList wide = {"LISTEFIYAT1", "KAMPFIYAT", "NETFIYAT", "INDIRIM", "KDVDAHIL", "K"};
    const Case cases[] = {
        {0, 1153, wide, reps + QStringList{"FIYATBILGISI"}},
        {0, 1152, {"FIYATBILGISI", "K"}, reps + QStringList{"LISTEFIYAT1", "KAMPFIYAT", "KDVDAHIL"}},
        {1, 1280, reps + wide, {"FIYATBILGISI"}},
        {2, 1000, reps + QStringList{"FIYATBILGISI"}, {"KDVDAHIL"}},
        {3, 1400, wide, reps},
        // No campaign prices for kind 4, on wide windows neither.
        {4, 1400, {"LISTEFIYAT1", "NETFIYAT", "INDIRIM", "KDVDAHIL"}, reps + QStringList{"KAMPFIYAT", "K"}},
        {4, 1000, {"FIYATBILGISI"}, {"KAMPFIYAT", "K", "LISTEFIYAT1"}},
    };
    for (const Case& c : cases) {
        // Width and kind must be set before the screen is built and signed in, so each case gets a
        // new host and screen.
        host.reset();
        host = std::make_unique<PlainHost>(bagc);
        host->resizeTo(c.width);
        screen = new StokListesi(*host);
        host->signIn(c.kind);
        for (const QString& f : c.shown)
            EXPECT_TRUE(screen->cxGrid1->isColumnVisible(f))
                << c.kind << ' ' << c.width << ' ' << f.toStdString();
        for (const QString& f : c.hidden)
            EXPECT_FALSE(screen->cxGrid1->isColumnVisible(f))
                << c.kind << ' ' << c.width << ' ' << f.toStdString();
        // chooserFields lists the columns offered for the user to switch on.
        const QStringList offered = screen->cxGrid1->chooserFields();
        EXPECT_EQ(offered.contains(QStringLiteral("KAMPFIYAT")), c.kind != 4);
        EXPECT_EQ(offered.contains(QStringLiteral("KALAN")), isRepresentative(accountKindOf(c.kind)));
        // The width class changing later keeps the kind's rule.
        host->resizeTo(c.width >= 1153 ? 1000 : 1300);
        host->resizeTo(c.width);
        if (c.kind == 4)
            EXPECT_FALSE(screen->cxGrid1->isColumnVisible(u"KAMPFIYAT"));
    }
}

TEST_F(StockSearch, LayoutAt1152And1153)
{
    host->signIn(0);
    const int sb = DataGrid::scrollBarExtent();
    // At 1153 the 25 weights over 1000 give a unit of 40: DURUM 1×40, BARKOD 2×40 = 80, ADI 3×40 =
    // 120.
    const int gridWidth = 1000 + sb + 10; // a unit of 40 for the 25 weights of the wide layout
    screen->cxGrid1->resize(gridWidth, 500);

    host->resizeTo(1153);
    // StokGridDuzenle is called by hand after resizing, so the widths are computed for the new
    // width class.
    screen->StokGridDuzenle();
    EXPECT_EQ(screen->cxGrid1->rowHeight(), 60);
    const std::pair<const char*, int> wide[] = {{"DURUM", 40},       {"BARKOD", 80},    {"ADI", 120},
                                                {"LISTEFIYAT1", 80}, {"KDVDAHIL", 120}, {"INDIRIM", 40}};
    for (const auto& [field, width] : wide)
        EXPECT_EQ(screen->cxGrid1->columnWidth(QString::fromLatin1(field)), width) << field;

    // Below 1153 the rows grow from 60 to 100, and FIYATBILGISI takes over from the separate price
    // columns.
    host->resizeTo(1152);
    screen->StokGridDuzenle();
    EXPECT_EQ(screen->cxGrid1->rowHeight(), 100);
    EXPECT_TRUE(screen->cxGrid1->isColumnVisible(u"FIYATBILGISI"));
    // Visible weights now: 25 - (2+2+2+1+3) + 2 = 17; unit trunc(1000 / 17) = 58.
    for (const char16_t* oem : {u"OEM1", u"OEM2", u"OEM3"}) // hidden columns keep their width for later
        screen->cxGrid1->setColumnVisible(QString::fromUtf16(oem), true);
    // DURUM and ADI follow the unit of 58, giving 58 and 3×58 = 174; the OEM columns keep their
    // width, and FIYATBILGISI takes the scroll bar out of its width.
    const std::pair<const char*, int> narrow[] = {
        {"DURUM", 58}, {"ADI", 174}, {"OZELKOD", 60},           {"OEM1", 80},
        {"OEM2", 70},  {"OEM3", 70}, {"FIYATBILGISI", 150 - sb}};
    for (const auto& [field, width] : narrow)
        EXPECT_EQ(screen->cxGrid1->columnWidth(QString::fromLatin1(field)), width) << field;
}
