#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

namespace kestrova {

// What a network adapter reports when asked for its status.
struct AdapterStatus
{
    int answerCode = 0; // 0 and 6 are answers that carry an address
    QByteArray address; // the adapter address in its first six bytes
};

// The operating-system facts behind the identity utilities. The rules that turn them into names and
// the machine identifier are platform-neutral (below) and are tested with fakes of this interface.
// Implementations must be usable from any thread and must not touch the user interface.
class IdentityPlatform
{
public:
    virtual ~IdentityPlatform() = default;
    virtual std::optional<QString> computerName() = 0;
    virtual std::optional<QString> userName() = 0;
    // The host name resolved to its first IPv4 address in dotted form; nullopt when the socket layer
    // or the lookup fails.
    virtual std::optional<QString> resolvedHostAddress() = 0;
    // Serial numbers the management service reports for physical drive 0, one per row;
    // nullopt where there is no such service.
    virtual std::optional<QStringList> wmiDiskSerials() = 0;
    // The 512-byte ATA identify block of physical drive `drive`; nullopt when it cannot be read.
    virtual std::optional<QByteArray> identifyBlock(int drive) = 0;
    // Adapter numbers in the order they are walked; nullopt when adapters cannot be listed.
    virtual std::optional<QList<int>> adapterNumbers() = 0;
    // Resets adapter `adapter` and asks for its status; nullopt when the request is refused.
    virtual std::optional<AdapterStatus> adapterStatus(int adapter) = 0;

    // This computer's platform.
    static IdentityPlatform& system();
};

// Texts of an identify block: serial (words 10-19), revision (23-26), model (27-46).
struct DriveIdentity
{
    QString serial;
    QString revision;
    QString model;
};
// Swaps each word's two bytes into text order and strips characters below 33 at both ends.
// nullopt for a block shorter than 512 bytes.
std::optional<DriveIdentity> parseIdentifyBlock(const QByteArray& block);
// The inverse, for sources that report the texts rather than the block (texts are cut to their fields).
QByteArray makeIdentifyBlock(const DriveIdentity& identity);

// One disk serial is known to be shared: a disk was cloned onto a dealer computer after the original
// had been registered, so both computers reported the same identifier. The clone's identifier is
// replaced by the one its computer was registered under afterwards. Both are 15 characters.
inline constexpr QStringView kSharedDiskSerial = u"WD-WCC6Y3KS0Y7T";
inline constexpr QStringView kReplacementDiskSerial = u"KSTRV-DLR-00417";

// The computer name; empty when it is longer than 15 characters or cannot be read.
QString GetComputerNameText(IdentityPlatform& platform);
// The logged-on user name; empty when it is longer than 15 characters or cannot be read.
QString GetWindowsUserName(IdentityPlatform& platform);
// Dotted IPv4 address of this computer, "127.0.0.1" when it cannot be found.
QString GetLocalAddress(IdentityPlatform& platform);
// Serial of physical drive `drive`, trimmed and upper-cased; empty when unreadable or shorter than 4.
QString ProbeDriveSerial(IdentityPlatform& platform, int drive = 0);
// The first adapter address that is not all zeros, as "AA-BB-CC-DD-EE-FF"; walks at most three
// adapters and stops at the first refused one. Empty when there is none.
QString GetMacAddress(IdentityPlatform& platform);
// The identifier the server knows this computer by: the drive-0 serial from the management service,
// else from the drive probe (tried twice), else the adapter address; possibly empty.
QString GetMachineId(IdentityPlatform& platform);

// The same, on this computer.
QString GetComputerNameText();
QString GetWindowsUserName();
QString GetLocalAddress();
QString GetMacAddress();
QString GetMachineId();

} // namespace kestrova
