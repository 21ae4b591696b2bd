/*
 * Exercises the byte-order helpers of SupportFunctions through worked examples, every pair of
 * codes, round trips over all byte values and invalid codes, then checks clean_string,
 * UseByteOrderOnData, swapBytes and SmartRounding. The three string reorderers share one call
 * shape through the local convert dispatcher, so one table or loop drives all of them, and name
 * labels each failure with the function under test. Codes 0 to 3 are the valid byte orders.
 * Reordering works on groups of four bytes, or of four two-byte units for the pairs variant, and
 * leaves a short tail as it is.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "scan/SupportFunctions.h"

using namespace SupportFunctions;
using namespace std::string_literals;

namespace {

enum class Fn { ModbusString, ByteOrder, Pairs };

// Only convert_modbus_string receives the length; the other two never see it.
std::string convert(Fn fn, const std::string& data, int in, int out, std::size_t length = 1000) {
    switch (fn) {
        case Fn::ModbusString: return convert_modbus_string(data, in, out, length);
        case Fn::ByteOrder: return convert_byteorder(data, in, out);
        case Fn::Pairs: return convert_byteorder_pairs(data, in, out);
    }
    return {};
}

const char* name(Fn fn) {
    switch (fn) {
        case Fn::ModbusString: return "convert_modbus_string";
        case Fn::ByteOrder: return "convert_byteorder";
        case Fn::Pairs: return "convert_byteorder_pairs";
    }
    return "";
}

constexpr Fn ALL_FNS[] = {Fn::ModbusString, Fn::ByteOrder, Fn::Pairs};

// Every byte value once, NUL and the high half included, then a ragged tail.
std::string allBytes() {
    std::string s;
    for (int c = 0; c < 256; ++c) s += static_cast<char>(c);
    // The three-byte tail makes the total 259, which leaves a remainder of three against both
    // four- and eight-byte groups.
    return s + "xyz";
}

}  // namespace

TEST(ByteOrderConversions, WorkedExamples) {
    struct Case {
        Fn fn;
        std::string data;
        int in, out;
        std::size_t length;
        std::string expected;
    };
    // ABCDEFGHIJ under 0->1 with length 6 is first cut to ABCDEF, then ABCD reverses to DCBA and
    // the tail EF stays. The pairs variant moves two-byte units, so ABCDEFGH under 3->0 swaps the
    // halves AB CD and EF GH to give EFGHABCD.
    const Case cases[] = {
        {Fn::ByteOrder, "ABCDEFGH", 3, 0, 0, "CDABGHEF"},
        {Fn::ByteOrder, "ABCDEFGHIJ", 0, 1, 0, "DCBAHGFEIJ"},
        {Fn::ModbusString, "ABCDEFGHIJ", 0, 1, 6, "DCBAEF"},
        {Fn::ModbusString, "ABCDEFGHIJ", 2, 2, 6, "ABCDEFGHIJ"},
        {Fn::ModbusString, "ABC", 0, 1, 6, "ABC"},  // shorter than the length stays whole
        {Fn::Pairs, "ABCDEFGH", 3, 0, 0, "EFGHABCD"},
        {Fn::Pairs, "ABCDEFGHI", 3, 0, 0, "EFGHABCDI"},
        {Fn::Pairs, "ABCDEFGHIJ", 3, 0, 0, "EFGHABCDIJ"},
        {Fn::Pairs, "ABCDEFGHIJK", 0, 1, 0, "GHEFCDABIJK"},
        {Fn::ByteOrder, "", 0, 1, 0, ""},
        {Fn::Pairs, "", 2, 3, 0, ""},
        {Fn::ByteOrder, "ABC", 0, 1, 0, "ABC"},
        {Fn::Pairs, "ABCDEFG", 0, 1, 0, "ABCDEFG"},
        {Fn::ByteOrder, "ABCDEFGHIJKLMN", 1, 2, 0, "CDABGHEFKLIJMN"},  // 14 chars: last two are a short group
        {Fn::ByteOrder, "\x00\xff\x80\x41"s, 0, 1, 0, "\x41\x80\xff\x00"s},
    };
    for (const Case& c : cases) {
        // Rows for the other two functions get zero, which convert never passes on.
        const std::size_t length = c.fn == Fn::ModbusString ? c.length : 0;
        EXPECT_EQ(convert(c.fn, c.data, c.in, c.out, length), c.expected)
            << name(c.fn) << "(" << c.data << ", " << c.in << ", " << c.out << ")";
    }
}

TEST(ByteOrderConversions, GroupReorderingDependsOnlyOnTheUnorderedPairOfCodes) {
    // Only the unordered pair matters: {0,1} and {2,3} reverse the group, {0,2} and {1,3} swap
    // within each half, and the remaining pairs swap the halves.
    auto expectedFor = [](int a, int b) -> std::string {
        if (a > b) std::swap(a, b);
        if ((a == 0 && b == 1) || (a == 2 && b == 3)) return "DCBA";
        if ((a == 0 && b == 2) || (a == 1 && b == 3)) return "BADC";
        return "CDAB";  // 0 and 3, 1 and 2
    };
    for (int in = 0; in < 4; ++in) {
        for (int out = 0; out < 4; ++out) {
            if (in == out) continue;
            const std::string e = expectedFor(in, out);
            EXPECT_EQ(convert_byteorder("ABCD", in, out), e) << in << "->" << out;
            EXPECT_EQ(convert_modbus_string("ABCD", in, out, 4), e) << in << "->" << out;
            std::string pairs;
            // Each letter is followed by its lowercase form (ASCII plus 32), so DCBA becomes
            // DdCcBbAa, which shows that two-byte units move whole.
            for (char u : e) pairs += std::string{u, static_cast<char>(u + 32)};
            EXPECT_EQ(convert_byteorder_pairs("AaBbCcDd", in, out), pairs) << in << "->" << out;
        }
    }
}

TEST(ByteOrderConversions, ConvertingThereAndBackGivesTheInput) {
    std::vector<std::string> texts;
    const std::string bytes = allBytes();
    // Lengths 0 to 17 taken just below byte 250 cover every remainder against four and eight
    // bytes, including strings too short for one group.
    for (std::size_t n = 0; n <= 17; ++n) texts.push_back(bytes.substr(250 - n, n));
    texts.push_back(bytes);
    for (const Fn fn : ALL_FNS) {
        for (const std::string& t : texts) {
            for (int a = 0; a < 4; ++a) {
                for (int b = 0; b < 4; ++b) {
                    // Passing the text's own length keeps convert_modbus_string from cutting, so
                    // the round trip must restore every byte; equal codes are included.
                    const std::string there = convert(fn, t, a, b, t.size());
                    ASSERT_EQ(there.size(), t.size());
                    EXPECT_EQ(convert(fn, there, b, a, t.size()), t)
                        << name(fn) << " " << a << "->" << b << " length " << t.size();
                }
            }
        }
    }
}

TEST(ByteOrderConversions, EqualCodesReturnTheInputUntouchedEvenWhenInvalid) {
    const std::string text = "ABCDEFGHIJ";
    for (const Fn fn : ALL_FNS) {
        for (const int code : {0, 3, 7, -1, 4}) {
            // Even invalid codes and a length of 2, shorter than the text, give back the whole
            // input, so the equal-code check comes before both validation and cutting.
            EXPECT_EQ(convert(fn, text, code, code, 2), text) << name(fn) << " code " << code;
        }
    }
}

TEST(ByteOrderConversions, InvalidCodeFailsWithUngueltigeByteorder) {
    // Every pair has at least one code outside 0 to 3, and the empty text must fail too, so
    // validation does not depend on the data.
    const std::pair<int, int> codes[] = {{4, 0}, {0, 4}, {-1, 2}, {3, 7}, {7, 8}};
    for (const Fn fn : ALL_FNS) {
        for (const auto& [in, out] : codes) {
            for (const std::string& text : {""s, "ABCDEFGH"s}) {
                try {
                    convert(fn, text, in, out, 4);
                    ADD_FAILURE() << name(fn) << " accepted " << in << "->" << out;
                } catch (const std::invalid_argument& e) {
                    // The message is compared byte for byte, escaped bytes included.
                    EXPECT_STREQ(e.what(), "Ung\xC3\xBCltige Byteorder");
                }
            }
        }
    }
}

TEST(CleanString, CutsFirstThenDropsNulAndTrims) {
    // Cut to six, the text is AB, NUL, C and two spaces; dropping the NUL and trimming leaves ABC.
    EXPECT_EQ(clean_string("AB\0C  DE"s, 6), "ABC");
    // Once the NULs go, the space, tab and 0xA0 byte left over are all removed, giving an empty
    // string.
    EXPECT_EQ(clean_string("\0 \0\t\xa0\0"s, 6), "");
    EXPECT_EQ(clean_string("  A\0B  "s, 100), "AB");
    EXPECT_EQ(clean_string("ABCDEF", 0), "");
}

TEST(UseByteOrderOnData, TextIsSwappedInPairsForEveryCodeButZeroAndThree) {
    const ParamValue text = "ABCDEFG"s;
    for (const int code : {0, 3}) EXPECT_TRUE(sameValue(UseByteOrderOnData(text, code), text)) << code;
    // Any code other than 0 and 3 swaps neighbouring characters, invalid codes included; the odd
    // last G stays in place.
    for (const int code : {1, 2, 5, -1})
        EXPECT_TRUE(sameValue(UseByteOrderOnData(text, code), ParamValue("BADCFEG"s))) << code;
    EXPECT_TRUE(sameValue(UseByteOrderOnData(ParamValue(""s), 1), ParamValue(""s)));
}

TEST(UseByteOrderOnData, WholeNumberIsFloorDividedBy256UnderOneAndTwo) {
    struct Case {
        std::int64_t value;
        int code;
        std::int64_t expected;
    };
    // Division rounds toward minus infinity: 515 gives 2, -1 gives -1 and -257 gives -2. Only
    // codes 1 and 2 divide, so unlike text, codes -1 and 4 leave numbers alone.
    const Case cases[] = {
        {256, 1, 1}, {515, 2, 2}, {255, 1, 0}, {-1, 1, -1}, {-256, 2, -1}, {-257, 2, -2},
        {515, 0, 515}, {515, 3, 515}, {515, 4, 515}, {515, -1, 515},
    };
    for (const Case& c : cases) {
        const ParamValue result = UseByteOrderOnData(ParamValue(c.value), c.code);
        ASSERT_TRUE(std::holds_alternative<std::int64_t>(result));
        EXPECT_EQ(std::get<std::int64_t>(result), c.expected) << c.value << " code " << c.code;
    }
}

TEST(UseByteOrderOnData, RealNumberOrRegisterRunFailsOnlyUnderOneAndTwo) {
    const ParamValue real = 1.5;
    const ParamValue run = std::vector<std::uint16_t>{1, 2};
    for (const ParamValue& v : {real, run}) {
        EXPECT_THROW(UseByteOrderOnData(v, 1), std::invalid_argument);
        EXPECT_THROW(UseByteOrderOnData(v, 2), std::invalid_argument);
        for (const int code : {0, 3, 9}) EXPECT_TRUE(sameValue(UseByteOrderOnData(v, code), v)) << code;
    }
}

TEST(SwapBytes, SwapsTheTwoBytesOfASixteenBitValue) {
    // 258 is 0x0102, so the swapped value is 0x0201, which is 513.
    EXPECT_EQ(swapBytes(258), 513);
    EXPECT_EQ(swapBytes(0x1234), 0x3412);
    EXPECT_EQ(swapBytes(0x00FF), 0xFF00);
    EXPECT_EQ(swapBytes(0), 0);
}

TEST(SmartRounding, RoundsToTheExamplesDecimalPlaces) {
    // The first argument sets the number of places: 0.125 has three, so 3.14159 rounds to 3.142,
    // and 100.0 has one, giving 3.1.
    EXPECT_DOUBLE_EQ(SmartRounding(0.125, 3.14159), 3.142);
    EXPECT_DOUBLE_EQ(SmartRounding(100.0, 3.14159), 3.1);
    EXPECT_EQ(SmartRounding(100.0, 2.55), 2.5);  // 2.55 is stored just below 2.55
    EXPECT_EQ(SmartRounding(0.5, 0.25), 0.2);    // exact tie goes to even
    EXPECT_EQ(SmartRounding(1e20, 3.14159), 3.14159);  // "1e+20" has no point
    // NaN and infinity come back unchanged.
    EXPECT_TRUE(std::isnan(SmartRounding(0.5, std::nan(""))));
    EXPECT_EQ(SmartRounding(0.5, INFINITY), INFINITY);
}
