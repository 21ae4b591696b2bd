#pragma once
// Paths as UTF-8 text and back. Inside the program every path is UTF-8 text;
// only at the file-system edge does it become a path. A narrow path::string()
// would use the Windows code page there and throw on a name outside it
// (Cyrillic, CJK, emoji), so neither direction goes through it. On Linux the
// bytes pass through unchanged.
//
// Pure functions; safe from any thread.

#include <filesystem>
#include <string>
#include <string_view>

namespace Utf8Path {

// May throw std::filesystem::filesystem_error on Windows for text that is not
// UTF-8; never on Linux.
inline std::filesystem::path toPath(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// May throw on Windows for a name that has no UTF-8 form (a lone surrogate).
inline std::string toText(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace Utf8Path
