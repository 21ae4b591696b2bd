// Values typed on the command line, shown to people, and read back from the
// sensor's log lines.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "service/ValueText.h"

using Service::fromTextForm;
using Service::parseUserValue;
using Regs = std::vector<std::uint16_t>;

TEST(ValueText, UserValuesParseByTheirType) {
    // Each type keeps its own value kind: floats as double, and every integer type as int64.
    EXPECT_EQ(parseUserValue("float", "12.5"), ParamValue{12.5});
    EXPECT_EQ(parseUserValue("float", "-3e2"), ParamValue{-300.0});
    EXPECT_EQ(parseUserValue("int32", "-2147483648"), ParamValue{std::int64_t{-2147483648LL}});
    EXPECT_EQ(parseUserValue("uint32", "4294967295"), ParamValue{std::int64_t{4294967295LL}});
    EXPECT_EQ(parseUserValue("uint16", "+65535"), ParamValue{std::int64_t{65535}});
    EXPECT_EQ(parseUserValue("", "7"), ParamValue{std::int64_t{7}});
    // Text is taken as UTF-8 and stored as Latin-1: C3 A4 becomes E4, and C3 BF becomes FF.
    EXPECT_EQ(parseUserValue("string", "Tank \xC3\xA4\xC3\xBF"), ParamValue{std::string("Tank \xE4\xFF")});
    // rawdata accepts a comma list, with spaces or inside brackets, and makes one register of each
    // item.
    EXPECT_EQ(parseUserValue("rawdata", "1,2, 65535"), (ParamValue{Regs{1, 2, 65535}}));
    EXPECT_EQ(parseUserValue("rawdata", "[4, 5]"), (ParamValue{Regs{4, 5}}));
}

TEST(ValueText, UserValuesThatDoNotFitAreRefusedWithTheReason) {
    struct Case {
        const char* type;
        const char* text;
        const char* reason;
    };
    // Reasons are matched as substrings of the message. 1e-46 lies below the smallest float
    // subnormal, so it is refused rather than rounded to zero. E2 82 AC has no Latin-1 byte, a
    // lone FF is not UTF-8, and 70000 exceeds one register.
    const Case cases[] = {
        {"float", "abc", "is not a decimal number"},      {"float", "nan", "does not fit in a float"},
        {"float", "1e39", "does not fit in a float"},     {"float", "1e-46", "too small for a float"},
        {"float", "-1e-46", "too small for a float"},     {"float", "inf", "does not fit in a float"},
        {"int32", "2147483648", "does not fit in int32"}, {"uint32", "-1", "does not fit in uint32"},
        {"uint16", "65536", "does not fit in uint16"},    {"choose", "1.5", "is not a whole decimal number"},
        {"string", "\xE2\x82\xAC", "no register byte"},   {"string", "\xFF", "no register byte"},
        {"rawdata", "1,70000", "no list of register"},    {"rawdata", "1,,2", "no list of register"},
    };
    for (const auto& c : cases) {
        try {
            parseUserValue(c.type, c.text);
            ADD_FAILURE() << c.type << " " << c.text << " was taken";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.type << ": " << e.what();
        }
    }
}

TEST(ValueText, TheLogTextFormReadsBackToTheSameValue) {
    // 0.12999999523162842 is the float nearest 0.13 widened to double. The string case carries a
    // NUL, an FF and a newline, and the empty register list must also survive.
    const std::pair<std::string, ParamValue> cases[] = {
        {"float", 0.12999999523162842},
        {"float", std::numeric_limits<double>::infinity()},
        {"float", -std::numeric_limits<double>::infinity()},
        {"float", 1.0},
        {"float", -1.5e-30},
        {"int32", std::int64_t{-17}},
        {"string", std::string("A\0\xFF\n B", 6)},
        {"rawdata", Regs{0, 65535, 42}},
        {"rawdata", Regs{}},
    };
    for (const auto& [type, value] : cases) {
        const auto back = fromTextForm(type, toText(value));
        ASSERT_TRUE(back) << toText(value);
        EXPECT_EQ(*back, value) << toText(value);
    }
    // NaN never equals itself, so it is checked with isnan rather than EXPECT_EQ.
    const auto nan = fromTextForm("float", toText(ParamValue{std::nan("")}));
    ASSERT_TRUE(nan);
    EXPECT_TRUE(std::isnan(std::get<double>(*nan)));
}

TEST(ValueText, TextsShowEveryByteWithoutControlCharacters) {
    // Texts are quoted. NUL shows as \0, a quote as \", a control byte as \x01, and byte FF as its
    // Latin-1 character in UTF-8 (C3 BF).
    EXPECT_EQ(Service::displayValue(std::string("A\0\xFF\"\x01", 5)), "\"A\\0\xC3\xBF\\\"\\x01\"");
    EXPECT_EQ(Service::displayValue(ParamValue{0.25}), "0.25");
    // Bytes 0x80 to 0xFF become two-byte sequences, and ASCII stays as it is.
    EXPECT_EQ(Service::latin1ToUtf8(std::string("\x00\x7F\x80\xFF", 4)),
              std::string("\x00\x7F\xC2\x80\xC3\xBF", 6));
    EXPECT_EQ(Service::utf8ToLatin1(std::string("\x00\xC2\x80\xC3\xBF", 5)), std::string("\x00\x80\xFF", 3));
    // A truncated sequence yields no value.
    EXPECT_FALSE(Service::utf8ToLatin1("\xC3"));
}
