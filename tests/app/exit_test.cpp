// The flows that end the process: each runs in a death-test child (a re-executed copy of this test
// program) and must end it with exit code 0. What the child did is read back from the reference
// server's database and from the file the recording shell writes.
#include "AppTestSupport.h"
#include "tests/support/DebFixture.h"
#include "app/TForm1.h"
#include "app/Tdosyaindir.h"
#include "app/Tgirisform.h"
#include "app/Tkullanicikayit.h"
#include "app/Tseccari.h"
#include "common/Folders.h"
#include "common/IniFile.h"
#include "common/MessageDialog.h"
#include "model/identity/Identity.h"
#include "remote/ServerConnection.h"
#include "remote/testing/LocalResponder.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>

using namespace kestrova;
using namespace kestrova::test;

namespace {

// A child that waits on something that never comes must not hang the test run.
void watchdog()
{
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::seconds(60));
        std::_Exit(97);
    }).detach();
}

class Exit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        isChild();
        qunsetenv("XDG_CACHE_HOME"); // the cache folder is the test home's
        path = qgetenv("PATH");
        ASSERT_TRUE(ReferenceServer::instance().ok) << ReferenceServer::instance().error.toStdString();
        prepareClient();
        shellLog = QDir(sharedFolder("shell"))
                       .filePath(QStringLiteral("%1.log").arg(QString::fromLatin1(
                           ::testing::UnitTest::GetInstance()->current_test_info()->name())));
        shell = std::make_unique<RecordingShell>(shellLog);
        Shell::setInstance(shell.get());
    }
    void TearDown() override
    {
        Shell::setInstance(nullptr);
        Tdosyaindir::setKind(Tdosyaindir::Kind::DebianPackage);
        qputenv("PATH", path);
    }

    // Only the parent starts from a clean slate; the child must see what the parent prepared.
    static bool isChild()
    {
        // The parent leaves its process id in the environment, which the child inherits.
        const qint64 parent = qEnvironmentVariableIntValue("KESTROVA_TEST_PARENT");
        if (parent == 0) {
            qputenv("KESTROVA_TEST_PARENT", QByteArray::number(QCoreApplication::applicationPid()));
            return false;
        }
        return parent != QCoreApplication::applicationPid();
    }
    void cleanShellLog()
    {
        if (!isChild())
            QFile::remove(shellLog);
    }
    void remember(const QString& name, const QString& password)
    {
        IniFile ini(SettingsFilePath());
        writeLogin(ini, name, password, true);
        ASSERT_TRUE(ini.save());
    }
    void useServer(const ReferenceServer& server)
    {
        qputenv("KESTROVA_SERVER", server.hostPort().toUtf8());
        qputenv("KESTROVA_WEB", server.webBase().toUtf8());
    }
    // A server that asks for client version 25 and serves a package of version 24, this computer
    // registered for DEMO, an empty cache and a PATH without pkexec.
    void useServerOfPackage24()
    {
        ReferenceServer& server =
            ReferenceServer::shared("deb24", {QStringLiteral("--client-version"), QStringLiteral("25"),
                                              QStringLiteral("--setup-file"), deb("kestrova_24.deb", "24")});
        ASSERT_TRUE(server.ok) << server.error.toStdString();
        ASSERT_TRUE(server.registerMachine(GetMachineId(), QStringLiteral("DEMO")));
        useServer(server);
        usePath(false);
        emptyCache();
        cleanShellLog();
    }

    // The update package: the cache folder it goes to, emptied by the parent only.
    static QString cache() { return CacheFolder(); }
    static QStringList cacheFiles() { return QDir(cache()).entryList(QDir::Files | QDir::Hidden); }
    static void emptyCache()
    {
        if (!isChild())
            QDir(cache()).removeRecursively();
    }
    // A PATH of only what the update runs: dpkg-deb (and the tar it calls), and with `pkexec` a
    // pkexec and an apt-get that do nothing; so a pkexec of this machine is never found.
    static QString usePath(bool pkexec)
    {
        const QString bin = sharedFolder(pkexec ? "bin-pkexec" : "bin-plain");
        for (const char* tool : {"dpkg-deb", "tar", "rm", "dpkg", "xz", "zstd", "gzip", "sh"}) {
            const QString real = QStandardPaths::findExecutable(QString::fromLatin1(tool));
            if (!real.isEmpty())
                QFile::link(real, QDir(bin).filePath(QString::fromLatin1(tool)));
        }
        if (pkexec) {
            for (const char* tool : {"pkexec", "apt-get"}) {
                QFile f(QDir(bin).filePath(QString::fromLatin1(tool)));
                if (!f.exists() && f.open(QIODevice::WriteOnly)) {
                    f.write("#!/bin/sh\nexit 0\n");
                    f.close();
                    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
                }
            }
        }
        qputenv("PATH", bin.toUtf8());
        return bin;
    }
    // The test's packages, made once by the parent.
    static QString deb(const char* file, const char* version)
    {
        const QString folder = sharedFolder("debs");
        const QString path = QDir(folder).filePath(QString::fromLatin1(file));
        if (!isChild() && !QFile::exists(path))
            makeDeb(folder, QString::fromLatin1(file), QStringLiteral("kestrova"),
                    QString::fromLatin1(version), 2048);
        return path;
    }
    static QByteArray bytesOf(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QString shellLog;
    std::unique_ptr<RecordingShell> shell;
    QByteArray path;
};

TEST_F(Exit, LoginCancelled)
{
    EXPECT_EXIT(
        {
            watchdog();
            whenShown<Tgirisform>([](Tgirisform* d) { d->Button2->click(); });
            TForm1 form;
            std::_Exit(3); // never reached: the main window is not created
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(Exit, LoginClosedByTheCloseBox)
{
    EXPECT_EXIT(
        {
            watchdog();
            whenShown<Tgirisform>([](Tgirisform* d) { d->reject(); });
            TForm1 form;
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(Exit, UnknownComputerGetsTheAccountRequestThenTheProcessEnds)
{
    ReferenceServer& server = ReferenceServer::instance();
    server.unregisterMachine(GetMachineId());
    const int mails = int(server.mailSubjects().size());
    EXPECT_EXIT(
        {
            watchdog();
            whenShown<Tgirisform>([](Tgirisform* d) { d->Button1Click(); });
            whenShown<Tkullanicikayit>([](Tkullanicikayit* d) {
                if (d->durum() != Tkullanicikayit::tyeni ||
                    d->windowTitle() != QStringLiteral("B2B İstek Formu"))
                    std::_Exit(4);
                const QList<QLineEdit*> fields = {d->firmaadi,     d->adres1,  d->ilce,
                                                  d->sehir,        d->telefon, d->yetkili,
                                                  d->kullaniciadi, d->sifre,   d->mail};
                for (QLineEdit* f : fields)
                    f->setText(QStringLiteral("YENİ BAYİ"));
                MessageDialog::setNextAnswer(mrOk);
                d->GonderClick();
                // The dialog does not close while the request is out.
                if (!QTest::qWaitFor([d] { return !d->busy(); }, 30000))
                    std::_Exit(5);
                d->KapatClick();
            });
            TForm1 form;
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(0), "");
    const QStringList subjects = server.mailSubjects();
    ASSERT_EQ(subjects.size(), mails + 1);
    EXPECT_EQ(subjects.last(), QStringLiteral("B2B Yeni Kullanıcı İstek"));
}

TEST_F(Exit, ForgottenPasswordIsSentThenTheProcessEnds)
{
    ReferenceServer& server = ReferenceServer::instance();
    ASSERT_TRUE(server.registerMachine(GetMachineId(), QStringLiteral("DEMO")));
    const int mails = int(server.mailSubjects().size());
    EXPECT_EXIT(
        {
            watchdog();
            MessageDialog::setNextAnswer(mrOk);
            whenShown<Tgirisform>([](Tgirisform* d) { d->tussifreunuttum->click(); });
            TForm1 form;
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(0), "");
    const QStringList subjects = server.mailSubjects();
    ASSERT_EQ(subjects.size(), mails + 1);
    EXPECT_EQ(subjects.last(), QStringLiteral("Şifre Unutma Bilgilendirme"));
    // The account card's user name and password travel in the request.
    EXPECT_TRUE(server.mailContents().last().contains(QStringLiteral("DEMO")));
}

TEST_F(Exit, RepresentativeCancelsTheCustomerSelection)
{
    ASSERT_TRUE(ReferenceServer::instance().registerMachine(GetMachineId(), QStringLiteral("TEMSILCI")));
    remember(QStringLiteral("TEMSILCI"), QStringLiteral("1234"));
    EXPECT_EXIT(
        {
            watchdog();
            whenShown<Tgirisform>([](Tgirisform* d) { d->Button1Click(); });
            whenShown<Tseccari>([](Tseccari* d) { d->vazgecbtn->click(); });
            TForm1 form;
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(Exit, OtherServerVersionsDownloadAndStartTheInstaller)
{
    Tdosyaindir::setKind(Tdosyaindir::Kind::Installer);
    for (const char* version : {"23", "25"}) {
        ReferenceServer& server = ReferenceServer::shared(
            version, {QStringLiteral("--client-version"), QString::fromLatin1(version)});
        ASSERT_TRUE(server.ok) << server.error.toStdString();
        ASSERT_TRUE(server.registerMachine(GetMachineId(), QStringLiteral("DEMO")));
        useServer(server);
        cleanShellLog();
        const QString installer = QDir(DocumentsFolder()).filePath(QStringLiteral("KestrovaSetup.exe"));
        if (!isChild()) {
            // A leftover from an earlier update is replaced.
            QDir().mkpath(DocumentsFolder());
            QFile old(installer);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("eski");
        }
        EXPECT_EXIT(
            {
                watchdog();
                whenShown<Tgirisform>([](Tgirisform* d) { d->Button1Click(); });
                whenShown<Tdosyaindir>([version](Tdosyaindir* d) {
                    if (!d->sLabel1->text().endsWith(
                            QStringLiteral("Version: %1-24").arg(QLatin1String(version))))
                        std::_Exit(5);
                });
                TForm1 form;
                std::_Exit(3);
            },
            ::testing::ExitedWithCode(0), "")
            << version;
        EXPECT_EQ(shell->lines(), QStringList{installer + QStringLiteral("|/silent")}) << version;
        QFile saved(installer);
        QFile served(server.setupFile);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        ASSERT_TRUE(served.open(QIODevice::ReadOnly));
        EXPECT_TRUE(saved.readAll() == served.readAll()) << version;
    }
}

TEST_F(Exit, FailedDownloadIsNeverStarted)
{
    Tdosyaindir::setKind(Tdosyaindir::Kind::Installer);
    ReferenceServer& server =
        ReferenceServer::shared("25", {QStringLiteral("--client-version"), QStringLiteral("25")});
    ASSERT_TRUE(server.ok) << server.error.toStdString();
    ASSERT_TRUE(server.registerMachine(GetMachineId(), QStringLiteral("DEMO")));
    useServer(server);
    cleanShellLog();
    const QString installer = QDir(DocumentsFolder()).filePath(QStringLiteral("KestrovaSetup.exe"));
    QFile::remove(installer);
    struct Case
    {
        const char* name;
        QString web;
    };
    const Case cases[] = {
        {"error status", server.webBase() + QStringLiteral("yok/")}, // 404 page
        {"no server", QStringLiteral("http://127.0.0.1:1/")},        // connection refused
    };
    for (const Case& c : cases) {
        qputenv("KESTROVA_WEB", c.web.toUtf8());
        EXPECT_EXIT(
            {
                watchdog();
                MessageDialog::setNextAnswer(mrOk);
                whenShown<Tgirisform>([](Tgirisform* d) { d->Button1Click(); });
                TForm1 form;
                std::_Exit(3);
            },
            ::testing::ExitedWithCode(0), "")
            << c.name;
        EXPECT_TRUE(shell->lines().isEmpty()) << c.name;
        EXPECT_FALSE(QFile::exists(installer)) << c.name;
    }
}

TEST_F(Exit, ClosingTheUpdateEndsTheProcessInsteadOfSigningIn)
{
    ReferenceServer& server =
        ReferenceServer::shared("25", {QStringLiteral("--client-version"), QStringLiteral("25")});
    ASSERT_TRUE(server.ok) << server.error.toStdString();
    ASSERT_TRUE(server.registerMachine(GetMachineId(), QStringLiteral("DEMO")));
    useServer(server);
    // Right name and password: a dialog that handed back would let the outdated client in.
    remember(QStringLiteral("DEMO"), QStringLiteral("1234"));
    cleanShellLog();
    const std::function<void(Tdosyaindir*)> closings[] = {
        [](Tdosyaindir* d) { QTest::keyClick(d, Qt::Key_Escape); },
        [](Tdosyaindir* d) { d->close(); }, // the close box
    };
    for (const auto& closing : closings) {
        EXPECT_EXIT(
            {
                watchdog();
                // A download host that takes the request and never answers: only the closing ends it.
                QTcpServer silent;
                if (!silent.listen(QHostAddress::LocalHost))
                    std::_Exit(4);
                qputenv("KESTROVA_WEB",
                        QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort()).toUtf8());
                MessageDialog::setNextAnswer(mrOk);
                whenShown<Tgirisform>([](Tgirisform* d) { d->Button1Click(); });
                whenShown<Tdosyaindir>(
                    [closing](Tdosyaindir* d) { QTimer::singleShot(200, d, [d, closing] { closing(d); }); });
                TForm1 form;
                std::_Exit(3); // signed in with the old version
            },
            ::testing::ExitedWithCode(0), "");
    }
    EXPECT_TRUE(shell->lines().isEmpty()); // no installer started
}

TEST_F(Exit, PackageUpdateIsCheckedAndHandedOver)
{
    const QString package = deb("kestrova_25.deb", "25");
    ASSERT_TRUE(QFile::exists(package));
    ReferenceServer& server =
        ReferenceServer::shared("deb25", {QStringLiteral("--client-version"), QStringLiteral("25"),
                                          QStringLiteral("--setup-file"), package});
    ASSERT_TRUE(server.ok) << server.error.toStdString();
    ASSERT_TRUE(server.registerMachine(GetMachineId(), QStringLiteral("DEMO")));
    useServer(server);
    const QString cached = QDir(cache()).filePath(QStringLiteral("kestrova_25.deb"));

    // Handed to pkexec + apt-get where they are, else to the desktop's handler of .deb files.
    for (const bool pkexec : {false, true}) {
        emptyCache();
        cleanShellLog();
        const QString bin = usePath(pkexec);
        EXPECT_EXIT(
            {
                watchdog();
                MessageDialog::setNextAnswer(mrOk); // what happens and where the file is
                whenShown<Tgirisform>([](Tgirisform* d) { d->Button1Click(); });
                TForm1 form;
                std::_Exit(3);
            },
            ::testing::ExitedWithCode(0), "Dosya: .*kestrova_25\\.deb")
            << pkexec;
        const QString expected = pkexec ? QStringList{QDir(bin).filePath(QStringLiteral("pkexec")),
                                                      QDir(bin).filePath(QStringLiteral("apt-get")),
                                                      QStringLiteral("install"), QStringLiteral("-y"), cached}
                                              .join(u'|')
                                        : cached;
        EXPECT_EQ(shell->lines(), QStringList{expected}) << pkexec;
        EXPECT_TRUE(bytesOf(cached) == bytesOf(package)) << pkexec;
    }

    // The next start of the still outdated client says so instead of downloading again; "No" ends it.
    const QDateTime handedOver = QFileInfo(cached).lastModified();
    cleanShellLog();
    EXPECT_EXIT(
        {
            watchdog();
            MessageDialog::setNextAnswer(mrNo);
            whenShown<Tgirisform>([](Tgirisform* d) { d->Button1Click(); });
            TForm1 form;
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(0), "kurulmam.*kestrova_25\\.deb");
    EXPECT_TRUE(shell->lines().isEmpty());
    EXPECT_EQ(QFileInfo(cached).lastModified(), handedOver);
    // "Yes" hands the same file over again, after checking it against the server's sum.
    EXPECT_EXIT(
        {
            watchdog();
            MessageDialog::setNextAnswer(mrYes);
            MessageDialog::setNextAnswer(mrOk);
            whenShown<Tgirisform>([](Tgirisform* d) { d->Button1Click(); });
            TForm1 form;
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(0), "kurulmam.*Dosya: .*kestrova_25\\.deb");
    EXPECT_EQ(shell->lines().size(), 1);
    EXPECT_EQ(QFileInfo(cached).lastModified(), handedOver);

    // A package damaged on the server after its sum was announced is refused and deleted.
    emptyCache();
    cleanShellLog();
    if (!isChild()) {
        QFile file(package);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.seek(file.size() - 100);
        const char byte = file.peek(1).at(0);
        file.write(QByteArray(1, char(byte ^ 0x5a)));
    }
    EXPECT_EXIT(
        {
            watchdog();
            MessageDialog::setNextAnswer(mrOk);
            whenShown<Tgirisform>([](Tgirisform* d) { d->Button1Click(); });
            TForm1 form;
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(0), "SHA-256.*silindi");
    EXPECT_TRUE(shell->lines().isEmpty());
    EXPECT_EQ(cacheFiles(), QStringList{});
}

// A web host of the test's own that announces `version` and `sum`, serves `body` (or cuts it), and
// writes down the session header of every request.
kestrova::testing::Handler packageHost(QByteArray version, QByteArray sum, QByteArray body, bool cut,
                                       QString log)
{
    return [=](const kestrova::testing::RawRequest& r) {
        QFile f(log);
        if (f.open(QIODevice::Append))
            f.write(QByteArray::fromStdString(r.target) + ' ' + QByteArray::fromStdString(r.pragma) + '\n');
        if (r.target == "/deb/kestrova.deb.version")
            return kestrova::testing::CannedAnswer(200, "text/plain", version.toStdString() + "\n");
        if (r.target == "/deb/kestrova.deb.sha256")
            return kestrova::testing::CannedAnswer(200, "text/plain",
                                                   sum.toStdString() + "  kestrova.deb\n");
        if (r.target == "/deb/kestrova.deb")
            return kestrova::testing::CannedAnswer(200, "application/vnd.debian.binary-package",
                                                   body.toStdString(),
                                                   cut ? kestrova::testing::CannedAnswer::Mode::DropMidBody
                                                       : kestrova::testing::CannedAnswer::Mode::Normal);
        return kestrova::testing::CannedAnswer(404, "text/plain", "yok");
    };
}

// In the death test's child: signs in, as the remembered login does, with the web pages and the
// update package served by a host of the test's own; the update's end ends the process.
[[noreturn]] void signInWithWebHost(kestrova::testing::Handler handler)
{
    watchdog();
    kestrova::testing::LocalResponder host(std::move(handler));
    qputenv("KESTROVA_WEB", QStringLiteral("http://127.0.0.1:%1/").arg(host.port()).toUtf8());
    MessageDialog::setNextAnswer(mrOk);
    whenShown<Tgirisform>([](Tgirisform* d) { d->Button1Click(); });
    TForm1 form;
    std::_Exit(3);
}

TEST_F(Exit, PackageOfAnotherVersionIsRefused)
{
    const QString older = deb("kestrova_24.deb", "24");
    ASSERT_TRUE(QFile::exists(older));
    ASSERT_NO_FATAL_FAILURE(useServerOfPackage24());
    // The server itself says its package is version 24: nothing is downloaded.
    EXPECT_EXIT(
        {
            watchdog();
            MessageDialog::setNextAnswer(mrOk);
            whenShown<Tgirisform>([](Tgirisform* d) { d->Button1Click(); });
            TForm1 form;
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(0), "paketi \"24\" s");
    EXPECT_EQ(cacheFiles(), QStringList{});

    // A host that claims version 25 for a package that is 24 inside: dpkg-deb's fields decide.
    const QString requests = QDir(sharedFolder("requests")).filePath(QStringLiteral("lying.log"));
    if (!isChild())
        QFile::remove(requests);
    const QByteArray body = bytesOf(older);
    const QByteArray sum = QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex();
    EXPECT_EXIT(
        signInWithWebHost(packageHost("25", sum, body, false, requests)),
        ::testing::ExitedWithCode(0), "24, sunucunun istedi.* 25.*silindi");
    EXPECT_TRUE(shell->lines().isEmpty());
    EXPECT_EQ(cacheFiles(), QStringList{});
    // Every request of the update carried the signed-in session of the run.
    const QStringList lines = QString::fromUtf8(bytesOf(requests)).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    for (const QString& line : lines)
        EXPECT_TRUE(line.contains(QStringLiteral(" dssession="))) << line.toStdString();
}

TEST_F(Exit, InterruptedPackageDownloadLeavesNothing)
{
    const QString package = deb("kestrova_25_cut.deb", "25");
    ASSERT_NO_FATAL_FAILURE(useServerOfPackage24());
    if (!isChild()) {
        // A piece left by a process that ended in the middle of an earlier download.
        QDir().mkpath(cache());
        QFile old(QDir(cache()).filePath(QStringLiteral("kestrova_25.deb.part")));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("yarim");
    }
    const QByteArray body = bytesOf(package);
    ASSERT_FALSE(body.isEmpty());
    const QString cutLog = QDir(sharedFolder("requests")).filePath(QStringLiteral("cut.log"));
    const QByteArray sum = QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex();
    EXPECT_EXIT(
        signInWithWebHost(packageHost("25", sum, body, true, cutLog)),
        ::testing::ExitedWithCode(0), "Hata Olu");
    EXPECT_TRUE(shell->lines().isEmpty());
    EXPECT_EQ(cacheFiles(), QStringList{});
}

TEST_F(Exit, QuittingSendsOneExitNotice)
{
    ReferenceServer& server = ReferenceServer::instance();
    ASSERT_TRUE(server.registerMachine(GetMachineId(), QStringLiteral("DEMO")));
    remember(QStringLiteral("DEMO"), QStringLiteral("1234"));
    const int exits = server.sessionEvents(QStringLiteral("çıkış"));
    EXPECT_EXIT(
        {
            watchdog();
            whenShown<Tgirisform>([](Tgirisform* d) { d->Button1Click(); });
            TForm1 form;
            form.show();
            if (!QTest::qWaitFor([&] { return form.startupDone(); }, 30000))
                std::_Exit(6);
            form.setSepettevar(true);
            MessageDialog::setNextAnswer(mrNo);  // do not check the basket
            MessageDialog::setNextAnswer(mrYes); // quit
            form.G1Click();
            form.close(); // a second close while the notice is on its way asks nothing and sends nothing
            if (MessageDialog::shown().size() != 2 || form.isVisible())
                std::_Exit(7);
            QTest::qWait(30000);
            std::_Exit(3); // the notice's completion ends the process before this
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(server.sessionEvents(QStringLiteral("çıkış")), exits + 1);
}

TEST_F(Exit, QuittingWithoutAServerStillEnds)
{
    ReferenceServer& server = ReferenceServer::instance();
    ASSERT_TRUE(server.registerMachine(GetMachineId(), QStringLiteral("DEMO")));
    remember(QStringLiteral("DEMO"), QStringLiteral("1234"));
    EXPECT_EXIT(
        {
            watchdog();
            whenShown<Tgirisform>([](Tgirisform* d) { d->Button1Click(); });
            TForm1 form;
            if (!QTest::qWaitFor([&] { return form.startupDone(); }, 30000))
                std::_Exit(6);
            form.bagc().setPort(1); // the server is gone
            MessageDialog::setNextAnswer(mrYes);
            form.setSepettevar(false);
            form.G1Click();
            QTest::qWait(30000);
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
