/*
 * Tests how a machine is identified: computer and user names, the local address, ATA identify
 * blocks, drive serials, adapter MAC addresses, and the combined GetMachineId. Every fact comes
 * through an IdentityPlatform, so a fake can supply each one. GetMachineId tries management
 * serials first, then a drive probe, then the adapter address, and the fake's logs of drive and
 * adapter queries show which sources were reached. SystemDisksTest builds a sys/block and run/udev
 * tree under a temporary root to test disk listing and serial lookup. One test runs against the
 * real machine.
 */
#include "model/identity/Identity.h"
#include "model/identity/SystemDisks.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrova;

namespace {

// A platform whose facts each test sets; counts the drive reads.
class FakePlatform final : public IdentityPlatform
{
public:
    std::optional<QString> computerName() override { return name; }
    std::optional<QString> userName() override { return user; }
    std::optional<QString> resolvedHostAddress() override { return address; }
    std::optional<QStringList> wmiDiskSerials() override { return wmi; }
    std::optional<QByteArray> identifyBlock(int drive) override
    {
        // Each read is logged before the lookup, so drivesRead shows every attempt, even for
        // drives that have no block.
        drivesRead.append(drive);
        return blocks.contains(drive) ? std::optional<QByteArray>(blocks[drive]) : std::nullopt;
    }
    std::optional<QList<int>> adapterNumbers() override { return adapters; }
    std::optional<AdapterStatus> adapterStatus(int adapter) override
    {
        // Logged the same way. An adapter missing from statuses answers nullopt, which the MAC
        // tests treat as a refusal.
        statusAsked.append(adapter);
        return statuses.contains(adapter) ? std::optional<AdapterStatus>(statuses[adapter]) : std::nullopt;
    }

    std::optional<QString> name, user, address;
    std::optional<QStringList> wmi;
    QHash<int, QByteArray> blocks;
    QList<int> drivesRead;
    std::optional<QList<int>> adapters;
    QHash<int, AdapterStatus> statuses;
    QList<int> statusAsked;
};

QByteArray blockWithSerial(const QString& serial)
{
    // Uses a fixed revision and model, so only the serial varies between blocks.
    return makeIdentifyBlock({serial, u"1.0"_qs, u"DISK"_qs});
}

AdapterStatus adapter(QByteArray address, int code = 0)
{
    return {code, address};
}

TEST(IdentityNames, FifteenCharactersFitSixteenDoNot)
{
    FakePlatform p;
    p.name = u"MUHASEBE-PC-015"_qs;
    p.user = u"ahmet.yilmaz1234"_qs; // 16
    // Fifteen characters are returned whole. A 16-character user name gives an empty string, the
    // same as a missing one.
    EXPECT_EQ(GetComputerNameText(p), u"MUHASEBE-PC-015");
    EXPECT_EQ(GetWindowsUserName(p), QString());
    p.user = u"ahmet"_qs;
    p.name = std::nullopt;
    EXPECT_EQ(GetWindowsUserName(p), u"ahmet");
    EXPECT_EQ(GetComputerNameText(p), QString());
}

TEST(IdentityAddress, FallsBackToLoopback)
{
    FakePlatform p;
    // With no resolved address the fake returns nullopt, and the loopback address is used instead.
    EXPECT_EQ(GetLocalAddress(p), u"127.0.0.1");
    p.address = u"192.168.1.20"_qs;
    EXPECT_EQ(GetLocalAddress(p), u"192.168.1.20");
}

TEST(IdentifyBlock, SwapsTheBytesOfEachWordAndStripsBlanks)
{
    // A drive sends each word's first character in the high byte, so in memory the pairs are swapped.
    QByteArray block(512, '\0');
    auto putWords = [&block](int offset, const QByteArray& swapped) {
        block.replace(offset, swapped.size(), swapped);
    };
    putWords(20, QByteArray("    \t     DWS-A1CBD2")); // words 10-19, text order "     \t    WD-S1ABC2D"
    putWords(46, QByteArray("VS0TB2Q6"));              // words 23-26: "SVT02B6Q"
    // Words 27 to 46 hold the 40-byte model, padded here with spaces that parsing strips from the
    // end.
    putWords(54, QByteArray("aSsmnu gSS D78 0VE O05G0 B").leftJustified(40, ' ')); // words 27-46
    const auto identity = parseIdentifyBlock(block);
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->serial, u"WD-S1ABC2D");
    EXPECT_EQ(identity->revision, u"SVT02B6Q");
    EXPECT_EQ(identity->model, u"Samsung SSD 870 EVO 500GB");
    // A block one byte short of 512 is rejected.
    EXPECT_FALSE(parseIdentifyBlock(QByteArray(511, ' ')));
}

TEST(IdentifyBlock, MakeIsTheInverseOfParse)
{
    const DriveIdentity identity{u"S3Z9NB0K123456A"_qs, u"RVT04B6Q"_qs, u"Samsung SSD 860"_qs};
    const auto back = parseIdentifyBlock(makeIdentifyBlock(identity));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->serial, identity.serial);
    EXPECT_EQ(back->revision, identity.revision);
    EXPECT_EQ(back->model, identity.model);
}

TEST(ProbeDriveSerial, TrimsUpperCasesAndIgnoresShortSerials)
{
    FakePlatform p;
    p.blocks[0] = blockWithSerial(u"  wd-abc123 "_qs);
    // Surrounding blanks are trimmed and letters upper-cased. A 3-character serial is dropped
    // while 4 characters are accepted, and a block too short to parse also gives an empty string.
    EXPECT_EQ(ProbeDriveSerial(p, 0), u"WD-ABC123");
    p.blocks[0] = blockWithSerial(u"AB1"_qs);
    EXPECT_EQ(ProbeDriveSerial(p, 0), QString());
    p.blocks[0] = blockWithSerial(u"AB12"_qs);
    EXPECT_EQ(ProbeDriveSerial(p, 0), u"AB12");
    p.blocks[0] = QByteArray(100, 'x');
    EXPECT_EQ(ProbeDriveSerial(p, 0), QString());
}

TEST(MacAddress, SkipsAnAllZeroFirstAdapter)
{
    FakePlatform p;
    p.adapters = QList<int>{4, 7};
    p.statuses[4] = adapter(QByteArray(6, '\0'));
    p.statuses[7] = adapter(QByteArray::fromHex("0a1b2c3d4e5f"), 6);
    // The first adapter's six zero bytes are skipped and the walk moves on. Adapter 7 yields its
    // address as upper-case hex pairs joined by dashes.
    EXPECT_EQ(GetMacAddress(p), u"0A-1B-2C-3D-4E-5F");
    EXPECT_EQ(p.statusAsked, (QList<int>{4, 7}));
}

TEST(MacAddress, ARefusedFirstAdapterEndsTheWalkEmpty)
{
    FakePlatform p;
    p.adapters = QList<int>{0, 1};
    p.statuses[1] = adapter(QByteArray::fromHex("0a1b2c3d4e5f"));
    // Adapter 0 has no status, and the walk stops with nothing instead of trying adapter 1.
    EXPECT_EQ(GetMacAddress(p), QString());
    EXPECT_EQ(p.statusAsked, QList<int>{0});
}

TEST(MacAddress, StopsAtTheFirstRealAddressAndAtThreeAdapters)
{
    FakePlatform p;
    p.adapters = QList<int>{0, 1, 2, 3};
    p.statuses[0] = adapter(QByteArray(6, '\0'));
    p.statuses[1] = adapter(QByteArray(6, '\0'));
    p.statuses[2] = adapter(QByteArray(6, '\0'));
    p.statuses[3] = adapter(QByteArray::fromHex("0a1b2c3d4e5f"));
    // Only the first three adapters are asked, so adapter 3's real address is never reached.
    EXPECT_EQ(GetMacAddress(p), QString()); // all zeros is no address
    EXPECT_EQ(p.statusAsked, (QList<int>{0, 1, 2}));

    p.statusAsked.clear();
    // An eight-byte address is cut to its first six bytes.
    p.statuses[0] = adapter(QByteArray::fromHex("00e04c680001ffff"));
    EXPECT_EQ(GetMacAddress(p), u"00-E0-4C-68-00-01");
    EXPECT_EQ(p.statusAsked, QList<int>{0});

    // With status code 3 the same bytes give no address. With no adapter list at all the result is
    // also empty.
    p.statuses[0] = adapter(QByteArray::fromHex("00e04c680001"), 3); // an answer without an address
    EXPECT_EQ(GetMacAddress(p), QString());
    p.adapters = std::nullopt;
    EXPECT_EQ(GetMacAddress(p), QString());
}

TEST(MachineId, TheLastManagementRowWinsTrimmedAndUpperCased)
{
    FakePlatform p;
    p.wmi = QStringList{u"first"_qs, u"  s21nnxag812345k  "_qs};
    p.blocks[0] = blockWithSerial(u"OTHER-DISK"_qs);
    // The last management row wins once trimmed and upper-cased. The drive is never read because
    // that source already answered.
    EXPECT_EQ(GetMachineId(p), u"S21NNXAG812345K");
    EXPECT_TRUE(p.drivesRead.isEmpty());
}

TEST(MachineId, FallsBackToTheDriveProbe)
{
    FakePlatform p;
    // A blank management row counts as no answer, so drive 0 is probed.
    p.wmi = QStringList{u"   "_qs};
    p.blocks[0] = blockWithSerial(u"z1d2x3y4"_qs);
    EXPECT_EQ(GetMachineId(p), u"Z1D2X3Y4");
    EXPECT_EQ(p.drivesRead, QList<int>{0});
}

TEST(MachineId, WithoutDisksTheAdapterAddressAndThenNothing)
{
    FakePlatform p;
    p.blocks[0] = blockWithSerial(u"AB1"_qs); // too short: ignored
    p.adapters = QList<int>{0, 1};
    p.statuses[0] = adapter(QByteArray(6, '\0'));
    p.statuses[1] = adapter(QByteArray::fromHex("a4bb6d1e2f30"));
    const QString id = GetMachineId(p);
    EXPECT_EQ(id, u"A4-BB-6D-1E-2F-30");
    // Seventeen characters: six hex pairs and five dashes.
    EXPECT_EQ(id.size(), 17);
    EXPECT_EQ(p.drivesRead, (QList<int>{0, 0})); // drive 0 is tried twice

    p.adapters = std::nullopt;
    // With the drive serial too short and no adapter list, no source answers and the ID is empty.
    EXPECT_EQ(GetMachineId(p), QString());
}

TEST(MachineId, OnlyTheSharedSerialIsSubstituted)
{
    // Both constants are 15 characters long. A lower-cased copy of the shared serial still matches
    // after upper-casing and is replaced. The same serial with one extra character is returned as
    // it is.
    EXPECT_EQ(kSharedDiskSerial.size(), 15);
    EXPECT_EQ(kReplacementDiskSerial.size(), 15);
    FakePlatform p;
    p.wmi = QStringList{kSharedDiskSerial.toString().toLower()};
    EXPECT_EQ(GetMachineId(p), kReplacementDiskSerial);
    p.wmi = QStringList{kSharedDiskSerial.toString() + u'X'};
    EXPECT_EQ(GetMachineId(p), kSharedDiskSerial.toString() + u'X');
}

// A sysfs and udev tree in a temporary folder.
class SystemDisksTest : public ::testing::Test
{
protected:
    void write(const QString& path, const QByteArray& content)
    {
        // Paths are relative to the temporary root, and parent folders are made first.
        const QString full = m_root.filePath(path);
        QDir().mkpath(QFileInfo(full).path());
        QFile file(full);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    void disk(const QString& name, bool removable)
    {
        // A disk here is a sys/block entry with a device folder and a removable flag file.
        QDir().mkpath(m_root.filePath(u"sys/block/"_qs + name + u"/device"_qs));
        write(u"sys/block/"_qs + name + u"/removable"_qs, removable ? "1\n" : "0\n");
    }
    QTemporaryDir m_root;
};

TEST_F(SystemDisksTest, ListsFixedDisksFirstInNameOrder)
{
    disk(u"sdb"_qs, false);
    disk(u"sdaa"_qs, false);
    disk(u"sda"_qs, true); // a USB stick
    disk(u"nvme0n1"_qs, false);
    disk(u"loop0"_qs, false);
    QDir().mkpath(m_root.filePath(u"sys/block/dm-0"_qs));
    QDir().mkpath(m_root.filePath(u"sys/block/zram0/device"_qs));
    // The expected order puts the fixed disks before the removable sda, and sdb before sdaa, so it
    // is not plain alphabetical. loop0, dm-0 and zram0 are left out.
    EXPECT_EQ(systemPhysicalDisks(m_root.path()),
              (QStringList{u"sdb"_qs, u"sdaa"_qs, u"nvme0n1"_qs, u"sda"_qs}));
}

TEST_F(SystemDisksTest, ReadsTheSerialAttributeElseTheUdevDatabase)
{
    disk(u"nvme0n1"_qs, false);
    // The serial attribute's trailing blanks are trimmed.
    write(u"sys/block/nvme0n1/device/serial"_qs, "S4EWNX0R123456      \n");
    write(u"sys/block/nvme0n1/device/model"_qs, "Samsung SSD 970 EVO Plus 500GB\n");
    auto nvme = systemDiskIdentity(u"nvme0n1"_qs, m_root.path());
    ASSERT_TRUE(nvme);
    EXPECT_EQ(nvme->serial, u"S4EWNX0R123456");
    EXPECT_EQ(nvme->model, u"Samsung SSD 970 EVO Plus 500GB");

    disk(u"sda"_qs, false);
    write(u"sys/block/sda/dev"_qs, "8:0\n");
    // With no serial attribute, the dev numbers 8:0 select the udev record b8:0. ID_SERIAL_SHORT
    // is taken over the longer ID_SERIAL.
    write(u"run/udev/data/b8:0"_qs,
          "S:disk/by-id/ata-X\nE:ID_MODEL=ST1000DM010\nE:ID_SERIAL=ST1000DM010_Z9A1B2C3\n"
          "E:ID_SERIAL_SHORT=Z9A1B2C3\n");
    auto sata = systemDiskIdentity(u"sda"_qs, m_root.path());
    ASSERT_TRUE(sata);
    EXPECT_EQ(sata->serial, u"Z9A1B2C3");
    EXPECT_EQ(sata->model, u"ST1000DM010");

    disk(u"sdb"_qs, false);
    write(u"sys/block/sdb/dev"_qs, "8:16\n");
    // sdb has dev numbers but no udev record, so no identity is returned.
    EXPECT_FALSE(systemDiskIdentity(u"sdb"_qs, m_root.path()));
}

TEST(SystemIdentity, RunsOnThisComputer)
{
    // Facts differ per machine; they must come back well-formed.
    const QString address = GetLocalAddress();
    // Three dots mean a dotted IPv4 address, loopback included.
    EXPECT_EQ(address.count(u'.'), 3) << address.toStdString();
    EXPECT_LE(GetComputerNameText().size(), 15);
    const QString mac = GetMacAddress();
    EXPECT_TRUE(mac.isEmpty() || (mac.size() == 17 && mac != u"00-00-00-00-00-00")) << mac.toStdString();
    // Two calls must agree, so the ID is stable within a run.
    EXPECT_EQ(GetMachineId(), GetMachineId());
}

} // namespace
