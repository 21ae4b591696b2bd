// Typed values in registers: decoding what a sensor sent, encoding what a
// write sends, the 32-bit byte-order codes (valid and invalid), and the text
// form the log prints. Only InvalidArgumentError may come out, and what
// decodes must encode back to the same registers.
//
// Input: type, byte-order code (signed), count (signed), value kind, then the
// payload: registers (two bytes each) for decoding, and the value to encode
// (a double or whole number from its first eight bytes, the text, or the
// register run).

#include <array>
#include <bit>
#include <cmath>
#include <string>
#include <variant>
#include <vector>

#include "FuzzInput.h"
#include "link/Errors.h"
#include "link/RegisterValues.h"
#include "link/Value.h"

namespace {

const std::array<std::string, 9> TYPES{"float", "int32", "uint32", "string", "rawdata", "uint16", "choose", "Float", ""};

bool isWide(const std::string& type) { return type == "float" || type == "int32" || type == "uint32"; }
bool validOrder(int code) { return code >= 0 && code <= 3; }

std::vector<std::uint16_t> registersOf(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint16_t> regs;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        regs.push_back(static_cast<std::uint16_t>((bytes[i] << 8) | bytes[i + 1]));
    return regs;
}

void checkDecode(const std::string& type, const std::vector<std::uint16_t>& regs, int order) {
    ParamValue value;
    try {
        value = Modbus::decodeRegisters(type, regs, order);
    } catch (const Modbus::InvalidArgumentError&) {
        FUZZ_CHECK(isWide(type) ? (!validOrder(order) || regs.size() != 2)
                                : (type != "string" && type != "rawdata" && regs.size() != 1));
        return;
    }
    (void)toText(value);
    FUZZ_CHECK(sameValue(value, value) || (std::holds_alternative<double>(value) && std::isnan(std::get<double>(value))));

    // What decodes encodes back to the very same registers (a float only
    // when it is a number: NaN and infinities are refused on the way out).
    if (type == "float" && !std::isfinite(std::get<double>(value))) return;
    const int count = type == "string" ? static_cast<int>(2 * regs.size()) : 0;
    try {
        const auto back = Modbus::encodeValue(type, count, value, order);
        FUZZ_CHECK(back == regs);
    } catch (const Modbus::InvalidArgumentError&) {
        FUZZ_CHECK(!"a decoded value does not encode back");
    }
}

void checkEncode(const std::string& type, int count, const ParamValue& value, int order) {
    std::vector<std::uint16_t> regs;
    try {
        regs = Modbus::encodeValue(type, count, value, order);
    } catch (const Modbus::InvalidArgumentError&) {
        return;
    }
    if (isWide(type)) {
        FUZZ_CHECK(validOrder(order) && regs.size() == 2);
    } else if (type == "string") {
        FUZZ_CHECK(count >= 0 && regs.size() == static_cast<std::size_t>(Modbus::readQuantity(type, count)));
        // The text comes back, padded with NUL to the registers' room.
        const auto text = std::get<std::string>(Modbus::decodeRegisters(type, regs, order));
        if (const auto* sent = std::get_if<std::string>(&value)) {
            FUZZ_CHECK(text.compare(0, sent->size(), *sent) == 0);
            FUZZ_CHECK(text.find_first_not_of('\0', sent->size()) == std::string::npos);
        }
        return;
    } else if (type == "rawdata") {
        if (const auto* run = std::get_if<std::vector<std::uint16_t>>(&value)) FUZZ_CHECK(regs == *run);
        else FUZZ_CHECK(regs.size() == 1);
        return;
    } else {
        FUZZ_CHECK(regs.size() == 1);
    }
    const ParamValue decoded = Modbus::decodeRegisters(type, regs, order);
    if (type == "int32" || type == "uint32") {
        if (const auto* whole = std::get_if<std::int64_t>(&value)) FUZZ_CHECK(std::get<std::int64_t>(decoded) == *whole);
    } else if (type == "float") {
        if (const auto* d = std::get_if<double>(&value))
            FUZZ_CHECK(std::get<double>(decoded) == static_cast<double>(static_cast<float>(*d)));
    } else if (const auto* whole = std::get_if<std::int64_t>(&value)) {
        FUZZ_CHECK(std::get<std::int64_t>(decoded) == *whole);
    }
}

void checkByteOrderCodes(std::uint32_t bits, int order) {
    try {
        const auto regs = Modbus::toRegisters(bits, order);
        FUZZ_CHECK(validOrder(order) && regs.size() == 2);
        FUZZ_CHECK(Modbus::fromRegisters(regs, order) == bits);
        // Code 0 is the standard's big-endian order: the high half first.
        if (order == 0) FUZZ_CHECK(regs[0] == (bits >> 16) && regs[1] == (bits & 0xFFFF));
    } catch (const Modbus::InvalidArgumentError&) {
        FUZZ_CHECK(!validOrder(order));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const std::string& type = TYPES[in.byte() % TYPES.size()];
    const int order = in.signedByte();
    const int count = in.signedByte();
    const std::uint8_t kind = in.byte();
    const auto payload = in.rest();

    fuzz::Input head(payload.data(), payload.size());
    const std::uint64_t bits = head.raw<std::uint64_t>();
    ParamValue value;
    switch (kind % 4) {
        case 0: value = std::bit_cast<double>(bits); break;
        case 1: value = static_cast<std::int64_t>(bits); break;
        case 2: value = std::string(payload.begin(), payload.end()); break;
        default: value = registersOf(payload); break;
    }
    const auto regs = registersOf(payload);

    try {
        const int quantity = Modbus::readQuantity(type, count);
        FUZZ_CHECK(quantity >= 0);
    } catch (const Modbus::InvalidArgumentError&) {
        FUZZ_CHECK(count < 0 && (type == "string" || type == "rawdata"));
    }
    try {
        Modbus::checkByteOrder(type, order);
    } catch (const Modbus::InvalidArgumentError&) {
        FUZZ_CHECK(isWide(type) && !validOrder(order));
    }
    checkDecode(type, regs, order);
    checkEncode(type, count, value, order);
    checkByteOrderCodes(static_cast<std::uint32_t>(bits), order);
    return 0;
}
