// The statement tab: carried-forward rows, running balance and footer as tables of cases, the movement
// types, and the statement with its invoice, collection and receipt against the reference server.
#include "account/CariEkstre.h"
#include "account/Tayrinti_fatura.h"
#include "account/Tayrinti_tahsilat.h"
#include "common/Clock.h"
#include "common/Folders.h"
#include "common/MessageDialog.h"
#include "remote/EnsureConnected.h"
#include "remote/RemoteCall.h"
#include "remote/testing/LocalResponder.h"
#include "screen/AppSupport.h"
#include "screen/TableScreen.h"
#include "screen/testing/PlainHost.h"
#include "tests/app/AppTestSupport.h"
#include "widgets/grid/DataGrid.h"

#include <QAction>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMutex>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace kestrova;
using namespace kestrova::testing;

namespace {

// Tests the statement logic of `CariEkstre` in three groups. The table-driven tests build tables
// with `statementOf` and `openingOf`, pass them through `DevredenEkle` and then `BakiyeHesapla`,
// and read the result back through a grid that uses the `ekstreFooter` hook; they also check how
// `HareketTuru` maps movement names. The `StatementScreen` fixture signs in to the reference
// server and drives loading, the document dialogs and saving receipts. The `StatementFake` fixture
// points the screen at a `LocalResponder` and sets a fixed clock; `serveStatement` records each
// requested end date in the global `g_requests` under its lock.
struct Move
{
    double borc;
    double alacak;
};

// Each move becomes a "Satış Faturası" row with only `BORC`, `ALACAK` and `IDNO` set (`IDNO` is
// 100, 101, … by row). `BAKIYE` and `D` are left for `BakiyeHesapla` to fill in.
MemTable statementOf(const QList<Move>& moves)
{
    MemTable t;
    t.setColumns({{"CARINO", FieldType::Int32},
                  {"TARIH", FieldType::DateTime},
                  {"TURADI", FieldType::Text},
                  {"EVRAK", FieldType::Text},
                  {"BORC", FieldType::Double},
                  {"ALACAK", FieldType::Double},
                  {"KUR", FieldType::Text},
                  {"BAKIYE", FieldType::Double},
                  {"D", FieldType::Text},
                  {"IDNO", FieldType::Int32},
                  {"ACIKLAMA", FieldType::Text}});
    for (const Move& m : moves) {
        const int r = t.appendRow();
        t.setText(r, t.columnIndex(u"TURADI"), QStringLiteral("Satış Faturası"));
        t.setDouble(r, t.columnIndex(u"BORC"), m.borc);
        t.setDouble(r, t.columnIndex(u"ALACAK"), m.alacak);
        t.setInt(r, t.columnIndex(u"IDNO"), 100 + r);
    }
    return t;
}

// Column indexes 0 and 1 are `BORC` and `ALACAK` in the order passed to `setColumns`.
MemTable openingOf(const QList<Move>& rows)
{
    MemTable t;
    t.setColumns({{"BORC", FieldType::Double}, {"ALACAK", FieldType::Double}});
    for (const Move& m : rows) {
        const int r = t.appendRow();
        t.setDouble(r, 0, m.borc);
        t.setDouble(r, 1, m.alacak);
    }
    return t;
}

// The expected movement name, running balance and balance mark of one result row.
struct Row
{
    QString turadi;
    double bakiye;
    QString d;
};

} // namespace

TEST(StatementRules, CarriedForwardRowsRunningBalanceAndFooter)
{
    // `opening` and `moves` are the inputs, and `expected` lists the rows after the
    // carried-forward rows are added. `footerBalance` and `footerMark` are the footer texts of the
    // `BAKIYE` and `D` columns.
    struct Case
    {
        const char* name;
        QList<Move> opening;
        QList<Move> moves;
        QList<Row> expected;
        QString footerBalance;
        QString footerMark;
    };
    const QDate from(2024, 1, 1);
    // The balance footer is written like the debit and credit sums (Turkish separators); an empty
    // statement has an empty footer.
    struct TurkishNumbers
    {
        // The constructor sets the Turkish locale for the whole case loop, and the destructor
        // restores the C locale when the test leaves scope, including on an early `ASSERT` return.
        TurkishNumbers() { QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey)); }
        ~TurkishNumbers() { QLocale::setDefault(QLocale::c()); }
    } turkish;
    // Traces of the cases: opening totals of 0/0 add no row. Opening 250/100 adds a "Devreden" row
    // of 150 marked "B", and a credit of 150 then brings the balance to 0 with the mark " ". A
    // balance of 100 followed by a credit of 300.5 gives -200.5 marked "A". Opening rows 10/0 and
    // 0/4 come out in reverse order, giving -4 then 6. Finally, 502113.07 - 437757.49 = 64355.58,
    // which the footer shows as "64.355,58".
    const QList<Case> cases = {
        {"no opening totals", {{0, 0}}, {{100, 0}}, {{"Satış Faturası", 100, "B"}}, "100,00", "B"},
        {"opening 250/100, one credit of 150",
         {{250, 100}},
         {{0, 150}},
         {{"Devreden", 150, "B"}, {"Satış Faturası", 0, " "}},
         "0,00",
         " "},
        {"credit balance",
         {},
         {{100, 0}, {0, 300.5}},
         {{"Satış Faturası", 100, "B"}, {"Satış Faturası", -200.5, "A"}},
         "-200,50",
         "A"},
        {"empty", {}, {}, {}, "", ""},
        {"two opening rows, the later above",
         {{10, 0}, {0, 4}},
         {},
         {{"Devreden", -4, "A"}, {"Devreden", 6, "B"}},
         "6,00",
         "B"},
        {"thousands are grouped",
         {},
         {{502113.07, 0}, {0, 437757.49}},
         {{"Satış Faturası", 502113.07, "B"}, {"Satış Faturası", 64355.58, "B"}},
         "64.355,58",
         "B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemTable ekstre = statementOf(c.moves);
        // The carried-forward rows take `from` as `TARIH` and 1001 as `CARINO`, with `IDNO` 0 and
        // `EVRAK` " ", as the loop checks below.
        DevredenEkle(ekstre, openingOf(c.opening), from, 1001);
        BakiyeHesapla(ekstre);
        ASSERT_EQ(ekstre.rowCount(), c.expected.size());
        for (int r = 0; r < ekstre.rowCount(); ++r) {
            EXPECT_EQ(ekstre.value(r, u"TURADI").toString(), c.expected[r].turadi) << r;
            EXPECT_DOUBLE_EQ(ekstre.value(r, u"BAKIYE").toDouble(), c.expected[r].bakiye) << r;
            EXPECT_EQ(ekstre.value(r, u"D").toString(), c.expected[r].d) << r;
            if (c.expected[r].turadi == u"Devreden") {
                EXPECT_EQ(ekstre.value(r, u"IDNO").toInt(), 0);
                EXPECT_EQ(ekstre.value(r, u"CARINO").toInt(), 1001);
                EXPECT_EQ(ekstre.value(r, u"EVRAK").toString(), QStringLiteral(" "));
                EXPECT_EQ(ekstre.dateTimeAt(r, ekstre.columnIndex(u"TARIH")).date(), from);
            }
        }
        // The footer as the grid shows it.
        DataGrid grid;
        grid.setColumns(CariEkstre::columns());
        grid.setFooterItems({{"BORC", FooterKind::Sum},
                             {"ALACAK", FooterKind::Sum},
                             {"BAKIYE", FooterKind::Sum},
                             {"D", FooterKind::Sum}});
        grid.setFooterHook(ekstreFooter);
        grid.attach(&ekstre);
        grid.recalculateFooter();
        EXPECT_EQ(grid.footerText(2), c.footerBalance);
        EXPECT_EQ(grid.footerText(3), c.footerMark);
        // The grid is detached before `ekstre` leaves scope at the end of the loop body.
        grid.detach();
    }
}

TEST(StatementRules, MovementTypes)
{
    // `HareketTuru` matches names exactly and is case-sensitive. It gives 1 for "Tediye" and
    // "Tahsilat", 2 for the invoice names listed, and 0 for a trailing space, lower case,
    // "Devreden" or an empty name.
    const QList<std::pair<QString, int>> cases = {
        {"Tediye", 1},        {"Tahsilat", 1},  {"Satış Faturası", 2}, {"Fatura", 2},
        {"İade Faturası", 2}, {"Tahsilat ", 0}, {"tahsilat", 0},       {"satış faturası", 0},
        {"Devreden", 0},      {"", 0},          {"TEDIYE", 0},         {"Tahsilat Faturası", 2},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(HareketTuru(name), expected) << name.toStdString();
}

namespace {

class StatementScreen : public ::testing::Test
{
protected:
    // The shell log is deleted before the shell is created, so `shell->lines()` holds only this
    // test's entries. The session is fetched through `BuyukGetir` on `bagc`, as the main window
    // does it.
    void SetUp() override
    {
        ASSERT_TRUE(server().ok) << server().error.toStdString();
        test::prepareClient();
        MessageDialog::setUnattended(true);
        shellLog = QDir(test::sharedFolder("shell")).filePath(QStringLiteral("statement.log"));
        QFile::remove(shellLog);
        shell = std::make_unique<test::RecordingShell>(shellLog);
        Shell::setInstance(shell.get());
        bagc.setHostName(QStringLiteral("127.0.0.1"));
        bagc.setPort(server().port);
        // Signed in the way the main window does it: the session call on bagc.
        ASSERT_TRUE(server().registerMachine(kMachine, QStringLiteral("DEMO")));
        auto session =
            callRemote<TSonucBilgisi>(bagc, Via::Main, Connect::RetrySilently,
                                      [](TServerMethods1Client& c) { return c.BuyukGetir(kMachine); });
        ASSERT_TRUE(session.succeeded()) << session.error.toStdString();
        bilgi = session.value;
        bilgi.setBILGISAYARID(kMachine);
    }
    void TearDown() override
    {
        // Drops any `whenShown` driver still waiting so it cannot fire during a later test, then
        // restores the global shell and message-dialog state.
        test::cancelDrivers();
        Shell::setInstance(nullptr);
        MessageDialog::setUnattended(false);
        MessageDialog::reset();
    }
    static test::ReferenceServer& server() { return test::ReferenceServer::instance(); }
    static bool waitLoaded(CariEkstre& screen)
    {
        return QTest::qWaitFor([&] { return !screen.loader()->isLoading(); }, 30000);
    }
    // With `withReceipt`, a row must also have an `ACIKLAMA` that starts with "Sanal Pos". Returns
    // -1 when no row fits.
    int firstRowOf(const CariEkstre& screen, const QString& turadi, bool withReceipt = false)
    {
        for (int r = 0; r < screen.EKSTRE.rowCount(); ++r) {
            if (screen.EKSTRE.value(r, u"TURADI").toString() != turadi)
                continue;
            if (withReceipt && !screen.EKSTRE.value(r, u"ACIKLAMA").toString().startsWith(u"Sanal Pos"))
                continue;
            return r;
        }
        return -1;
    }

    static inline const QString kMachine = QStringLiteral("E16-STATEMENT-PC");
    ServerConnection bagc;
    // Replaced in `SetUp` by the session the server returns.
    TSonucBilgisi bilgi = TSonucBilgisi::Create();
    QString shellLog;
    std::unique_ptr<test::RecordingShell> shell;
};

} // namespace

TEST_F(StatementScreen, ShowsTheStatementWithCarriedForwardRowAndOpensItsDocuments)
{
    PlainHost host(bagc, bilgi);
    // The range starts one year back, and the demo data is older than that, so a carried-forward
    // row is expected first.
    host.setEkstreAraligi(QDate::currentDate().addYears(-1), QDate::currentDate());
    auto* screen = new CariEkstre(host);
    host.signIn(0);
    EXPECT_EQ(screen->ekkstretarih1->date(), QDate::currentDate().addYears(-1));
    EXPECT_EQ(screen->ekkstretarih1->displayFormat(), QStringLiteral("dd.MM.yyyy"));
    host.setTab(Tab::CariEkstre);
    EXPECT_FALSE(screen->loader()->isLoading()) << "showing the tab loads nothing";
    EXPECT_EQ(screen->EKSTRE.rowCount(), 0);

    // While the load runs, the date range is disabled and the tab spinner is visible; both are
    // restored when it ends.
    screen->gosterekstretus->click();
    EXPECT_TRUE(screen->loader()->isLoading());
    EXPECT_FALSE(screen->tarihAraligi->isEnabled());
    EXPECT_FALSE(host.spinner(Tab::CariEkstre)->isHidden());
    ASSERT_TRUE(waitLoaded(*screen));
    EXPECT_TRUE(screen->tarihAraligi->isEnabled());
    EXPECT_TRUE(host.spinner(Tab::CariEkstre)->isHidden());
    EXPECT_TRUE(MessageDialog::shown().isEmpty());

    // The demo account has two years of movements: one year back leaves a carried-forward row first.
    MemTable& t = screen->EKSTRE;
    ASSERT_GT(t.rowCount(), 5);
    EXPECT_EQ(t.value(0, u"TURADI").toString(), QStringLiteral("Devreden"));
    // The running balance starts at 0, so each row, including the "Devreden" row, must have a
    // `BAKIYE` equal to the sum of `BORC` - `ALACAK` up to that row, within half a cent.
    double balance = 0;
    for (int r = 0; r < t.rowCount(); ++r) {
        balance += t.value(r, u"BORC").toDouble() - t.value(r, u"ALACAK").toDouble();
        EXPECT_NEAR(t.value(r, u"BAKIYE").toDouble(), balance, 0.005) << r;
        EXPECT_EQ(t.value(r, u"D").toString(), bakiyeIsareti(t.value(r, u"BAKIYE").toDouble())) << r;
    }
    EXPECT_FALSE(screen->grid->isSortingAllowed());
    EXPECT_EQ(screen->grid->footerText(3), bakiyeIsareti(t.value(t.rowCount() - 1, u"BAKIYE").toDouble()));

    // Changing the dates loads nothing by itself.
    screen->ekkstretarih1->setDate(QDate::currentDate().addMonths(-1));
    EXPECT_FALSE(screen->loader()->isLoading());

    // "Hareket İncele" on the carried-forward row opens nothing.
    screen->grid->setFocusedRow(0);
    bool opened = false;
    // Any dialog counts here. The 1000 ms limit and the `cancelDrivers` call afterwards remove the
    // driver when nothing opened.
    test::whenShown<QDialog>(
        [&](QDialog* d) {
            opened = true;
            d->reject();
        },
        1000);
    screen->H1->trigger();
    QTest::qWait(200);
    EXPECT_FALSE(opened);
    test::cancelDrivers();

    // An invoice: its lines, the footer and the labels.
    const int invoice = firstRowOf(*screen, QStringLiteral("Satış Faturası"));
    ASSERT_GE(invoice, 0);
    screen->grid->setFocusedRow(invoice);
    QString evrak, genelToplam, count;
    int lines = 0;
    // Links the invoice dialog to the statement: the line count matches the `OEMNO` footer count,
    // the document label matches `EVRAK`, and the grand-total label matches the grid's formatted
    // `BORC` cell.
    test::whenShown<Tayrinti_fatura>([&](Tayrinti_fatura* d) {
        lines = d->fatura.rowCount();
        evrak = d->evraknolbl->text();
        genelToplam = d->geneltoplamlbl->text();
        count = d->grid->footerText(u"OEMNO");
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Evrak Ayrıntısı"));
        EXPECT_FALSE(d->grid->isColumnVisible(u"BARKOD"));
        EXPECT_TRUE(d->grid->isColumnOffered(u"BARKOD"));
        EXPECT_FALSE(d->grid->isColumnOffered(u"IDNO"));
        d->kapat->click();
    });
    screen->H1Click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->documentBusy(); }, 20000));
    EXPECT_GT(lines, 0);
    EXPECT_EQ(count, QString::number(lines));
    EXPECT_EQ(evrak, t.value(invoice, u"EVRAK").toString());
    EXPECT_EQ(genelToplam, screen->grid->cellText(invoice, u"BORC"));

    // A collection by virtual POS: "PDF Al" is there and saves the receipt.
    const int collection = firstRowOf(*screen, QStringLiteral("Tahsilat"), true);
    ASSERT_GE(collection, 0) << "the demo account has a virtual-POS collection in the last year";
    screen->grid->setFocusedRow(collection);
    int receipt = 0;
    bool pdfShown = false;
    // `belgeyaz` stays disabled while a receipt is on its way. The second click writes the same
    // path again, so the shell log gets the path twice and two information messages are shown.
    test::whenShown<Tayrinti_tahsilat>([&](Tayrinti_tahsilat* d) {
        receipt = d->sirano;
        pdfShown = !d->belgeyaz->isHidden();
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Evrak Ayrıntı"));
        EXPECT_EQ(d->TAH.rowCount(), 1);
        EXPECT_TRUE(d->grid->isColumnVisible(u"Tutar"));
        EXPECT_FALSE(d->grid->isColumnVisible(u"Ref"));
        d->belgeyaz->click();
        EXPECT_FALSE(d->belgeyaz->isEnabled()) << "the button waits for the receipt";
        EXPECT_TRUE(QTest::qWaitFor([&] { return !d->makbuzYolda(); }, 20000));
        d->belgeyaz->click(); // the earlier file is replaced
        EXPECT_TRUE(QTest::qWaitFor([&] { return !d->makbuzYolda(); }, 20000));
        d->kapat->click();
    });
    screen->H1Click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->documentBusy(); }, 20000));
    ASSERT_GT(receipt, 0);
    EXPECT_TRUE(pdfShown);
    // The receipt goes to the documents folder as `sanalposodeme<n>.pdf`; for example, receipt 42
    // becomes `…/sanalposodeme42.pdf`.
    const QString path = makbuzYolu(DocumentsFolder(), receipt);
    EXPECT_TRUE(path.endsWith(QStringLiteral("/sanalposodeme%1.pdf").arg(receipt)));
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_EQ(shell->lines(), QStringList({path, path}));
    // each time the user is told where the receipt went
    ASSERT_EQ(MessageDialog::shown().size(), 2);
    for (const MessageDialog::Shown& shown : MessageDialog::shown()) {
        EXPECT_EQ(shown.kind, MsgKind::Information);
        EXPECT_EQ(shown.text, QStringLiteral("Dosya kaydedildi:\r\n") + QDir::toNativeSeparators(path));
    }
    MessageDialog::reset();
    // Needs the `pdftotext` tool on the path. The "-" argument sends the text to standard output,
    // which is then searched for the receipt number and the `EVRAK` value.
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    ASSERT_TRUE(pdftotext.waitForFinished(20000));
    const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
    EXPECT_TRUE(text.contains(QStringLiteral("Makbuz No: %1").arg(receipt))) << text.toStdString();
    EXPECT_TRUE(text.contains(t.value(collection, u"EVRAK").toString())) << text.toStdString();

    // A plain collection has no receipt and no "PDF Al".
    int plain = -1;
    // A plain collection is the first "Tahsilat" row whose description does not start with "Sanal
    // Pos".
    for (int r = 0; r < t.rowCount() && plain < 0; ++r) {
        if (t.value(r, u"TURADI").toString() == u"Tahsilat" &&
            !t.value(r, u"ACIKLAMA").toString().startsWith(u"Sanal Pos"))
            plain = r;
    }
    ASSERT_GE(plain, 0);
    screen->grid->setFocusedRow(plain);
    bool plainPdf = true;
    test::whenShown<Tayrinti_tahsilat>([&](Tayrinti_tahsilat* d) {
        plainPdf = !d->belgeyaz->isHidden();
        d->kapat->click();
    });
    screen->H1Click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->documentBusy(); }, 20000));
    EXPECT_FALSE(plainPdf);
    EXPECT_TRUE(MessageDialog::shown().isEmpty());

    // Another customer: the statement is emptied.
    host.switchCustomer();
    EXPECT_EQ(screen->EKSTRE.rowCount(), 0);
    EXPECT_EQ(screen->grid->footerText(2), QString()) << "an empty statement has an empty footer";
}

TEST_F(StatementScreen, ReceiptWithoutBytesLeavesNoFileAndAFailedConnectionIsReported)
{
    // A file is written first at the path of a receipt number the server does not have.
    // `MakbuzKaydet` must delete it and still return true, without showing any message.
    const QString path = makbuzYolu(DocumentsFolder(), 999999);
    QDir().mkpath(DocumentsFolder());
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("earlier");
    }
    QString error;
    EXPECT_TRUE(MakbuzKaydet(bagc, 999999, path, &error)); // no such receipt: nothing announced
    EXPECT_FALSE(QFile::exists(path)) << "the earlier file is deleted first";

    ServerConnection gone;
    gone.setHostName(QStringLiteral("127.0.0.1"));
    // A connection to port 1 fails, so `MakbuzKaydet` returns false and fills `error`.
    gone.setPort(1); // nothing listens there
    EXPECT_FALSE(MakbuzKaydet(gone, 5, makbuzYolu(DocumentsFolder(), 5), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(StatementScreen, FailedLoadShowsTheConnectionMessageAndKeepsTheDates)
{
    ServerConnection gone;
    gone.setHostName(QStringLiteral("127.0.0.1"));
    gone.setPort(1);
    // The load fails against port 1. It shows exactly one error message, leaves the table empty
    // and keeps the chosen start date.
    PlainHost host(gone, bilgi);
    auto* screen = new CariEkstre(host);
    host.signIn(0);
    const QDate from = screen->ekkstretarih1->date();
    screen->gosterekstretusClick();
    ASSERT_TRUE(waitLoaded(*screen));
    ASSERT_EQ(MessageDialog::shown().size(), 1);
    EXPECT_EQ(MessageDialog::shown()[0].text,
              QStringLiteral("Bağlantı Kurulamıyor Lütfen Tekrar Deneyin ...!"));
    EXPECT_EQ(MessageDialog::shown()[0].kind, MsgKind::Error);
    EXPECT_TRUE(screen->tarihAraligi->isEnabled());
    EXPECT_EQ(screen->ekkstretarih1->date(), from);
    EXPECT_EQ(screen->EKSTRE.rowCount(), 0);
}

// Against a fake server that writes down the range it was asked for ------------------------------------

namespace {

// `tarih2` collects the end date, as a day count, from each statement request. The lock guards it
// between the responder's handler and the test.
struct StatementRequests
{
    QMutex lock;
    QList<double> tarih2;
    bool refuseTahsilat = false;
};
StatementRequests g_requests;

// Answers statement requests with empty tables and records argument 2 as the end date. "Tahsilat"
// always fails with "Belge okunamadı", and any other method fails with "yok".
bool serveStatement(const MethodSpec& m, const std::vector<wire::Value>& in, std::vector<wire::Value>& out,
                    QString& error)
{
    if (m.name == u"CariEkstreVer2") {
        {
            QMutexLocker locked(&g_requests.lock);
            g_requests.tarih2 << std::get<double>(in[2]);
        }
        out = {statementOf({})};
        return true;
    }
    if (m.name == u"CariEkstreVer2Baslik") {
        out = {openingOf({})};
        return true;
    }
    if (m.name == u"Tahsilat") {
        error = QStringLiteral("Belge okunamadı");
        return false;
    }
    error = QStringLiteral("yok");
    return false;
}

struct StatementFake : ::testing::Test
{
    // `g_requests` is global, so it is cleared for each test. The fixed clock replaces the global
    // `Clock` until `TearDown` removes it.
    void SetUp() override
    {
        test::prepareClient();
        MessageDialog::setUnattended(true);
        {
            QMutexLocker locked(&g_requests.lock);
            g_requests.tarih2.clear();
        }
        bagc.setHostName(QStringLiteral("127.0.0.1"));
        bagc.setPort(responder.port());
        Clock::setInstance(&clock);
    }
    void TearDown() override
    {
        Clock::setInstance(nullptr);
        test::cancelDrivers();
        MessageDialog::setUnattended(false);
        MessageDialog::reset();
    }
    // Returns a copy taken under the lock.
    QList<double> asked()
    {
        QMutexLocker locked(&g_requests.lock);
        return g_requests.tarih2;
    }

    // The screen's "now" is fixed at 2026-03-10 14:30, which the end-date test relies on.
    FixedClock clock{QDateTime(QDate(2026, 3, 10), QTime(14, 30))};
    LocalResponder responder{methodHandler(serveStatement)};
    ServerConnection bagc;
};

} // namespace

TEST_F(StatementFake, ARangeThatEndsBeforeItStartsIsRefused)
{
    PlainHost host(bagc);
    auto* screen = new CariEkstre(host);
    host.signIn(0);
    // A start date after the end date is refused with a warning before any request is sent, and no
    // carried-forward row dated after the end is added.
    screen->ekkstretarih1->setDate(QDate(2026, 3, 11));
    screen->ekstretarih2->setDate(QDate(2026, 3, 10));
    screen->gosterekstretus->click();
    EXPECT_FALSE(screen->loader()->isLoading());
    ASSERT_EQ(MessageDialog::shown().size(), 1);
    EXPECT_EQ(MessageDialog::shown()[0].text,
              QStringLiteral("Başlangıç tarihi bitiş tarihinden sonra olamaz !"));
    EXPECT_EQ(MessageDialog::shown()[0].kind, MsgKind::Warning);
    QTest::qWait(50);
    EXPECT_TRUE(asked().isEmpty()) << "nothing is asked of the server";
    EXPECT_EQ(screen->EKSTRE.rowCount(), 0) << "no carried-forward row dated after the end";

    // One day is a range.
    screen->ekkstretarih1->setDate(QDate(2026, 3, 10));
    screen->gosterekstretus->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->loader()->isLoading(); }, 10000));
    EXPECT_EQ(asked().size(), 1);
    EXPECT_EQ(MessageDialog::shown().size(), 1);
}

TEST_F(StatementFake, TheEndDateGoesWithTheTimeOfDayAndTheDateColumnIs84)
{
    PlainHost host(bagc);
    auto* screen = new CariEkstre(host);
    host.signIn(0);
    screen->ekkstretarih1->setDate(QDate(2026, 1, 1));
    screen->ekstretarih2->setDate(QDate(2026, 3, 10));
    screen->gosterekstretus->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->loader()->isLoading(); }, 10000));
    ASSERT_EQ(asked().size(), 1);
    // The end date that is sent carries the clock's time of day. For 2026-03-10 14:30, that is the
    // day count of that date plus 14.5/24, about 0.604, so today's movements fall inside the
    // range.
    EXPECT_NEAR(asked()[0], dateTimeToDayCount(QDateTime(QDate(2026, 3, 10), QTime(14, 30))), 1e-6);
    EXPECT_GT(asked()[0], dateToDayCount(QDate(2026, 3, 10))) << "not midnight: today's movements are in";
    EXPECT_EQ(screen->grid->columnWidth(u"TARIH"), 84);
}

TEST_F(StatementFake, ACollectionTheServerCannotGiveOpensNothing)
{
    PlainHost host(bagc);
    auto* screen = new CariEkstre(host);
    host.signIn(0);
    bool opened = false;
    test::whenShown<Tayrinti_tahsilat>(
        [&](Tayrinti_tahsilat* d) {
            opened = true;
            d->reject();
        },
        2000);
    // The tab is disabled while the document is fetched, and a second call made meanwhile is
    // ignored. The server refuses "Tahsilat", so one error message carrying its text appears and
    // no dialog opens.
    screen->TahsilatGoster(5);
    EXPECT_FALSE(host.page(Tab::CariEkstre)->isEnabled()) << "the tab waits for the document";
    screen->TahsilatGoster(5); // a second action while the first is out does nothing
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->documentBusy(); }, 20000));
    EXPECT_TRUE(host.page(Tab::CariEkstre)->isEnabled());
    EXPECT_FALSE(opened);
    ASSERT_EQ(MessageDialog::shown().size(), 1);
    EXPECT_TRUE(MessageDialog::shown()[0].text.contains(QStringLiteral("Belge okunamadı")));
    EXPECT_EQ(MessageDialog::shown()[0].kind, MsgKind::Error);

    // No connection: its message, and no dialog either.
    const FailureNotifier old =
        setConnectionFailureNotifier([](const QString& message) { errorBox(message); });
    {
        LocalResponder gone(methodHandler(serveStatement));
        bagc.setPort(gone.port());
    }
    MessageDialog::reset();
    screen->TahsilatGoster(5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->documentBusy(); }, 20000));
    setConnectionFailureNotifier(old);
    EXPECT_FALSE(opened);
    ASSERT_EQ(MessageDialog::shown().size(), 1);
    EXPECT_EQ(MessageDialog::shown()[0].text, connectionFailureText());
}
