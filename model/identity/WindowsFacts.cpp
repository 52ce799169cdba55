/*
 * Wraps the Win32 sources of identity facts in plain standard types: computer and user names, disk
 * serials from WMI, a drive's ATA identify block through SMART, a drive's texts through the
 * storage property query, and NetBIOS adapter numbers and addresses. Each function opens what it
 * needs, such as a drive handle, COM objects or BSTRs, and releases it before it returns. Every
 * failure is reported as nullopt, except netbiosAdapterStatus, which always returns a value and
 * leaves the verdict in its answer code. No state is kept between calls.
 */
#include "WindowsFacts.h"

// clang-format off
#include <windows.h> // before the other Windows headers
#include <nb30.h>
#include <oleauto.h>
#include <wbemidl.h>
#include <winioctl.h>
// clang-format on

#include <cstring>

namespace kestrova::windows {

namespace {

// Closes a handle on every way out.
class Handle
{
public:
    explicit Handle(HANDLE handle) : m_handle(handle) {}
    ~Handle()
    {
        if (valid())
            CloseHandle(m_handle);
    }
    // Copying is refused so that one handle is never closed twice.
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    // Both INVALID_HANDLE_VALUE, which CreateFileW returns on failure, and null count as no
    // handle, so neither is ever closed.
    bool valid() const { return m_handle != INVALID_HANDLE_VALUE && m_handle != nullptr; }
    HANDLE get() const { return m_handle; }

private:
    HANDLE m_handle;
};

// Nulls the pointer after releasing it, so a later call on the same pointer does nothing.
template <class T> void release(T*& object)
{
    if (object)
        object->Release();
    object = nullptr;
}

std::wstring drivePath(int drive)
{
    return L"\\\\.\\PhysicalDrive" + std::to_wstring(drive);
}

std::string textAt(const std::vector<BYTE>& buffer, DWORD size, DWORD offset)
{
    // An offset of 0 means the descriptor has no such text. The length is bounded by the bytes
    // actually returned: with size 100 and offset 90, at most 10 characters are read even when no
    // terminator follows.
    if (offset == 0 || offset >= size)
        return {};
    const char* begin = reinterpret_cast<const char*>(buffer.data()) + offset;
    return std::string(begin, strnlen(begin, size - offset));
}

} // namespace

std::optional<std::wstring> computerName()
{
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    // size goes in as the buffer's capacity and comes back as the name's length without the
    // terminator.
    if (!GetComputerNameW(name, &size))
        return std::nullopt;
    return std::wstring(name, size);
}

std::optional<std::wstring> userName()
{
    wchar_t name[257];
    DWORD size = 257;
    if (!GetUserNameW(name, &size) || size == 0)
        return std::nullopt;
    return std::wstring(name, size - 1); // size counts the terminator
}

std::optional<std::vector<std::wstring>> wmiDiskSerials()
{
    // COM may already be set up for this thread in another mode (the GUI thread): use it as it is.
    const HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // SUCCEEDED also covers S_FALSE, when COM was already set up in the same mode, and that case
    // needs a matching CoUninitialize too. A thread set up in another mode fails here and is left
    // as it is.
    const bool uninitialize = SUCCEEDED(init);
    std::optional<std::vector<std::wstring>> result;

    IWbemLocator* locator = nullptr;
    IWbemServices* services = nullptr;
    IEnumWbemClassObject* rows = nullptr;
    BSTR space = SysAllocString(L"ROOT\\CIMV2");
    BSTR language = SysAllocString(L"WQL");
    // The device path \\.\PHYSICALDRIVE0 as a WQL string: every backslash doubled.
    BSTR query = SysAllocString(
        L"SELECT SerialNumber FROM Win32_DiskDrive WHERE DeviceID=\"\\\\\\\\.\\\\PHYSICALDRIVE0\"");
    // Each step runs only when the one before it succeeded. If any step fails, result stays
    // nullopt and the objects that were created are still released below.
    if (SUCCEEDED(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                   reinterpret_cast<void**>(&locator))) &&
        SUCCEEDED(locator->ConnectServer(space, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &services)) &&
        SUCCEEDED(CoSetProxyBlanket(services, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr,
                                    RPC_C_AUTHN_LEVEL_CALL, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr,
                                    EOAC_NONE)) &&
        SUCCEEDED(services->ExecQuery(language, query, WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY,
                                      nullptr, &rows))) {
        // Once the query has run, the result is engaged even if no row follows, so an empty list
        // means WMI answered but found no matching drive.
        result.emplace();
        for (;;) {
            IWbemClassObject* row = nullptr;
            ULONG returned = 0;
            // Rows are fetched one at a time, waiting as long as needed; a failure or zero rows
            // returned ends the list.
            if (FAILED(rows->Next(WBEM_INFINITE, 1, &row, &returned)) || returned == 0)
                break;
            VARIANT value;
            VariantInit(&value);
            // Only string values are kept; a row whose SerialNumber is null or of another type
            // adds no entry.
            if (SUCCEEDED(row->Get(L"SerialNumber", 0, &value, nullptr, nullptr)) && value.vt == VT_BSTR &&
                value.bstrVal)
                result->emplace_back(value.bstrVal, SysStringLen(value.bstrVal));
            VariantClear(&value);
            release(row);
        }
    }
    // The pointers are null when their step never ran, and release skips them.
    release(rows);
    release(services);
    release(locator);
    SysFreeString(query);
    SysFreeString(language);
    SysFreeString(space);
    if (uninitialize)
        CoUninitialize();
    return result;
}

std::optional<std::vector<unsigned char>> smartIdentifyBlock(int drive)
{
    // Read-write access is needed for the SMART commands; an account without it gets nullopt here.
    const Handle device(CreateFileW(drivePath(drive).c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!device.valid())
        return std::nullopt;
    GETVERSIONINPARAMS version{};
    DWORD bytes = 0;
    // Only the success of SMART_GET_VERSION is used; its version data is not read.
    if (!DeviceIoControl(device.get(), SMART_GET_VERSION, nullptr, 0, &version, sizeof version, &bytes,
                         nullptr))
        return std::nullopt;

    SENDCMDINPARAMS in{};
    in.cBufferSize = IDENTIFY_BUFFER_SIZE;
    in.irDriveRegs.bSectorCountReg = 1;
    in.irDriveRegs.bSectorNumberReg = 1;
    // Bit 4 comes from the drive number's lowest bit: drive 3 gives 0xA0 | 0x10 = 0xB0, drive 2
    // gives 0xA0.
    in.irDriveRegs.bDriveHeadReg = BYTE(0xA0 | ((drive & 1) << 4));
    in.irDriveRegs.bCommandReg = ID_CMD; // IDENTIFY DEVICE, 236
    in.bDriveNumber = BYTE(drive);
    std::vector<BYTE> out(sizeof(SENDCMDOUTPARAMS) + IDENTIFY_BUFFER_SIZE);
    // SENDCMDINPARAMS ends in a one-byte data buffer that the IDENTIFY command does not send, so
    // its size minus one is passed. The output buffer holds the status header plus the 512-byte
    // identify block.
    if (!DeviceIoControl(device.get(), SMART_RCV_DRIVE_DATA, &in, sizeof in - 1, out.data(),
                         DWORD(out.size()), &bytes, nullptr))
        return std::nullopt;
    const auto* answer = reinterpret_cast<const SENDCMDOUTPARAMS*>(out.data());
    // The driver reports a command failure here even when DeviceIoControl itself succeeded.
    if (answer->DriverStatus.bDriverError != 0)
        return std::nullopt;
    return std::vector<unsigned char>(answer->bBuffer, answer->bBuffer + IDENTIFY_BUFFER_SIZE);
}

std::optional<DriveTexts> storageQuery(int drive)
{
    // Access 0 opens the drive for queries only, with no read or write rights.
    const Handle device(CreateFileW(drivePath(drive).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
    if (!device.valid())
        return std::nullopt;
    STORAGE_PROPERTY_QUERY query{};
    query.PropertyId = StorageDeviceProperty;
    query.QueryType = PropertyStandardQuery;
    std::vector<BYTE> buffer(4096);
    DWORD bytes = 0;
    // The fixed-size descriptor must have come back whole before its offsets are read.
    if (!DeviceIoControl(device.get(), IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, buffer.data(),
                         DWORD(buffer.size()), &bytes, nullptr) ||
        bytes < sizeof(STORAGE_DEVICE_DESCRIPTOR))
        return std::nullopt;
    const auto* descriptor = reinterpret_cast<const STORAGE_DEVICE_DESCRIPTOR*>(buffer.data());
    DriveTexts texts;
    texts.serial = textAt(buffer, bytes, descriptor->SerialNumberOffset);
    texts.revision = textAt(buffer, bytes, descriptor->ProductRevisionOffset);
    texts.model = textAt(buffer, bytes, descriptor->ProductIdOffset);
    // A drive without a serial gives nullopt even when its model and revision were read.
    if (texts.serial.empty())
        return std::nullopt;
    return texts;
}

std::optional<std::vector<int>> netbiosAdapters()
{
    LANA_ENUM adapters{};
    NCB ncb{};
    ncb.ncb_command = NCBENUM;
    ncb.ncb_buffer = reinterpret_cast<PUCHAR>(&adapters);
    ncb.ncb_length = sizeof adapters;
    if (Netbios(&ncb) != NRC_GOODRET)
        return std::nullopt;
    std::vector<int> numbers;
    // Only the first adapters.length entries of the lana array are valid.
    for (int i = 0; i < adapters.length; ++i)
        numbers.push_back(adapters.lana[i]);
    return numbers;
}

std::optional<NetbiosStatus> netbiosAdapterStatus(int adapter)
{
    NCB ncb{};
    ncb.ncb_command = NCBRESET;
    ncb.ncb_lana_num = UCHAR(adapter);
    // Resetting the adapter comes before a status request; the reset's own result is ignored.
    Netbios(&ncb);

    // A 60-byte answer holds the adapter status without the name table: "incomplete" (6) still
    // carries the address.
    unsigned char status[60] = {};
    // The control block is cleared so that no field from the reset carries into the status call.
    std::memset(&ncb, 0, sizeof ncb);
    ncb.ncb_command = NCBASTAT;
    ncb.ncb_lana_num = UCHAR(adapter);
    // The name "*" padded with spaces to NCBNAMSZ bytes.
    std::memcpy(ncb.ncb_callname, "*               ", NCBNAMSZ);
    ncb.ncb_buffer = status;
    ncb.ncb_length = sizeof status;
    const UCHAR code = Netbios(&ncb);
    NetbiosStatus result;
    result.answerCode = code;
    // The first six bytes of the answer are copied whatever the code is; with a failed call they
    // stay zero, so the caller must check answerCode.
    std::memcpy(result.address.data(), status, 6);
    return result;
}

} // namespace kestrova::windows
