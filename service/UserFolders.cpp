/*
 * Finds per-user file locations from the environment: a variable naming the file itself, else a
 * devicescanner folder under the platform's data or configuration folder. userFile tries the
 * override variable first and then userFolder. On Windows, userFolder uses LOCALAPPDATA or
 * APPDATA, falling back to USERPROFILE's AppData. Elsewhere it uses the XDG variables, then HOME,
 * then the password database. An empty path means no location could be named.
 */
#include "service/UserFolders.h"

#include <cstdlib>
#include <string>

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

namespace Service {

namespace fs = std::filesystem;

std::optional<fs::path> environmentPath(std::string_view name) {
#ifdef _WIN32
    // Each char is widened on its own, which is right only for ASCII names. _wgetenv then returns
    // non-ASCII folder values intact.
    const std::wstring wide(name.begin(), name.end());
    const wchar_t* value = _wgetenv(wide.c_str());
    if (value == nullptr || *value == L'\0') return std::nullopt;
    return fs::path(value);
#else
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr || *value == '\0') return std::nullopt;
    return fs::path(value);
#endif
}

fs::path userFolder(UserFolder kind) {
#ifdef _WIN32
    const bool data = kind == UserFolder::Data;
    auto folder = environmentPath(data ? "LOCALAPPDATA" : "APPDATA");
    if (!folder)
        if (auto profile = environmentPath("USERPROFILE"))
            folder = *profile / L"AppData" / (data ? L"Local" : L"Roaming");
    if (!folder) return {};
    return *folder / L"devicescanner";
#else
    const bool data = kind == UserFolder::Data;
    // The XDG rule: a relative XDG_DATA_HOME or XDG_CONFIG_HOME is ignored.
    if (auto base = environmentPath(data ? "XDG_DATA_HOME" : "XDG_CONFIG_HOME"); base && base->is_absolute())
        return *base / "devicescanner";
    auto home = environmentPath("HOME");
    if (!home) {
        // When HOME is unset or empty, the password entry of the real user id gives the home, so a
        // pw_dir of /home/u leads to /home/u/.config/devicescanner.
        const passwd* user = ::getpwuid(::getuid());
        if (user == nullptr || user->pw_dir == nullptr || *user->pw_dir == '\0') return {};
        home = fs::path(user->pw_dir);
    }
    return data ? *home / ".local" / "share" / "devicescanner" : *home / ".config" / "devicescanner";
#endif
}

fs::path userFile(UserFolder kind, std::string_view overrideVariable, std::string_view fileName) {
    if (auto file = environmentPath(overrideVariable)) return *file;
    const fs::path folder = userFolder(kind);
    // The empty folder is returned as is, because joining it would give a bare relative file name.
    if (folder.empty()) return {};
    return folder / fs::path(std::string(fileName));
}

}  // namespace Service
