// Windows' own list of its serial ports: the registry's serial-port map,
// which every serial driver (built-in UARTs, USB-serial adapters) fills with
// its COM names while the device is present; and what the device manager
// knows of each (the Ports class: friendly name, maker, the USB device).
#include <windows.h>
// After windows.h, which they need.
#include <cfgmgr32.h>
#include <setupapi.h>

#include <algorithm>
#include <boost/system/error_code.hpp>
#include <cctype>
#include <memory>
#include <string>

#include "link/Errors.h"
#include "link/PortList.h"
#include "link/PortNames.h"
#include "text/Utf8Path.h"

namespace Modbus {

namespace {

std::string systemMessage(LSTATUS code) {
    // Boost's category asks FormatMessage; libstdc++ 12's would call strerror.
    return boost::system::system_category().message(static_cast<int>(code));
}

[[noreturn]] void fail(LSTATUS code) { throw PortError("cannot list serial ports: " + systemMessage(code)); }

// The device setup class "Ports (COM & LPT)" (devguid.h's GUID_DEVCLASS_PORTS,
// spelt out so that no GUID library is needed).
const GUID PORTS_CLASS = {0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

std::string utf8(const std::wstring& text) {
    try {
        return Utf8Path::toText(std::filesystem::path(text));
    } catch (...) {
        return {};  // no UTF-8 form (a lone surrogate): shown as unknown
    }
}

std::wstring withoutTrailingNuls(std::wstring text) {
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return text;
}

std::wstring registryText(HKEY key, const wchar_t* value) {
    DWORD type = 0, bytes = 0;
    if (::RegQueryValueExW(key, value, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS || type != REG_SZ)
        return {};
    // One more character for a terminator the value may lack.
    std::wstring data(bytes / sizeof(wchar_t) + 1, L'\0');
    bytes = static_cast<DWORD>((data.size() - 1) * sizeof(wchar_t));
    if (::RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &bytes) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
        return {};
    data.resize(bytes / sizeof(wchar_t));
    return withoutTrailingNuls(std::move(data));
}

std::wstring deviceText(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property) {
    DWORD type = 0, bytes = 0;
    // Asks for the size: fails with ERROR_INSUFFICIENT_BUFFER, or the property is not there.
    ::SetupDiGetDeviceRegistryPropertyW(set, &device, property, &type, nullptr, 0, &bytes);
    if (bytes == 0) return {};
    std::wstring data(bytes / sizeof(wchar_t) + 1, L'\0');
    if (!::SetupDiGetDeviceRegistryPropertyW(set, &device, property, &type, reinterpret_cast<BYTE*>(data.data()),
                                             static_cast<DWORD>((data.size() - 1) * sizeof(wchar_t)), nullptr) ||
        type != REG_SZ)
        return {};
    return withoutTrailingNuls(std::move(data));
}

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
    return text;
}

// The serial number of the USB device a port belongs to: the port's node is
// the USB device itself (usbser), one of its interfaces, or a node of the
// vendor's bus driver below it (FTDIBUS\...). Stops at the first USB device:
// above it are hubs, whose serial numbers are not the adapter's.
std::string usbSerialOf(DEVINST node) {
    for (int depth = 0; depth < 4; ++depth) {
        wchar_t id[MAX_DEVICE_ID_LEN + 1] = {};
        if (::CM_Get_Device_IDW(node, id, MAX_DEVICE_ID_LEN, 0) != CR_SUCCESS) return {};
        const std::string text = utf8(id);
        if (std::string serial = usbSerialFromInstanceId(text); !serial.empty()) return serial;
        // An interface ("&MI_01") has its device above it; a device without a serial number ends the walk.
        const std::string key = upper(text);
        if (key.starts_with("USB\\") && key.find("&MI_") == std::string::npos) return {};
        DEVINST parent = 0;
        if (::CM_Get_Parent(&parent, node, 0) != CR_SUCCESS) return {};
        node = parent;
    }
    return {};
}

bool sameName(const std::string& a, const std::string& b) { return upper(a) == upper(b); }

}  // namespace

std::vector<std::string> platformPorts() {
    HKEY key = nullptr;
    LSTATUS rc =
        ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_QUERY_VALUE, &key);
    // The map exists only while some serial driver is loaded.
    if (rc == ERROR_FILE_NOT_FOUND) return {};
    if (rc != ERROR_SUCCESS) fail(rc);

    std::vector<std::string> names;
    DWORD valueCount = 0, longestName = 0, longestData = 0;
    rc = ::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &valueCount,
                            &longestName, &longestData, nullptr, nullptr);
    for (DWORD i = 0; rc == ERROR_SUCCESS && i < valueCount; ++i) {
        std::wstring valueName(longestName + 1, L'\0');
        // Bytes; one more character for a terminator the value may lack.
        std::wstring data(longestData / sizeof(wchar_t) + 1, L'\0');
        DWORD nameLength = static_cast<DWORD>(valueName.size());
        DWORD dataBytes = static_cast<DWORD>((data.size() - 1) * sizeof(wchar_t));
        DWORD type = 0;
        rc = ::RegEnumValueW(key, i, valueName.data(), &nameLength, nullptr, &type,
                             reinterpret_cast<BYTE*>(data.data()), &dataBytes);
        // A value removed while we read (an adapter unplugged) ends the list.
        if (rc == ERROR_NO_MORE_ITEMS) {
            rc = ERROR_SUCCESS;
            break;
        }
        // A value that grew since the query: skip it rather than the list.
        if (rc == ERROR_MORE_DATA) {
            rc = ERROR_SUCCESS;
            continue;
        }
        if (rc != ERROR_SUCCESS) break;
        if (type != REG_SZ) continue;
        data.resize(dataBytes / sizeof(wchar_t));
        while (!data.empty() && data.back() == L'\0') data.pop_back();
        if (!data.empty()) names.push_back(Utf8Path::toText(std::filesystem::path(data)));
    }
    ::RegCloseKey(key);
    if (rc != ERROR_SUCCESS) fail(rc);
    sortPortsNaturally(names);
    return names;
}

std::vector<PortInfo> platformPortInfos() {
    std::vector<PortInfo> ports;
    for (auto& name : platformPorts()) ports.push_back({std::move(name)});

    // Facts that cannot be read stay empty: the names are what matters.
    const HDEVINFO set = ::SetupDiGetClassDevsW(&PORTS_CLASS, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE) return ports;
    const std::unique_ptr<void, BOOL(WINAPI*)(HDEVINFO)> owner(set, ::SetupDiDestroyDeviceInfoList);
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD i = 0; ::SetupDiEnumDeviceInfo(set, i, &device); ++i) {
        const HKEY key = ::SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_QUERY_VALUE);
        if (key == INVALID_HANDLE_VALUE) continue;
        const std::string port = utf8(registryText(key, L"PortName"));
        ::RegCloseKey(key);
        // LPT ports, and COM ports whose driver has not mapped them (yet).
        const auto it = std::find_if(ports.begin(), ports.end(), [&](const PortInfo& p) { return sameName(p.name, port); });
        if (port.empty() || it == ports.end()) continue;
        std::wstring friendly = deviceText(set, device, SPDRP_FRIENDLYNAME);
        if (friendly.empty()) friendly = deviceText(set, device, SPDRP_DEVICEDESC);
        it->description = friendlyNameWithoutPort(utf8(friendly), it->name);
        it->manufacturer = utf8(deviceText(set, device, SPDRP_MFG));
        it->serialNumber = usbSerialOf(device.DevInst);
    }
    return ports;
}

}  // namespace Modbus
