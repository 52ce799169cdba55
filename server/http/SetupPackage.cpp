/*
 * Describes an update package file for announcing it: hashes the whole file with SHA-256, then
 * runs dpkg-deb to read its Package and Version control fields. Each failure returns the result
 * filled so far and, when `error` is given, writes the reason there; the fields left empty make
 * isDebian() false.
 */
#include "server/http/SetupPackage.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace kestrova::server {

SetupPackage describeSetupFile(const QString& file, QString* error)
{
    SetupPackage p;
    p.file = file;
    // Returns a copy of `p` as filled so far, so a file that hashed but has no control data keeps
    // its sha256 and only isDebian() turns it down.
    auto failed = [&](const QString& why) {
        if (error)
            *error = why;
        return p;
    };
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return failed(QStringLiteral("okunamadı: ") + file + QStringLiteral(" (") + f.errorString() + u')');
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // addData reads the open device to its end and gives false on a read error.
    if (!hash.addData(&f))
        return failed(QStringLiteral("okunamadı: ") + file);
    p.sha256 = hash.result().toHex();

    const QString dpkgDeb = QStandardPaths::findExecutable(QStringLiteral("dpkg-deb"));
    if (dpkgDeb.isEmpty())
        return failed(QStringLiteral("dpkg-deb bulunamadı"));
    QProcess fields;
    fields.start(dpkgDeb, {QStringLiteral("-f"), file, QStringLiteral("Package"), QStringLiteral("Version")});
    // Waits up to 30 seconds; a dpkg-deb that times out, crashes or exits non-zero all give the
    // same failure.
    if (!fields.waitForFinished(30000) || fields.exitStatus() != QProcess::NormalExit ||
        fields.exitCode() != 0)
        return failed(QStringLiteral("Debian paketi değil: ") + file);
    // "Package: kestrova\nVersion: 25\n"
    for (const QByteArray& line : fields.readAllStandardOutput().split('\n')) {
        // Skips lines with no colon or one in the first place, such as the empty piece after the
        // trailing '\n'.
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed();
        const QString value = QString::fromUtf8(line.mid(colon + 1).trimmed());
        if (name == "Package")
            p.package = value;
        else if (name == "Version")
            p.version = value;
    }
    if (p.package.isEmpty() || p.version.isEmpty())
        return failed(QStringLiteral("paket adı ya da sürümü yok: ") + file);
    return p;
}

} // namespace kestrova::server
