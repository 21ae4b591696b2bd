// The number and white-space rules, each by its name. The strict and the
// lenient rule differ on purpose; the cases that tell them apart (blanks, a
// '+') are in both tables.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <system_error>

#include "text/Parsing.h"

using namespace std::string_literals;

namespace {

// Reduces an errc to a label so EXPECT_STREQ compares only the category. Every error other than
// out of range, invalid_argument included, reads as "not a number".
const char* errorName(std::errc e) {
    if (e == std::errc{}) return "parsed";
    if (e == std::errc::result_out_of_range) return "out of range";
    return "not a number";
}

}  // namespace

TEST(StrictWholeNumber, OnlyAWholeDecimalNumberConverts) {
    struct Case {
        const char* text;
        std::optional<int> expected;
    };
    // A leading '+' or '-' is accepted, but blanks, fractions, exponents, hex and separators are
    // not. A value past int, such as 2147483648, gives an empty optional, the same as unparsable
    // text. The minimum is written -2147483647 - 1 because 2147483648 is not an int literal.
    const Case cases[] = {
        {"12", 12},
        {"0", 0},
        {"007", 7},
        {"+12", 12},
        {"-12", -12},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", {}},
        {"99999999999999999999", {}},
        {"12 ", {}},
        {" 12", {}},
        {"1.0", {}},
        {"1e3", {}},
        {"0x10", {}},
        {"", {}},
        {"+", {}},
        {"-", {}},
        {"1_000", {}},
        {"+-1", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        EXPECT_EQ(Text::parseStrictWholeNumber(c.text), c.expected);
    }
}

TEST(LenientNumber, WholeNumbersAllowBlanksAroundAndOnePlus) {
    constexpr auto OK = std::errc{};
    constexpr auto BAD = std::errc::invalid_argument;
    constexpr auto RANGE = std::errc::result_out_of_range;
    struct Case {
        std::string text;
        std::errc asInt;
        int intValue;
        std::errc asInt64;
        std::int64_t int64Value;
    };
    // A failed parse leaves value at 0. 2147483648 overflows int but fits int64, while twenty
    // nines overflow both. With a trailing 'x' the same digits are BAD instead, so bad text
    // outranks overflow. The "1\0"s case keeps its embedded NUL in the std::string, which must be
    // rejected rather than treated as the end.
    const Case cases[] = {
        {"12", OK, 12, OK, 12},
        {" 12\t", OK, 12, OK, 12},
        {"\n\v\f\r 7 ", OK, 7, OK, 7},
        {"+12", OK, 12, OK, 12},
        {" -12 ", OK, -12, OK, -12},
        {"007", OK, 7, OK, 7},
        {"2147483648", RANGE, 0, OK, 2147483648LL},
        {"-2147483648", OK, std::numeric_limits<int>::min(), OK, -2147483648LL},
        {"99999999999999999999", RANGE, 0, RANGE, 0},
        {"99999999999999999999x", BAD, 0, BAD, 0},
        {"", BAD, 0, BAD, 0},
        {"   ", BAD, 0, BAD, 0},
        {"+", BAD, 0, BAD, 0},
        {"+-1", BAD, 0, BAD, 0},
        {"++1", BAD, 0, BAD, 0},
        {"+ 1", BAD, 0, BAD, 0},
        {"1 2", BAD, 0, BAD, 0},
        {"1.0", BAD, 0, BAD, 0},
        {"0x10", BAD, 0, BAD, 0},
        {"12abc", BAD, 0, BAD, 0},
        // The scan's white space is not the lenient rule's.
        {"\xa0"
         "12",
         BAD, 0, BAD, 0},
        {"12\x1c", BAD, 0, BAD, 0},
        {"1\0"s, BAD, 0, BAD, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\"");
        const auto asInt = Text::parseLenientWholeNumber<int>(c.text);
        EXPECT_STREQ(errorName(asInt.error), errorName(c.asInt));
        EXPECT_EQ(asInt.value, c.intValue);
        // The result converts to true only when its error is errc{}.
        EXPECT_EQ(static_cast<bool>(asInt), c.asInt == OK);
        const auto asInt64 = Text::parseLenientWholeNumber<std::int64_t>(c.text);
        EXPECT_STREQ(errorName(asInt64.error), errorName(c.asInt64));
        EXPECT_EQ(asInt64.value, c.int64Value);
    }
}

TEST(LenientNumber, DecimalsAllowBlanksAroundAndOnePlus) {
    struct Case {
        std::string text;
        std::optional<double> expected;
    };
    // "inf" parses, but "1e999" does not, because it overflows double.
    const Case cases[] = {
        {"0.13", 0.13},
        {" -1000000.0 ", -1000000.0},
        {"\t+0.5\r\n", 0.5},
        {"1e3", 1000.0},
        {"-1E-2", -0.01},
        {"12", 12.0},
        {"inf", std::numeric_limits<double>::infinity()},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"+-0.5", std::nullopt},
        {"0,5", std::nullopt},
        {"0.5 V", std::nullopt},
        {"\xa0"
         "0.5",
         std::nullopt},
        {"1e999", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\"");
        const auto parsed = Text::parseLenientDecimal(c.text);
        // This is an ASSERT, so a mismatch stops the test before an empty result would be
        // dereferenced.
        ASSERT_EQ(static_cast<bool>(parsed), c.expected.has_value());
        if (c.expected) {
            EXPECT_EQ(*parsed, *c.expected);
        }
    }
    // The overflow case is singled out to check that it fails as out of range, not as not a
    // number.
    EXPECT_EQ(Text::parseLenientDecimal("1e999").error, std::errc::result_out_of_range);
}

TEST(ScanWhiteSpace, IsExactlyTheScannersSet) {
    for (int c = 0; c < 256; ++c) {
        // Each of the 256 byte values is checked. Only 9–13, 28–31, 32, 133 and 160 count as scan
        // white space, so the set is wider than the lenient rule's blanks.
        const bool expected = (c >= 9 && c <= 13) || (c >= 28 && c <= 31) || c == 32 || c == 133 || c == 160;
        EXPECT_EQ(Text::isScanWhiteSpace(static_cast<unsigned char>(c)), expected) << "code " << c;
    }
}

TEST(ScanWhiteSpace, TrimmedFromBothEndsOnly) {
    // Only the ends are trimmed, and the inner \x85 stays. The literal is split after \x85 because
    // a hex escape would otherwise swallow the following '2'.
    EXPECT_EQ(Text::trimScanWhiteSpace("\xa0\t KRV 1\x85"
                                       "2 \x1c\x85"),
              "KRV 1\x85"
              "2");
    // Input made up only of white space trims to empty.
    EXPECT_EQ(Text::trimScanWhiteSpace("\x0b\x1f\x0d"), "");
    EXPECT_EQ(Text::trimScanWhiteSpace(""), "");
    EXPECT_EQ(Text::trimScanWhiteSpace("\x08x\x0e"), "\x08x\x0e");  // neighbours of the set are kept
}
