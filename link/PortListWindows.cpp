// Windows' own list of its serial ports: the registry's serial-port map,
// which every serial driver (built-in UARTs, USB-serial adapters) fills with
// its COM names while the device is present.
#include <windows.h>

#include <boost/system/error_code.hpp>
#include <string>

#include "link/Errors.h"
#include "link/PortList.h"
#include "link/PortNames.h"
#include "log/Utf8Path.h"

namespace Modbus {

namespace {

std::string systemMessage(LSTATUS code) {
    // Boost's category asks FormatMessage; libstdc++ 12's would call strerror.
    return boost::system::system_category().message(static_cast<int>(code));
}

[[noreturn]] void fail(LSTATUS code) { throw PortError("cannot list serial ports: " + systemMessage(code)); }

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

}  // namespace Modbus
