/*
 * Converts between typed parameter values and Modbus registers. decodeRegisters turns a register
 * run into a ParamValue by type name, encodeValue does the reverse, and readQuantity tells how
 * many registers to read for a type. float, int32 and uint32 span two registers and go through
 * toRegisters and fromRegisters, which place the four bytes by a byte-order code from 0 to 3.
 * string packs two characters per register, high byte first; rawdata passes runs through; any
 * other type is one register. Bad input throws InvalidArgumentError.
 */
#include "link/RegisterValues.h"

#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <system_error>

#include "link/ByteOrderCode.h"
#include "link/Errors.h"
#include "log/Format.h"
#include "text/Parsing.h"

namespace Modbus {
namespace {

// The only types that span two registers, and the only ones whose byte-order code is checked or
// used.
bool isWide(const std::string& type) { return type == "float" || type == "int32" || type == "uint32"; }

// Wire order of the value's bytes (3 = most significant) for a code; the
// first two form the register at the address, high byte first.
std::array<std::size_t, 4> wireOrder(int byteorder) {
    // order[i] is the significance of the value byte at wire position i; an invalid code throws
    // before any value is read.
    if (!ByteOrderCode::isValid(byteorder))
        throw InvalidArgumentError("byte-order code " + std::to_string(byteorder) + " is not one of 0 to 3");
    return ByteOrderCode::order(byteorder);
}

// count is in characters: 5 gives 2 + 1 = 3 registers, 4 gives 2, and 0 gives 0.
int halfRoundedUp(int count) {
    if (count < 0) throw InvalidArgumentError("count " + std::to_string(count) + " is negative");
    return count / 2 + count % 2;
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// A text goes through the lenient decimal parse; a rawdata run has no single number and throws.
double floatingValue(const ParamValue& value) {
    if (const double* d = std::get_if<double>(&value)) return *d;
    if (const std::int64_t* i = std::get_if<std::int64_t>(&value)) return static_cast<double>(*i);
    if (const std::string* s = std::get_if<std::string>(&value)) {
        const auto parsed = Text::parseLenientDecimal(*s);
        if (!parsed) throw InvalidArgumentError("value " + quoted(*s) + " is not a decimal number");
        return *parsed;
    }
    throw InvalidArgumentError("a register run is not a number");
}

// A whole number in [lo, hi]; a fraction is dropped toward zero, a text must
// be a whole decimal number.
std::int64_t wholeValue(const ParamValue& value, std::int64_t lo, std::int64_t hi, const std::string& kind) {
    std::int64_t whole = 0;
    if (const double* d = std::get_if<double>(&value)) {
        // The fraction goes toward zero: -2.7 gives -2 and 2.7 gives 2.
        const double t = std::trunc(*d);
        // Beyond +-2^63 no target type fits, so the cast below stays defined.
        if (!std::isfinite(t) || t < -9.2e18 || t > 9.2e18)
            throw InvalidArgumentError("value " + Format::number(*d) + " does not fit in " + kind);
        whole = static_cast<std::int64_t>(t);
    } else if (const std::int64_t* i = std::get_if<std::int64_t>(&value)) {
        whole = *i;
    } else if (const std::string* s = std::get_if<std::string>(&value)) {
        const auto parsed = Text::parseLenientWholeNumber<std::int64_t>(*s);
        // Checked before the general failure, so an overlong number reads as not fitting rather
        // than as not a number.
        if (parsed.error == std::errc::result_out_of_range)
            throw InvalidArgumentError("value " + quoted(*s) + " does not fit in " + kind);
        if (!parsed) throw InvalidArgumentError("value " + quoted(*s) + " is not a whole decimal number");
        whole = *parsed;
    } else {
        throw InvalidArgumentError("a register run does not fit in " + kind);
    }
    // The range check applies to every alternative: 70000 for one register, or -1 for uint32,
    // throws instead of wrapping.
    if (whole < lo || whole > hi)
        throw InvalidArgumentError("value " + std::to_string(whole) + " does not fit in " + kind);
    return whole;
}

std::uint16_t oneRegister(const ParamValue& value) {
    return static_cast<std::uint16_t>(wholeValue(value, 0, 0xFFFF, "one register (0 to 65535)"));
}

// A value that is not text is written in its toText form. With count 5 there are 3 registers and
// room for 6 characters, so "ABC" becomes 0x4142, 0x4300, 0x0000.
std::vector<std::uint16_t> stringRegisters(int count, const ParamValue& value) {
    std::string text;
    if (const std::string* s = std::get_if<std::string>(&value)) text = *s;
    else if (std::holds_alternative<std::vector<std::uint16_t>>(value))
        throw InvalidArgumentError("a register run has no text form for a string write");
    else text = toText(value);
    const int quantity = halfRoundedUp(count);
    const std::size_t room = 2 * static_cast<std::size_t>(quantity);
    // Text too long for the room throws instead of being cut. The room rounds up, so count 5 still
    // takes 6 characters.
    if (text.size() > room)
        throw InvalidArgumentError("text of " + std::to_string(text.size()) + " characters does not fit in " +
                                   std::to_string(quantity) + " registers (count " + std::to_string(count) + ")");
    // Pads with NULs to fill every register, including the odd byte left over when count is odd.
    text.resize(room, '\0');
    std::vector<std::uint16_t> registers;
    registers.reserve(static_cast<std::size_t>(quantity));
    for (std::size_t i = 0; i < room; i += 2)
        registers.push_back(static_cast<std::uint16_t>((static_cast<unsigned char>(text[i]) << 8) |
                                                       static_cast<unsigned char>(text[i + 1])));
    return registers;
}

}  // namespace

// Each wire byte takes the value byte that order names. If a code's order were {3,2,1,0},
// 0x12345678 would give 0x1234, 0x5678.
std::vector<std::uint16_t> toRegisters(std::uint32_t bits, int byteorder) {
    const auto order = wireOrder(byteorder);
    std::array<unsigned, 4> wire{};
    for (std::size_t i = 0; i < 4; ++i) wire[i] = (bits >> (8 * order[i])) & 0xFFU;
    return {static_cast<std::uint16_t>((wire[0] << 8) | wire[1]), static_cast<std::uint16_t>((wire[2] << 8) | wire[3])};
}

std::uint32_t fromRegisters(std::span<const std::uint16_t> registers, int byteorder) {
    const auto order = wireOrder(byteorder);
    // The byte-order code is checked first, so a bad code throws even when the size is also wrong.
    if (registers.size() != 2)
        throw InvalidArgumentError("a 32-bit value needs 2 registers, got " + std::to_string(registers.size()));
    const unsigned first = registers[0];
    const unsigned second = registers[1];
    // Splits each register high byte first, the same wire layout that toRegisters builds; each
    // byte is then shifted back to the significance order gives it.
    const std::array<unsigned, 4> wire{first >> 8U, first & 0xFFU, second >> 8U, second & 0xFFU};
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < 4; ++i) bits |= static_cast<std::uint32_t>(wire[i]) << (8 * order[i]);
    return bits;
}

void checkByteOrder(const std::string& type, int byteorder) {
    // Other types ignore the code, so any number passes for them.
    if (isWide(type)) wireOrder(byteorder);
}

// count matters only for string and rawdata; the wide types always read 2 registers and the rest
// read 1.
int readQuantity(const std::string& type, int count) {
    if (isWide(type)) return 2;
    if (type == "string" || type == "rawdata") return halfRoundedUp(count);
    return 1;
}

ParamValue decodeRegisters(const std::string& type, std::span<const std::uint16_t> registers, int byteorder) {
    // The bits are reinterpreted as a float, then widened to double without loss.
    if (type == "float") return static_cast<double>(std::bit_cast<float>(fromRegisters(registers, byteorder)));
    // Passing through int32 makes the top bit a sign: 0xFFFFFFFF gives -1 here, but 4294967295 as
    // uint32.
    if (type == "int32")
        return static_cast<std::int64_t>(static_cast<std::int32_t>(fromRegisters(registers, byteorder)));
    if (type == "uint32") return static_cast<std::int64_t>(fromRegisters(registers, byteorder));
    if (type == "string") {
        // NUL padding bytes stay in the text; nothing is trimmed.
        std::string text;
        text.reserve(2 * registers.size());
        for (std::uint16_t reg : registers) {
            text.push_back(static_cast<char>(reg >> 8));
            text.push_back(static_cast<char>(reg & 0xFFU));
        }
        return text;
    }
    if (type == "rawdata") return std::vector<std::uint16_t>(registers.begin(), registers.end());
    // Any remaining type, known or not, must be exactly one register.
    if (registers.size() != 1)
        throw InvalidArgumentError("a one-register value needs 1 register, got " + std::to_string(registers.size()));
    return static_cast<std::int64_t>(registers[0]);
}

std::vector<std::uint16_t> encodeValue(const std::string& type, int count, const ParamValue& value, int byteorder) {
    if (type == "float") {
        // The byte-order code is checked before the value is parsed, so a bad code is reported
        // first.
        wireOrder(byteorder);
        const double d = floatingValue(value);
        // Rejects infinity, NaN and magnitudes beyond the float range instead of storing infinity.
        // Values in range are narrowed to float and may lose precision.
        if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max()))
            throw InvalidArgumentError("value " + Format::number(d) + " does not fit in a float");
        return toRegisters(std::bit_cast<std::uint32_t>(static_cast<float>(d)), byteorder);
    }
    if (type == "int32") {
        wireOrder(byteorder);
        const auto v = wholeValue(value, std::numeric_limits<std::int32_t>::min(),
                                  std::numeric_limits<std::int32_t>::max(), "int32");
        // The cast keeps the two's complement bits: -1 is written as 0xFFFFFFFF.
        return toRegisters(static_cast<std::uint32_t>(static_cast<std::int32_t>(v)), byteorder);
    }
    if (type == "uint32") {
        wireOrder(byteorder);
        const auto v = wholeValue(value, 0, std::numeric_limits<std::uint32_t>::max(), "uint32");
        return toRegisters(static_cast<std::uint32_t>(v), byteorder);
    }
    if (type == "string") return stringRegisters(count, value);
    // A register run is written as given, whatever its length, and count is not checked; any other
    // value becomes one register.
    if (type == "rawdata") {
        if (const auto* run = std::get_if<std::vector<std::uint16_t>>(&value)) return *run;
        return {oneRegister(value)};
    }
    return {oneRegister(value)};
}

}  // namespace Modbus
