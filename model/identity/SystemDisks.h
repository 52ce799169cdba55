#pragma once

#include "model/identity/Identity.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace kestrova {

// Physical disks as the kernel lists them under `root` + "sys/block", in drive-number order: fixed
// disks before removable ones, then by name ("sda" < "sdb" < "sdaa"). Partitions, loop, RAM,
// device-mapper, RAID and optical devices are left out.
QStringList systemPhysicalDisks(const QString& root = QStringLiteral("/"));

// The texts a disk's serial can be read from without raw device access: the device's serial attribute
// (NVMe, virtio) and else the udev database. nullopt when no serial is found.
std::optional<DriveIdentity> systemDiskIdentity(const QString& disk,
                                                const QString& root = QStringLiteral("/"));

} // namespace kestrova
