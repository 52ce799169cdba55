#pragma once

#include <QByteArray>
#include <QString>

namespace kestrova::server {

// The client's update package given with --setup-file, as the web port announces it: its SHA-256 and
// the name and version in its Debian control data. Read once at start, so that a file changed or
// damaged on disk afterwards no longer matches the announced sum and clients refuse it.
struct SetupPackage
{
    QString file;
    QByteArray sha256; // lower-case hex; empty when the file could not be read
    QString package;   // "Package" of the control data; empty when the file is no Debian package
    QString version;   // "Version" of the control data
    bool isDebian() const { return !sha256.isEmpty() && !package.isEmpty() && !version.isEmpty(); }
};

// Hashes `file` and reads its control fields with dpkg-deb. A file that is missing or no Debian
// package gives a result that isDebian() refuses, with the reason in `error`.
SetupPackage describeSetupFile(const QString& file, QString* error = nullptr);

} // namespace kestrova::server
