/*
 * Converts values to and from the virtual sensor's 16-bit holding registers, for four numeric byte
 * orders and four string orders. encode32 and decode32 handle the 32-bit numeric cases, and the
 * float and 16-bit forms build on them. Strings go through one character permutation that serves
 * both directions, because each group permutation is its own inverse. Every conversion rejects an
 * order outside 0 to 3 before doing anything else.
 */
#include "sim/RegisterLayout.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

namespace Sim {

namespace {

std::uint16_t word(std::uint8_t high, std::uint8_t low) {
    return static_cast<std::uint16_t>((high << 8) | low);
}

// Exchanges the two bytes of a register: 0x1234 becomes 0x3412. Applying it twice gives the value
// back.
std::uint16_t swapped(std::uint16_t v) { return static_cast<std::uint16_t>((v << 8) | (v >> 8)); }

// Character positions (within the group of four) of the bytes that travel in
// wire order, per string order. Each permutation is its own inverse.
constexpr std::array<std::array<int, 4>, 4> kGroupOrder = {{
    {2, 3, 0, 1},  // 0: registers of the group exchanged
    {3, 2, 1, 0},  // 1: group reversed
    {1, 0, 3, 2},  // 2: characters of each register swapped
    {0, 1, 2, 3},  // 3: as read
}};

// out[i+p] takes chars[i+perm[p]] for each full group. With order 1, "ABCDEF" becomes "DCBA", then
// the lone "EF" is swapped to "FE", giving "DCBAFE". A tail of one or three characters is copied
// unchanged; the string callers here only pass even lengths.
std::string permute(std::string_view chars, int stringOrder) {
    std::string out(chars);
    const auto& perm = kGroupOrder[static_cast<std::size_t>(stringOrder)];
    std::size_t i = 0;
    for (; i + 4 <= chars.size(); i += 4)
        for (std::size_t p = 0; p < 4; ++p) out[i + p] = chars[i + static_cast<std::size_t>(perm[p])];
    // A lone last register: byte-swapping firmware swaps it, the others leave it.
    if (chars.size() - i == 2 && (stringOrder == 1 || stringOrder == 2)) std::swap(out[i], out[i + 1]);
    return out;
}

}  // namespace

void checkOrder(int order, const char* what) {
    if (order < 0 || order > 3)
        throw std::invalid_argument(std::string(what) + " must be 0 to 3, not " + std::to_string(order));
}

// Example: 0x11223344 gives {0x1122, 0x3344} with order 0, {0x4433, 0x2211} with order 1, {0x2211,
// 0x4433} with order 2 and {0x3344, 0x1122} with order 3.
std::array<std::uint16_t, 2> encode32(std::uint32_t value, int numericOrder) {
    checkOrder(numericOrder, "numeric byte order");
    const auto a = static_cast<std::uint8_t>(value >> 24);
    const auto b = static_cast<std::uint8_t>(value >> 16);
    const auto c = static_cast<std::uint8_t>(value >> 8);
    const auto d = static_cast<std::uint8_t>(value);
    switch (numericOrder) {
        case 0:
            return {word(a, b), word(c, d)};
        case 1:
            return {word(d, c), word(b, a)};
        case 2:
            return {word(b, a), word(d, c)};
        default:
            return {word(c, d), word(a, b)};
    }
}

// Rebuilds the high and low halves for each order so that it inverts encode32. For order 1,
// {0x4433, 0x2211} gives high = swapped(0x2211) = 0x1122 and low = swapped(0x4433) = 0x3344, so
// 0x11223344.
std::uint32_t decode32(std::uint16_t first, std::uint16_t second, int numericOrder) {
    checkOrder(numericOrder, "numeric byte order");
    std::uint16_t high = 0, low = 0;
    switch (numericOrder) {
        case 0:
            high = first, low = second;
            break;
        case 1:
            high = swapped(second), low = swapped(first);
            break;
        case 2:
            high = swapped(first), low = swapped(second);
            break;
        default:
            high = second, low = first;
            break;
    }
    return (static_cast<std::uint32_t>(high) << 16) | low;
}

// The float travels as its exact bit pattern, so negative zero and NaN payloads come back
// unchanged from decodeFloat.
std::array<std::uint16_t, 2> encodeFloat(float value, int numericOrder) {
    return encode32(std::bit_cast<std::uint32_t>(value), numericOrder);
}

float decodeFloat(std::uint16_t first, std::uint16_t second, int numericOrder) {
    return std::bit_cast<float>(decode32(first, second, numericOrder));
}

std::uint16_t encode16(std::uint16_t value, int numericOrder) {
    checkOrder(numericOrder, "numeric byte order");
    return (numericOrder == 1 || numericOrder == 2) ? swapped(value) : value;
}

// A byte swap undoes itself, so decoding is the same operation as encoding.
std::uint16_t decode16(std::uint16_t wire, int numericOrder) { return encode16(wire, numericOrder); }

std::vector<std::uint16_t> encodeString(std::string_view text, std::size_t registerCount, int stringOrder) {
    checkOrder(stringOrder, "string order");
    if (text.size() > registerCount * 2)
        throw std::invalid_argument("text of " + std::to_string(text.size()) +
                                    " characters does not fit in " + std::to_string(registerCount) +
                                    " registers");
    std::string chars(text);
    // The padding fills every register. With registerCount 0, only empty text passes the check,
    // and an empty vector comes back.
    chars.resize(registerCount * 2, '\0');
    const std::string wire = permute(chars, stringOrder);
    std::vector<std::uint16_t> regs(registerCount);
    for (std::size_t k = 0; k < registerCount; ++k)
        regs[k] = word(static_cast<std::uint8_t>(wire[2 * k]), static_cast<std::uint8_t>(wire[2 * k + 1]));
    return regs;
}

// Unpacks each register high byte first, then undoes the packing with the same permutation.
// Trailing NULs are kept, so the caller decides where the text ends.
std::string decodeString(std::span<const std::uint16_t> registers, int stringOrder) {
    checkOrder(stringOrder, "string order");
    std::string wire;
    wire.reserve(registers.size() * 2);
    for (std::uint16_t r : registers) {
        wire.push_back(static_cast<char>(r >> 8));
        wire.push_back(static_cast<char>(r & 0xFF));
    }
    return permute(wire, stringOrder);
}

}  // namespace Sim
