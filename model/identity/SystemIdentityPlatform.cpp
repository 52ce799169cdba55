/*
 * Implements the platform side of the machine identity: the computer and user names, the host's
 * IPv4 address, disk serials and identify blocks, and network adapter numbers with their hardware
 * addresses. On Windows each method hands off to the Win32 wrappers in the windows namespace and
 * turns their wide strings and byte vectors into Qt types. Elsewhere the methods use Qt, sysfs
 * and, on Linux, the passwd database and a raw-device ioctl. Drive numbers index
 * systemPhysicalDisks() and adapter numbers index walkableAdapters(); both lists are rebuilt on
 * every call. system() hands out one shared instance.
 */
#include "Identity.h"
#include "SystemDisks.h"

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QSysInfo>
#include <algorithm>

#ifdef Q_OS_WIN
#include "WindowsFacts.h"
#endif
#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <linux/hdreg.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace kestrova {

namespace {

// Adapters that have a hardware address, physical ones first (their address stays with the
// machine; bridges and container interfaces come and go), each group by interface index.
QList<QNetworkInterface> walkableAdapters()
{
    QList<QNetworkInterface> adapters;
    const auto all = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& adapter : all) {
        if (adapter.type() == QNetworkInterface::Loopback)
            continue;
        // Exactly five colons means six octets, as in "00:11:22:33:44:55"; empty addresses and
        // addresses of any other length are dropped, because adapterStatus needs exactly six
        // bytes.
        if (adapter.hardwareAddress().count(u':') != 5)
            continue;
        adapters.append(adapter);
    }
    // On Linux an interface counts as physical when sysfs shows a backing device for it; elsewhere
    // anything Qt does not report as virtual counts.
    auto isPhysical = [](const QNetworkInterface& adapter) {
#ifdef Q_OS_LINUX
        return QFileInfo::exists(u"/sys/class/net/"_qs + adapter.name() + u"/device"_qs);
#else
        return adapter.type() != QNetworkInterface::Virtual;
#endif
    };
    // Physical interfaces come before the others, then each group is in ascending interface index;
    // the position in this list is the adapter number that adapterNumbers hands out.
    std::stable_sort(adapters.begin(), adapters.end(),
                     [&](const QNetworkInterface& a, const QNetworkInterface& b) {
                         const bool physicalA = isPhysical(a);
                         const bool physicalB = isPhysical(b);
                         if (physicalA != physicalB)
                             return physicalA;
                         return a.index() < b.index();
                     });
    return adapters;
}

#ifdef Q_OS_LINUX
// The drive's own identify block, when this user may open the raw device (usually root or "disk").
std::optional<QByteArray> identifyIoctl(const QString& disk)
{
    const QByteArray path = QFile::encodeName(u"/dev/"_qs + disk);
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    QByteArray block(512, '\0');
    // HDIO_GET_IDENTITY fills the 512-byte buffer; the descriptor is closed before the result is
    // checked, so neither path leaves it open.
    const int rc = ::ioctl(fd, HDIO_GET_IDENTITY, block.data());
    ::close(fd);
    if (rc != 0)
        return std::nullopt;
    return block;
}
#endif

class SystemIdentityPlatform final : public IdentityPlatform
{
public:
    std::optional<QString> computerName() override
    {
#ifdef Q_OS_WIN
        if (const auto name = windows::computerName())
            return QString::fromStdWString(*name);
        return std::nullopt;
#endif
        // An empty host name is reported as nullopt, not as an empty text.
        const QString name = QSysInfo::machineHostName();
        return name.isEmpty() ? std::nullopt : std::optional<QString>(name);
    }

    std::optional<QString> userName() override
    {
#ifdef Q_OS_WIN
        if (const auto name = windows::userName())
            return QString::fromStdWString(*name);
        return std::nullopt;
#endif
#ifdef Q_OS_LINUX
        char buffer[1024];
        passwd entry{};
        passwd* found = nullptr;
        // The lookup uses the effective user id; a failed lookup or an entry without a name falls
        // through to the environment variables.
        if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
            return QString::fromLocal8Bit(found->pw_name);
#endif
        // The first non-empty variable wins, in this order.
        for (const char* variable : {"USERNAME", "USER", "LOGNAME"}) {
            const QString name = qEnvironmentVariable(variable);
            if (!name.isEmpty())
                return name;
        }
        return std::nullopt;
    }

    std::optional<QString> resolvedHostAddress() override
    {
        // A blocking lookup of this machine's own host name. Only the first IPv4 address counts,
        // so a host that resolves only to IPv6 gives nullopt.
        const QHostInfo info = QHostInfo::fromName(QHostInfo::localHostName());
        if (info.error() != QHostInfo::NoError)
            return std::nullopt;
        const auto addresses = info.addresses();
        for (const QHostAddress& address : addresses) {
            if (address.protocol() == QAbstractSocket::IPv4Protocol)
                return address.toString();
        }
        return std::nullopt;
    }

    std::optional<QStringList> wmiDiskSerials() override
    {
#ifdef Q_OS_WIN
        const auto rows = windows::wmiDiskSerials();
        if (!rows)
            return std::nullopt;
        QStringList serials;
        for (const std::wstring& row : *rows)
            serials.append(QString::fromStdWString(row));
        return serials;
#else
        // There is no disk management service to ask here; the drive probe reads the same serial.
        return std::nullopt;
#endif
    }

    std::optional<QByteArray> identifyBlock(int drive) override
    {
#ifdef Q_OS_WIN
        // The SMART identify block is tried first; when it can't be read, the storage query's
        // serial, revision and model are packed into a block by makeIdentifyBlock.
        if (const auto block = windows::smartIdentifyBlock(drive))
            return QByteArray(reinterpret_cast<const char*>(block->data()), qsizetype(block->size()));
        if (const auto texts = windows::storageQuery(drive)) {
            return makeIdentifyBlock({QString::fromStdString(texts->serial),
                                      QString::fromStdString(texts->revision),
                                      QString::fromStdString(texts->model)});
        }
        return std::nullopt;
#endif
        // Drive 0 is the first entry of the sorted disk list, which is the first fixed disk; an
        // index outside the list gives nullopt.
        const QStringList disks = systemPhysicalDisks();
        if (drive < 0 || drive >= disks.size())
            return std::nullopt;
#ifdef Q_OS_LINUX
        // The drive's own block needs access to the raw device; without that access the serial
        // from sysfs or udev is packed into a block instead.
        if (std::optional<QByteArray> block = identifyIoctl(disks[drive]))
            return block;
#endif
        if (const std::optional<DriveIdentity> identity = systemDiskIdentity(disks[drive]))
            return makeIdentifyBlock(*identity);
        return std::nullopt;
    }

    std::optional<QList<int>> adapterNumbers() override
    {
#ifdef Q_OS_WIN
        const auto adapters = windows::netbiosAdapters();
        if (!adapters)
            return std::nullopt;
        return QList<int>(adapters->begin(), adapters->end());
#endif
        QList<int> numbers;
        // Numbers are the positions 0..n-1 in walkableAdapters. adapterStatus rebuilds that list,
        // so a number only means the same adapter while the set of interfaces stays the same
        // between the two calls.
        const qsizetype count = walkableAdapters().size();
        for (int i = 0; i < count; ++i)
            numbers.append(i);
        return numbers;
    }

    std::optional<AdapterStatus> adapterStatus(int adapter) override
    {
#ifdef Q_OS_WIN
        const auto status = windows::netbiosAdapterStatus(adapter);
        if (!status)
            return std::nullopt;
        return AdapterStatus{status->answerCode,
                             QByteArray(reinterpret_cast<const char*>(status->address.data()), 6)};
#endif
        const QList<QNetworkInterface> adapters = walkableAdapters();
        if (adapter < 0 || adapter >= adapters.size())
            return std::nullopt;
        // fromHex skips the colons: "00:1A:2B:3C:4D:5E" becomes the six bytes 00 1A 2B 3C 4D 5E,
        // and the answer code is 0.
        const QByteArray address = QByteArray::fromHex(adapters[adapter].hardwareAddress().toLatin1());
        if (address.size() != 6)
            return std::nullopt;
        return AdapterStatus{0, address};
    }
};

} // namespace

IdentityPlatform& IdentityPlatform::system()
{
    // One instance for the whole process, created on the first call.
    static SystemIdentityPlatform platform;
    return platform;
}

} // namespace kestrova
