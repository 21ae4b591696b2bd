#pragma once
// Paths are UTF-8 strings inside the program. At the edge to the file system
// they become std::filesystem::path through these two, never through
// path(std::string) or path::string(): on Windows those convert with the
// ANSI code page, which garbles or throws for a name outside it ("日本").
// On Linux both are plain copies.

#include <filesystem>
#include <string>
#include <string_view>

inline std::filesystem::path pathFromUtf8(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string utf8FromPath(const std::filesystem::path& path) {
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
}
