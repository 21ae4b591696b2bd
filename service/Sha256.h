#pragma once
// SHA-256 of a file's bytes, so that a backup names exactly the DD it was
// read with: Nettle on Linux, the system's own CNG on Windows.

#include <filesystem>
#include <string>
#include <string_view>

namespace Service {

// Lower-case hex, 64 digits. Throws std::runtime_error when the system's
// hash provider fails (Windows).
std::string sha256Hex(std::string_view bytes);
// Throws std::runtime_error when the file cannot be read.
std::string fileSha256(const std::filesystem::path& file);

}  // namespace Service
