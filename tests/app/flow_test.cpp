// Sign-in and the main window against the reference server: every refusal of the login, the account
// kinds, the customer selection and switch, the close question, the account requests, the reports.
// The flows that end the process are in exit_test.cpp.
#include "AccessibleDriving.h"
#include "AppTestSupport.h"
#include "account/Tacilisreklam.h"
#include "account/Tayrinti_siparis.h"
#include "app/HeaderWidgets.h"
#include "app/TForm1.h"
#include "app/Tgirisform.h"
#include "app/Tkullanicikayit.h"
#include "app/Tseccari.h"
#include "common/Folders.h"
#include "common/IniFile.h"
#include "common/MessageDialog.h"
#include "model/identity/Identity.h"
#include "remote/EnsureConnected.h"
#include "remote/ServerConnection.h"
#include "remote/TServerMethods1Client.h"
#include "screen/ScreenHost.h"
#include "screen/Ttarihsec.h"
#include "widgets/grid/DataGrid.h"
#include "widgets/marquee/Marquee.h"

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMovie>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace kestrova;
using namespace kestrova::test;

namespace {

// The exact refusal text for a wrong name or password, including the CRLF between its two
// sentences; every case in WrongNameOrPasswordGivesTheLongMessageAndSavesNothing compares against
// it.
const QString kLongRefusal = QStringLiteral("Kullanıcı Adı ve Şifre Hatalı Lütfen Tekrar Deneyiniz !\r\n"
                                            "Eğer hatırlamıyorsanız \"Şifremi Unuttum\" tuşuna basınız");
// The first sentence of kLongRefusal alone, without the "Şifremi Unuttum" hint; the
// inactive-account case expects this shorter form.
const QString kShortRefusal = QStringLiteral("Kullanıcı Adı ve Şifre Hatalı Lütfen Tekrar Deneyiniz !");

// Fixture shared by every test below: each test runs against the one reference server, with a
// recording shell in place of the system shell and a connection aimed at that server for dialogs
// the test builds by hand.
class Flow : public ::testing::Test
{
protected:
    // Any test whose reference server did not start stops here, with the server's own error text
    // as the failure message.
    void SetUp() override
    {
        ASSERT_TRUE(ReferenceServer::instance().ok) << ReferenceServer::instance().error.toStdString();
        prepareClient();
        // The log is deleted before the recording shell is created, so shell->lines() holds only
        // what this test opened.
        shellLog = QDir(sharedFolder("shell")).filePath(QStringLiteral("flow.log"));
        QFile::remove(shellLog);
        shell = std::make_unique<RecordingShell>(shellLog);
        // The fixture owns the shell through the unique_ptr; TearDown clears the global instance
        // before that pointer is destroyed.
        Shell::setInstance(shell.get());
        // Used by the dialogs a test constructs directly (login, customer selection, account
        // request); openMainWindow's window makes its own connection.
        connection.setHostName(QStringLiteral("127.0.0.1"));
        connection.setPort(server().port);
    }
    // Drivers are cancelled first, so whenShown handlers still waiting from this test cannot act
    // on the next test's dialogs. The settings file is removed last, so a saved login never
    // carries over into the next test.
    void TearDown() override
    {
        cancelDrivers();
        Shell::setInstance(nullptr);
        QFile::remove(SettingsFilePath());
    }
    static ReferenceServer& server() { return ReferenceServer::instance(); }
    // Registers this computer's machine id with the server under `user`, which is what the server
    // treats as a signed-in session. When registration fails, the ASSERT ends only this helper,
    // and the calling test goes on with the failure recorded.
    static void signInAs(const char* user)
    {
        ASSERT_TRUE(server().registerMachine(GetMachineId(), QString::fromLatin1(user)))
            << server().error.toStdString();
    }
    // Runs the login dialog on its own with the given texts; returns its result.
    int login(Tgirisform& dialog, const QString& name, const QString& password)
    {
        // The texts are set directly on the fields, and Button1Click is called instead of a mouse
        // click, so no key or mouse events are involved.
        dialog.adi->setText(name);
        dialog.sifre->setText(password);
        // result stays -1 unless finished fires, so -1 means the dialog was still open when the
        // wait ended; each refusal case expects exactly -1.
        int result = -1;
        QObject::connect(&dialog, &QDialog::finished, [&](int r) { result = r; });
        dialog.show();
        dialog.Button1Click();
        // Done when the dialog closed or gave "Giriş" back after a refusal.
        EXPECT_TRUE(QTest::qWaitFor([&] { return result >= 0 || dialog.Button1->isEnabled(); }, 20000));
        return result;
    }
    // indexOf gives -1 for a page that is not in the tab widget (for example, the campaign tab for
    // kind 4), and the empty string returned then makes caption comparisons fail instead of
    // reading a bad index.
    static QString tabText(TForm1& form, QWidget* page)
    {
        const int index = form.host().tabs()->indexOf(page);
        return index < 0 ? QString() : form.host().tabs()->tabText(index);
    }
    // The session record the server gives this computer, as the login would get it.
    static bool fetchSession(ServerConnection& bag, TSonucBilgisi& session)
    {
        // The connection is opened and closed around the single BuyukGetir call. `session` is
        // changed only when an answer comes back, and false covers both a failed open and a
        // missing answer.
        if (!bag.open())
            return false;
        TServerMethods1Client client(bag);
        auto answer = client.BuyukGetir(GetMachineId());
        bag.close();
        if (answer)
            session = *answer;
        return answer.has_value();
    }
    // Counters as the server reports them for the session.
    static QList<qint64> serverCounters(const TSonucBilgisi& session)
    {
        // Uses a connection of its own, so the fixture's `connection` and the window's connection
        // keep their state.
        ServerConnection c;
        c.setHostName(QStringLiteral("127.0.0.1"));
        c.setPort(server().port);
        EXPECT_TRUE(c.open());
        TServerMethods1Client client(c);
        EXPECT_TRUE(client.BuyukGetir(GetMachineId())); // account data answers a signed-in session only
        MemTable t;
        EXPECT_TRUE(client.BalonGetir(session, t)) << client.lastError().toStdString();
        // An empty list means the server's table lacked a first row or its three columns; callers
        // then fail on ASSERT_EQ(counters.size(), 3). Columns 0, 1 and 2 are the basket, new-stock
        // and campaign counts, in the order the first test compares them to the tab captions.
        if (t.rowCount() < 1 || t.columnCount() < 3)
            return {};
        return {t.intAt(0, 0), t.intAt(0, 1), t.intAt(0, 2)};
    }
    // Opens the main window for `user`, choosing the first customer when the user must choose one.
    std::unique_ptr<TForm1> openMainWindow(const char* user, int customerRow = 0)
    {
        // Wraps a fixed row into a picker that ignores the table, so openMainWindow("X", 2) always
        // selects row 2. Dealers never see the selection dialog, so the row goes unused for them.
        return openMainWindow(user, [customerRow](const MemTable&) { return customerRow; });
    }
    // The same, choosing the customer row that `pick` names in the list of all customers.
    std::unique_ptr<TForm1> openMainWindow(const char* user, const std::function<int(const MemTable&)>& pick)
    {
        // TForm1's start-up runs the login from the saved settings, so the user is registered and
        // the name, password "1234" and remember flag are written before the window exists.
        signInAs(user);
        IniFile ini(SettingsFilePath());
        writeLogin(ini, QString::fromLatin1(user), QStringLiteral("1234"), true);
        EXPECT_TRUE(ini.save());
        // Each handler fires when its dialog appears: the login presses "Giriş", the customer
        // selection chooses through `pick`, and the advert dialog is closed.
        whenShown<Tgirisform>([](Tgirisform* d) { d->Button1Click(); });
        whenShown<Tseccari>([pick](Tseccari* d) { chooseCustomer(d, pick); });
        // The demo data has opening adverts: their dialog follows the start-up job once; closed here.
        auto advertShown = std::make_shared<bool>(false);
        whenShown<Tacilisreklam>([advertShown](Tacilisreklam* d) {
            *advertShown = true;
            d->Button1xxxClick();
        });
        auto form = std::make_unique<TForm1>();
        form->show();
        // Waits up to 30 s for startupDone and then up to 30 s for the advert. The returned window
        // has therefore finished start-up and shown and closed the opening advert once.
        EXPECT_TRUE(QTest::qWaitFor([&] { return form->startupDone(); }, 30000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return *advertShown; }, 30000));
        return form;
    }
    // Drives the customer selection: it waits for the counts, lists all customers, focuses the row
    // that `pick` returns for the full CARILER table, and presses "Seç".
    static void chooseCustomer(Tseccari* d, const std::function<int(const MemTable&)>& pick)
    {
        // A driver left from an earlier case may find the same dialog while this one waits: one
        // chooses.
        if (d->property("choosing").toBool())
            return;
        // The mark is set before the first wait, so a second driver that reaches the same dialog
        // during these waits returns at once.
        d->setProperty("choosing", true);
        // The counts load while the dialog shows, then the list: each waits for its answer.
        ASSERT_TRUE(QTest::qWaitFor([d] { return !d->busy(); }, 20000));
        // sBitBtn2Click lists all customers ("Tüm Carileri Listeler"); the second wait lets that
        // list arrive before pick reads CARILER.
        d->sBitBtn2Click();
        ASSERT_TRUE(QTest::qWaitFor([d] { return !d->busy(); }, 20000));
        d->grid->setFocusedRow(pick(d->CARILER));
        d->SecClick();
    }
    // The first customer row whose column `field` passes `test`; -1 when none does.
    static std::function<int(const MemTable&)> firstRow(const char16_t* field,
                                                        std::function<bool(double)> test)
    {
        // The field pointer is kept as given, so callers pass string literals. For SEPET values
        // {0, 3, 0}, the test lines > 0 picks row 1 and the test lines == 0 picks row 0.
        return [field, test](const MemTable& t) {
            const int column = t.columnIndex(QStringView(field));
            for (int r = 0; r < t.rowCount(); ++r) {
                if (test(t.doubleAt(r, column)))
                    return r;
            }
            return -1;
        };
    }

    ServerConnection connection;
    // The session record handed to Tgirisform by the login tests, which compare its fields before
    // and after a failed attempt.
    TSonucBilgisi record;
    QString shellLog;
    std::unique_ptr<RecordingShell> shell;
};

TEST_F(Flow, DealerSignsInAndTheMainWindowIsFilledFromTheServer)
{
    // DEMO is a dealer of kind 0: it is never offered the customer selection, and its window has
    // all nine tabs and no customer-switch button.
    auto form = openMainWindow("DEMO");
    const TSonucBilgisi& s = form->sbilgi();
    EXPECT_EQ(s.ADI(), QStringLiteral("DEMO"));
    EXPECT_EQ(s.MusteriTipi(), 0);
    EXPECT_EQ(s.Disip(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(s.BILGISAYARID(), GetMachineId());
    EXPECT_GT(s.CARINO(), 0);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Kestrova Online Sipariş Programı"));
    // The statement range opens at 1 January of the previous year and ends today; a run in year Y
    // expects (Y-1)-01-01 to today.
    EXPECT_EQ(form->ekstreTarih1(), QDate(QDate::currentDate().year() - 1, 1, 1));
    EXPECT_EQ(form->ekstreTarih2(), QDate::currentDate());

    EXPECT_EQ(part<QLabel>(*form, "kullanicilbl")->text(), QStringLiteral("DEMO"));
    EXPECT_EQ(part<QLabel>(*form, "cariadilbl")->text(), s.CariAdi());
    EXPECT_FALSE(s.CariAdi().isEmpty());
    // The seller line joins the name, phone and mail with the fixed " Telefonu: " and " email: "
    // separators.
    EXPECT_EQ(part<QLabel>(*form, "saticilbl")->text(), s.SaticiAdi() + QStringLiteral(" Telefonu: ") +
                                                            s.SaticiTelefon() + QStringLiteral(" email: ") +
                                                            s.SaticiMail());
    EXPECT_FALSE(part<QPushButton>(*form, "musteritus")->isVisible());
    EXPECT_EQ(form->host().tabs()->count(), 9);

    // Tab captions are "<count>=<name>"; server counters {2, 5, 1} would give "2=Sepet", "5=Yeni
    // Stoklar" and "1=Kampanyalı".
    const QList<qint64> counters = serverCounters(s);
    ASSERT_EQ(counters.size(), 3);
    EXPECT_EQ(tabText(*form, form->host().page(Tab::Sepet)), QStringLiteral("%1=Sepet").arg(counters[0]));
    EXPECT_EQ(tabText(*form, form->host().page(Tab::YeniStoklar)),
              QStringLiteral("%1=Yeni Stoklar").arg(counters[1]));
    EXPECT_EQ(tabText(*form, form->host().page(Tab::KampanyaliStoklar)),
              QStringLiteral("%1=Kampanyalı").arg(counters[2]));
    // The basket flag is true exactly when the server's basket count is above zero; the close
    // question later depends on it.
    EXPECT_EQ(form->sepettevar(), counters[0] > 0);
    EXPECT_EQ(tabText(*form, form->host().page(Tab::Duyurular)),
              QStringLiteral("%1=Duyurular").arg(form->acilisadet()));
    // The news line must hold exactly one non-blank HTML item and be running.
    ASSERT_EQ(part<TRealTimeMarquee>(*form, "kayanyazi")->Items().Count(), 1);
    EXPECT_EQ(part<TRealTimeMarquee>(*form, "kayanyazi")->Items().GetItems(0)->Style(), msHTML);
    EXPECT_FALSE(part<TRealTimeMarquee>(*form, "kayanyazi")->Items().GetItems(0)->Text().trimmed().isEmpty());
    EXPECT_TRUE(part<TRealTimeMarquee>(*form, "kayanyazi")->Active());
    // A normal start shows no message box at all.
    EXPECT_TRUE(MessageDialog::shown().isEmpty());

    // The settings were saved with the typed texts.
    IniFile ini(SettingsFilePath());
    ASSERT_TRUE(ini.load());
    EXPECT_EQ(ini.readString(kLoginSection, kLoginNameKey), QStringLiteral("DEMO"));
    EXPECT_EQ(ini.readString(kLoginSection, kLoginPasswordKey), QStringLiteral("1234"));
    // The stored remember flag is read with default false, so only a key that was actually written
    // as true passes.
    EXPECT_TRUE(ini.readBool(kLoginSection, kLoginRememberKey, false));
}

TEST_F(Flow, AccountKindsAdaptTheWindow)
{
    struct Case
    {
        const char* user;
        int kind;
        bool campaignTab;
        bool customerSwitch;
    };
    // Kinds 3 and 4 are dealers without the switch, and kind 4 also loses the campaign tab (8 tabs
    // instead of 9); kinds 1 and 2 choose a customer and keep the switch button.
    const Case cases[] = {
        {"BAYI3", 3, true, false},
        {"BAYI4", 4, false, false},
        {"TEMSILCI", 1, true, true},
        {"MUDUR", 2, true, true},
    };
    for (const Case& c : cases) {
        // `form` is declared inside the loop, so each user's window is destroyed before the next
        // user signs in.
        auto form = openMainWindow(c.user);
        EXPECT_EQ(form->sbilgi().MusteriTipi(), c.kind) << c.user;
        EXPECT_EQ(form->host().tabs()->indexOf(form->host().page(Tab::KampanyaliStoklar)) >= 0, c.campaignTab)
            << c.user;
        EXPECT_EQ(form->host().tabs()->count(), c.campaignTab ? 9 : 8) << c.user;
        EXPECT_EQ(part<QPushButton>(*form, "musteritus")->isVisible(), c.customerSwitch) << c.user;
        EXPECT_GT(form->sbilgi().CARINO(), 0) << c.user;
        EXPECT_EQ(part<QLabel>(*form, "cariadilbl")->text(), form->sbilgi().CariAdi()) << c.user;
    }
}

TEST_F(Flow, WrongNameOrPasswordGivesTheLongMessageAndSavesNothing)
{
    // The machine is registered for DEMO, so each refusal comes from the typed texts and not from
    // an unknown machine.
    signInAs("DEMO");
    struct Case
    {
        const char* name;
        const char* password;
        bool savedBefore;
    };
    // The cases cover a wrong password, an unknown name, a wrong password over settings saved
    // earlier, and two empty fields.
    const Case cases[] = {
        {"DEMO", "9999", false},
        {"DEMOX", "1234", false},
        {"DEMO", "9999", true},
        {"", "", false}, // "Giriş" does not check for empty fields
    };
    for (const Case& c : cases) {
        // Each case starts without a settings file. For savedBefore, it writes ESKI/0000 and keeps
        // the raw bytes, so the check below can demand a byte-for-byte identical file.
        QFile::remove(SettingsFilePath());
        QByteArray before;
        if (c.savedBefore) {
            IniFile ini(SettingsFilePath());
            ini.writeString(kLoginSection, kLoginNameKey, QStringLiteral("ESKI"));
            ini.writeString(kLoginSection, kLoginPasswordKey, QStringLiteral("0000"));
            ini.writeBool(kLoginSection, kLoginRememberKey, false);
            ASSERT_TRUE(ini.save());
            QFile f(SettingsFilePath());
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            before = f.readAll();
        }
        // The recorded messages are cleared and one OK is queued for the warning, so lastShown()
        // belongs to this case only.
        MessageDialog::reset();
        MessageDialog::setNextAnswer(mrOk);
        Tgirisform dialog(connection, record);
        // The forgotten-password button is hidden first, so its being visible afterwards shows
        // that the refusal revealed it.
        dialog.tussifreunuttum->hide();
        EXPECT_EQ(login(dialog, QString::fromLatin1(c.name), QString::fromLatin1(c.password)), -1) << c.name;
        const auto shown = MessageDialog::lastShown();
        ASSERT_TRUE(shown) << c.name;
        EXPECT_EQ(shown->text, kLongRefusal);
        EXPECT_EQ(shown->kind, MsgKind::Warning);
        // After a refusal the button has its "Giriş!" caption back and the focus is on the name
        // field for the next try.
        EXPECT_EQ(dialog.Button1->text(), QStringLiteral("Giriş!"));
        EXPECT_TRUE(dialog.tussifreunuttum->isVisible());
        EXPECT_EQ(dialog.focusWidget(), dialog.adi);
        QFile f(SettingsFilePath());
        // A refused login writes nothing: an earlier file is left unchanged, and no file appears
        // when there was none.
        if (c.savedBefore) {
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), before);
        } else {
            EXPECT_FALSE(f.exists()) << c.name;
        }
    }
}

TEST_F(Flow, InactiveAccountGivesTheShortMessageAfterSavingTheSettings)
{
    signInAs("PASIF");
    MessageDialog::setNextAnswer(mrOk);
    Tgirisform dialog(connection, record);
    // With "remember me" unchecked, the settings are still written before the refusal; only the
    // remember key comes out false.
    dialog.benihatirla->setChecked(false);
    EXPECT_EQ(login(dialog, QStringLiteral("PASIF"), QStringLiteral("1234")), -1);
    ASSERT_TRUE(MessageDialog::lastShown());
    EXPECT_EQ(MessageDialog::lastShown()->text, kShortRefusal);
    EXPECT_TRUE(dialog.Button1->isEnabled());
    IniFile ini(SettingsFilePath());
    ASSERT_TRUE(ini.load());
    EXPECT_EQ(ini.readString(kLoginSection, kLoginNameKey), QStringLiteral("PASIF"));
    EXPECT_EQ(ini.readString(kLoginSection, kLoginPasswordKey), QStringLiteral("1234"));
    // The default true means a missing remember key would read true and fail the check, so the key
    // must exist and be false.
    EXPECT_FALSE(ini.readBool(kLoginSection, kLoginRememberKey, true));
}

TEST_F(Flow, ConnectionFailureLeavesTheDialogOpenForAnotherTry)
{
    // Both the dialog's connection and the KESTROVA_SERVER variable point at port 1, so every
    // connection path fails.
    connection.setPort(1); // nothing listens there
    qputenv("KESTROVA_SERVER", "127.0.0.1:1");
    int attempts = 0;
    // Replaces the real pause between connection retries: each pause must be 500 ms, and the test
    // counts them instead of waiting.
    setConnectSleeper([&](std::chrono::milliseconds pause) {
        EXPECT_EQ(pause.count(), 500);
        ++attempts;
    });
    MessageDialog::setNextAnswer(mrOk);
    // A copy of the record from before the attempt, so the failed login can be shown to leave the
    // name as it was.
    const TSonucBilgisi before = record;
    Tgirisform dialog(connection, record);
    EXPECT_EQ(login(dialog, QStringLiteral("DEMO"), QStringLiteral("1234")), -1);
    ASSERT_TRUE(MessageDialog::lastShown());
    EXPECT_EQ(MessageDialog::lastShown()->text, QStringLiteral("Bağlantı Kurulamadı !"));
    EXPECT_EQ(MessageDialog::lastShown()->kind, MsgKind::Error);
    EXPECT_EQ(MessageDialog::shown().size(), 1); // the silent retries show nothing of their own
    // Eleven pauses are expected between the failed connection attempts, followed by the single
    // error message.
    EXPECT_EQ(attempts, 11);
    EXPECT_TRUE(dialog.Button1->isEnabled());
    EXPECT_EQ(dialog.Button1->text(), QStringLiteral("Giriş!"));
    EXPECT_EQ(record.ADI(), before.ADI());
    EXPECT_EQ(record.Disip(), QStringLiteral("127.0.0.1"));
}

// The customer selection follows the login's completion inside the login's own loop (no loop of its
// own stacked in the completion), over the login dialog, and the window then opens for the choice.
TEST_F(Flow, CustomerSelectionOpensInTheLoginsOwnLoop)
{
    signInAs("TEMSILCI");
    IniFile ini(SettingsFilePath());
    writeLogin(ini, QStringLiteral("TEMSILCI"), QStringLiteral("1234"), true);
    ASSERT_TRUE(ini.save());
    // Both levels stay -1 until their handler runs, so a dialog that never appeared fails
    // ASSERT_GT and EXPECT_EQ.
    int loginLevel = -1;
    int choiceLevel = -1;
    bool overTheLogin = false;
    whenShown<Tgirisform>([&](Tgirisform* d) {
        // The thread's event-loop nesting depth while the login is on screen; the customer
        // selection must run at this same depth.
        loginLevel = QThread::currentThread()->loopLevel();
        d->Button1Click();
    });
    whenShown<Tseccari>([&](Tseccari* d) {
        choiceLevel = QThread::currentThread()->loopLevel();
        // "Over the login" requires three things: the choice's parent is the login dialog, that
        // dialog is still visible, and the choice is modal.
        overTheLogin = dynamic_cast<Tgirisform*>(d->parentWidget()) && d->parentWidget()->isVisible() &&
                       d->isModal();
        chooseCustomer(d, [](const MemTable&) { return 0; });
    });
    whenShown<Tacilisreklam>([](Tacilisreklam* d) { d->Button1xxxClick(); });
    // Constructing the window is enough to run the login and the choice; the checks follow
    // directly, without show() or a wait.
    auto form = std::make_unique<TForm1>();
    // A level above zero shows that the login ran inside an event loop, not in a plain call.
    ASSERT_GT(loginLevel, 0);
    EXPECT_EQ(choiceLevel, loginLevel);
    EXPECT_TRUE(overTheLogin);
    EXPECT_GT(form->sbilgi().CARINO(), 0);
}

// The server goes away between the customer choice and the start-up job: its four steps say so once.
TEST_F(Flow, StartUpWithoutAServerSaysSoOnce)
{
    signInAs("TEMSILCI");
    IniFile ini(SettingsFilePath());
    writeLogin(ini, QStringLiteral("TEMSILCI"), QStringLiteral("1234"), true);
    ASSERT_TRUE(ini.save());
    // Retries happen without real pauses, and the guard puts the default sleeper back when the
    // test ends.
    setConnectSleeper([](std::chrono::milliseconds) {}); // no real pauses between the retries
    const auto restore = qScopeGuard([] { setConnectSleeper({}); });
    whenShown<Tgirisform>([](Tgirisform* d) { d->Button1Click(); });
    whenShown<Tseccari>([](Tseccari* d) {
        chooseCustomer(d, [](const MemTable&) { return 0; });
        // The port is changed after "Seç" has already been pressed, so the login and choice
        // succeed and only the start-up job meets the dead port.
        d->bag().setPort(1); // nothing listens there
    });
    MessageDialog::reset();
    // In unattended mode the message boxes are only recorded, so start-up cannot stop on one; the
    // guard turns this off again at the end.
    MessageDialog::setUnattended(true);
    const auto attended = qScopeGuard([] { MessageDialog::setUnattended(false); });
    auto form = std::make_unique<TForm1>();
    form->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->startupDone(); }, 30000));
    QStringList texts;
    for (const auto& shown : MessageDialog::shown())
        texts << shown.text;
    // All four start-up steps fail against the dead port, yet exactly one connection message is
    // expected.
    EXPECT_EQ(texts, QStringList{QStringLiteral("Bağlantı Kurulamıyor Lütfen Tekrar Deneyin ...!")});
}

TEST_F(Flow, RepresentativeChoosesACustomerAndSwitchesToAnother)
{
    // Row 0 is the first customer; the switch below must land on a different one.
    auto form = openMainWindow("TEMSILCI", 0);
    const int first = form->sbilgi().CARINO();
    const QString firstName = form->sbilgi().CariAdi();
    EXPECT_GT(first, 0);
    EXPECT_EQ(part<QLabel>(*form, "cariadilbl")->text(), firstName);
    EXPECT_TRUE(part<QPushButton>(*form, "musteritus")->isVisible());

    // The basket tab is current and "FREN" is typed before the switch, so the test can see that
    // the switch moves to the stock list and selects the search text.
    form->host().tabs()->setCurrentWidget(form->host().page(Tab::Sepet));
    form->host().araedit()->setText(QStringLiteral("FREN"));
    whenShown<Tseccari>([](Tseccari* d) {
        ASSERT_TRUE(QTest::qWaitFor([d] { return !d->busy(); }, 20000));
        d->sBitBtn2Click();
        ASSERT_TRUE(QTest::qWaitFor([d] { return !d->busy(); }, 20000));
        // At least two customers must exist, so that row 1 differs from the row 0 chosen at start.
        ASSERT_GT(d->CARILER.rowCount(), 1);
        d->grid->setFocusedRow(1);
        EXPECT_TRUE(d->detay->isVisible());
        d->SecClick();
    });
    // The checks come straight after this call, so the switch is complete by the time
    // musteritusClick returns.
    form->musteritusClick();
    EXPECT_NE(form->sbilgi().CARINO(), first);
    EXPECT_EQ(part<QLabel>(*form, "cariadilbl")->text(), form->sbilgi().CariAdi());
    EXPECT_NE(part<QLabel>(*form, "cariadilbl")->text(), firstName);
    // The stock list caption starts again at "0=Stok Listesi" for the new customer.
    EXPECT_EQ(tabText(*form, form->host().page(Tab::StokListesi)), QStringLiteral("0=Stok Listesi"));
    EXPECT_EQ(form->host().tabs()->currentWidget(), form->host().page(Tab::StokListesi));
    EXPECT_EQ(form->host().araedit()->selectedText(), QStringLiteral("FREN"));
}

TEST_F(Flow, CustomerSelectionListsCountsAndDetails)
{
    signInAs("MUDUR");
    TSonucBilgisi session;
    ASSERT_TRUE(fetchSession(connection, session));
    // Built without the main window, from a session fetched directly, so the dialog's own loading
    // can be checked step by step.
    Tseccari dialog(nullptr, connection, session);
    // These two calls start the background loads; while they run, the dialog is busy, the search
    // field is disabled, and "Vazgeç" stays enabled.
    dialog.SepetSayisiYaz();
    dialog.TusSonuclari();
    EXPECT_TRUE(dialog.busy());
    EXPECT_FALSE(dialog.NEdit1->isEnabled()) << "the dialog waits for the server";
    EXPECT_TRUE(dialog.vazgecbtn->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.busy(); }, 20000));
    EXPECT_TRUE(dialog.NEdit1->isEnabled());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Cari Seçimi"));
    EXPECT_EQ(dialog.CARILER.rowCount(), 0); // the list starts empty
    // Each of the six order-status buttons shows a plain number once the counts have arrived.
    for (QPushButton* b : {dialog.alinditus, dialog.onaylanditus, dialog.goruldutus, dialog.parcalihazirlandi,
                           dialog.hazirlanditus, dialog.sevktus}) {
        bool number = false;
        b->text().toInt(&number);
        EXPECT_TRUE(number) << b->objectName().toStdString();
    }
    EXPECT_EQ(dialog.sBitBtn2->toolTip(), QStringLiteral("Tüm Carileri Listeler"));
    // Every column is at least as wide as its caption, whether the list has rows or not.
    dialog.show();
    // A visible column passes when its width is at least the caption's width in the header font
    // plus 8 px; this is checked with no list, with the full list and with an empty list.
    const auto expectWholeCaptions = [&](const char* when) {
        const QFontMetrics metrics(dialog.grid->view()->horizontalHeader()->font());
        for (const GridColumn& column : dialog.grid->columns()) {
            if (dialog.grid->isColumnVisible(column.field))
                EXPECT_GE(dialog.grid->columnWidth(column.field),
                          metrics.horizontalAdvance(column.caption) + 8)
                    << when << ": " << column.caption.toStdString();
        }
    };

    expectWholeCaptions("before any list");

    dialog.sBitBtn2Click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.busy(); }, 20000));
    expectWholeCaptions("all customers");
    ASSERT_GT(dialog.CARILER.rowCount(), 0);
    // After a listing, row 0 is focused and the detail panel follows it: the code, the footer row
    // count, and the balance text ending in DURUM.
    EXPECT_EQ(dialog.grid->focusedRow(), 0);
    EXPECT_TRUE(dialog.detay->isVisibleTo(&dialog));
    EXPECT_EQ(dialog.carikod->text(), dialog.CARILER.textAt(0, dialog.CARILER.columnIndex(u"CARIKOD")));
    EXPECT_EQ(dialog.grid->footerText(u"CARIKOD"), QString::number(dialog.CARILER.rowCount()));
    EXPECT_TRUE(
        dialog.bakiye->text().endsWith(dialog.CARILER.textAt(0, dialog.CARILER.columnIndex(u"DURUM"))));

    // A search that finds nothing empties the list and hides the details.
    dialog.NEdit1->setText(QStringLiteral("ZZZZYOKBOYLE"));
    dialog.NEdit1Enter();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.busy(); }, 20000));
    EXPECT_EQ(dialog.CARILER.rowCount(), 0);
    EXPECT_FALSE(dialog.detay->isVisibleTo(&dialog));
    expectWholeCaptions("empty list");
    // "Seç" without a row keeps the dialog open and the session as it was.
    const int before = session.CARINO();
    dialog.SecClick();
    EXPECT_EQ(session.CARINO(), before);
    // A result of 0 with no answer means the dialog neither accepted nor chose anything.
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_FALSE(dialog.answer());

    // "Seç" on a row answers that account; the session record is the caller's to change.
    dialog.sBitBtn2Click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.busy(); }, 20000));
    ASSERT_GT(dialog.CARILER.rowCount(), 1);
    dialog.grid->setFocusedRow(1);
    dialog.SecClick();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_TRUE(dialog.answer());
    // The answer copies CARINO, CARIKOD and CARIADI from the focused row 1 of CARILER.
    EXPECT_EQ(dialog.answer()->CARINO, int(dialog.CARILER.intAt(1, dialog.CARILER.columnIndex(u"CARINO"))));
    EXPECT_EQ(dialog.answer()->carikod, dialog.CARILER.textAt(1, dialog.CARILER.columnIndex(u"CARIKOD")));
    EXPECT_EQ(dialog.answer()->CariAdi, dialog.CARILER.textAt(1, dialog.CARILER.columnIndex(u"CARIADI")));
    // "Seç" leaves the session alone; applyTo on a copy is what carries the chosen number and name
    // into a record.
    EXPECT_EQ(session.CARINO(), before);
    TSonucBilgisi chosen = session;
    dialog.answer()->applyTo(chosen);
    EXPECT_EQ(chosen.CARINO(), dialog.answer()->CARINO);
    EXPECT_EQ(chosen.CariAdi(), dialog.answer()->CariAdi);
}

TEST_F(Flow, ReportIsSavedInTheDocumentsFolderAndOpened)
{
    signInAs("MUDUR");
    TSonucBilgisi session;
    ASSERT_TRUE(fetchSession(connection, session));
    Tseccari dialog(nullptr, connection, session);
    dialog.sBitBtn2Click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.busy(); }, 20000));
    ASSERT_GT(dialog.CARILER.rowCount(), 0);
    // The first listed customer's number, used by the two reports for a single customer.
    const int carino = int(dialog.CARILER.intAt(0, dialog.CARILER.columnIndex(u"CARINO")));
    struct Case
    {
        const char* item;
        int report;
        int customer;
        bool twoDates;
    };
    // The cases are report 6 for one customer, report 7 with a date range, and report 6 with
    // customer 0 for all accounts at once.
    const Case cases[] = {
        {"Cari Özeti Göster", 6, carino, false},
        {"Cari Alış Satış Tablosu (Satıcılı)", 7, carino, true},
        {"Cari Toplu Alacak Vadeleri", 6, 0, false},
    };
    for (const Case& c : cases) {
        QFile::remove(shellLog);
        // The expected file is deleted first, so its existence afterwards proves this trigger
        // wrote it.
        const QString path = Tseccari::reportPath(DocumentsFolder(), c.report, c.customer);
        QFile::remove(path);
        // The date dialog shows its second date only for the two-date report, and its first date
        // defaults to today.
        whenShown<Ttarihsec>([c](Ttarihsec* d) {
            EXPECT_EQ(d->DateTimePicker2->isVisible(), c.twoDates) << c.item;
            EXPECT_EQ(d->tarih1(), QDate::currentDate());
            d->secbtn->click();
        });
        // The menu items are matched by their visible text, since the case names them by caption.
        const QList<QAction*> items = dialog.popup->actions();
        const auto item = std::find_if(items.begin(), items.end(),
                                       [&](QAction* a) { return a->text() == QString::fromUtf8(c.item); });
        ASSERT_NE(item, items.end()) << c.item;
        (*item)->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.busy(); }, 20000));
        ASSERT_TRUE(QFile::exists(path)) << c.item;
        QFile pdf(path);
        ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
        // Every report file must begin with the PDF header signature "%PDF-".
        EXPECT_TRUE(pdf.read(5) == "%PDF-") << c.item;
        // The shell log was cleared at the start of the case, so it must hold exactly this one
        // path, opened once.
        EXPECT_EQ(shell->lines(), QStringList{path}) << c.item;
    }
    // The balances item waits for the balances screen.
    EXPECT_FALSE(dialog.B1->isEnabled());
}

TEST_F(Flow, CloseQuestionWithABasket)
{
    auto form = openMainWindow("DEMO");
    // The basket flag is forced on, so the close question starts with the basket prompt.
    form->setSepettevar(true);
    // The current number of "çıkış" events on the server; it must not grow while the window stays
    // open.
    const int exits = server().sessionEvents(QStringLiteral("çıkış"));

    // Yes to "check the basket": the window stays on the basket tab.
    MessageDialog::reset();
    // Yes to checking the basket shows one question with Yes focused, keeps the window open and
    // moves to the basket tab.
    MessageDialog::setNextAnswer(mrYes);
    form->G1Click();
    ASSERT_EQ(MessageDialog::shown().size(), 1);
    EXPECT_EQ(MessageDialog::shown()[0].text,
              QStringLiteral("Sepette ürünler bulunmaktadır. !\r\nKontrol Etmek İster misiniz !"));
    EXPECT_EQ(MessageDialog::shown()[0].kind, MsgKind::Question);
    EXPECT_EQ(MessageDialog::shown()[0].focus, MsgButton::Yes);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->host().tabs()->currentWidget(), form->host().page(Tab::Sepet));

    // No, then No to quitting: still open.
    MessageDialog::reset();
    // Two answers are queued, one for the basket question and one for the quit question that
    // follows it.
    MessageDialog::setNextAnswer(mrNo);
    MessageDialog::setNextAnswer(mrNo);
    // The stock list is made current first, so the check below shows that No to the basket
    // question leaves the tab unchanged.
    form->host().tabs()->setCurrentWidget(form->host().page(Tab::StokListesi));
    form->G1Click();
    ASSERT_EQ(MessageDialog::shown().size(), 2);
    EXPECT_EQ(MessageDialog::shown()[1].text, QStringLiteral("Programdan Çıkmak İstiyor musunuz ?"));
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->host().tabs()->currentWidget(), form->host().page(Tab::StokListesi));
    // The 200 ms wait gives any exit event time to reach the server before the count is compared.
    QTest::qWait(200);
    EXPECT_EQ(server().sessionEvents(QStringLiteral("çıkış")), exits);
}

TEST_F(Flow, AccountRequestChecksRequiredFieldsAndSendsEachPress)
{
    signInAs("DEMO");
    TSonucBilgisi session;
    auto dialog = Tkullanicikayit::Yeni(nullptr, connection, session);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("B2B İstek Formu"));
    EXPECT_EQ(dialog->lblid->text(), QStringLiteral("Bilgisayar ID: ") + GetMachineId());
    struct Step
    {
        QLineEdit* field;
        const char16_t* message;
    };
    // The steps follow the order of the form's checks. Each step blanks one field while the
    // earlier fields are already filled, so the message must name that field; in step two,
    // firmaadi holds "DEĞER firmaadi" and adres1 is blank, giving "Adres boş olamaz !".
    const Step steps[] = {
        {dialog->firmaadi, u"Firma Adı boş olamaz !"},
        {dialog->adres1, u"Adres boş olamaz !"},
        {dialog->ilce, u"İlçe Adı boş olamaz !"},
        {dialog->sehir, u"Şehir Adı boş olamaz !"},
        {dialog->telefon, u"Telefon  boş olamaz !"},
        {dialog->yetkili, u"Yetkili  boş olamaz !"},
        {dialog->kullaniciadi, u"Kullanıcı  boş olamaz !"},
        {dialog->sifre, u"Şifre  boş olamaz !"},
        {dialog->mail, u"Mail  boş olamaz !"},
    };
    dialog->show();
    // The server's mail count before any press; no mail may be sent while a check fails.
    const int mailsBefore = int(server().mailSubjects().size());
    for (const Step& step : steps) {
        step.field->setText(QStringLiteral("   ")); // blanks count as empty
        MessageDialog::reset();
        MessageDialog::setNextAnswer(mrOk);
        dialog->GonderClick();
        ASSERT_TRUE(MessageDialog::lastShown());
        EXPECT_EQ(MessageDialog::lastShown()->text, QString::fromUtf16(step.message));
        EXPECT_EQ(dialog->focusWidget(), step.field);
        // The field gets a non-blank value carrying its own object name, so the sent mail can
        // later be searched for "DEĞER firmaadi".
        step.field->setText(QStringLiteral("DEĞER ") + step.field->objectName());
    }
    EXPECT_EQ(server().mailSubjects().size(), mailsBefore);

    // Both presses must send; a second press on the same open form sends another mail instead of
    // being refused.
    for (int press = 1; press <= 2; ++press) {
        MessageDialog::reset();
        MessageDialog::setNextAnswer(mrOk);
        dialog->GonderClick();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->busy(); }, 30000));
        ASSERT_TRUE(MessageDialog::lastShown());
        EXPECT_EQ(MessageDialog::lastShown()->text, QStringLiteral("İsteğiniz Gönderildi!"));
        EXPECT_EQ(MessageDialog::lastShown()->kind, MsgKind::Information);
    }
    const QStringList subjects = server().mailSubjects();
    ASSERT_EQ(subjects.size(), mailsBefore + 2);
    EXPECT_EQ(subjects.last(), QStringLiteral("B2B Yeni Kullanıcı İstek"));
    EXPECT_TRUE(server().mailContents().last().contains(QStringLiteral("DEĞER firmaadi")));
    EXPECT_TRUE(dialog->isVisible()); // sending does not close it
}

TEST_F(Flow, PasswordChangeRequestStartsFromTheAccountCard)
{
    auto form = openMainWindow("DEMO");
    // Runs while N4Click has the card on screen; it checks the fields loaded for the signed-in
    // user and then closes the card.
    whenShown<Tkullanicikayit>([&](Tkullanicikayit* d) {
        // The card comes in the background.
        EXPECT_TRUE(QTest::qWaitFor([d] { return !d->busy(); }, 30000));
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Şifre Değiştirme İsteği"));
        // The card opens in the teski state, with the user name and company filled in and the
        // password and contact-person fields left empty.
        EXPECT_EQ(d->durum(), Tkullanicikayit::teski);
        EXPECT_EQ(d->kullaniciadi->text(), QStringLiteral("DEMO"));
        EXPECT_EQ(d->firmaadi->text(), form->sbilgi().CariAdi());
        EXPECT_FALSE(d->adres1->text().isEmpty());
        EXPECT_FALSE(d->telefon->text().isEmpty());
        EXPECT_TRUE(d->sifre->text().isEmpty());
        EXPECT_TRUE(d->yetkili->text().isEmpty());
        d->KapatClick();
    });
    form->N4Click();
    EXPECT_TRUE(form->isVisible());
}

TEST_F(Flow, GeneralMenu)
{
    auto form = openMainWindow("DEMO");
    const QList<QAction*> items = part<QMenu>(*form, "Genelmenu")->actions();
    QStringList captions;
    // Separators are written as "-", so the full menu layout compares as one list.
    for (QAction* a : items)
        captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(captions, (QStringList{QStringLiteral("Mail Gönder"), QStringLiteral("Hızlı Sipariş"), QStringLiteral("-"),
                                     QStringLiteral("Şifre Değiştirme İsteği"), QStringLiteral("-"),
                                     TForm1::kWebSite, QStringLiteral("-"), QStringLiteral("Çıkış")}));
    // "FILTRE" is typed first, so the test can show that opening the web site leaves the search
    // text selected.
    form->host().araedit()->setText(QStringLiteral("FILTRE"));
    form->websiteitemClick();
    EXPECT_EQ(shell->lines(), QStringList{TForm1::kWebSite});
    EXPECT_EQ(form->host().araedit()->selectedText(), QStringLiteral("FILTRE"));
}

TEST_F(Flow, CustomerSwitchReadsTheNewCustomersBasket)
{
    // Starts with the first customer whose SEPET count is above zero, so the basket caption and
    // flag begin non-zero.
    auto form = openMainWindow("TEMSILCI", firstRow(u"SEPET", [](double lines) { return lines > 0; }));
    ASSERT_TRUE(form->sepettevar());
    const QString withBasket = tabText(*form, form->host().page(Tab::Sepet));
    EXPECT_TRUE(withBasket.endsWith(QStringLiteral("=Sepet")));
    EXPECT_NE(withBasket, QStringLiteral("0=Sepet"));

    whenShown<Tseccari>(
        [](Tseccari* d) { chooseCustomer(d, firstRow(u"SEPET", [](double lines) { return lines == 0; })); });
    form->musteritusClick();
    // The new customer's basket is read after the switch; the test waits for the caption to become
    // "0=Sepet" instead of checking at once.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return tabText(*form, form->host().page(Tab::Sepet)) == QStringLiteral("0=Sepet"); }, 20000))
        << tabText(*form, form->host().page(Tab::Sepet)).toStdString();
    EXPECT_FALSE(form->sepettevar());

    // Closing asks only whether to quit: there is no basket to check.
    MessageDialog::reset();
    MessageDialog::setNextAnswer(mrNo);
    // With no basket, a single No answer is enough, because only the quit question is asked.
    form->G1Click();
    ASSERT_EQ(MessageDialog::shown().size(), 1);
    EXPECT_EQ(MessageDialog::shown()[0].text, QStringLiteral("Programdan Çıkmak İstiyor musunuz ?"));

    // And back to a customer with a basket.
    whenShown<Tseccari>(
        [](Tseccari* d) { chooseCustomer(d, firstRow(u"SEPET", [](double lines) { return lines > 0; })); });
    form->musteritusClick();
    // Switching back to a customer with a basket must bring back the caption seen at start.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return tabText(*form, form->host().page(Tab::Sepet)) == withBasket; }, 20000));
    EXPECT_TRUE(form->sepettevar());
}

TEST_F(Flow, MainWindowFitsASmallScreen)
{
    // The customer with the longest name, for the representative; the dealers as they are.
    const auto longestName = [](const MemTable& t) {
        const int column = t.columnIndex(u"CARIADI");
        int longest = 0;
        for (int r = 1; r < t.rowCount(); ++r) {
            if (t.textAt(r, column).size() > t.textAt(longest, column).size())
                longest = r;
        }
        return longest;
    };
    // The dealers never see the selection dialog, so longestName matters only for the
    // representative.
    for (const char* user : {"TEMSILCI", "DEMO", "BAYI4"}) {
        auto form = openMainWindow(user, longestName);
        // The smallest size the window accepts is the larger of its size hint and its set minimum;
        // it must fit 1280×720.
        const QSize least = form->minimumSizeHint().expandedTo(form->minimumSize());
        EXPECT_LE(least.width(), 1280) << user << " needs " << least.width() << "x" << least.height();
        EXPECT_LE(least.height(), 720) << user;

        form->showNormal();
        form->resize(1280, 720);
        QTest::qWait(50);
        EXPECT_EQ(form->size(), QSize(1280, 720)) << user;
        // The menu (with "Çıkış") and the customer switch are on the window, not past its edge.
        QList<QWidget*> reachable = {part<QToolButton>(*form, "Button3"), form->host().araedit(),
                                     static_cast<QWidget*>(form->host().tabs())};
        if (part<QPushButton>(*form, "musteritus")->isVisible())
            reachable << part<QPushButton>(*form, "musteritus");
        for (QWidget* w : reachable) {
            // Each control's rectangle in window coordinates must lie inside the window, so none
            // is cut off at the edge.
            const QRect onWindow(w->mapTo(form.get(), QPoint(0, 0)), w->size());
            EXPECT_TRUE(form->rect().contains(onWindow)) << user << " " << w->objectName().toStdString();
        }
        // Long header texts are cut with the whole text in the tooltip.
        for (QLabel* label : {part<QLabel>(*form, "kullanicilbl"), part<QLabel>(*form, "cariadilbl"),
                              part<QLabel>(*form, "saticilbl")}) {
            // Each header label carries its full text as its tooltip, and no label is wider than
            // the window.
            EXPECT_EQ(label->toolTip(), label->text()) << user;
            EXPECT_LE(label->width(), form->width());
        }
        EXPECT_EQ(part<QLabel>(*form, "cariadilbl")->text(), form->sbilgi().CariAdi());
        // The banner shrinks, if at all, with its proportions.
        auto* banner = static_cast<AspectPicture*>(part<QLabel>(*form, "banner"));
        const QRect picture = banner->pictureRect();
        // The source size comes from the animation's current frame when the banner is animated,
        // otherwise from its pixmap; the drawn ratio must match it within 0.05, and the width must
        // stay at most 480.
        const QSizeF source =
            (banner->movie() ? banner->movie()->currentPixmap() : banner->pixmap()).deviceIndependentSize();
        ASSERT_FALSE(picture.isEmpty());
        ASSERT_FALSE(source.isEmpty());
        EXPECT_NEAR(double(picture.width()) / picture.height(), source.width() / source.height(), 0.05)
            << user;
        EXPECT_LE(picture.width(), 480);
        // Dialogs keep their own captions: no application name is appended to them.
        EXPECT_EQ(form->windowTitle(), TForm1::kTitle);
        // The application display name differs from the window title, so nothing gets appended to
        // dialog captions.
        EXPECT_NE(QGuiApplication::applicationDisplayName(), TForm1::kTitle);
        form->hide();
    }
}

TEST_F(Flow, TheStatusLegendIsAtTheBottomOfTheWindow)
{
    auto form = openMainWindow("DEMO");
    form->showNormal();
    form->resize(1366, 768);
    QTest::qWait(50);
    const auto top = [&](QWidget* w) { return w->mapTo(form.get(), QPoint(0, 0)).y(); };
    QWidget* legend = form->host().legendPlace();
    ASSERT_TRUE(legend->isVisible());
    // The legend holds 13 labels: one caption plus six pictures and six texts.
    EXPECT_EQ(legend->findChildren<QLabel*>().size(), 13) << "the caption and six pictures with their texts";
    // under the tabs (and so under the search bar), above nothing but the news line
    EXPECT_GE(top(legend), top(form->host().tabs()) + form->host().tabs()->height());
    EXPECT_GT(top(legend), top(form->host().araedit()) + form->host().araedit()->height());
    EXPECT_LE(top(legend) + legend->height(), form->height());
    // The gap under the legend is at most 60 px, which leaves room for the news line only.
    EXPECT_LE(form->height() - (top(legend) + legend->height()), 60) << "only the news line is below it";
}

} // namespace

// Users of screen readers and automation over AT-SPI find controls by their accessible names: every
// control that can take the focus on every tab of the main window has one.
TEST_F(Flow, EveryControlOnEveryTabHasAnAccessibleName)
{
    auto form = openMainWindow("DEMO");
    QTabWidget* tabs = form->host().tabs();
    QStringList unnamed;
    // Each tab is made current in turn, with a 300 ms pause so it can load before its controls are
    // inspected.
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        QTest::qWait(300); // the tab loads what it shows
        for (QWidget* w : form->findChildren<QWidget*>()) {
            // A spin box's own line edit hands the focus to the box, which has the name.
            if (!w->isVisible() || w->focusPolicy() == Qt::NoFocus || !w->isEnabled() || w->focusProxy())
                continue;
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
            // A control with no accessibility interface is not listed; only an interface with a
            // blank name counts.
            if (a && a->text(QAccessible::Name).trimmed().isEmpty())
                unnamed << QStringLiteral("%1 %2 (%3)")
                               .arg(tabs->tabText(i), QString::fromLatin1(w->metaObject()->className()),
                                    w->objectName());
        }
    }
    // Controls outside the tab pages are seen once for every tab, so their repeats are removed
    // before the report.
    unnamed.removeDuplicates();
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(QStringLiteral("\n")).toStdString();
}

// The tabs are a key away from anywhere in the window, the search field included.
TEST_F(Flow, CtrlTabAndCtrlPageKeysStepThroughTheTabsFromTheSearchField)
{
    auto form = openMainWindow("DEMO");
    form->activateWindow();
    // The window must be active, or the key presses below would not reach the search field.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QTabWidget* tabs = form->host().tabs();
    tabs->setCurrentIndex(0);
    form->host().araedit()->setFocus();
    const int count = tabs->count();
    struct Step
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int index;
    };
    // Starting from tab 0: Ctrl+Tab gives 1, Ctrl+PageDown gives 2, Ctrl+Shift+Backtab gives 1,
    // and Ctrl+PageUp gives 0. Another Ctrl+PageUp wraps to count-1, and Ctrl+Tab wraps back to 0.
    const Step steps[] = {
        {Qt::Key_Tab, Qt::ControlModifier, 1},
        {Qt::Key_PageDown, Qt::ControlModifier, 2},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 1},
        {Qt::Key_PageUp, Qt::ControlModifier, 0},
        {Qt::Key_PageUp, Qt::ControlModifier, count - 1}, // round to the last
        {Qt::Key_Tab, Qt::ControlModifier, 0},            // and back to the first
    };
    for (const Step& s : steps) {
        // Every key goes to the search field, so the field must pass these combinations on to the
        // tabs instead of consuming them.
        QTest::keyClick(form->host().araedit(), s.key, s.modifiers);
        EXPECT_EQ(tabs->currentIndex(), s.index) << s.key;
    }
}


// The main paths of the stock search and the statement through the accessibility interface alone:
// controls found by their accessible names, text typed through the editable-text interface, buttons
// and tabs pressed by their accessible actions.
TEST_F(Flow, StockSearchAndStatementThroughAccessibleActionsOnly)
{
    auto form = openMainWindow("DEMO");
    QTabWidget* tabs = form->host().tabs();

    QWidget* arama = byAccessibleName(form.get(), QStringLiteral("Arama"));
    ASSERT_NE(arama, nullptr);
    QAccessibleInterface* aramaA = QAccessible::queryAccessibleInterface(arama);
    // Typing goes through the editable-text interface: the whole current text, from 0 to
    // characterCount, is replaced with "FREN".
    ASSERT_NE(aramaA->editableTextInterface(), nullptr);
    aramaA->editableTextInterface()->replaceText(0, aramaA->textInterface()->characterCount(),
                                                 QStringLiteral("FREN"));
    EXPECT_EQ(aramaA->text(QAccessible::Value), QStringLiteral("FREN"));
    QWidget* stok = byAccessibleName(form.get(), QStringLiteral("Stok Listesi"));
    ASSERT_NE(stok, nullptr);
    // The stock grid must be empty before "Ara", so the rows that appear afterwards come from this
    // search.
    ASSERT_EQ(accessibleRows(stok), 0) << "nothing searched yet";
    ASSERT_TRUE(press(byAccessibleName(form.get(), QStringLiteral("Ara"))));
    EXPECT_TRUE(QTest::qWaitFor([&] { return accessibleRows(stok) > 0; }, 20000))
        << "the stock search fills its grid";

    ASSERT_TRUE(chooseTab(tabs, QStringLiteral("Ekstre")));
    QWidget* ekstre = byAccessibleName(form.get(), QStringLiteral("Cari Ekstre"));
    ASSERT_NE(ekstre, nullptr);
    // The statement grid stays empty until "Göster" is pressed; opening the tab alone loads
    // nothing.
    ASSERT_EQ(accessibleRows(ekstre), 0) << "the statement loads on \"Göster\" only";
    ASSERT_TRUE(press(byAccessibleName(form.get(), QStringLiteral("Göster"))));
    EXPECT_TRUE(QTest::qWaitFor([&] { return accessibleRows(ekstre) > 0; }, 20000))
        << "\"Göster\" fills the statement";
}

// An earlier order's detail through the accessibility interface alone: the tab pressed, the grid's
// pop-up menu opened by its "ShowMenu" action and "Siparişi İncele" pressed in it.
TEST_F(Flow, PreviousOrderDetailThroughTheGridsMenuAction)
{
    auto form = openMainWindow("DEMO");
    ASSERT_TRUE(chooseTab(form->host().tabs(), QStringLiteral("Önceki")));
    QWidget* grid = byAccessibleName(form.get(), QStringLiteral("Önceki Siparişler"));
    ASSERT_NE(grid, nullptr);
    // The previous-orders grid must have rows before its menu is opened.
    ASSERT_TRUE(QTest::qWaitFor([&] { return accessibleRows(grid) > 0; }, 20000));
    // The grid's pop-up menu is opened only through the showMenu accessible action, then the test
    // waits for it to become visible.
    ASSERT_TRUE(doAccessibleAction(QAccessible::queryAccessibleInterface(grid),
                                   QAccessibleActionInterface::showMenuAction()));
    auto* menu = qobject_cast<DataGrid*>(grid)->popupMenu();
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 5000));
    QAccessibleInterface* menuA = QAccessible::queryAccessibleInterface(menu);
    QAccessibleInterface* incele = nullptr;
    // The menu's accessible children are searched by name; if several match, the last one is kept.
    for (int i = 0; i < menuA->childCount(); ++i)
        if (menuA->child(i)->text(QAccessible::Name) == QStringLiteral("Siparişi İncele"))
            incele = menuA->child(i);
    ASSERT_NE(incele, nullptr);
    // detailRows stays -1 until the detail dialog's handler runs, and the wait below relies on
    // that.
    int detailRows = -1;
    whenShown<Tayrinti_siparis>([&](Tayrinti_siparis* d) {
        // detailRows tells below whether the rows came in time
        (void)QTest::qWaitFor([&] { return accessibleRows(d->cxGrid1) > 0; }, 10000);
        detailRows = accessibleRows(d->cxGrid1);
        // The detail dialog is rejected once its rows are counted, which returns control to the
        // menu action.
        d->reject();
    });
    ASSERT_TRUE(doAccessibleAction(incele, QAccessibleActionInterface::pressAction()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return detailRows >= 0; }, 20000)) << "the detail dialog opened";
    EXPECT_GT(detailRows, 0) << "it shows the order's lines";
}
