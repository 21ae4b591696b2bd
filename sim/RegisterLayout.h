#pragma once
// How the virtual sensor lays values out in its holding registers. Pure
// functions; every register is the 16-bit value as it travels (high byte
// first on the wire).
//
// Numeric byte-order codes name the order in which the four bytes A B C D
// (A most significant) of a 32-bit value travel: 0 = A B | C D,
// 1 = D C | B A, 2 = B A | D C, 3 = C D | A B (register at the address
// first). Devices that use code 1 or 2 also send one-register values with
// their two bytes swapped.
//
// String orders describe how a device's firmware packs characters:
// 3 = as read (characters 2k and 2k+1 in register k, the first in the high
// byte); 2 = the two characters of every register swapped, the last register
// too; 1 = every group of four characters reversed, a last lone register
// swapped; 0 = the two registers of every group of four exchanged, a last
// lone register as it is.
//
// This notation is the sim's own on purpose: the scanner's byte-order table
// and labels (link/ByteOrderCode.h) are not used here, so that the virtual sensor checks
// the scanner's conversions instead of repeating them, and a wrong row in
// either shows up as a failed scan in the tests.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Sim {

// Throws std::invalid_argument unless 0 <= order <= 3.
void checkOrder(int order, const char* what);

std::array<std::uint16_t, 2> encode32(std::uint32_t value, int numericOrder);
std::uint32_t decode32(std::uint16_t first, std::uint16_t second, int numericOrder);

std::array<std::uint16_t, 2> encodeFloat(float value, int numericOrder);
float decodeFloat(std::uint16_t first, std::uint16_t second, int numericOrder);

std::uint16_t encode16(std::uint16_t value, int numericOrder);
std::uint16_t decode16(std::uint16_t wire, int numericOrder);

// text is padded with NUL to registerCount * 2 characters; a longer text
// throws std::invalid_argument rather than being cut.
std::vector<std::uint16_t> encodeString(std::string_view text, std::size_t registerCount, int stringOrder);
// The inverse of encodeString: all characters of the registers, NULs included.
std::string decodeString(std::span<const std::uint16_t> registers, int stringOrder);

}  // namespace Sim
