/*
 * Turns the bytes of a user's file into UTF-8 text. fileTextAsUtf8 looks only at the byte-order
 * mark. For UTF-16 it reads code units in the mark's byte order, joins surrogate pairs into code
 * points and hands each to appendUtf8, which writes the one to four bytes UTF-8 uses.
 */
#include "service/FileText.h"

#include <cstdint>

namespace Service {

namespace {

void appendUtf8(std::string& out, std::uint32_t c) {
    // Thresholds 0x80, 0x800 and 0x10000 choose one, two, three or four bytes. For example, U+00E9
    // becomes C3 A9.
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::optional<std::string> fileTextAsUtf8(std::string_view bytes) {
    const auto byte = [&](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]));
    };
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return std::string(bytes.substr(3));
    // Fewer than two bytes cannot hold a UTF-16 mark, so they come back unchanged.
    if (bytes.size() < 2) return std::string(bytes);
    bool little;
    if (byte(0) == 0xFF && byte(1) == 0xFE)
        little = true;
    else if (byte(0) == 0xFE && byte(1) == 0xFF)
        little = false;
    else
        return std::string(bytes);
    // An odd count leaves half a code unit at the end.
    if (bytes.size() % 2 != 0) return std::nullopt;

    const auto unit = [&](std::size_t i) {
        return little ? byte(i) | byte(i + 1) << 8 : byte(i) << 8 | byte(i + 1);
    };
    std::string out;
    out.reserve(bytes.size());
    // Starts after the mark, so the mark itself never reaches the output.
    for (std::size_t i = 2; i < bytes.size(); i += 2) {
        std::uint32_t c = unit(i);
        // A low surrogate is only valid right after a high one.
        if (c >= 0xDC00 && c <= 0xDFFF) return std::nullopt;
        if (c >= 0xD800 && c <= 0xDBFF) {
            // The high surrogate's partner needs two more bytes, i+2 and i+3, inside the input.
            if (i + 3 >= bytes.size()) return std::nullopt;
            const std::uint32_t low = unit(i + 2);
            if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
            // D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        }
        appendUtf8(out, c);
    }
    return out;
}

}  // namespace Service
