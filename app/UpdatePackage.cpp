/*
 * Checks a downloaded client package before it is installed, and keeps a small record of an update
 * waiting to be applied. checkClientPackage runs its checks in order and stops at the first
 * failure: the file's SHA-256 from fileSha256 against the server's sum, then the Package and
 * Version fields read by dpkg-deb, then the version reduced by upstreamVersion against the
 * expected number. handOverPackage installs through pkexec and apt-get when both are found, and
 * otherwise passes the file to Shell::open. The pending update lives in guncelleme.ini in a given
 * folder, which the last three functions read, write and remove.
 */
#include "app/UpdatePackage.h"

#include "common/Shell.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

namespace kestrova {

namespace {
const QString kPendingFile = QStringLiteral("guncelleme.ini");
}

// Drops an epoch up to the first colon and a revision from the last dash: "2:412-1ubuntu1" gives
// "412", and "412" stays "412".
QString upstreamVersion(const QString& debianVersion)
{
    QString v = debianVersion.trimmed();
    if (const qsizetype colon = v.indexOf(u':'); colon >= 0)
        v = v.mid(colon + 1);
    if (const qsizetype dash = v.lastIndexOf(u'-'); dash >= 0)
        v = v.left(dash);
    return v;
}

QByteArray sha256FromLine(const QByteArray& text)
{
    // The hash must start the line, after optional blanks, and be followed by whitespace or the
    // line's end, as in sha256sum output; 65 hex digits in a row do not match. The result is
    // lowercase, or empty when nothing matches.
    static const QRegularExpression line(QStringLiteral("^\\s*([0-9A-Fa-f]{64})(\\s|$)"));
    const auto m = line.match(QString::fromLatin1(text));
    return m.hasMatch() ? m.captured(1).toLower().toLatin1() : QByteArray();
}

QByteArray fileSha256(const QString& path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Empty for an unreadable file. toHex gives lowercase, which is why the expected sum is
    // lowered before comparing.
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return {};
    return hash.result().toHex();
}

std::optional<DebFields> readDebFields(const QString& path, QString* error)
{
    const QString dpkgDeb = QStandardPaths::findExecutable(QStringLiteral("dpkg-deb"));
    if (dpkgDeb.isEmpty()) {
        if (error)
            *error = QStringLiteral("dpkg-deb bulunamadı");
        return std::nullopt;
    }
    QProcess p;
    // The -f option prints the named control fields as "Name: value" lines.
    p.start(dpkgDeb, {QStringLiteral("-f"), path, QStringLiteral("Package"), QStringLiteral("Version")});
    // Waits up to 30 seconds; a timeout, a crash or a non-zero exit all count as "not a Debian
    // package".
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("dosya bir Debian paketi değil (dpkg-deb: %1)")
                         .arg(QString::fromLocal8Bit(p.readAllStandardError()).trimmed());
        return std::nullopt;
    }
    DebFields fields;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        const qsizetype colon = line.indexOf(':');
        // Lines with no colon, or starting with one, are skipped. A field that is absent stays
        // empty in the result.
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed();
        const QString value = QString::fromUtf8(line.mid(colon + 1).trimmed());
        if (name == "Package")
            fields.package = value;
        else if (name == "Version")
            fields.version = value;
    }
    return fields;
}

QString checkClientPackage(const QString& path, const QByteArray& expectedSha256, int expectedVersion)
{
    const QByteArray sum = fileSha256(path);
    if (sum.isEmpty())
        return QStringLiteral("İndirilen paket okunamadı.");
    // An empty expected sum never matches, so a package without a sum from the server is refused.
    if (expectedSha256.isEmpty() || sum != expectedSha256.toLower())
        return QStringLiteral("Paketin SHA-256 özeti sunucunun bildirdiğiyle aynı değil; "
                              "dosya yolda ya da sunucuda bozulmuş.");
    QString error;
    const auto fields = readDebFields(path, &error);
    if (!fields)
        return QStringLiteral("İndirilen paket okunamadı: ") + error;
    if (fields->package != kClientPackageName)
        return QStringLiteral("İndirilen paket \"%1\", beklenen \"%2\".")
            .arg(fields->package, kClientPackageName.toString());
    // The whole upstream version must equal the number: "1:412-3" passes for 412, "412.1-1" does
    // not.
    if (upstreamVersion(fields->version) != QString::number(expectedVersion))
        return QStringLiteral("İndirilen paketin sürümü %1, sunucunun istediği %2.")
            .arg(fields->version)
            .arg(expectedVersion);
    // An empty string means every check passed; any other value is a message for the user.
    return {};
}

bool handOverPackage(const QString& path)
{
    const QString pkexec = QStandardPaths::findExecutable(QStringLiteral("pkexec"));
    const QString aptGet = QStandardPaths::findExecutable(QStringLiteral("apt-get"));
    if (!pkexec.isEmpty() && !aptGet.isEmpty())
        return Shell::instance().open(pkexec,
                                      {aptGet, QStringLiteral("install"), QStringLiteral("-y"), path});
    return Shell::instance().open(path);
}

std::optional<PendingUpdate> readPendingUpdate(const QString& folder)
{
    const QString file = QDir(folder).filePath(kPendingFile);
    if (!QFile::exists(file))
        return std::nullopt;
    QSettings ini(file, QSettings::IniFormat);
    PendingUpdate p;
    p.version = ini.value(QStringLiteral("surum")).toInt();
    p.file = ini.value(QStringLiteral("dosya")).toString();
    // A missing or non-numeric surum reads as 0, so that, like an empty dosya, makes the record
    // count as absent.
    if (p.version <= 0 || p.file.isEmpty())
        return std::nullopt;
    return p;
}

bool writePendingUpdate(const QString& folder, const PendingUpdate& update)
{
    QSettings ini(QDir(folder).filePath(kPendingFile), QSettings::IniFormat);
    ini.setValue(QStringLiteral("surum"), update.version);
    ini.setValue(QStringLiteral("dosya"), update.file);
    ini.sync();
    // sync() writes the file now, so status() reports whether it could be written.
    return ini.status() == QSettings::NoError;
}

void clearPendingUpdate(const QString& folder)
{
    // When the file is absent, QFile::remove returns false, and that result is ignored.
    QFile::remove(QDir(folder).filePath(kPendingFile));
}

} // namespace kestrova
