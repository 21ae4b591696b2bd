#pragma once
// Where the programs keep what belongs to the user rather than to one file
// they were given: the journal of writes (data) and the settings found last
// (configuration). Each has an environment variable that names the file
// instead, for tests and for careful users.

#include <filesystem>
#include <optional>
#include <string_view>

namespace Service {

enum class UserFolder {
    Data,    // $XDG_DATA_HOME or ~/.local/share; Windows %LOCALAPPDATA%
    Config,  // $XDG_CONFIG_HOME or ~/.config; Windows %APPDATA%
};

// The environment variable's value as a path; nullopt when unset or empty.
// `name` is ASCII.
std::optional<std::filesystem::path> environmentPath(std::string_view name);

// The program's folder ("devicescanner") in the user's folder of that kind;
// empty when no such folder can be named (no HOME, no LOCALAPPDATA).
std::filesystem::path userFolder(UserFolder kind);

// The file the environment variable names, else `fileName` in userFolder(kind).
std::filesystem::path userFile(UserFolder kind, std::string_view overrideVariable, std::string_view fileName);

}  // namespace Service
