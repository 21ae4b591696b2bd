#pragma once
// Byte-order codes 0-3: in which order the four bytes of a 32-bit value (and
// the characters of a register text, four at a time) travel. The link decodes
// numbers with them, the scan reorders texts and tests codes with them, and
// the window and the CLI show them by their labels.
//
// A code's label is its order: the byte numbers (3 = most significant) by
// position, the first two forming the register at the address, high byte
// first. So the table below is the labels, and each row is its own inverse.
//
// sim/ deliberately does not use this table: the virtual sensor writes its
// own notation (sim/RegisterLayout.h) so that it checks the scanner instead
// of repeating it.

#include <array>
#include <cstddef>
#include <string_view>

namespace ByteOrderCode {

inline constexpr std::array<std::string_view, 4> LABELS{"3210", "0123", "2301", "1032"};

// Every code, in ascending order.
inline constexpr std::array<int, 4> ALL{0, 1, 2, 3};

constexpr bool isValid(int code) { return code >= 0 && code < static_cast<int>(LABELS.size()); }

// "3210" for 0 ... "1032" for 3. The code must be valid.
constexpr std::string_view label(int code) { return LABELS[static_cast<std::size_t>(code)]; }

// The byte number (3 = most significant) at a position 0-3 of a group of
// four. The code must be valid.
constexpr std::size_t byteAt(int code, std::size_t position) {
    return static_cast<std::size_t>(label(code)[position] - '0');
}

// The byte numbers at positions 0-3 of a group of four. The code must be valid.
constexpr std::array<std::size_t, 4> order(int code) {
    return {byteAt(code, 0), byteAt(code, 1), byteAt(code, 2), byteAt(code, 3)};
}

}  // namespace ByteOrderCode
