#pragma once
// SHA-256 of a file's bytes (Nettle), so that a backup names exactly the DD
// it was read with.

#include <filesystem>
#include <string>
#include <string_view>

namespace Cli {

// Lower-case hex, 64 digits.
std::string sha256Hex(std::string_view bytes);
// Throws std::runtime_error when the file cannot be read.
std::string fileSha256(const std::filesystem::path& file);

}  // namespace Cli
