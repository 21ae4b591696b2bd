// The FTDI driver's latency timer as the registry holds it. Read-only:
// changing it needs administrator rights (or the user, in Device Manager).
#include <windows.h>

#include <filesystem>

#include "link/AdapterLatency.h"
#include "link/FtdiRegistry.h"
#include "text/Utf8Path.h"

namespace Modbus {

namespace {

// UTF-8 inside, UTF-16 at the call: the key names need not fit the ANSI
// code page.
std::wstring wide(const std::string& utf8) { return Utf8Path::toPath(utf8).wstring(); }

struct OpenKey {
    HKEY handle = nullptr;
    OpenKey() = default;
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;
    ~OpenKey() {
        if (handle) ::RegCloseKey(handle);
    }
};

class WindowsRegistry final : public RegistryView {
public:
    std::vector<std::string> subkeys(const std::string& key) const override {
        std::vector<std::string> names;
        try {
            OpenKey open;
            if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, wide(key).c_str(), 0, KEY_ENUMERATE_SUB_KEYS,
                                &open.handle) != ERROR_SUCCESS) {
                return names;
            }
            // Key names are at most 255 characters.
            wchar_t name[256];
            for (DWORD i = 0;; ++i) {
                DWORD length = sizeof name / sizeof name[0];
                const LSTATUS rc =
                    ::RegEnumKeyExW(open.handle, i, name, &length, nullptr, nullptr, nullptr, nullptr);
                if (rc == ERROR_MORE_DATA) continue;
                if (rc != ERROR_SUCCESS) break;  // ERROR_NO_MORE_ITEMS, or a key removed meanwhile
                try {
                    names.push_back(Utf8Path::toText(std::filesystem::path(std::wstring(name, length))));
                } catch (...) {
                    // A name without a UTF-8 form (a lone surrogate) names no port of ours.
                }
            }
        } catch (...) {
            // Text that is not UTF-8 in the key path: nothing to list.
        }
        return names;
    }

    std::optional<std::string> readString(const std::string& key, const std::string& value) const override {
        try {
            const std::wstring k = wide(key), v = wide(value);
            DWORD bytes = 0;
            // RRF_RT_REG_SZ: any other type fails; the text comes terminated.
            if (::RegGetValueW(HKEY_LOCAL_MACHINE, k.c_str(), v.c_str(), RRF_RT_REG_SZ, nullptr, nullptr,
                               &bytes) != ERROR_SUCCESS) {
                return std::nullopt;
            }
            std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
            bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
            if (::RegGetValueW(HKEY_LOCAL_MACHINE, k.c_str(), v.c_str(), RRF_RT_REG_SZ, nullptr, text.data(),
                               &bytes) != ERROR_SUCCESS) {
                return std::nullopt;  // changed between the calls
            }
            text.resize(bytes / sizeof(wchar_t));
            while (!text.empty() && text.back() == L'\0') text.pop_back();
            return Utf8Path::toText(std::filesystem::path(text));
        } catch (...) {
            return std::nullopt;
        }
    }

    std::optional<std::uint32_t> readDword(const std::string& key, const std::string& value) const override {
        try {
            DWORD data = 0;
            DWORD bytes = sizeof data;
            if (::RegGetValueW(HKEY_LOCAL_MACHINE, wide(key).c_str(), wide(value).c_str(), RRF_RT_REG_DWORD,
                               nullptr, &data, &bytes) != ERROR_SUCCESS) {
                return std::nullopt;
            }
            return static_cast<std::uint32_t>(data);
        } catch (...) {
            return std::nullopt;
        }
    }
};

}  // namespace

AdapterTuning tuneAdapter(const std::string& portName) {
    AdapterTuning tuning;
    try {
        tuning.latency = ftdiRegistryLatency(WindowsRegistry{}, portName);
    } catch (...) {
        // The latency is a hint for the timeouts; without it the link uses
        // the settings' own.
    }
    return tuning;
}

}  // namespace Modbus
