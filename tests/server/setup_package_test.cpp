// The client's update package at the web port: its bytes, the SHA-256 announced at start and its
// version, read from the Debian package given with --setup-file.
#include "ServerFixture.h"
#include "server/http/SetupPackage.h"
#include "tests/support/DebFixture.h"

#include <QCryptographicHash>
#include <QFile>

using namespace kestrova;
using namespace kestrova::server;

namespace {

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

HttpResponse get(WebHandler& web, const QByteArray& target)
{
    HttpRequest r;
    r.method = "GET";
    r.target = target;
    return web.handle(r);
}

TEST(SetupPackage, DescribesDebianPackagesOnly)
{
    QTemporaryDir dir;
    const QString deb = test::makeDeb(dir.path(), QStringLiteral("k.deb"), QStringLiteral("kestrova"),
                                      QStringLiteral("25-1"));
    ASSERT_FALSE(deb.isEmpty());
    QString error;
    const SetupPackage p = describeSetupFile(deb, &error);
    EXPECT_TRUE(p.isDebian()) << error.toStdString();
    EXPECT_EQ(p.package, QStringLiteral("kestrova"));
    EXPECT_EQ(p.version, QStringLiteral("25-1"));
    EXPECT_EQ(p.sha256, QCryptographicHash::hash(bytesOf(deb), QCryptographicHash::Sha256).toHex());

    const QString exe = dir.filePath(QStringLiteral("KestrovaSetup.exe"));
    {
        QFile f(exe);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("MZ") + QByteArray(1000, '\x01'));
    }
    const SetupPackage installer = describeSetupFile(exe, &error);
    EXPECT_FALSE(installer.isDebian());
    EXPECT_EQ(installer.sha256.size(), 64); // read, but no package
    EXPECT_TRUE(error.contains(QStringLiteral("Debian"))) << error.toStdString();

    const SetupPackage missing = describeSetupFile(dir.filePath(QStringLiteral("none.deb")), &error);
    EXPECT_FALSE(missing.isDebian());
    EXPECT_TRUE(missing.sha256.isEmpty());
}

TEST(SetupPackage, WebPortServesThePackageItsSumAndVersion)
{
    kestrova::server::testing::ReferenceServer server;
    ASSERT_TRUE(server.ok) << server.lastError.toStdString();
    QTemporaryDir dir;
    const QString deb = test::makeDeb(dir.path(), QStringLiteral("kestrova_25.deb"),
                                      QStringLiteral("kestrova"), QStringLiteral("25"));
    ASSERT_FALSE(deb.isEmpty());
    WebHandler web(*server.methods, deb);
    // Nothing under /deb/ before a package is described, nor for a file that is not one.
    for (const QByteArray target :
         {"/deb/kestrova.deb", "/deb/kestrova.deb.sha256", "/deb/kestrova.deb.version"})
        EXPECT_EQ(get(web, target).status, 404) << target.constData();
    web.setSetupPackage(describeSetupFile(server.setupFile()));
    EXPECT_EQ(get(web, "/deb/kestrova.deb").status, 404);

    const SetupPackage package = describeSetupFile(deb);
    ASSERT_TRUE(package.isDebian());
    web.setSetupPackage(package);
    const HttpResponse version = get(web, "/deb/kestrova.deb.version");
    EXPECT_EQ(version.status, 200);
    EXPECT_EQ(version.body, "25\n");
    const HttpResponse sum = get(web, "/deb/kestrova.deb.sha256");
    EXPECT_EQ(sum.status, 200);
    EXPECT_EQ(sum.body, package.sha256 + "  kestrova.deb\n");
    const HttpResponse bytes = get(web, "/DEB/kestrova.deb"); // the web port's paths ignore case
    EXPECT_EQ(bytes.status, 200);
    EXPECT_EQ(bytes.contentType, "application/vnd.debian.binary-package");
    EXPECT_TRUE(bytes.body == bytesOf(deb));
    EXPECT_EQ(get(web, "/deb/other.deb").status, 404);
    // The installer's address serves the same file, as before.
    EXPECT_TRUE(get(web, "/exe/KestrovaSetup.exe").body == bytesOf(deb));

    // Damaged on disk after the start: the bytes served no longer have the announced sum.
    {
        QFile f(deb);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(10);
        f.write("X");
    }
    const QByteArray served = get(web, "/deb/kestrova.deb").body;
    EXPECT_NE(QCryptographicHash::hash(served, QCryptographicHash::Sha256).toHex(), package.sha256);
    EXPECT_EQ(get(web, "/deb/kestrova.deb.sha256").body, package.sha256 + "  kestrova.deb\n");
}

} // namespace
