// The checks of a downloaded update package and its hand-over to the system's installer.
#include "tests/support/DebFixture.h"
#include "app/UpdatePackage.h"
#include "common/Shell.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrova;

namespace {

TEST(UpdatePackage, UpstreamVersion)
{
    // An epoch up to ':' and a revision after '-' are dropped and surrounding white space is
    // trimmed: "1:25-2" gives "25", " 25\n" gives "25", and an empty string stays empty.
    const std::pair<const char*, const char*> cases[] = {
        {"25", "25"}, {"25-1", "25"}, {"1:25-2", "25"}, {"25.1-3", "25.1"}, {" 25\n", "25"}, {"", ""},
    };
    for (const auto& [debian, upstream] : cases)
        EXPECT_EQ(upstreamVersion(QString::fromLatin1(debian)), QString::fromLatin1(upstream)) << debian;
}

TEST(UpdatePackage, SumFromSha256sumLine)
{
    // Sixty-four 'a' characters have the shape of a valid lower-case hex digest.
    const QByteArray sum(64, 'a');
    // Only a first field of exactly 64 hex digits is taken, and it is returned in lower case; any
    // other length, non-hex text or empty input gives an empty result.
    const std::pair<QByteArray, QByteArray> cases[] = {
        {sum + "  kestrova.deb\n", sum},
        {sum.toUpper() + "  kestrova.deb", sum}, // compared in lower case
        {sum, sum},
        {sum.left(63) + "  kestrova.deb", {}}, // too short
        {sum + "0  kestrova.deb", {}},         // too long
        {QByteArray(64, 'g'), {}},             // not hex
        {"<html>404</html>", {}},
        {{}, {}},
    };
    for (const auto& [line, expected] : cases)
        EXPECT_EQ(sha256FromLine(line), expected) << line.constData();
}

// Each test gets a new temporary folder, which QTemporaryDir removes again when the test ends.
class PackageCheck : public ::testing::Test
{
protected:
    QTemporaryDir dir;
};

TEST_F(PackageCheck, SumNameAndVersionMustAllMatch)
{
    const QString good = test::makeDeb(dir.path(), QStringLiteral("good.deb"), QStringLiteral("kestrova"),
                                       QStringLiteral("25"));
    const QString revision = test::makeDeb(dir.path(), QStringLiteral("rev.deb"), QStringLiteral("kestrova"),
                                           QStringLiteral("1:25-3"));
    const QString server = test::makeDeb(dir.path(), QStringLiteral("server.deb"),
                                         QStringLiteral("kestrova-server"), QStringLiteral("25"));
    const QString older = test::makeDeb(dir.path(), QStringLiteral("older.deb"), QStringLiteral("kestrova"),
                                        QStringLiteral("24"));
    // An empty path means a package could not be built, and the cases below would have nothing to
    // check.
    ASSERT_FALSE(good.isEmpty() || revision.isEmpty() || server.isEmpty() || older.isEmpty());
    const QString notDeb = dir.filePath(QStringLiteral("not.deb"));
    {
        QFile f(notDeb);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("MZ this is no Debian package");
    }
    const QByteArray goodSum = fileSha256(good);
    ASSERT_EQ(goodSum.size(), 64);
    QByteArray otherSum = goodSum;
    // Changing only the first hex digit, to '1' if it was '0' and to '0' otherwise, gives a sum
    // that is still valid hex but never equal to the real one.
    otherSum[0] = otherSum[0] == '0' ? '1' : '0';

    struct Case
    {
        const char* name;
        QString file;
        QByteArray sum;
        const char* problem; // empty: accepted
    };
    const Case cases[] = {
        {"good", good, goodSum, ""},
        {"sum in upper case", good, goodSum.toUpper(), ""},
        {"epoch and revision", revision, fileSha256(revision), ""},
        {"other sum", good, otherSum, "SHA-256"},
        {"no sum announced", good, {}, "SHA-256"},
        {"other package", server, fileSha256(server), "\"kestrova-server\""},
        {"older version", older, fileSha256(older), "sürümü 24, sunucunun istediği 25"},
        {"no Debian package", notDeb, fileSha256(notDeb), "Debian paketi değil"},
        {"missing file", dir.filePath(QStringLiteral("none.deb")), goodSum, "okunamadı"},
    };
    for (const Case& c : cases) {
        // The 25 is the version the server asks for. An empty result means the package was
        // accepted; otherwise the text names the check that failed. The "1:25-3" case passes, so
        // the version is compared without its epoch and revision.
        const QString problem = checkClientPackage(c.file, c.sum, 25);
        // An empty problem string marks a case that must be accepted.
        if (*c.problem == 0)
            EXPECT_TRUE(problem.isEmpty()) << c.name << ": " << problem.toStdString();
        else
            EXPECT_TRUE(problem.contains(QString::fromUtf8(c.problem)))
                << c.name << ": " << problem.toStdString();
    }
}

// Records each call as the target and its arguments joined with '|' and reports success, so the
// hand-over can be checked without starting anything.
class Recorder final : public Shell
{
public:
    bool open(const QString& target, const QStringList& arguments) override
    {
        calls << (QStringList{target} + arguments).join(u'|');
        return true;
    }
    QStringList calls;
};

TEST(UpdatePackage, HandOverUsesPkexecWhereThereIsOne)
{
    QTemporaryDir dir;
    const QString withPkexec = dir.filePath(QStringLiteral("with"));
    const QString without = dir.filePath(QStringLiteral("without"));
    QDir().mkpath(withPkexec);
    QDir().mkpath(without);
    // Both scripts exit 0 and are made executable so that a search of PATH finds them; the second
    // folder stays empty.
    for (const QString& name : {QStringLiteral("pkexec"), QStringLiteral("apt-get")}) {
        QFile f(QDir(withPkexec).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nexit 0\n");
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    }
    // PATH is saved here and restored afterwards together with the shell instance, so later tests
    // do not see the recorder.
    const QByteArray path = qgetenv("PATH");
    Recorder shell;
    Shell::setInstance(&shell);
    const QString deb = QStringLiteral("/home/u/.cache/kestrova/kestrova_25.deb");
    qputenv("PATH", withPkexec.toUtf8());
    // With pkexec on PATH, apt-get install -y runs under pkexec on the package; without pkexec,
    // the package file itself is opened.
    EXPECT_TRUE(handOverPackage(deb));
    qputenv("PATH", without.toUtf8());
    EXPECT_TRUE(handOverPackage(deb));
    qputenv("PATH", path);
    Shell::setInstance(nullptr);
    ASSERT_EQ(shell.calls.size(), 2);
    EXPECT_EQ(shell.calls[0], QDir(withPkexec).filePath(QStringLiteral("pkexec")) + u'|' +
                                  QDir(withPkexec).filePath(QStringLiteral("apt-get")) +
                                  QStringLiteral("|install|-y|") + deb);
    EXPECT_EQ(shell.calls[1], deb); // the desktop's handler of .deb files
}

TEST(UpdatePackage, PendingUpdateIsRemembered)
{
    QTemporaryDir dir;
    // No record in the folder reads as an empty optional.
    EXPECT_FALSE(readPendingUpdate(dir.path()));
    ASSERT_TRUE(writePendingUpdate(dir.path(), {25, QStringLiteral("/c/kestrova_25.deb")}));
    const auto read = readPendingUpdate(dir.path());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->version, 25);
    EXPECT_EQ(read->file, QStringLiteral("/c/kestrova_25.deb"));
    clearPendingUpdate(dir.path());
    EXPECT_FALSE(readPendingUpdate(dir.path()));
    // A damaged record is no record.
    QFile f(dir.filePath(QStringLiteral("guncelleme.ini")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[General]\nsurum=abc\n");
    f.close();
    EXPECT_FALSE(readPendingUpdate(dir.path()));
}

} // namespace
