// The order in which identity decoding tries the byte-order conversions of
// the firmware version, and where it stops, read from its verbose lines.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "scan/IdentityDecoding.h"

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

}  // namespace
