// Registers to meant values and back, for every width and byte order: the
// one conversion under every service operation.

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "scan/ByteOrderConversions.h"
#include "service/ValueModel.h"

using namespace Service;
using Regs = std::vector<std::uint16_t>;

namespace {

// Builds a minimal parameter: identifier "P", address "300", the given type and an optional Size.
DDParameter param(const std::string& type, std::optional<std::string> size = std::nullopt) {
    DDParameter p;
    p.identifier = "P";
    p.type = type;
    p.size = std::move(size);
    p.address = "300";
    return p;
}

// The reordering that swaps the two characters of every register (a sensor
// whose strings read "0-1"), found by what it does rather than by its codes.
std::pair<int, int> swapWithinRegisters() {
    // Tries every ordered pair of distinct codes 0 to 3 and returns the first that turns "0123"
    // into "1032". If none does, it records a failure and returns {0, 0} so the cases still run.
    for (int from = 0; from <= 3; ++from)
        for (int to = 0; to <= 3; ++to)
            if (from != to && SupportFunctions::convert_register_text("0123", from, to) == "1032")
                return {from, to};
    ADD_FAILURE() << "no reordering swaps within registers";
    return {0, 0};
}

}  // namespace

TEST(ValueModel, NumbersAndTextsTravelInTheSensorsOrders) {
    const auto swapText = swapWithinRegisters();
    struct Case {
        const char* name;
        DDParameter p;
        ByteOrders orders;
        ParamValue meant;
        Regs registers;
    };
    // ByteOrders pairs a numeric code with an optional text reordering; an empty reordering leaves
    // strings as they are.
    const Case cases[] = {
        {"one register, order 3", param("uint16"), {3, {}}, std::int64_t{7}, {0x0007}},
        {"one register, order 0", param("choose"), {0, {}}, std::int64_t{7}, {0x0007}},
        // Orders 1 and 2 swap the bytes of every register, a lone one too.
        {"one register, order 1", param("uint16"), {1, {}}, std::int64_t{7}, {0x0700}},
        {"one register, order 2", param(""), {2, {}}, std::int64_t{0x1234}, {0x3412}},
        {"float, order 3", param("float"), {3, {}}, 1.0, {0x0000, 0x3F80}},
        {"float, order 0", param("float"), {0, {}}, 1.0, {0x3F80, 0x0000}},
        {"int32, order 1", param("int32"), {1, {}}, std::int64_t{-2}, {0xFEFF, 0xFFFF}},
        {"text as read", param("string", "8"), {3, {}}, std::string("TANK8\0\0\0", 8),
         {0x5441, 0x4E4B, 0x3800, 0x0000}},
        {"text swapped in every register", param("string", "8"), {3, swapText},
         std::string("TANK8\0\0\0", 8), {0x4154, 0x4B4E, 0x0038, 0x0000}},
        {"odd length, lone last register swapped", param("string", "6"), {3, swapText},
         std::string("ABCDEF"), {0x4241, 0x4443, 0x4645}},
        {"register run untouched by any order", param("rawdata", "4"), {1, swapText}, Regs{0x0102, 0x0304},
         {0x0102, 0x0304}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is checked in both directions. sameValue compares the read-back value with the
        // meant one.
        EXPECT_EQ(toRegisters(c.p, c.meant, c.orders), c.registers);
        EXPECT_TRUE(sameValue(fromRegisters(c.p, c.registers, c.orders), c.meant));
    }
}

// Checks a round trip for every distinct reordering over even lengths 2 to 20, using the letters
// 'a' onward as text.
TEST(ValueModel, EveryTextReorderingComesBackToTheSameText) {
    for (int from = 0; from <= 3; ++from)
        for (int to = 0; to <= 3; ++to)
            for (int bytes = 2; bytes <= 20; bytes += 2) {
                if (from == to) continue;
                SCOPED_TRACE(std::to_string(from) + "->" + std::to_string(to) + ", " + std::to_string(bytes));
                const auto p = param("string", std::to_string(bytes));
                std::string text;
                for (int k = 0; k < bytes; ++k) text += static_cast<char>('a' + k);
                const ByteOrders orders{3, std::make_pair(from, to)};
                const auto registers = toRegisters(p, text, orders);
                EXPECT_EQ(std::get<std::string>(fromRegisters(p, registers, orders)), text);
            }
}

TEST(ValueModel, WhatDoesNotFitIsRefusedBeforeAnythingIsSent) {
    // A short run is a failure, never a shorter value.
    EXPECT_THROW(fromRegisters(param("string", "12"), Regs{0x5441}, {}), std::invalid_argument);
    EXPECT_THROW(fromRegisters(param("float"), Regs{0x3F80}, {}), std::invalid_argument);
    // Seven characters do not fit in a Size of 4.
    EXPECT_THROW(toRegisters(param("string", "4"), std::string("TOOLONG"), {}), std::invalid_argument);
    EXPECT_THROW(toRegisters(param("float"), std::numeric_limits<double>::quiet_NaN(), {}), std::invalid_argument);
    // 65536 is one above the uint16 maximum.
    EXPECT_THROW(toRegisters(param("uint16"), std::int64_t{65536}, {}), std::invalid_argument);
    // A text is not converted for a float parameter.
    EXPECT_THROW(toRegisters(param("float"), std::string("1.0"), {}), std::invalid_argument);
    // Without Size or Length nobody knows how many registers a text has.
    EXPECT_THROW(registerCount(param("string")), std::invalid_argument);
    auto byLength = param("string");
    byLength.length = "11";
    // Length 11 rounds up to six two-byte registers.
    EXPECT_EQ(registerCount(byLength), 6);
}
