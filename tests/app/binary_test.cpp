// The real `kestrova` program against the reference server, driven from outside by the preloaded
// driver (driver/Driver.cpp): it must end with exit code 0 on its exit paths.
#include "AppTestSupport.h"
#include "common/IniFile.h"
#include "model/identity/Identity.h"
#include "remote/ServerConnection.h"
#include "remote/TServerMethods1Client.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrova;
using namespace kestrova::test;

namespace {

// Holds one program run: `finished` is false when the 60-second wait ran out and the process was
// killed, and `exitCode` stays -1 unless the process ended with a normal exit.
struct ProgramRun
{
    bool finished = false;
    int exitCode = -1;
    QString output;
};

// Each test object gets its own temporary home folder, while the reference server is one shared
// instance for all tests.
class Binary : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server().ok) << server().error.toStdString();
        ASSERT_TRUE(home.isValid());
    }
    static ReferenceServer& server() { return ReferenceServer::instance(); }

    // Writes `ayar.ini` under `home/config/kestrova`, inside the same `config` folder that `run`
    // sets as XDG_CONFIG_HOME, so each run sees only the login stored here.
    void remember(const QString& name, const QString& password)
    {
        const QString folder = home.filePath(QStringLiteral("config/kestrova"));
        QDir().mkpath(folder);
        IniFile ini(QDir(folder).filePath(QStringLiteral("ayar.ini")));
        writeLogin(ini, name, password, true);
        ASSERT_TRUE(ini.save());
    }

    // Starts the program offscreen with the driver library preloaded and the steps joined by ';'
    // in KESTROVA_DRIVE. KESTROVA_SERVER and KESTROVA_WEB are removed from the inherited
    // environment, so only the `--server` and `--web` arguments name the server.
    ProgramRun run(const QStringList& steps)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(KESTROVA_DRIVER_LIBRARY));
        env.insert(QStringLiteral("KESTROVA_DRIVE"), steps.join(u';'));
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.remove(QStringLiteral("KESTROVA_SERVER"));
        env.remove(QStringLiteral("KESTROVA_WEB"));
        p.setProcessEnvironment(env);
        // Merged channels put the driver's step reports and the program's errors into the one
        // `output` text used in failure messages.
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral(KESTROVA_PROGRAM), {QStringLiteral("--server"), server().hostPort(),
                                                   QStringLiteral("--web"), server().webBase()});
        ProgramRun r;
        r.finished = p.waitForFinished(60000);
        // After a timeout the process is killed and waited for again, so it is ended before the
        // QProcess is destroyed.
        if (!r.finished) {
            p.kill();
            p.waitForFinished();
        }
        // A crash gives -1, so it can never pass as exit code 0.
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.output = QString::fromUtf8(p.readAll());
        return r;
    }

    // The basket count the main window will see for `user` (with its first customer for a representative).
    int basketCount(const QString& user, bool representative)
    {
        // Asks the server directly over a separate connection for the same session the program
        // will get for this machine. For a representative it first selects the first customer from
        // a search with an empty text. It returns the first column of the first counter row, or -1
        // when there is no session, no customer or no counter row.
        ServerConnection c;
        c.setHostName(QStringLiteral("127.0.0.1"));
        c.setPort(server().port);
        EXPECT_TRUE(c.open());
        TServerMethods1Client client(c);
        auto session = client.BuyukGetir(GetMachineId());
        EXPECT_TRUE(session);
        if (!session)
            return -1;
        EXPECT_EQ(session->ADI(), user);
        if (representative) {
            MemTable list;
            EXPECT_TRUE(client.CariAra(*session, QString(), list));
            if (list.rowCount() == 0)
                return -1;
            session->setCARINO(qint32(list.intAt(0, list.columnIndex(u"CARINO"))));
        }
        MemTable counters;
        EXPECT_TRUE(client.BalonGetir(*session, counters));
        return counters.rowCount() > 0 ? int(counters.intAt(0, 0)) : -1;
    }

    QTemporaryDir home;
};

TEST_F(Binary, LoginExitsEndWithExitCodeZero)
{
    struct Case
    {
        const char* name;
        const char* user; // registered for this computer; empty: unknown computer
        QStringList steps;
    };
    // Each step list ends on the click expected to end the program.
    const Case cases[] = {
        {"Vazgeç", "DEMO", {QStringLiteral("click:girisform/Button2")}},
        {"unknown computer, request closed",
         "",
         {QStringLiteral("click:girisform/Button1"), QStringLiteral("click:kullanicikayit/kapat")}},
        {"customer selection cancelled",
         "TEMSILCI",
         {QStringLiteral("click:girisform/Button1"), QStringLiteral("click:seccari/vazgecbtn")}},
    };
    for (const Case& c : cases) {
        const QString user = QString::fromLatin1(c.user);
        // An empty user unregisters this machine, so the run meets an unregistered computer.
        if (user.isEmpty())
            server().unregisterMachine(GetMachineId());
        else
            ASSERT_TRUE(server().registerMachine(GetMachineId(), user));
        remember(user, QStringLiteral("1234"));
        const ProgramRun r = run(c.steps);
        ASSERT_TRUE(r.finished) << c.name << r.output.toStdString();
        EXPECT_EQ(r.exitCode, 0) << c.name << r.output.toStdString();
        // The check expects the zero-based index of the last step: with two steps, "step 1 done"
        // must appear in the output.
        EXPECT_TRUE(r.output.contains(QStringLiteral("step %1 done").arg(c.steps.size() - 1)))
            << c.name << r.output.toStdString();
    }
}

TEST_F(Binary, DealerAndRepresentativeSignInAndQuit)
{
    struct Case
    {
        const char* user;
        bool representative;
    };
    for (const Case& c : {Case{"DEMO", false}, Case{"TEMSILCI", true}}) {
        const QString user = QString::fromLatin1(c.user);
        ASSERT_TRUE(server().registerMachine(GetMachineId(), user));
        remember(user, QStringLiteral("1234"));
        // The basket is counted before the run because the tab step checks it. A count of 3 gives
        // the step "tab:Form1/3=Sepet".
        const int basket = basketCount(user, c.representative);
        ASSERT_GE(basket, 0);
        QStringList steps = {QStringLiteral("click:girisform/Button1")};
        if (c.representative)
            steps << QStringLiteral("click:seccari/sBitBtn2") << QStringLiteral("click:seccari/secbtn");
        // The window is filled: the counters are in the tab captions.
        steps << QStringLiteral("tab:Form1/%1=Sepet").arg(basket) << QStringLiteral("tab:Form1/=Yeni Stoklar")
              << QStringLiteral("close:Form1");
        // The "Hayır" step is added only for a non-empty basket; with zero, the step list goes
        // straight to the quit answer.
        if (basket > 0)
            steps << QStringLiteral("button:Hayır"); // do not check the basket
        steps << QStringLiteral("button:Evet");      // quit
        // The number of exit events is taken before the run, so afterwards exactly one new "çıkış"
        // event must have been recorded for this sign-out.
        const int exits = server().sessionEvents(QStringLiteral("çıkış"));
        const ProgramRun r = run(steps);
        ASSERT_TRUE(r.finished) << c.user << r.output.toStdString();
        EXPECT_EQ(r.exitCode, 0) << c.user << r.output.toStdString();
        EXPECT_TRUE(r.output.contains(QStringLiteral("step %1 done").arg(steps.size() - 1)))
            << r.output.toStdString();
        EXPECT_EQ(server().sessionEvents(QStringLiteral("çıkış")), exits + 1) << c.user;
    }
}

} // namespace
