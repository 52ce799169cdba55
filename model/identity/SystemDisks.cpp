/*
 * Finds this computer's physical disks and their identify texts from the sysfs and udev files
 * under a root directory, so tests can point root at a prepared tree. systemPhysicalDisks lists
 * and orders the disk names. systemDiskIdentity then fills a DriveIdentity for one name, in the
 * shape parseIdentifyBlock gives.
 */
#include "SystemDisks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace kestrova {

namespace {

QString readLine(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Only the first line, at most 4096 bytes, is read. A file that cannot be opened reads as
    // empty.
    return QString::fromUtf8(file.readLine(4096)).trimmed();
}

bool isVirtualDisk(const QString& name)
{
    // Names are matched by prefix, so "dm-" covers "dm-0" and "loop" covers "loop7".
    static const QStringList prefixes{u"loop"_qs, u"ram"_qs, u"zram"_qs, u"dm-"_qs, u"md"_qs,
                                      u"sr"_qs,   u"fd"_qs,  u"nbd"_qs,  u"drbd"_qs};
    return std::any_of(prefixes.cbegin(), prefixes.cend(),
                       [&](const QString& p) { return name.startsWith(p); });
}

} // namespace

QStringList systemPhysicalDisks(const QString& root)
{
    const QDir block(QDir(root).filePath(u"sys/block"_qs));
    QStringList disks;
    for (const QString& name : block.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
        // Entries with no device link are skipped as well.
        if (isVirtualDisk(name) || !QFileInfo::exists(block.filePath(name + u"/device"_qs)))
            continue;
        disks.append(name);
    }
    // Non-removable disks come first, then shorter names, then alphabetical order. For example,
    // non-removable nvme0n1, sdaa, sdb and sda sort to sda, sdb, sdaa, nvme0n1. Each comparison
    // reads both removable files again.
    std::sort(disks.begin(), disks.end(), [&](const QString& a, const QString& b) {
        const bool removableA = readLine(block.filePath(a + u"/removable"_qs)) == u"1";
        const bool removableB = readLine(block.filePath(b + u"/removable"_qs)) == u"1";
        if (removableA != removableB)
            return removableB;
        if (a.size() != b.size())
            return a.size() < b.size();
        return a < b;
    });
    return disks;
}

std::optional<DriveIdentity> systemDiskIdentity(const QString& disk, const QString& root)
{
    const QDir dir(QDir(root).filePath(u"sys/block/"_qs + disk));
    DriveIdentity identity;
    identity.model = readLine(dir.filePath(u"device/model"_qs));
    identity.revision = readLine(dir.filePath(u"device/firmware_rev"_qs));
    // firmware_rev is preferred, with rev as the fallback.
    if (identity.revision.isEmpty())
        identity.revision = readLine(dir.filePath(u"device/rev"_qs));

    for (const QString& attribute : {u"device/serial"_qs, u"serial"_qs}) {
        identity.serial = readLine(dir.filePath(attribute));
        if (!identity.serial.isEmpty())
            return identity;
    }
    // udev keeps the serial it read at boot in its database, readable by every user.
    const QString device = readLine(dir.filePath(u"dev"_qs));
    if (device.isEmpty())
        return std::nullopt;
    // The dev file holds the disk's major:minor number, and the udev record is named "b" followed
    // by that number.
    QFile database(QDir(root).filePath(u"run/udev/data/b"_qs + device));
    if (!database.open(QIODevice::ReadOnly))
        return std::nullopt;
    while (!database.atEnd()) {
        const QString line = QString::fromUtf8(database.readLine(4096)).trimmed();
        // 18 and 11 are the prefix lengths. A later ID_SERIAL_SHORT line replaces an earlier one,
        // while only the first ID_MODEL line fills a model that sysfs left empty.
        if (line.startsWith(u"E:ID_SERIAL_SHORT="))
            identity.serial = line.mid(18);
        else if (identity.model.isEmpty() && line.startsWith(u"E:ID_MODEL="))
            identity.model = line.mid(11);
    }
    // With no serial from any source the disk yields nullopt, even when model and revision were
    // found.
    if (identity.serial.isEmpty())
        return std::nullopt;
    return identity;
}

} // namespace kestrova
