// The quick order against the reference server: how codes resolve in the demo catalogue, a send whose
// connection drops on the way, reordering an earlier order, the dialog driven by the keyboard and the
// round trip of the basket's and the order detail's spreadsheet exports.

#include "account/OncekiSiparisler.h"
#include "account/Tayrinti_siparis.h"
#include "app/Theme.h"
#include "catalogue/Sepet.h"
#include "common/FileDialog.h"
#include "common/MessageDialog.h"
#include "model/identity/Identity.h"
#include "quickorder/HizliSiparis.h"
#include "quickorder/HizliSiparisListesi.h"
#include "quickorder/THizliSiparis.h"
#include "remote/EnsureConnected.h"
#include "remote/RemoteCall.h"
#include "remote/testing/LocalResponder.h"
#include "screen/testing/PlainHost.h"
#include "tests/account/OrderDetailSupport.h"
#include "tests/app/AppTestSupport.h"
#include "widgets/grid/DataGrid.h"

#include <QAbstractButton>
#include <QAction>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTcpSocket>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>

using namespace kestrova;
using namespace kestrova::testing;

namespace {

// One row of the bare "FREN" search: its stock number, barcode and status, read as ints and text
// from the result table.
struct Stok
{
    int stokno;
    QString barkod;
    int durum;
};

// Every test starts signed in against the reference server as the DEMO machine, with the account's
// basket emptied and the catalogue's stocks split into var (status not 0) and yok (status 0).
struct QuickOrder : ::testing::Test
{
    void SetUp() override
    {
        // Set for every test of the fixture; TearDown puts the C locale back so later tests in the
        // process do not inherit the Turkish one.
        QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
        test::ReferenceServer& server = test::ReferenceServer::instance();
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs without a
        // reachable server.
        ASSERT_TRUE(server.ok) << server.error.toStdString();
        ASSERT_TRUE(server.registerMachine(GetMachineId(), QStringLiteral("DEMO")));
        // Message and file dialogs are cleared of what earlier tests left and put into their
        // unattended mode; TearDown turns the mode off before resetting them again.
        MessageDialog::reset();
        MessageDialog::setUnattended(true);
        FileDialog::reset();
        FileDialog::setUnattended(true);
        // The no-op sleeper makes any wait between connection attempts cost no time;
        // setConnectSleeper hands back the previous one, which TearDown restores.
        oldSleeper = setConnectSleeper([](std::chrono::milliseconds) {});
        bagc.setHostName(QStringLiteral("127.0.0.1"));
        bagc.setPort(server.port);
        // BuyukGetir returns the session info for this machine, and every later call of the
        // fixture passes it on as bilgi.
        auto session = callOn<TSonucBilgisi>(
            bagc, Connect::OpenOnce, [](TServerMethods1Client& c) { return c.BuyukGetir(GetMachineId()); });
        ASSERT_TRUE(session.succeeded()) << session.error.toStdString();
        bilgi = session.value;
        // The machine ID is written into the returned info before it is kept.
        bilgi.setBILGISAYARID(GetMachineId());
        // Starting from an empty server basket is what lets the tests compare basket sizes and
        // per-stock quantities exactly.
        auto emptied = callOn(bagc, Connect::OpenOnce,
                              [this](TServerMethods1Client& c) { return c.SepetHepsiniSil(bilgi); });
        ASSERT_TRUE(emptied.succeeded());
        // Stocks of the catalogue by status, from the bare search.
        auto found = callOn<MemTable>(bagc, Connect::OpenOnce, [this](TServerMethods1Client& c, MemTable& t) {
            return c.StokAraDulvane(QStringLiteral("FREN"), bilgi, t);
        });
        ASSERT_TRUE(found.succeeded());
        const MemTable& t = found.value;
        for (int row = 0; row < t.rowCount(); ++row) {
            Stok s{int(t.intAt(row, t.columnIndex(u"STOK_STOKNO"))), t.textAt(row, t.columnIndex(u"BARKOD")),
                   int(t.intAt(row, t.columnIndex(u"DURUM")))};
            (s.durum == 0 ? yok : var) << s;
        }
        // The tests index up to var[7] and use yok[0], so fewer stocks in either list would make
        // them read past the end.
        ASSERT_GE(var.size(), 8);
        ASSERT_GE(yok.size(), 1);
    }
    void TearDown() override
    {
        // Runs before the sleeper and dialogs are restored, undoing SetUp in roughly the reverse
        // order.
        test::cancelDrivers();
        setConnectSleeper(oldSleeper);
        MessageDialog::setUnattended(false);
        MessageDialog::reset();
        FileDialog::setUnattended(false);
        FileDialog::reset();
        QLocale::setDefault(QLocale::c());
    }

    // Reads the account's basket by CARINO; it uses EXPECT rather than ASSERT because gtest's
    // fatal assertions only compile in functions returning void, so on failure it still returns
    // whatever the result holds.
    MemTable serverBasket()
    {
        auto basket = callOn<MemTable>(bagc, Connect::OpenOnce, [this](TServerMethods1Client& c, MemTable& t) {
            return c.SepetVer(bilgi.CARINO(), t);
        });
        EXPECT_TRUE(basket.succeeded());
        return basket.value;
    }
    // stokno → quantities of its basket lines
    QMap<int, QList<int>> basketByStock()
    {
        // Each basket line adds its quantity to its stock's list, so a stock on two lines shows as
        // a list of two, and a comparison with {n} also proves the stock has a single line.
        const MemTable b = serverBasket();
        QMap<int, QList<int>> out;
        for (int row = 0; row < b.rowCount(); ++row)
            out[int(b.intAt(row, b.columnIndex(u"STOKNO")))] << int(b.doubleAt(row, b.columnIndex(u"MIKTAR")));
        return out;
    }
    // Adds a basket line through SepetEkle and expects the call to return 1; a fatal failure here
    // ends only this helper, not the calling test.
    void add(int stokno, int miktar)
    {
        auto r = callOn<qint32>(bagc, Connect::OpenOnce, [&](TServerMethods1Client& c) {
            return c.SepetEkle(bilgi, bilgi.CARINO(), stokno, {}, {}, miktar, 18, 0, 0, bilgi.Sirano(), 0);
        });
        ASSERT_TRUE(r.succeeded());
        ASSERT_EQ(r.value, 1);
    }

    ServerConnection bagc;
    TSonucBilgisi bilgi;
    Sleeper oldSleeper;
    QList<Stok> var;
    QList<Stok> yok;
};

// Polls every 5 ms while QTest::qWait turns the event loop, for up to 60 s by default; the last
// done() is returned, so a condition met just at the timeout still counts.
bool waitFor(const std::function<bool()>& done, int ms = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QTest::qWait(5);
    return done();
}

// Keyed by each line's source code; insert replaces, so if two lines share a code only the later
// one's state is kept.
QMap<QString, SatirDurumu> statesByCode(const HizliSiparisListesi& liste)
{
    QMap<QString, SatirDurumu> out;
    for (const OnizlemeSatiri& s : liste.satirlar())
        out.insert(s.kaynak.kod, s.durum);
    return out;
}

} // namespace

TEST_F(QuickOrder, CodesResolveToTheirStatesInTheDemoCatalogue)
{
    // With 3 already on the server, the var[2] line must resolve to SepetteVar rather than
    // Bulundu.
    add(var[2].stokno, 3); // already in the basket
    HizliSiparisListesi liste(bagc, bilgi);
    QSignalSpy bitti(&liste, &HizliSiparisListesi::cozumBitti);
    const QString compact = QString(var[1].barkod).remove(u'.').toLower(); // "frn10002": same code
    // One load covers the separators tab, semicolon and space, a code with no quantity (yok[0]),
    // an unknown code, the ambiguous BOSCH, a quantity that is not a number and a code too short
    // to search.
    liste.yukle(metniOku(QStringLiteral("%1\t2\n%2;1\n%3 4\n%4\nZZQ.99999 1\nBOSCH 2\n%5;abc\nAB 1")
                             .arg(var[0].barkod, compact, var[2].barkod, yok[0].barkod, var[3].barkod)));
    // Resolution is finished only once cozumBitti has been emitted and the list no longer reports
    // itself running.
    ASSERT_TRUE(waitFor([&] { return !bitti.isEmpty() && !liste.calisiyor(); }));
    const QMap<QString, SatirDurumu> states = statesByCode(liste);
    EXPECT_EQ(states.value(var[0].barkod), SatirDurumu::Bulundu);
    EXPECT_EQ(states.value(compact), SatirDurumu::Bulundu);
    EXPECT_EQ(states.value(var[2].barkod), SatirDurumu::SepetteVar);
    EXPECT_EQ(states.value(yok[0].barkod), SatirDurumu::StoktaYok);
    EXPECT_EQ(states.value(QStringLiteral("ZZQ.99999")), SatirDurumu::Bulunamadi);
    EXPECT_EQ(states.value(QStringLiteral("BOSCH")), SatirDurumu::BirdenFazla);
    EXPECT_EQ(states.value(var[3].barkod), SatirDurumu::Hatali);
    // "AB" has fewer than three characters, so it is never searched and lands in Bulunamadi
    // without a server call.
    EXPECT_EQ(states.value(QStringLiteral("AB")), SatirDurumu::Bulunamadi);
    for (const OnizlemeSatiri& s : liste.satirlar()) {
        if (s.kaynak.kod == compact) {
            ASSERT_NE(s.aday(), nullptr);
            EXPECT_EQ(s.aday()->stokno, var[1].stokno);
            EXPECT_EQ(s.aday()->barkod, var[1].barkod);
            EXPECT_TRUE(s.isaretli);
        }
        if (s.durum == SatirDurumu::BirdenFazla) {
            EXPECT_GT(s.adaylar.size(), 1);
            EXPECT_FALSE(s.isaretli); // nothing is sent until the dealer picks
        }
        if (s.durum == SatirDurumu::StoktaYok || s.durum == SatirDurumu::Bulunamadi ||
            s.durum == SatirDurumu::Hatali) {
            EXPECT_FALSE(s.isaretli) << s.kaynak.kod.toStdString();
        }
    }
    // Sent: two new lines and the change of the basket line; the ambiguous one once picked (a stock
    // that no other line has).
    for (int i = 0; i < liste.satirlar().size(); ++i) {
        // For each ambiguous line, the first candidate whose stock is not var[0], var[1] or var[2]
        // is picked, so the send touches four distinct stocks; if no candidate qualifies, nothing
        // is picked and the counts below fail.
        const OnizlemeSatiri& s = liste.satirlar()[i];
        if (s.durum != SatirDurumu::BirdenFazla)
            continue;
        for (int a = 0; a < s.adaylar.size(); ++a) {
            const int stokno = s.adaylar[a].stokno;
            if (stokno != var[0].stokno && stokno != var[1].stokno && stokno != var[2].stokno) {
                liste.adaySec(i, a);
                break;
            }
        }
    }
    QSignalSpy sent(&liste, &HizliSiparisListesi::gonderimBitti);
    liste.gonder();
    ASSERT_TRUE(waitFor([&] { return !sent.isEmpty(); }));
    // The first argument counts lines added and the second lines that failed: var[0], var[1], the
    // var[2] change and the picked BOSCH stock give 4 and 0.
    EXPECT_EQ(sent.first().at(0).toInt(), 4);
    EXPECT_EQ(sent.first().at(1).toInt(), 0);
    const QMap<int, QList<int>> basket = basketByStock();
    EXPECT_EQ(basket.value(var[0].stokno), QList<int>{2});
    EXPECT_EQ(basket.value(var[1].stokno), QList<int>{1});
    EXPECT_EQ(basket.value(var[2].stokno), QList<int>{7}); // 3 already there + 4, on the same line
    // The four stocks are var[0], var[1], var[2] and the candidate picked above; nothing else
    // reached the basket.
    EXPECT_EQ(basket.size(), 4);
}

TEST_F(QuickOrder, ASendWhoseConnectionDropsAddsEachLineExactlyOnce)
{
    test::ReferenceServer& server = test::ReferenceServer::instance();
    // Having var[7] in the basket turns its line into a change, which goes through SepetGuncelle
    // instead of SepetEkle.
    add(var[7].stokno, 2);
    // These counters are written inside the proxy's callback and read by the test body.
    std::atomic<int> adds{0}, changes{0};
    std::atomic<bool> dropSome{true};
    // Forwards everything; the answers of the 2nd and 4th add and of the change are lost on the way back.
    LocalResponder proxy([&](const RawRequest& r) {
        // The request is forwarded and answered by the real server first, so a dropped answer
        // still leaves its add or change done on the server while the client sees the call fail.
        CannedAnswer a = forwardTo(server.port, r);
        if (r.target.find("SepetEkle") != std::string::npos) {
            // adds counts across both sends; only the 2nd and 4th adds of the first send lose
            // their answer, because dropSome is cleared before the second send.
            const int n = ++adds;
            if (dropSome && (n == 2 || n == 4))
                a.mode = CannedAnswer::Mode::DropBeforeAnswer;
        }
        if (r.target.find("SepetGuncelle") != std::string::npos) {
            ++changes;
            if (dropSome)
                a.mode = CannedAnswer::Mode::DropBeforeAnswer;
        }
        return a;
    });
    ServerConnection viaProxy;
    viaProxy.setHostName(QStringLiteral("127.0.0.1"));
    viaProxy.setPort(proxy.port());
    // Proves the proxy path answers; the list below still uses the fixture's bilgi, not this
    // result.
    auto signedIn = callOn<TSonucBilgisi>(viaProxy, Connect::OpenOnce,
                                          [](TServerMethods1Client& c) { return c.BuyukGetir(GetMachineId()); });
    ASSERT_TRUE(signedIn.succeeded()) << signedIn.error.toStdString();
    HizliSiparisListesi liste(viaProxy, bilgi);
    QSignalSpy bitti(&liste, &HizliSiparisListesi::cozumBitti);
    QString text;
    // var[0]..var[5] with quantities 1..6 plus var[7] with 5: six adds and one change, 7 lines to
    // send.
    for (int i = 0; i < 6; ++i)
        text += QStringLiteral("%1;%2\n").arg(var[i].barkod).arg(i + 1);
    text += QStringLiteral("%1;5\n").arg(var[7].barkod);
    liste.yukle(metniOku(text));
    ASSERT_TRUE(waitFor([&] { return !bitti.isEmpty() && !liste.calisiyor(); }));
    ASSERT_EQ(liste.gonderilebilir(), 7);

    QSignalSpy sent(&liste, &HizliSiparisListesi::gonderimBitti);
    liste.gonder();
    ASSERT_TRUE(waitFor([&] { return !sent.isEmpty(); }));
    // Adds 1, 3, 5 and 6 get their answers back, making 4 added; adds 2 and 4 and the change lose
    // theirs, making 3 failed.
    EXPECT_EQ(sent.last().at(0).toInt(), 4);
    EXPECT_EQ(sent.last().at(1).toInt(), 3);
    // Six adds and one change show that the first send makes no retry of its own.
    EXPECT_EQ(adds, 6);
    EXPECT_EQ(changes, 1);
    int failed = 0;
    for (const OnizlemeSatiri& s : liste.satirlar()) {
        if (s.durum == SatirDurumu::Eklenemedi) {
            ++failed;
            EXPECT_FALSE(s.mesaj.isEmpty());
            EXPECT_TRUE(s.isaretli); // stays for another try
        }
    }
    EXPECT_EQ(failed, 3);

    // Sent again with the link well: nothing is added a second time.
    dropSome = false;
    liste.gonder();
    ASSERT_TRUE(waitFor([&] { return sent.size() == 2; }));
    // The three lines that had failed now report as added, with no new SepetEkle or SepetGuncelle
    // reaching the proxy.
    EXPECT_EQ(sent.last().at(0).toInt(), 3);
    EXPECT_EQ(sent.last().at(1).toInt(), 0);
    EXPECT_EQ(adds, 6);    // the lost answers had landed: recognised in the basket, not sent again
    EXPECT_EQ(changes, 1);
    for (const OnizlemeSatiri& s : liste.satirlar())
        EXPECT_EQ(s.durum, SatirDurumu::Eklendi) << s.kaynak.kod.toStdString();
    const QMap<int, QList<int>> basket = basketByStock();
    EXPECT_EQ(basket.size(), 7);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(basket.value(var[i].stokno), QList<int>{i + 1}) << i;
    // 2 already on the line plus the 5 of the load, on the same basket line: 7.
    EXPECT_EQ(basket.value(var[7].stokno), QList<int>{7});

    // And a third send has nothing left to send.
    EXPECT_EQ(liste.gonderilebilir(), 0);
}

TEST_F(QuickOrder, AnEarlierOrderFillsThePreviewAtTodaysPrices)
{
    auto orders = callOn<MemTable>(bagc, Connect::OpenOnce, [this](TServerMethods1Client& c, MemTable& t) {
        return c.OncekiSiparisler2(bilgi.CARINO(), t);
    });
    ASSERT_TRUE(orders.succeeded());
    ASSERT_GT(orders.value.rowCount(), 0);
    // Uses the first previous order of the account.
    const int idno = int(orders.value.intAt(0, orders.value.columnIndex(u"IDNO")));
    auto lines = callOn<MemTable>(bagc, Connect::OpenOnce, [&](TServerMethods1Client& c, MemTable& t) {
        return c.SiparisAyrintisi(bilgi.CARINO(), idno, t);
    });
    ASSERT_TRUE(lines.succeeded());
    QMap<QString, int> expected;
    // Quantities are summed per barcode, because the preview holds one line per code and is
    // compared with these sums below.
    for (int row = 0; row < lines.value.rowCount(); ++row)
        expected[lines.value.textAt(row, lines.value.columnIndex(u"BARKOD"))] +=
            int(lines.value.doubleAt(row, lines.value.columnIndex(u"MIKTAR")));
    ASSERT_FALSE(expected.isEmpty());

    HizliSiparisListesi liste(bagc, bilgi);
    QSignalSpy bitti(&liste, &HizliSiparisListesi::cozumBitti);
    liste.siparistenYukle(idno);
    ASSERT_TRUE(waitFor([&] { return !bitti.isEmpty() && !liste.calisiyor(); }));
    QMap<QString, int> got;
    for (const OnizlemeSatiri& s : liste.satirlar()) {
        got[s.kaynak.kod] = s.kaynak.miktar;
        // No line may still be in its searching state once resolution has ended.
        EXPECT_NE(s.durum, SatirDurumu::Araniyor);
        ASSERT_NE(s.aday(), nullptr) << s.kaynak.kod.toStdString();
        EXPECT_EQ(s.aday()->barkod, s.kaynak.kod);
        EXPECT_GT(s.aday()->netfiyat, 0); // today's price from the search
    }
    EXPECT_EQ(got, expected);
}

TEST_F(QuickOrder, PasteThenEnterSendsAndTheBasketExportReadsBack)
{
    PlainHost host(bagc, bilgi);
    // The basket tab and the quick order are both created on the host; sepet is kept to check its
    // grid after the send.
    auto* sepet = new Sepet(host);
    auto* quickOrder = new HizliSiparis(host);
    host.signIn(0);
    host.window()->resize(1366, 768);
    host.window()->show();
    host.setTab(Tab::Sepet);
    ASSERT_TRUE(host.HizliSiparisAc.provided());

    // After the header come 10 data lines: five stocks with 2..6, var[5] with "1.000", an unknown
    // code, var[6] with -3, an out-of-stock stock and the ambiguous BOSCH.
    QString text = QStringLiteral("Stok Kod\tMiktar\n");
    for (int i = 0; i < 5; ++i)
        text += QStringLiteral("%1\t%2\n").arg(var[i].barkod).arg(i + 2);
    text += QStringLiteral("%1\t1.000\nNOPE.00000\t1\n%2\t-3\n%3\t2\nBOSCH\t1\n").arg(var[5].barkod, var[6].barkod,
                                                                                      yok[0].barkod);
    QApplication::clipboard()->setText(text);

    bool checked = false;
    QString result;
    // The handler drives the dialog while it is open; checked is set only at its end, so the
    // ASSERT after the opening shows the handler ran to completion.
    test::whenShown<THizliSiparis>([&](THizliSiparis* d) {
        // every control that can take the focus has a name a screen reader says
        QStringList unnamed;
        for (QWidget* w : d->findChildren<QWidget*>()) {
            // Hidden, disabled and unfocusable widgets are skipped, and so are those that hand
            // their focus to a proxy.
            if (!w->isVisible() || w->focusPolicy() == Qt::NoFocus || !w->isEnabled() || w->focusProxy())
                continue;
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
            if (a && a->text(QAccessible::Name).trimmed().isEmpty())
                unnamed << QString::fromLatin1(w->metaObject()->className()) + u' ' + w->objectName();
        }
        EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(u'\n').toStdString();
        // On a timeout the dialog is rejected so that the opening call returns and the test fails
        // instead of hanging.
        const bool previewed = waitFor([&] { return d->onizlemeTablosu().rowCount() == 10 && !d->liste().calisiyor(); });
        EXPECT_TRUE(previewed);
        if (!previewed) {
            d->reject();
            return;
        }
        // A screenshot is saved only when KESTROVA_SCREENSHOT_DIR is set in the environment.
        if (const char* dir = std::getenv("KESTROVA_SCREENSHOT_DIR")) {
            d->resize(1366, 768);
            QTest::qWait(50);
            d->grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("quick-order-1366x768.png")));
        }
        // the preview is focused: Enter sends
        QTest::keyClick(d->onizleme->view(), Qt::Key_Return);
        // While the lines go, only "İptal" and the preview answer, under the busy cursor.
        EXPECT_TRUE(d->liste().gonderiyor());
        EXPECT_TRUE(d->iptaltus->isEnabled());
        EXPECT_TRUE(d->onizleme->isEnabled());
        for (QPushButton* b : {d->ekletus, d->kapattus, d->onizletus, d->dosyatus, d->duzenletus, d->siltus})
            EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
        EXPECT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_TRUE(waitFor([&] { return !d->liste().gonderiyor() && !d->sonucMetni().isEmpty(); }));
        EXPECT_FALSE(d->iptaltus->isEnabled());
        for (QPushButton* b : {d->kapattus, d->onizletus, d->dosyatus, d->duzenletus, d->siltus})
            EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
        // "Ekle" stays enabled only while some line is still left to send.
        EXPECT_EQ(d->ekletus->isEnabled(), d->liste().gonderilebilir() > 0);
        result = d->sonucMetni();
        checked = true;
        d->kapattus->click();
    });
    QApplication::setActiveWindow(host.window());
    const bool active = QTest::qWaitForWindowActive(host.window());
    // On the offscreen platform the window must become active; on other platforms an inactive
    // window falls through to the direct call below.
    if (QGuiApplication::platformName() == u"offscreen")
        ASSERT_TRUE(active);
    if (active) {
        // Ctrl+Shift+V on the main window opens the quick order with the clipboard's text.
        QTest::keyClick(host.window(), Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    } else {
        // An X server without a window manager (the screenshot run) activates no window: opened as
        // the shortcut opens it.
        quickOrder->HizliSiparisAc(host.window(), 0, QApplication::clipboard()->text());
    }
    ASSERT_TRUE(checked);
    // Only var[0]..var[5] were sent; the unknown, negative, out-of-stock and unpicked lines were
    // never ticked, so they count in neither number.
    EXPECT_EQ(result, QStringLiteral("6 satır sepete eklendi, 0 satır eklenemedi."));
    const QMap<int, QList<int>> basket = basketByStock();
    EXPECT_EQ(basket.size(), 6);
    // "1.000" was read as one thousand, not as one.
    EXPECT_EQ(basket.value(var[5].stokno), QList<int>{1000});

    // The basket tab shows them; its "Excel Kaydet" workbook reads back as the same order.
    host.SepetYukle();
    // The grid is read only after the basket tab has finished loading.
    ASSERT_TRUE(waitFor([&] { return !sepet->isBusy(); }));
    ASSERT_EQ(sepet->grid->table()->rowCount(), 6);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sepet.xlsx"));
    QString error;
    ASSERT_TRUE(sepet->grid->exportXlsx(path, &error)) << error.toStdString();
    // The exported workbook is read back through dosyayiOku, and every row must come out valid.
    const OkumaSonucu back = dosyayiOku(path);
    ASSERT_TRUE(back.hata.isEmpty()) << back.hata.toStdString();
    QMap<QString, int> read;
    for (const OkunanSatir& o : back.satirlar) {
        EXPECT_TRUE(o.gecerli()) << o.hata.toStdString();
        read[o.kod] = o.miktar;
    }
    QMap<QString, int> expected;
    for (int i = 0; i < 5; ++i)
        expected[var[i].barkod] = i + 2;
    expected[var[5].barkod] = 1000;
    EXPECT_EQ(read, expected);
}

TEST_F(QuickOrder, TheOrderDetailExportReadsBack)
{
    auto orders = callOn<MemTable>(bagc, Connect::OpenOnce, [this](TServerMethods1Client& c, MemTable& t) {
        return c.OncekiSiparisler2(bilgi.CARINO(), t);
    });
    ASSERT_TRUE(orders.succeeded());
    ASSERT_GT(orders.value.rowCount(), 0);
    const int idno = int(orders.value.intAt(0, orders.value.columnIndex(u"IDNO")));
    // The order's detail is fetched and moved into the dialog, which then owns it as its sepet
    // table.
    auto order = test::siparisAyrintisi(bagc, bilgi.CARINO(), idno);
    ASSERT_TRUE(order);
    Tayrinti_siparis dialog(nullptr, std::move(*order));
    QMap<QString, int> expected;
    // Summed per barcode, as in the preview test.
    for (int row = 0; row < dialog.sepet.rowCount(); ++row)
        expected[dialog.sepet.textAt(row, dialog.sepet.columnIndex(u"BARKOD"))] +=
            int(dialog.sepet.doubleAt(row, dialog.sepet.columnIndex(u"MIKTAR")));
    QTemporaryDir dir;
    // saved under an .xls name as the file filter allows; the content is a workbook all the same
    const QString path = dir.filePath(QStringLiteral("siparis.xls"));
    QString error;
    ASSERT_TRUE(dialog.cxGrid1->exportXlsx(path, &error)) << error.toStdString();
    const OkumaSonucu back = dosyayiOku(path);
    ASSERT_TRUE(back.hata.isEmpty()) << back.hata.toStdString();
    QMap<QString, int> read;
    for (const OkunanSatir& o : back.satirlar)
        read[o.kod] = o.miktar;
    EXPECT_EQ(read, expected);
}

// "Tekrar Sipariş Ver" from the previous orders' pop-up and from the order detail: the quick order opens
// with that order's lines.
TEST_F(QuickOrder, ReorderFromThePreviousOrdersTabAndTheOrderDetail)
{
    PlainHost host(bagc, bilgi);
    auto* onceki = new OncekiSiparisler(host);
    new HizliSiparis(host);
    host.signIn(0);
    host.window()->resize(1366, 768);
    host.window()->show();
    host.setTab(Tab::OncekiSiparisler);
    // Waits until the previous orders have loaded and the grid is enabled before a row is focused.
    ASSERT_TRUE(waitFor([&] { return onceki->ONCEKILER.rowCount() > 0 && onceki->grid->isEnabled(); }));
    onceki->grid->setFocusedRow(0);
    const int idno = onceki->grid->focusedValue(u"IDNO").toInt();
    ASSERT_GT(idno, 0);

    int rows = 0;
    QString title;
    // Shared by both openings: it waits for resolution, records the row count and title, then
    // closes the dialog.
    auto readPreview = [&](THizliSiparis* d) {
        waitFor([&] {
            return d->onizlemeTablosu().rowCount() > 0 && !d->liste().calisiyor();
        });
        rows = d->onizlemeTablosu().rowCount();
        title = d->windowTitle();
        d->kapattus->click();
    };
    test::whenShown<THizliSiparis>(readPreview);
    onceki->tekrarSiparis->trigger();
    EXPECT_GT(rows, 0);
    // The quick order's title carries the number of the order it was filled from.
    EXPECT_TRUE(title.contains(QString::number(idno))) << title.toStdString();

    // The order detail's button closes the detail and opens the same.
    rows = 0;
    // Both handlers are registered before S1Click: this one clicks the detail's reorder button,
    // and the next one reads the quick order that button opens.
    test::whenShown<Tayrinti_siparis>([](Tayrinti_siparis* d) {
        EXPECT_TRUE(d->tekrarsiparis->isVisible());
        if (!d->tekrarsiparis->isVisible()) {
            d->reject();
            return;
        }
        d->tekrarsiparis->click();
    });
    test::whenShown<THizliSiparis>(readPreview);
    onceki->S1Click();
    // Waited for, since the quick order opened from the detail may be read only after S1Click
    // returns.
    ASSERT_TRUE(waitFor([&] { return rows > 0; }));
}

// A code that matches several stocks is settled in its own row: F4 (or the grid's menu, or a click in
// the stock cell) opens a drop-down of the stocks in the row's "Stok Kod" cell; ↓ and Enter pick one,
// the line is resolved and ticked, the focus is back on the grid and Enter sends it. Escape leaves
// the drop-down without a choice; the dialog stays open.
TEST_F(QuickOrder, SeveralStocksArePickedInTheRowWithTheKeyboard)
{
    THizliSiparis d(nullptr, bagc, bilgi, {});
    d.resize(1366, 700);
    d.show();
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    // Three lines: the ambiguous BOSCH, a resolvable var[0] and an unknown code with nothing to
    // choose from.
    d.metinalani->setPlainText(QStringLiteral("BOSCH 2\n%1 1\nZZQ.99999 1\n").arg(var[0].barkod));
    d.Onizle();
    ASSERT_TRUE(waitFor([&] { return d.onizlemeTablosu().rowCount() == 3 && !d.liste().calisiyor(); }));
    int satir = -1, bulunamayan = -1;
    for (int i = 0; i < d.liste().satirlar().size(); ++i) {
        if (d.liste().satirlar()[i].durum == SatirDurumu::BirdenFazla)
            satir = i;
        if (d.liste().satirlar()[i].durum == SatirDurumu::Bulunamadi)
            bulunamayan = i;
    }
    ASSERT_GE(satir, 0);
    ASSERT_GE(bulunamayan, 0);
    const QList<Aday> adaylar = d.liste().satirlar()[satir].adaylar;
    ASSERT_GT(adaylar.size(), 1);
    // The cell of an unpicked ambiguous line reads like "Seçin (2) ▾", as the preview table test
    // shows.
    EXPECT_TRUE(d.onizleme->cellText(satir, u"BARKOD").startsWith(QStringLiteral("Seçin")))
        << "the cell shows that a stock is to be chosen";

    QTableView* view = d.onizleme->view();
    view->setFocus();
    d.onizleme->setFocusedRow(satir);
    QTest::keyClick(view, Qt::Key_F4);
    QComboBox* secici = d.stokSecici();
    ASSERT_NE(secici, nullptr);
    EXPECT_EQ(secici->accessibleName(), QStringLiteral("Stok seçimi"));
    EXPECT_EQ(d.focusWidget(), secici);
    // The view row comes through shownRowOf rather than from the list index itself.
    const QRect cell = view->visualRect(view->model()->index(d.onizleme->shownRowOf(satir),
                                                             d.onizleme->columnOf(u"BARKOD")));
    EXPECT_EQ(secici->geometry(), cell) << "the drop-down sits in the row's stock cell";
    ASSERT_TRUE(waitFor([&] { return secici->view()->isVisible(); }, 5000)) << "its list is open";
    // Index 0 is the "(seçin)" entry and index k+1 is adaylar[k].
    EXPECT_EQ(secici->count(), adaylar.size() + 1) << "\"(seçin)\" and every stock";
    // Two Downs from index 0 land on index 2, which is adaylar[1], the stock checked below.
    QTest::keyClick(secici->view(), Qt::Key_Down);
    QTest::keyClick(secici->view(), Qt::Key_Down);
    QTest::keyClick(secici->view(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return d.stokSecici() == nullptr; }, 5000)) << "closed after the choice";
    const OnizlemeSatiri& s = d.liste().satirlar()[satir];
    ASSERT_NE(s.aday(), nullptr);
    EXPECT_EQ(s.aday()->stokno, adaylar[1].stokno);
    EXPECT_NE(s.durum, SatirDurumu::BirdenFazla);
    EXPECT_TRUE(s.isaretli);
    EXPECT_EQ(d.onizleme->cellText(satir, u"BARKOD"), adaylar[1].barkod);
    EXPECT_EQ(d.focusWidget(), view);

    // Escape leaves a drop-down opened again by a click in the cell without changing the choice.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    secici = d.stokSecici();
    ASSERT_NE(secici, nullptr);
    // If its list is showing, the first Escape closes only the list; the second one, on the combo
    // itself, closes the drop-down.
    if (secici->view()->isVisible())
        QTest::keyClick(secici->view(), Qt::Key_Escape);
    QTest::keyClick(secici, Qt::Key_Escape);
    EXPECT_TRUE(waitFor([&] { return d.stokSecici() == nullptr; }, 5000));
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.liste().satirlar()[satir].aday()->stokno, adaylar[1].stokno);

    // A line with nothing to choose from opens no drop-down; Enter sends the two resolved lines.
    EXPECT_FALSE(d.StokSeciciAc(bulunamayan));
    EXPECT_EQ(d.stokSecici(), nullptr);
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return !d.liste().gonderiyor() && !d.sonucMetni().isEmpty(); }));
    // The two lines are the picked BOSCH stock and var[0]; the unknown code is not ticked.
    EXPECT_EQ(d.sonucMetni(), QStringLiteral("2 satır sepete eklendi, 0 satır eklenemedi."));
    // The picked stock gets the 2 of "BOSCH 2".
    EXPECT_EQ(basketByStock().value(adaylar[1].stokno), QList<int>{2});
}

// The drop-down is in the grid's pop-up menu ("Stok Seç"), which assistive tools open with the grid's
// "ShowMenu" action; every entry of the menu has a key, and the row's controls have names.
TEST_F(QuickOrder, TheRowsMenuOffersTheStockChoiceWithItsKey)
{
    THizliSiparis d(nullptr, bagc, bilgi, {});
    d.show();
    d.metinalani->setPlainText(QStringLiteral("BOSCH 1\n"));
    d.Onizle();
    ASSERT_TRUE(waitFor([&] { return d.onizlemeTablosu().rowCount() == 1 && !d.liste().calisiyor(); }));
    // The grid's pop-up menu is the dialog's row menu itself.
    ASSERT_EQ(d.onizleme->popupMenu(), d.satirmenusu);
    QStringList entries;
    for (QAction* a : d.satirmenusu->actions()) {
        if (a->isSeparator())
            continue;
        entries << a->text();
        // Separators are skipped; every other entry must have a shortcut.
        EXPECT_FALSE(a->shortcut().isEmpty()) << a->text().toStdString();
    }
    EXPECT_TRUE(entries.contains(QStringLiteral("Stok Seç")));
    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(d.onizleme);
    ASSERT_TRUE(grid && grid->actionInterface());
    ASSERT_TRUE(grid->actionInterface()->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
    // The menu is opened through the grid's accessible showMenu action rather than a mouse click.
    grid->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    ASSERT_TRUE(waitFor([&] { return d.satirmenusu->isVisible(); }, 5000));
    QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(d.satirmenusu);
    QAccessibleInterface* stokSec = nullptr;
    // Looks for the menu's accessible child named "Stok Seç"; if several match, the last one is
    // kept.
    for (int i = 0; i < menu->childCount(); ++i)
        if (menu->child(i)->text(QAccessible::Name) == QStringLiteral("Stok Seç"))
            stokSec = menu->child(i);
    ASSERT_NE(stokSec, nullptr);
    // Pressing that entry through its accessible action opens the drop-down.
    stokSec->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(waitFor([&] { return d.stokSecici() != nullptr; }, 5000));
    // On Linux a drop-down reads its current entry as its name; its own name and description say
    // what it is for.
    QAccessibleInterface* secici = QAccessible::queryAccessibleInterface(d.stokSecici());
    EXPECT_FALSE(secici->text(QAccessible::Name).trimmed().isEmpty());
    EXPECT_EQ(d.stokSecici()->accessibleName(), QStringLiteral("Stok seçimi"));
    EXPECT_TRUE(secici->text(QAccessible::Description).contains(QStringLiteral("BOSCH")));
    // Chosen as an assistive tool or code sets it: the change of the current entry counts.
    d.stokSecici()->setCurrentIndex(1);
    EXPECT_NE(d.liste().satirlar()[0].aday(), nullptr);
    EXPECT_TRUE(d.liste().satirlar()[0].isaretli);
}
