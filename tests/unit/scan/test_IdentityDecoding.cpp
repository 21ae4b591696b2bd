// The order in which identity decoding tries the byte-order conversions of
// the firmware version, and where it stops, read from its verbose lines.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "scan/IdentityDecoding.h"
#include "sim/RegisterLayout.h"

using namespace SupportFunctions;

namespace {

struct TrialCase {
    const char* label;
    std::string version;  // as read from register 7276
    std::vector<std::pair<int, int>> trials;
    std::string verdict;  // the line after the last trial's
    std::string wantVersion;
    int hint;
    std::string stringByteOrder;
};

void PrintTo(const TrialCase& c, std::ostream* os) { *os << c.label; }

const std::vector<std::pair<int, int>> ALL_TWELVE{{0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 2}, {1, 3},
                                                  {2, 0}, {2, 1}, {2, 3}, {3, 0}, {3, 1}, {3, 2}};

class TrialOrderTest : public ::testing::TestWithParam<TrialCase> {};

TEST_P(TrialOrderTest, TriesSourceThenTargetAndStopsAtTheFirstMatch) {
    const TrialCase& c = GetParam();
    std::vector<std::string> lines;
    const Identity id = decodeIdentity({"0123456789ABCD", "KRV-D1", c.version},
                                       [&](const std::string& l) { lines.push_back(l); });

    const std::string prefix = "Testing conversion from byteorder ";
    std::vector<std::pair<int, int>> trials;
    std::size_t last = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind(prefix, 0) != 0) continue;
        trials.emplace_back(lines[i][prefix.size()] - '0', lines[i][prefix.size() + 5] - '0');
        last = i;
    }
    EXPECT_EQ(trials, c.trials);
    ASSERT_LT(last + 2, lines.size());
    EXPECT_EQ(lines[last + 1], c.verdict);
    EXPECT_EQ(id.QKVERSION, c.wantVersion);
    EXPECT_EQ(id.byteorder, c.hint);
    EXPECT_EQ(id.StringByteOrder, c.stringByteOrder);
}

INSTANTIATE_TEST_SUITE_P(
    Versions, TrialOrderTest,
    ::testing::Values(
        // 15.02.00 with the two registers of each group exchanged: (0,3) puts them back.
        TrialCase{"RegistersExchanged", ".015002.", {{0, 1}, {0, 2}, {0, 3}}, "matched!", "V15.02.00", 3,
                  "1-0"},
        // Each group of four reversed.
        TrialCase{"GroupsReversed", "0.5100.2", {{0, 1}}, "matched!", "V15.02.00", 1, "0-1"},
        // A one-digit month: no reordering has the pattern, so all twelve run
        // and the version is used as read.
        TrialCase{"NothingMatches", "V15.2.00", ALL_TWELVE, "didnt match", "V15.2.00", 3, "1-0"}),
    [](const auto& testInfo) { return std::string(testInfo.param.label); });

// The characters of registers as they travel, high byte first.
std::string asRead(const std::vector<std::uint16_t>& registers) {
    std::string text;
    for (const std::uint16_t r : registers) {
        text += static_cast<char>(r >> 8);
        text += static_cast<char>(r & 0xFF);
    }
    return text;
}

struct SerialCase {
    int stringOrder;
    std::size_t registers;  // an odd number: one register outside the groups of four characters
};

void PrintTo(const SerialCase& c, std::ostream* os) {
    *os << "string order " << c.stringOrder << ", " << c.registers << " registers";
}

class SerialOrderTest : public ::testing::TestWithParam<SerialCase> {};

// The sensor packs all three texts in one string order; the serial number
// comes back as the sensor holds it, its lone last register included (two
// different characters in every register, so a swap shows).
TEST_P(SerialOrderTest, SerialNumberReadsAsTheSensorHoldsIt) {
    const auto [order, registers] = GetParam();
    const std::string serial = std::string("DM240513012742").substr(0, 2 * registers);
    const RawIdentity raw{asRead(Sim::encodeString(serial, registers, order)),
                          asRead(Sim::encodeString("KRV-D1", NAME_CHARS / 2, order)),
                          asRead(Sim::encodeString("15.02.00", VERSION_CHARS / 2, order))};

    const Identity id = decodeIdentity(raw);

    EXPECT_EQ(id.QKVERSION, "V15.02.00");
    EXPECT_EQ(id.QKNAME, "KRV-D1");
    EXPECT_EQ(id.Device, serial);
}

INSTANTIATE_TEST_SUITE_P(StringOrders, SerialOrderTest, ::testing::ValuesIn([] {
                             std::vector<SerialCase> cases;
                             for (int order = 0; order <= 3; ++order)
                                 for (const std::size_t registers : {1u, 3u, 5u, 7u})
                                     cases.push_back({order, registers});
                             return cases;
                         }()),
                         [](const auto& testInfo) {
                             return "Order" + std::to_string(testInfo.param.stringOrder) + "Registers" +
                                    std::to_string(testInfo.param.registers);
                         });

}  // namespace
