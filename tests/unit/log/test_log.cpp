#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <iostream>
#include <limits>
#include <streambuf>
#include <string>
#include <thread>

#include "LogCapture.h"
#include "link/Value.h"
#include "log/Format.h"
#include "log/Log.h"

TEST(Format, DoublesReadBackWithAPoint) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {1000000.0, "1000000.0"},
        {-1000000.0, "-1000000.0"},
        {static_cast<double>(0.13f), "0.12999999523162842"},
        {1.0, "1.0"},
        {0.0, "0.0"},
        {0.12, "0.12"},
        {1e16, "1e+16"},
        {123456789012345.0, "123456789012345.0"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {-2.5e-7, "-2.5e-07"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const auto& c : cases) EXPECT_EQ(Format::number(c.value), c.text) << c.text;
    for (double v : {0.1, 1.0 / 3.0, 6.02214076e23, 5e-324, 1.7976931348623157e308})
        EXPECT_EQ(std::strtod(Format::number(v).c_str(), nullptr), v);
}

TEST(Format, ListsAndWholeNumbers) {
    EXPECT_EQ(Format::list(std::vector<int>{2, 0, 1, 3}), "[2, 0, 1, 3]");
    EXPECT_EQ(Format::list(std::vector<int>{}), "[]");
    EXPECT_EQ(Format::number(std::int64_t{-42}), "-42");
}

TEST(Value, TextFormAndComparison) {
    EXPECT_EQ(toText(ParamValue{1.0}), "1.0");
    EXPECT_EQ(toText(ParamValue{std::int64_t{4294967295}}), "4294967295");
    EXPECT_EQ(toText(ParamValue{std::string("abc")}), "abc");
    EXPECT_EQ(toText(ParamValue{std::vector<std::uint16_t>{1, 65535}}), "[1, 65535]");
    EXPECT_TRUE(sameValue(ParamValue{2.0}, ParamValue{2.0}));
    EXPECT_FALSE(sameValue(ParamValue{2.0}, ParamValue{std::int64_t{2}}));
    EXPECT_FALSE(sameValue(ParamValue{std::string("a")}, ParamValue{std::string("a ")}));
    EXPECT_FALSE(sameValue(ParamValue{std::vector<std::uint16_t>{1, 2}}, ParamValue{std::vector<std::uint16_t>{1}}));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(sameValue(ParamValue{nan}, ParamValue{nan}));
    EXPECT_FALSE(sameValue(ParamValue{nan}, ParamValue{0.0}));
    EXPECT_FALSE(sameValue(ParamValue{0.0}, ParamValue{nan}));
    EXPECT_EQ(toText(StopBitsValue{2}), "2");
    EXPECT_EQ(toText(StopBitsValue{std::string("Not valid!")}), "Not valid!");
}

// A float register's value is its 32 bits: what == says about the numbers
// (-0 equals +0, NaN equals nothing) is not what the register holds.
TEST(Value, FloatsCompareByTheirRegisterBits) {
    const auto reg = [](std::uint32_t bits) {
        return ParamValue{static_cast<double>(std::bit_cast<float>(bits))};
    };
    const struct {
        const char* name;
        std::uint32_t a, b;
        bool same;
    } cases[] = {
        {"+0 and +0", 0x00000000, 0x00000000, true},
        {"-0 and +0", 0x80000000, 0x00000000, false},
        {"+0 and -0", 0x00000000, 0x80000000, false},
        {"-0 and -0", 0x80000000, 0x80000000, true},
        {"same NaN", 0x7FC12345, 0x7FC12345, true},
        {"NaN of all bits set", 0xFFFFFFFF, 0xFFFFFFFF, true},
        {"NaNs of other payloads", 0x7FC12345, 0x7FC00001, false},
        {"NaN and minus NaN", 0x7FC00000, 0xFFC00000, false},
        {"neighbours", 0x3E051EB8, 0x3E051EB9, false},
        {"infinity and infinity", 0x7F800000, 0x7F800000, true},
        {"infinity and minus infinity", 0x7F800000, 0xFF800000, false},
    };
    for (const auto& c : cases) EXPECT_EQ(sameValue(reg(c.a), reg(c.b)), c.same) << c.name;
    // Whole numbers and texts are untouched by this.
    EXPECT_TRUE(sameValue(ParamValue{std::int64_t{0}}, ParamValue{std::int64_t{0}}));
    EXPECT_TRUE(sameValue(ParamValue{std::string("a")}, ParamValue{std::string("a")}));
}

TEST(Log, LinesFromTwoThreadsStayWhole) {
    LogCapture capture;
    auto writer = [](char c) {
        for (int i = 0; i < 500; ++i) Log::line(std::string(40, c));
    };
    std::thread a(writer, 'a');
    std::thread b(writer, 'b');
    a.join();
    b.join();
    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 1000u);
    for (const auto& l : lines) {
        ASSERT_EQ(l.size(), 40u);
        EXPECT_EQ(l.find_first_not_of(l[0]), std::string::npos) << l;
    }
}

// A window program on Windows has no standard output: every write to it
// fails. Logging must go on without throwing, and once the sink takes lines
// again they arrive (a failed write must not leave the stream dead).
TEST(Log, ASinkThatRefusedWritesGetsTheLinesAfterIt) {
    struct Sink : std::streambuf {
        bool refusing = true;
        std::string text;
        int_type overflow(int_type c) override {
            if (refusing || traits_type::eq_int_type(c, traits_type::eof())) return traits_type::eof();
            text.push_back(traits_type::to_char_type(c));
            return c;
        }
        std::streamsize xsputn(const char* s, std::streamsize n) override {
            if (refusing) return 0;
            text.append(s, static_cast<std::size_t>(n));
            return n;
        }
    } sink;
    std::streambuf* const before = std::cout.rdbuf(&sink);
    EXPECT_NO_THROW(Log::line("into nothing"));
    EXPECT_NO_THROW(Log::line("into nothing again"));
    sink.refusing = false;
    Log::line("after");
    std::cout.rdbuf(before);
    EXPECT_EQ(sink.text, "after\n");
}
