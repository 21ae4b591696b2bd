/*
 * Checks the conversions between values and 16-bit Modbus registers: the four byte-order codes for
 * 32-bit values, how many registers a read of each type takes, decoding registers into a
 * ParamValue alternative, and encoding a ParamValue for a write. Type names match exactly, and
 * unmatched names such as "Float" fall back to one unsigned register. Encode cases are
 * parameterised, and an empty expected register list means the conversion must throw
 * InvalidArgumentError.
 */
#include "link/RegisterValues.h"

#include <gtest/gtest.h>

#include <limits>

#include "link/Errors.h"

namespace {

using Regs = std::vector<std::uint16_t>;
using Modbus::InvalidArgumentError;

// Bytes 3..0 of 0x11223344 are A=11 B=22 C=33 D=44.
TEST(RegisterValues, ByteOrderCodesLayOutTheFourBytes) {
    // Each code is checked both ways on the same table row, so toRegisters and fromRegisters must
    // be exact inverses for every code 0 to 3.
    const struct {
        int code;
        Regs registers;
    } cases[] = {
        {0, {0x1122, 0x3344}},  // A B | C D
        {1, {0x4433, 0x2211}},  // D C | B A
        {2, {0x2211, 0x4433}},  // B A | D C
        {3, {0x3344, 0x1122}},  // C D | A B
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Modbus::toRegisters(0x11223344U, c.code), c.registers) << "code " << c.code;
        EXPECT_EQ(Modbus::fromRegisters(c.registers, c.code), 0x11223344U) << "code " << c.code;
    }
    // Codes just outside 0..3 on either side throw instead of falling back to some layout.
    EXPECT_THROW(Modbus::toRegisters(1, 4), InvalidArgumentError);
    EXPECT_THROW(Modbus::toRegisters(1, -1), InvalidArgumentError);
}

TEST(RegisterValues, ReadQuantityPerType) {
    // A string count is in characters, two per register, rounded up: 14 gives 7, 15 gives 8, 1
    // gives 1, and 0 gives no registers.
    EXPECT_EQ(Modbus::readQuantity("string", 14), 7);
    EXPECT_EQ(Modbus::readQuantity("string", 15), 8);
    EXPECT_EQ(Modbus::readQuantity("string", 1), 1);
    EXPECT_EQ(Modbus::readQuantity("string", 0), 0);
    // rawdata rounds the same way, so a count of 5 gives 3 registers.
    EXPECT_EQ(Modbus::readQuantity("rawdata", 5), 3);
    // The 32-bit types ignore the count and read two registers.
    for (const char* wide : {"float", "int32", "uint32"}) EXPECT_EQ(Modbus::readQuantity(wide, 99), 2) << wide;
    // Matching is case-sensitive: "Float", like "uint16", "choose" and the empty name, reads one
    // register whatever the count.
    for (const char* one : {"Float", "uint16", "choose", ""}) EXPECT_EQ(Modbus::readQuantity(one, 99), 1) << one;
    EXPECT_THROW(Modbus::readQuantity("string", -2), InvalidArgumentError);
}

TEST(RegisterValues, DecodesEachType) {
    // 0.13f widened exactly, no decimal rounding.
    EXPECT_EQ(std::get<double>(Modbus::decodeRegisters("float", Regs{0x3E05, 0x1EB8}, 0)), 0.12999999523162842);
    // Code 3 lays out C D | A B, so the words 0xFFFE, 0xFFFF give 0xFFFFFFFE. int32 reads that as
    // -2 and uint32 as 4294967294, both as int64.
    EXPECT_EQ(std::get<std::int64_t>(Modbus::decodeRegisters("int32", Regs{0xFFFE, 0xFFFF}, 3)), -2);
    EXPECT_EQ(std::get<std::int64_t>(Modbus::decodeRegisters("uint32", Regs{0xFFFE, 0xFFFF}, 3)), 0xFFFFFFFE);
    // Strings take the high byte of each register first, in register order, and keep NUL and 0xFF
    // bytes, so decoded text need not be printable or end at a zero.
    EXPECT_EQ(std::get<std::string>(Modbus::decodeRegisters("string", Regs{0x1234}, 3)), std::string("\x12\x34"));
    EXPECT_EQ(std::get<std::string>(Modbus::decodeRegisters("string", Regs{0x0000, 0xFF41}, 3)),
              std::string("\0\0\xFF" "A", 4));
    EXPECT_EQ(std::get<std::vector<std::uint16_t>>(Modbus::decodeRegisters("rawdata", Regs{1, 0xFFFF}, 3)),
              (Regs{1, 0xFFFF}));
    // An unmatched type decodes as unsigned, so 0xFFFF gives 65535 and not -1.
    EXPECT_EQ(std::get<std::int64_t>(Modbus::decodeRegisters("Float", Regs{0xFFFF}, 3)), 65535);
}

struct Encode {
    const char* type;
    int count;
    ParamValue value;
    // count is only read by the string type. value is any ParamValue alternative, so wrong kinds
    // such as a register list for a float can be tried.
    Regs registers;  // empty: the conversion fails
};

// Parameters are printed through PrintTo. Texts go through PrintToString so that bytes like 0xFF
// appear escaped; other values use toText.
void PrintTo(const Encode& c, std::ostream* os) {
    const auto* text = std::get_if<std::string>(&c.value);
    *os << c.type << " " << (text ? testing::PrintToString(*text) : toText(c.value));
}

class EncodeValue : public testing::TestWithParam<Encode> {};

TEST_P(EncodeValue, ConvertsOrFailsBeforeSending) {
    const Encode& c = GetParam();
    if (c.registers.empty()) {
        EXPECT_THROW(Modbus::encodeValue(c.type, c.count, c.value, 0), InvalidArgumentError) << toText(c.value);
    } else {
        EXPECT_EQ(Modbus::encodeValue(c.type, c.count, c.value, 0), c.registers) << toText(c.value);
    }
}

// The name joins the type and the index in its Values list, so the "abc" float case is float_5.
std::string caseName(const testing::TestParamInfo<Encode>& info) {
    return std::string(info.param.type) + "_" + std::to_string(info.index);
}

// Float accepts doubles, whole numbers and text with spaces, a plus sign or an exponent, written
// high word first by code 0. It refuses trailing junk, empty text, nan, infinity, register lists,
// and values beyond float range, whether given as text (1e400) or as a double (1e39).
INSTANTIATE_TEST_SUITE_P(
    Float, EncodeValue,
    testing::Values(Encode{"float", 0, 1.5, {0x3FC0, 0x0000}}, Encode{"float", 0, std::int64_t{-2}, {0xC000, 0x0000}},
                    Encode{"float", 0, std::string(" 1.5 "), {0x3FC0, 0x0000}},
                    Encode{"float", 0, std::string("+1.5"), {0x3FC0, 0x0000}},
                    Encode{"float", 0, std::string("1e3"), {0x447A, 0x0000}},
                    Encode{"float", 0, std::string("abc"), {}}, Encode{"float", 0, std::string(""), {}},
                    Encode{"float", 0, std::string("1.5x"), {}}, Encode{"float", 0, std::string("nan"), {}},
                    Encode{"float", 0, std::string("1e400"), {}}, Encode{"float", 0, 1e39, {}},
                    Encode{"float", 0, std::numeric_limits<double>::infinity(), {}},
                    Encode{"float", 0, Regs{1, 2}, {}}),
    caseName);

// Whole-number types truncate doubles toward zero: 12.9 gives 12, -12.9 gives -12 (0xFFFFFFF4),
// and -0.5 gives 0 for uint32. They refuse text that is not a plain integer and any value outside
// the type's range. "Float" and "choose" encode as one register, "Float" truncating 2.75 to 2.
INSTANTIATE_TEST_SUITE_P(
    Whole, EncodeValue,
    testing::Values(
        Encode{"int32", 0, 12.9, {0x0000, 0x000C}}, Encode{"int32", 0, -12.9, {0xFFFF, 0xFFF4}},
        Encode{"int32", 0, std::string("-7"), {0xFFFF, 0xFFF9}}, Encode{"int32", 0, std::string("12.5"), {}},
        Encode{"int32", 0, std::string("1e3"), {}}, Encode{"int32", 0, std::int64_t{2147483647}, {0x7FFF, 0xFFFF}},
        Encode{"int32", 0, std::int64_t{2147483648}, {}}, Encode{"int32", 0, -2147483649.0, {}},
        Encode{"int32", 0, std::string("99999999999999999999"), {}},
        Encode{"uint32", 0, std::int64_t{4294967295}, {0xFFFF, 0xFFFF}}, Encode{"uint32", 0, std::int64_t{-1}, {}},
        Encode{"uint32", 0, -0.5, {0x0000, 0x0000}}, Encode{"uint32", 0, 4294967296.0, {}},
        Encode{"uint32", 0, std::numeric_limits<double>::quiet_NaN(), {}},
        Encode{"uint16", 0, std::int64_t{65535}, {0xFFFF}}, Encode{"uint16", 0, std::int64_t{65536}, {}},
        Encode{"Float", 0, 2.75, {0x0002}}, Encode{"choose", 0, std::string("7"), {0x0007}},
        Encode{"uint16", 0, std::int64_t{-1}, {}}),
    caseName);

// Strings pack two characters per register, first character in the high byte. "ABCDEF" with count
// 5 fits because 5 rounds up to 3 registers, or 6 bytes, while 7 characters exceed count 6. A
// whole number is written as its decimal text, 42 becoming "42". rawdata takes a register list as
// given, or one whole number that fits 16 bits.
INSTANTIATE_TEST_SUITE_P(
    TextAndRuns, EncodeValue,
    testing::Values(
        // Padded with NUL bytes to count/2 rounded up registers.
        Encode{"string", 6, std::string("ABC"), {0x4142, 0x4300, 0x0000}},
        Encode{"string", 5, std::string("ABCDEF"), {0x4142, 0x4344, 0x4546}},
        Encode{"string", 6, std::string("ABCDEFG"), {}},
        Encode{"string", 2, std::string("\xFF\x01", 2), {0xFF01}}, Encode{"string", 4, std::int64_t{42}, {0x3432, 0x0000}},
        Encode{"string", 4, Regs{1}, {}}, Encode{"rawdata", 0, Regs{1, 2, 0xFFFF}, {0x0001, 0x0002, 0xFFFF}},
        Encode{"rawdata", 0, std::int64_t{9}, {0x0009}}, Encode{"rawdata", 0, std::int64_t{70000}, {}}),
    caseName);

// Count 0 gives an empty result here instead of a throw, so the empty case is left to the request
// builder.
TEST(RegisterValues, EmptyStringOfCountZeroHasNoRegisters) {
    // The request builder then refuses a count of 0 before anything is sent.
    EXPECT_TRUE(Modbus::encodeValue("string", 0, std::string(), 3).empty());
}

}  // namespace
