#pragma once

// Windows sources of the identity facts, in plain Win32 and standard types.

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace kestrova::windows {

std::optional<std::wstring> computerName();
std::optional<std::wstring> userName();

// Win32_DiskDrive.SerialNumber of \\.\PHYSICALDRIVE0, one entry per row; nullopt when WMI fails.
std::optional<std::vector<std::wstring>> wmiDiskSerials();

// The ATA identify block of physical drive `drive` through the SMART interface (needs read-write
// access to the drive, which not every account has).
std::optional<std::vector<unsigned char>> smartIdentifyBlock(int drive);

// The drive's texts through the storage query, which needs no access rights.
struct DriveTexts
{
    std::string serial;
    std::string revision;
    std::string model;
};
std::optional<DriveTexts> storageQuery(int drive);

// NetBIOS adapter numbers and the status of one adapter after a reset.
std::optional<std::vector<int>> netbiosAdapters();
struct NetbiosStatus
{
    int answerCode = 0;
    std::array<unsigned char, 6> address{};
};
std::optional<NetbiosStatus> netbiosAdapterStatus(int adapter);

} // namespace kestrova::windows
