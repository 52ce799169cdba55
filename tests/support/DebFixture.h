#pragma once

// Small Debian packages for the update tests, made with dpkg-deb from a control file and some
// payload (the payload's size makes the download long enough to show progress).

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>

namespace kestrova::test {

// Builds `folder`/`fileName` holding package `name` at `version`; empty on failure.
inline QString makeDeb(const QString& folder, const QString& fileName, const QString& name,
                       const QString& version, int payloadKb = 64)
{
    const QString tree = QDir(folder).filePath(fileName + QStringLiteral(".tree"));
    QDir(tree).removeRecursively();
    if (!QDir().mkpath(tree + QStringLiteral("/DEBIAN")) ||
        !QDir().mkpath(tree + QStringLiteral("/usr/share/") + name))
        return {};
    QFile control(tree + QStringLiteral("/DEBIAN/control"));
    if (!control.open(QIODevice::WriteOnly))
        return {};
    control.write(
        QStringLiteral("Package: %1\nVersion: %2\nArchitecture: all\nMaintainer: Test <test@example.org>\n"
                       "Description: update test package\n")
            .arg(name, version)
            .toUtf8());
    control.close();
    QFile payload(tree + QStringLiteral("/usr/share/") + name + QStringLiteral("/payload"));
    if (!payload.open(QIODevice::WriteOnly))
        return {};
    QByteArray block(1024, '\0');
    for (int k = 0; k < payloadKb; ++k) {
        for (int i = 0; i < block.size(); ++i)
            block[i] = char((i * 131 + k * 7) ^ (k >> 3)); // little to compress
        payload.write(block);
    }
    payload.close();
    const QString deb = QDir(folder).filePath(fileName);
    QProcess build;
    build.start(QStringLiteral("dpkg-deb"), {QStringLiteral("--root-owner-group"), QStringLiteral("-Znone"),
                                             QStringLiteral("-b"), tree, deb});
    const bool built =
        build.waitForFinished(60000) && build.exitStatus() == QProcess::NormalExit && build.exitCode() == 0;
    QDir(tree).removeRecursively();
    return built ? deb : QString();
}

} // namespace kestrova::test
