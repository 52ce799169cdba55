#pragma once

// The checks and the hand-over of the client's Debian update package: what the update dialog does
// with the file once it is downloaded, apart from the dialog so that each step can be tested.

#include <QByteArray>
#include <QString>
#include <optional>

namespace kestrova {

inline constexpr QStringView kClientPackageName = u"kestrova";

// The upstream part of a Debian version: "25" for "25", "1:25-2" and "25-1".
QString upstreamVersion(const QString& debianVersion);

// The sum of a sha256sum line ("<64 hex>  name"), lower case; empty when the text holds none.
QByteArray sha256FromLine(const QByteArray& text);

// The SHA-256 of a file in lower-case hex; empty when it cannot be read.
QByteArray fileSha256(const QString& path);

struct DebFields
{
    QString package;
    QString version;
};
// "Package" and "Version" of a Debian package, read with dpkg-deb; nullopt (and `error`) when the
// file is no Debian package or dpkg-deb is missing.
std::optional<DebFields> readDebFields(const QString& path, QString* error = nullptr);

// Checks a downloaded package against the sum the server announced and the version it asks for:
// the sum first, then the package's own name and version. Empty when it passes, else the reason.
QString checkClientPackage(const QString& path, const QByteArray& expectedSha256, int expectedVersion);

// Hands a checked package to the system's installer: "pkexec apt-get install -y FILE" where both
// programs are found, else the desktop's handler of .deb files. Both go through the shell seam.
// Answers whether the system took the request.
bool handOverPackage(const QString& path);

// The package handed over last, so that the next start can tell that it was not installed instead
// of downloading it again; kept beside the package in the cache folder.
struct PendingUpdate
{
    int version = 0;
    QString file;
};
std::optional<PendingUpdate> readPendingUpdate(const QString& folder);
bool writePendingUpdate(const QString& folder, const PendingUpdate& update);
void clearPendingUpdate(const QString& folder);

} // namespace kestrova
