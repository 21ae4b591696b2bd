/*
 * Writes each byte of a register text as one UTF-8 character of the same number.
 */
#include "log/RegisterText.h"

namespace Format {

std::string registerText(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else {
            // Bytes 0x80-0xFF take two UTF-8 bytes, so 0xE9 becomes C3 A9.
            out += static_cast<char>(0xC0 | (byte >> 6));
            out += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return out;
}

}  // namespace Format
