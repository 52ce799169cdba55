/*
 * Turns the raw facts an IdentityPlatform reports into the names, address and machine identifier
 * sent to the server, and converts ATA identify blocks to and from their text fields. GetMachineId
 * chains the sources: the management-service serial, then the drive probe twice, then the adapter
 * address. It then swaps the one known shared serial. The parameterless versions run the same
 * rules on IdentityPlatform::system().
 */
#include "Identity.h"

namespace kestrova {

namespace {

constexpr int kNameLimit = 15;  // the 16-character buffer less its terminator
constexpr int kMaxAdapters = 3; // the adapter list holds a count and three numbers
constexpr int kMinSerialLength = 4;
const QString kNoAddress = QStringLiteral("00-00-00-00-00-00");

// Each field word holds two characters with the first in its high byte, so word w contributes byte
// 2w+1 and then byte 2w. Words 10-19 give the 20 bytes 20..39. Leading and trailing bytes below 33
// (space, NUL and control bytes) are dropped.
QString fieldText(const QByteArray& block, int firstWord, int lastWord)
{
    QByteArray text;
    for (int word = firstWord; word <= lastWord; ++word) {
        text.append(block[2 * word + 1]);
        text.append(block[2 * word]);
    }
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && quint8(text[begin]) < 33)
        ++begin;
    while (end > begin && quint8(text[end - 1]) < 33)
        --end;
    return QString::fromLatin1(text.mid(begin, end - begin));
}

// The text is cut or space-padded to the field's width, e.g. 20 bytes for words 10-19. It is then
// stored byte-swapped, so fieldText reads it back without the padding.
void putField(QByteArray& block, int firstWord, int lastWord, const QString& text)
{
    QByteArray bytes = text.toLatin1().left(2 * (lastWord - firstWord + 1));
    bytes = bytes.leftJustified(2 * (lastWord - firstWord + 1), ' ');
    for (int i = 0; i < bytes.size(); i += 2) {
        block[2 * firstWord + i] = bytes[i + 1];
        block[2 * firstWord + i + 1] = bytes[i];
    }
}

// A missing name and a name of 16 or more characters both become empty.
QString limitedName(const std::optional<QString>& name)
{
    return name && name->size() <= kNameLimit ? *name : QString();
}

} // namespace

std::optional<DriveIdentity> parseIdentifyBlock(const QByteArray& block)
{
    // The fields reach only byte 93, but any block short of the full 512 bytes is refused.
    if (block.size() < 512)
        return std::nullopt;
    return DriveIdentity{fieldText(block, 10, 19), fieldText(block, 23, 26), fieldText(block, 27, 46)};
}

QByteArray makeIdentifyBlock(const DriveIdentity& identity)
{
    QByteArray block(512, '\0');
    putField(block, 10, 19, identity.serial);
    putField(block, 23, 26, identity.revision);
    putField(block, 27, 46, identity.model);
    return block;
}

QString GetComputerNameText(IdentityPlatform& platform)
{
    return limitedName(platform.computerName());
}

QString GetWindowsUserName(IdentityPlatform& platform)
{
    return limitedName(platform.userName());
}

QString GetLocalAddress(IdentityPlatform& platform)
{
    return platform.resolvedHostAddress().value_or(QStringLiteral("127.0.0.1"));
}

QString ProbeDriveSerial(IdentityPlatform& platform, int drive)
{
    const std::optional<QByteArray> block = platform.identifyBlock(drive);
    if (!block)
        return {};
    const std::optional<DriveIdentity> identity = parseIdentifyBlock(*block);
    if (!identity)
        return {};
    // The serial is trimmed again and upper-cased, so "ab1" with its 3 characters gives empty.
    const QString serial = identity->serial.trimmed().toUpper();
    return serial.size() < kMinSerialLength ? QString() : serial;
}

QString GetMacAddress(IdentityPlatform& platform)
{
    const std::optional<QList<int>> adapters = platform.adapterNumbers();
    if (!adapters)
        return {};
    QString result;
    // Only an all-zero address moves the walk on. A refused or unusable status leaves result
    // empty, which differs from kNoAddress and ends the walk. For adapters 2, 5 and 7: if 2
    // reports all zeros and 5 a real address, 5's address is returned and 7 is never asked.
    for (int i = 0; i < adapters->size() && i < kMaxAdapters; ++i) {
        const std::optional<AdapterStatus> status = platform.adapterStatus(adapters->at(i));
        if (status && (status->answerCode == 0 || status->answerCode == 6) && status->address.size() >= 6) {
            // Each of the first six bytes becomes two upper-case hex digits, e.g. 0x0a gives "0A".
            QStringList groups;
            for (int b = 0; b < 6; ++b)
                groups.append(
                    QStringLiteral("%1").arg(quint8(status->address[b]), 2, 16, QLatin1Char('0')).toUpper());
            result = groups.join(u'-');
        }
        if (result != kNoAddress)
            break;
    }
    // An all-zero address is no address: every computer without a real adapter would share it.
    return result == kNoAddress ? QString() : result;
}

QString GetMachineId(IdentityPlatform& platform)
{
    QString id;
    if (const std::optional<QStringList> rows = platform.wmiDiskSerials()) {
        for (const QString& row : *rows)
            id = row.toUpper(); // the last row wins
        id = id.trimmed();
    }
    // Both probes read drive 0. They run only when the service gave nothing or only blank rows.
    if (id.isEmpty())
        id = ProbeDriveSerial(platform, 0);
    if (id.isEmpty())
        id = ProbeDriveSerial(platform, 0); // a second attempt: the first read of a waking disk can fail
    if (id.trimmed().isEmpty())
        id = GetMacAddress(platform).trimmed();
    // The replacement is checked last, so it applies whichever source produced the shared serial.
    if (id == kSharedDiskSerial)
        id = kReplacementDiskSerial.toString();
    return id;
}

QString GetComputerNameText()
{
    return GetComputerNameText(IdentityPlatform::system());
}
QString GetWindowsUserName()
{
    return GetWindowsUserName(IdentityPlatform::system());
}
QString GetLocalAddress()
{
    return GetLocalAddress(IdentityPlatform::system());
}
QString GetMacAddress()
{
    return GetMacAddress(IdentityPlatform::system());
}
QString GetMachineId()
{
    return GetMachineId(IdentityPlatform::system());
}

} // namespace kestrova
