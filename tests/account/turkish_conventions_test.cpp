// Numbers, dates and alphabetical order are Turkish whatever the desktop's locale: a dealer's machine
// may run an English desktop. The process's default locale is set to each desktop in turn; the screens
// built on a host show Turkish texts all the same.
#include "account/CariEkstre.h"
#include "app/Tseccari.h"
#include "catalogue/StokListesi.h"
#include "common/MessageDialog.h"
#include "common/NumberFormat.h"
#include "common/TableHelpers.h"
#include "common/Turkish.h"
#include "remote/RemoteCall.h"
#include "remote/ServerConnection.h"
#include "screen/testing/PlainHost.h"
#include "tests/app/AppTestSupport.h"
#include "widgets/grid/DataGrid.h"

#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

using namespace kestrova;
using namespace kestrova::testing;
using namespace Qt::StringLiterals;

namespace {

// Builds a one-row statement whose values the grid check reads back: a date at midnight, a title
// with Turkish letters, a debt of 31480.70 and a negative balance with three decimals;
// FormatFloatFields runs after open().
MemTable statementRows()
{
    MemTable t;
    t.setColumns({{"TARIH", FieldType::DateTime},
                  {"TURADI", FieldType::Text},
                  {"BORC", FieldType::Double},
                  {"BAKIYE", FieldType::Double}});
    // appendRow() returns the index of the new row, which each following setter takes.
    const int r = t.appendRow();
    t.setValue(r, 0, QDateTime(QDate(2026, 12, 13), QTime(0, 0)));
    t.setText(r, 1, QStringLiteral("Satış Faturası"));
    t.setDouble(r, 2, 31480.70);
    // Negative and with a third decimal, so one cell covers the minus sign, dot group separators
    // and rounding: -1234567.891 is expected as -1.234.567,89.
    t.setDouble(r, 3, -1234567.891);
    t.open();
    FormatFloatFields(t);
    return t;
}

// Parameterised by a desktop locale: SetUp makes it the process default, and TearDown puts
// turkishLocale() back, so the tests that follow in the same program start from the Turkish
// default whatever the parameter was.
class TurkishConventions : public ::testing::TestWithParam<QLocale>
{
protected:
    void SetUp() override { QLocale::setDefault(GetParam()); }
    void TearDown() override { QLocale::setDefault(turkishLocale()); }
    // Never given a host or port in this fixture; PlainHost only needs a connection to build its
    // pages.
    ServerConnection bagc;
};

} // namespace

TEST_P(TurkishConventions, TheScreensShowTurkishNumbersAndDates)
{
    // Made while the parameter's locale is the default; the statement screen and the spin box
    // below are built on its pages.
    PlainHost host(bagc);
    // Money pictures, grids and parsing of typed amounts.
    EXPECT_EQ(formatFloat(kMoneyFormat, 31480.70), QStringLiteral("31.480,70"));
    // kTotalFormat pads the integer part: 5.5 gives 05,50, not 5,50.
    EXPECT_EQ(formatFloat(kTotalFormat, 5.5), QStringLiteral("05,50"));
    // Two decimals: 1234567.891 rounds to 1234567.89.
    EXPECT_DOUBLE_EQ(RoundTo2(1234567.891), 1234567.89);
    bool ok = false;
    // QLocale() reads the default in force at this point, after SetUp and the host; the check asks
    // that it read the comma as the decimal mark, so 2,5 is two and a half.
    EXPECT_DOUBLE_EQ(QLocale().toDouble(QStringLiteral("2,5"), &ok), 2.5);
    EXPECT_TRUE(ok);

    MemTable rows = statementRows();
    DataGrid grid;
    // Only TARIH, BORC and BAKIYE get columns; TURADI stays in the table unshown.
    grid.setColumns({GridColumn{.field = QStringLiteral("TARIH")}, GridColumn{.field = QStringLiteral("BORC")},
                     GridColumn{.field = QStringLiteral("BAKIYE")}});
    grid.attach(&rows);
    EXPECT_EQ(grid.cellText(0, u"BORC"), QStringLiteral("31.480,70"));
    EXPECT_EQ(grid.cellText(0, u"BAKIYE"), QStringLiteral("-1.234.567,89"));
    // The midnight time is not shown: only day, month and year, separated by dots.
    EXPECT_EQ(grid.cellText(0, u"TARIH"), QStringLiteral("13.12.2026"));
    grid.detach();

    // The statement's date range, and a spin box made by any screen.
    auto* statement = new CariEkstre(host);
    // The statement's first date edit must show the date day-first with dots, as the grid does.
    statement->ekkstretarih1->setDate(QDate(2026, 12, 13));
    EXPECT_EQ(statement->ekkstretarih1->text(), QStringLiteral("13.12.2026"));
    // Made here and not by CariEkstre's own code, with the tab's page as parent, so its texts
    // depend on the locale it takes over from that page.
    QDoubleSpinBox spin(host.page(Tab::CariEkstre));
    // A QDoubleSpinBox's default maximum is 99.99; without this range 31480.7 would be clamped.
    spin.setRange(0, 100000);
    spin.setValue(31480.7);
    EXPECT_EQ(spin.text(), QStringLiteral("31480,70")); // a spin box shows no group separator
    spin.setGroupSeparatorShown(true);
    // With the separator turned on, the same value gains the dot.
    EXPECT_EQ(spin.text(), QStringLiteral("31.480,70"));
}

// Runs the screen test once for each of four desktop locales: US English, German, the C locale and
// Turkish itself.
INSTANTIATE_TEST_SUITE_P(Desktops, TurkishConventions,
                         ::testing::Values(QLocale(QLocale::English, QLocale::UnitedStates),
                                           QLocale(QLocale::German, QLocale::Germany), QLocale::c(),
                                           QLocale(QLocale::Turkish, QLocale::Turkey)),
                         [](const ::testing::TestParamInfo<QLocale>& info) {
                             // Test names come from QLocale::name() with underscores removed:
                             // en_US gives enUS, de_DE gives deDE, tr_TR gives trTR.
                             return info.param.name().replace(u'_', QString()).toStdString();
                         });

namespace {

// SIRANO holds each name's 1-based place in the given list, so after a sort it tells where each
// row came from.
MemTable namesTable(const QStringList& names)
{
    MemTable t;
    t.setColumns({{"SIRANO", FieldType::Int32}, {"ADI", FieldType::Text}});
    for (const QString& name : names) {
        const int r = t.appendRow();
        t.setInt(r, 0, r + 1);
        t.setText(r, 1, name);
    }
    t.open();
    return t;
}

// One column's texts in row order; the Int32 SIRANO column comes back as digits such as 3.
QStringList column(const MemTable& t, QStringView name)
{
    QStringList out;
    const int c = t.columnIndex(name);
    for (int r = 0; r < t.rowCount(); ++r)
        out << t.textAt(r, c);
    return out;
}

// True when each neighbouring pair is in order by turkishCollator(); equal neighbours pass, and
// empty or one-item lists are always true.
bool inTurkishOrder(const QStringList& texts)
{
    const QCollator collator = turkishCollator();
    for (qsizetype i = 1; i < texts.size(); ++i) {
        if (collator.compare(texts[i - 1], texts[i]) > 0)
            return false;
    }
    return true;
}

} // namespace

// Each dotted, cedilla'd or breve'd letter has its own place after its plain sister, in either case.
TEST(TurkishOrder, LettersSortAfterTheirPlainSisters)
{
    // An English default, so the expected order has to come from the sort itself and not from the
    // desktop; line's counterpart at the end puts Turkish back.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Case
    {
        QStringList given;
        QStringList sorted;
    };
    // One list per plain letter and its Turkish sister, then mixed case, a single name and an
    // empty list; only the last two are given already sorted.
    const Case cases[] = {
        {{u"DEMİR"_s, u"ÇELİK"_s, u"CAN"_s, u"ÇETİN"_s}, {u"CAN"_s, u"ÇELİK"_s, u"ÇETİN"_s, u"DEMİR"_s}},
        {{u"HASAN"_s, u"ĞAZİ"_s, u"GÜL"_s}, {u"GÜL"_s, u"ĞAZİ"_s, u"HASAN"_s}},
        {{u"İÇ AKSESUAR"_s, u"JANT"_s, u"IŞIK"_s}, {u"IŞIK"_s, u"İÇ AKSESUAR"_s, u"JANT"_s}},
        {{u"PİSTON"_s, u"ÖZKAN"_s, u"OSTİM"_s}, {u"OSTİM"_s, u"ÖZKAN"_s, u"PİSTON"_s}},
        {{u"TAKOZ"_s, u"ŞANZIMAN"_s, u"SÜSPANSİYON"_s}, {u"SÜSPANSİYON"_s, u"ŞANZIMAN"_s, u"TAKOZ"_s}},
        {{u"VARTA"_s, u"ÜMRANİYE"_s, u"URAL"_s}, {u"URAL"_s, u"ÜMRANİYE"_s, u"VARTA"_s}},
        {{u"çelik"_s, u"Can"_s, u"dere"_s}, {u"Can"_s, u"çelik"_s, u"dere"_s}}, // case ignored
        {{u"ABC"_s}, {u"ABC"_s}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        MemTable t = namesTable(c.given);
        sortRowsByText(t, u"ADI");
        // The failure message names the input list, telling which case failed.
        EXPECT_EQ(column(t, u"ADI"), c.sorted) << c.given.join(u',').toStdString();
        // The other columns travel with their rows.
        for (int r = 0; r < t.rowCount(); ++r)
            EXPECT_EQ(c.given.indexOf(t.textAt(r, 1)) + 1, t.intAt(r, 0));
    }
    // Equal texts keep their order; a missing column leaves the table as it is.
    MemTable same = namesTable({u"ŞAHİN"_s, u"şahin"_s, u"ARSLAN"_s});
    // ŞAHİN and şahin differ only in case and count as equal, so they keep their given 1, 2 behind
    // ARSLAN's 3: the order 3, 1, 2.
    sortRowsByText(same, u"ADI");
    EXPECT_EQ(column(same, u"SIRANO"), (QStringList{u"3"_s, u"1"_s, u"2"_s}));
    // YOK names no column of the table.
    sortRowsByText(same, u"YOK");
    EXPECT_EQ(column(same, u"SIRANO"), (QStringList{u"3"_s, u"1"_s, u"2"_s}));
    QLocale::setDefault(turkishLocale());
}

// A grid sorted by a text column, whatever the desktop's locale, and its filter values.
TEST(TurkishOrder, GridsSortTextColumnsInTurkishOrder)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    MemTable t = namesTable({u"ZEYTİN"_s, u"ŞAHİN"_s, u"SARI"_s, u"ÇELİK"_s, u"CAN"_s, u"İNCE"_s,
                             u"ILGAZ"_s, u"ÖZ"_s, u"OK"_s});
    DataGrid grid;
    grid.setColumns({GridColumn{.field = QStringLiteral("ADI")}});
    grid.attach(&t);
    grid.sortBy(u"ADI");
    QStringList shown;
    // Walks the grid's shown order; tableRowAt maps each shown position to the table row that
    // cellText takes.
    for (int r = 0; r < grid.shownRowCount(); ++r)
        shown << grid.cellText(grid.tableRowAt(r), u"ADI");
    const QStringList expected{u"CAN"_s, u"ÇELİK"_s, u"ILGAZ"_s, u"İNCE"_s, u"OK"_s,
                               u"ÖZ"_s,  u"SARI"_s,  u"ŞAHİN"_s, u"ZEYTİN"_s};
    EXPECT_EQ(shown, expected);
    // The filter values list the same nine names in the same Turkish order.
    EXPECT_EQ(grid.filterValues(u"ADI"), expected);
    grid.detach();
    QLocale::setDefault(turkishLocale());
}

namespace {

// Fixture for screens fed by the shared reference server: SetUp stops the test if that server did
// not start, then prepares the client, makes dialogs unattended, sets an English desktop and
// points bagc at the server.
class TurkishLists : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp keeps the test body from running.
        ASSERT_TRUE(server().ok) << server().error.toStdString();
        test::prepareClient();
        MessageDialog::setUnattended(true);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        bagc.setHostName(QStringLiteral("127.0.0.1"));
        bagc.setPort(server().port);
    }
    void TearDown() override
    {
        test::cancelDrivers();
        MessageDialog::setUnattended(false);
        MessageDialog::reset();
        QLocale::setDefault(turkishLocale());
    }
    static test::ReferenceServer& server() { return test::ReferenceServer::instance(); }
    // Registers kMachine for user, then fetches its session over the main connection, retrying
    // quietly; BILGISAYARID is set on the copy handed back.
    TSonucBilgisi signIn(const QString& user)
    {
        EXPECT_TRUE(server().registerMachine(kMachine, user));
        auto session =
            callRemote<TSonucBilgisi>(bagc, Via::Main, Connect::RetrySilently,
                                      [](TServerMethods1Client& c) { return c.BuyukGetir(kMachine); });
        EXPECT_TRUE(session.succeeded()) << session.error.toStdString();
        TSonucBilgisi bilgi = session.value;
        bilgi.setBILGISAYARID(kMachine);
        return bilgi;
    }
    // Both tests sign in from this one machine; registerMachine removes an earlier registration
    // first, so signing in again works.
    static inline const QString kMachine = QStringLiteral("TR-ORDER-PC");
    ServerConnection bagc;
};

} // namespace

// The server sends departments in byte order (Ş, İ after Z); the list shows them in Turkish order.
TEST_F(TurkishLists, DepartmentsAreInTurkishOrder)
{
    PlainHost host(bagc, signIn(QStringLiteral("DEMO")));
    auto* list = new StokListesi(host);
    // The departments load asynchronously; the wait lasts until the table has rows and the grid is
    // enabled, at most 20 seconds.
    list->DepGoster();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->DEP().rowCount() > 0 && list->departmangrid->isEnabled(); },
                                20000));
    const QStringList names = column(list->DEP(), u"ADI");
    EXPECT_TRUE(inTurkishOrder(names)) << names.join(u", ").toStdString();
    // ŞANZIMAN is the anchor: in Turkish order it sits after SÜSPANSİYON and before TAKOZ VE BURÇ.
    const qsizetype sanziman = names.indexOf(u"ŞANZIMAN"_s);
    ASSERT_GE(sanziman, 0);
    EXPECT_LT(sanziman, names.indexOf(u"TAKOZ VE BURÇ"_s));
    EXPECT_GT(sanziman, names.indexOf(u"SÜSPANSİYON"_s));
    // What is shown is the table's order.
    EXPECT_EQ(list->departmangrid->cellText(list->departmangrid->tableRowAt(0), u"ADI"), names.first());
}

// The representative's customer list, however it was asked for.
TEST_F(TurkishLists, CustomersAreInTurkishOrder)
{
    const TSonucBilgisi session = signIn(QStringLiteral("MUDUR"));
    Tseccari dialog(nullptr, bagc, session);
    // The wait below lasts until busy() turns false, at most 20 seconds.
    dialog.sBitBtn2Click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.busy(); }, 20000));
    const QStringList names = column(dialog.CARILER, u"CARIADI");
    // More than ten customers, so the order check has something to judge.
    ASSERT_GT(names.size(), 10);
    EXPECT_TRUE(inTurkishOrder(names)) << names.join(u", ").toStdString();
    // ÇELİK and ÇETİN between the C's and the D's, not after YILMAZ.
    const auto firstStarting = [&](const QString& prefix) {
        for (qsizetype i = 0; i < names.size(); ++i)
            if (names[i].startsWith(prefix))
                return i;
        return qsizetype(-1);
    };
    ASSERT_GE(firstStarting(u"ÇELİK"_s), 0);
    EXPECT_LT(firstStarting(u"ÇELİK"_s), firstStarting(u"DEMİR"_s));
    EXPECT_LT(firstStarting(u"ŞAHİN"_s), firstStarting(u"YILMAZ"_s));
    // The focused first row is the first one shown, and its details are the ones shown.
    EXPECT_EQ(dialog.grid->focusedRow(), 0);
    EXPECT_EQ(dialog.cariadi->text(), names.first());
}
