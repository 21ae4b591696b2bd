#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <ostream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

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

// Each call of the sink is one whole line, and the lines of each thread come
// in the order that thread logged them.
TEST(Log, ASetSinkGetsWholeLinesInOrderFromTwoThreads) {
    std::vector<std::string> calls;  // under the log lock
    const Log::ScopedSink sink([&](std::string_view wholeLine) { calls.emplace_back(wholeLine); });
    constexpr int LINES = 500;
    auto writer = [](char c) {
        for (int i = 0; i < LINES; ++i) Log::line(std::string(1, c) + std::to_string(i) + std::string(40, c));
    };
    std::thread a(writer, 'a');
    std::thread b(writer, 'b');
    a.join();
    b.join();
    ASSERT_EQ(calls.size(), 2u * LINES);
    std::map<char, int> next{{'a', 0}, {'b', 0}};
    for (const auto& call : calls) {
        const char c = call[0];
        ASSERT_EQ(call, std::string(1, c) + std::to_string(next[c]) + std::string(40, c) + "\n");
        ++next[c];
    }
}

// A scoped sink puts back the one it replaced; setSink hands back the sink in
// force, which the caller can pass lines on to and install again.
TEST(Log, ScopedSinksPutThePreviousOneBack) {
    std::string outer, inner, third;
    const Log::ScopedSink outerSink([&](std::string_view l) { outer.append(l); });
    Log::line("1");
    {
        const Log::ScopedSink innerSink([&](std::string_view l) { inner.append(l); });
        Log::line("2");
    }
    Log::line("3");
    Log::Sink previous = Log::setSink([&](std::string_view l) { third.append(l); });
    ASSERT_TRUE(previous);
    Log::line("4");
    previous("5\n");
    Log::setSink(std::move(previous));
    Log::line("6");
    EXPECT_EQ(outer, "1\n3\n5\n6\n");
    EXPECT_EQ(inner, "2\n");
    EXPECT_EQ(third, "4\n");
    // An empty sink puts the default back, and the default is a sink too.
    const Log::Sink mine = Log::setSink({});
    EXPECT_TRUE(Log::currentSink());
    Log::setSink(mine);
    Log::line("7");
    EXPECT_EQ(outer, "1\n3\n5\n6\n7\n");
}

// A window program on Windows has no standard output: every write to it
// fails; a sink of the program's own may throw. Logging must go on without
// throwing, and once the output takes lines again they arrive (a failed
// write must not leave the stream dead).
TEST(Log, AFailingSinkDoesNotSilenceTheLinesAfterIt) {
    struct Refusing : std::streambuf {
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
    };
    {
        Refusing output;
        std::ostream stream(&output);
        const Log::ScopedSink sink(Log::streamSink(stream));
        EXPECT_NO_THROW(Log::line("into nothing"));
        EXPECT_NO_THROW(Log::line("into nothing again"));
        output.refusing = false;
        Log::line("after");
        EXPECT_EQ(output.text, "after\n");
    }
    {
        bool throwing = true;
        std::string text;
        const Log::ScopedSink sink([&](std::string_view l) {
            if (throwing) throw std::runtime_error("console gone");
            text.append(l);
        });
        EXPECT_NO_THROW(Log::line("lost"));
        throwing = false;
        Log::line("after");
        EXPECT_EQ(text, "after\n");
    }
}
