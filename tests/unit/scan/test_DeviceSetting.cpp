// Framing and numeric byte order against the in-process virtual sensor: the
// test order from the hint, the range test, the fallback, and the PXT and KRV
// framing paths with their byte-order adjustment.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "ScanTestSupport.h"
#include "scan/SupportFunctions.h"
#include "sensor/ClassDefinition.h"

using namespace scantest;
using SupportFunctions::findDeviceSetting;

namespace {

const std::vector<int> STOP_BITS{1, 2};
const std::string FALLBACK_WARNING = "Warnung: Numerische Byteorder konnte nicht eindeutig bestimmt werden\n";
const std::string STOPBIT_ERROR = "Error - Failed to read StopBit ";

// One DD for both families: the reference float, a PXT stop-bits register, a
// KRV parity-and-stop-bits register and a text parameter.
std::string framingDD() {
    return ddXml({{"Float0", "float", "F0", 600, R"(Min="-1000" Max="1000")"},
                  {"Stop Bits", "uint16", "STOPBITS", 203, ""},
                  {"Parity", "uint16", "PARITY", 202, ""},
                  {"Device Tag", "string", "TAG", 700, R"(Length="8")"}});
}

class DeviceSettingTest : public ::testing::Test {
protected:
    ProcessStateGuard restore;
    TempDir folder;
    Sensor sensor{"not yet defined", "not yet definded", 247};
    std::unique_ptr<SimPort> sim;
    std::unique_ptr<LogCapture> log;

    // A sensor with this numeric byte order at 19200/E/5, and the record as DD
    // matching leaves it: DD, parameter identifiers, range and hint.
    void start(int numericOrder, int hint, double min = 100.0, double max = 200.0) {
        log.reset();
        sim.reset();
        Sim::SensorSettings s = simAt(5, 19200, Modbus::Parity::Even);
        s.numericOrder = numericOrder;
        sim = std::make_unique<SimPort>(s, framingDD());
        sim->sensor->setValue("F0", 150.25);
        sensor.Comport = sim->name;
        sensor.ConfigMB(5, 19200, "E", 1, 3, 0.04);
        sensor.DDLocation = folder.write("framing.xml", framingDD());
        sensor.DDLoactionFloat0 = "F0";
        sensor.DDLocationStopBits = "STOPBITS";
        sensor.DDLocationParityANDStopBits = "PARITY";
        sensor.Float0Min = min;
        sensor.Float0Max = max;
        sensor.byteorder = hint;
        log = std::make_unique<LogCapture>();
    }
};

TEST_F(DeviceSettingTest, HintOutOfRangeGivesWayToTheFirstCodeInRange) {
    start(/*numericOrder=*/0, /*hint=*/2);
    sim->sensor->setValue("STOPBITS", std::int64_t{0});

    findDeviceSetting(sensor, STOP_BITS);

    const auto lines = log->lines();
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(lines[0], "Determining numeric byteorder by testing Float0 values...");
    EXPECT_EQ(lines[1], "Starting byteorder detection with string byteorder hint: 2");
    EXPECT_EQ(lines[2], "Byteorder test order: [2, 0, 1, 3]");
    EXPECT_EQ(lines[3].rfind("Testing numeric byteorder 2: Float0 = ", 0), 0u);
    EXPECT_NE(lines[3].find(" (range: 100.0 to 200.0)"), std::string::npos);
    EXPECT_EQ(lines[4], "Byteorder 2 did not match (Float0 out of range)");
    EXPECT_EQ(lines[5], "Testing numeric byteorder 0: Float0 = 150.25 (range: 100.0 to 200.0)");
    EXPECT_EQ(lines[6], "Numeric byteorder 0 matched!");
    EXPECT_EQ(lines[7], "SUCCESS: Final numeric byteorder set to: 0");
    EXPECT_EQ(lines.back(), "Sensor disconnected");
    EXPECT_EQ(sensor.ByteOrder, 0);
    EXPECT_EQ(sensor.StopBits, StopBitsValue(1));
    EXPECT_EQ(sensor.Exceptionmessage.get(), "");
}

TEST_F(DeviceSettingTest, RangeBoundsAreIncluded) {
    for (const double value : {100.0, 200.0}) {
        SCOPED_TRACE(value);
        start(/*numericOrder=*/3, /*hint=*/3);
        sim->sensor->setValue("F0", value);

        findDeviceSetting(sensor, STOP_BITS);

        const auto lines = log->lines();
        ASSERT_GE(lines.size(), 5u);
        EXPECT_EQ(lines[4], "Numeric byteorder 3 matched!");
        EXPECT_EQ(sensor.ByteOrder, 3);
    }
}

TEST_F(DeviceSettingTest, NaNIsNeverInRange) {
    // Even in the widest range; read under code 0 the same bytes are a tiny
    // number, which is.
    start(/*numericOrder=*/3, /*hint=*/3, -1000000.0, 1000000.0);
    sim->sensor->setValue("F0", std::nan(""));

    findDeviceSetting(sensor, STOP_BITS);

    const auto lines = log->lines();
    ASSERT_GE(lines.size(), 7u);
    EXPECT_EQ(lines[3], "Testing numeric byteorder 3: Float0 = nan (range: -1000000.0 to 1000000.0)");
    EXPECT_EQ(lines[4], "Byteorder 3 did not match (Float0 out of range)");
    EXPECT_EQ(lines[5].rfind("Testing numeric byteorder 0: Float0 = ", 0), 0u);
    EXPECT_EQ(lines[6], "Numeric byteorder 0 matched!");
    EXPECT_EQ(sensor.ByteOrder, 0);
}

TEST_F(DeviceSettingTest, FirstCodeInTheWideDefaultRangeWins) {
    start(/*numericOrder=*/0, /*hint=*/1, -1000000.0, 1000000.0);
    sim->sensor->setValue("F0", 1.0);  // 0x3F800000: every reordering is a tiny number

    findDeviceSetting(sensor, STOP_BITS);

    EXPECT_TRUE(containsInOrder(log->lines(), {"Byteorder test order: [1, 0, 2, 3]", "Numeric byteorder 1 matched!",
                                               "SUCCESS: Final numeric byteorder set to: 1"}));
    EXPECT_EQ(sensor.ByteOrder, 1);
}

TEST_F(DeviceSettingTest, NoReadableReferenceFallsBackToTheHint) {
    start(/*numericOrder=*/3, /*hint=*/2);
    sensor.DDLoactionFloat0 = "NO_SUCH_PARAMETER";
    sim->sensor->setValue("STOPBITS", std::int64_t{0});

    findDeviceSetting(sensor, STOP_BITS);

    const auto lines = log->lines();
    for (int c : {2, 0, 1, 3}) {
        const std::string prefix = "Error reading Float0 with byteorder " + std::to_string(c) + ": ";
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }),
                  1)
            << prefix;
    }
    EXPECT_TRUE(containsInOrder(lines, {"WARNING: No valid numeric byteorder found!",
                                        "Using string byteorder as fallback: 2"}));
    EXPECT_EQ(sensor.ByteOrder, 2);
    EXPECT_EQ(sensor.Exceptionmessage.get(), FALLBACK_WARNING);
}

TEST_F(DeviceSettingTest, TextReferenceStopsTheTestAtOnce) {
    start(/*numericOrder=*/3, /*hint=*/3);
    sensor.DDLoactionFloat0 = "TAG";
    sim->sensor->setValue("TAG", std::string("ABCDEFGH"));
    sim->sensor->setValue("STOPBITS", std::int64_t{0});

    findDeviceSetting(sensor, STOP_BITS);

    const auto lines = log->lines();
    EXPECT_TRUE(containsInOrder(lines, {"Testing numeric byteorder 3: Float0 = ABCDEFGH (range: 100.0 to 200.0)",
                                        "Error during byteorder detection: Float0 value 'ABCDEFGH' is not a number",
                                        "WARNING: No valid numeric byteorder found!",
                                        "Using string byteorder as fallback: 3"}));
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("Testing numeric byteorder", 0) == 0; }),
              1);
    EXPECT_EQ(sensor.Exceptionmessage.get(), "Error - Failed to read ByteOrder\n" + FALLBACK_WARNING);
}

struct FramingCase {
    const char* label;
    int numericOrder;  // the sensor's, so it is the final ByteOrder
    std::optional<std::int64_t> stopBits;  // PXT register value as the sensor means it
    std::optional<std::int64_t> parity;    // KRV register value as the sensor means it
    bool pxtIdKnown;
    StopBitsValue wantStopBits;
    std::string wantParity;
    std::string wantMessage;
    std::string wantLogPrefix;  // a line that must start so ("" for none)
    int hint = -1;  // the string hint; -1: numericOrder
};

void PrintTo(const FramingCase& c, std::ostream* os) { *os << c.label; }

class FramingTest : public DeviceSettingTest, public ::testing::WithParamInterface<FramingCase> {};

TEST_P(FramingTest, SetsStopBitsAndParity) {
    const FramingCase& c = GetParam();
    start(c.numericOrder, c.hint < 0 ? c.numericOrder : c.hint);
    sim->sensor->setValue("F0", 150.25);
    if (c.stopBits) sim->sensor->setValue("STOPBITS", *c.stopBits);
    if (c.parity) sim->sensor->setValue("PARITY", *c.parity);
    if (!c.pxtIdKnown) sensor.DDLocationStopBits = "unknown";
    if (!c.parity) sensor.DDLocationParityANDStopBits = "unknown";

    findDeviceSetting(sensor, STOP_BITS);

    EXPECT_EQ(sensor.ByteOrder, c.numericOrder);
    EXPECT_EQ(sensor.StopBits, c.wantStopBits);
    EXPECT_EQ(sensor.Parity, c.wantParity);
    EXPECT_EQ(sensor.Exceptionmessage.get(), c.wantMessage);
    const auto lines = log->lines();
    if (!c.wantLogPrefix.empty()) {
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& l) { return l.rfind(c.wantLogPrefix, 0) == 0; }),
                  1)
            << c.wantLogPrefix;
    }
    EXPECT_EQ(lines.back(), "Sensor disconnected");
}

const std::string PXT_FAILED = "PXT StopBits read failed, trying KRV logic. Error: ";

INSTANTIATE_TEST_SUITE_P(
    Paths, FramingTest,
    ::testing::Values(
        // PXT: the register selects the first or second entry of the stop-bit list.
        FramingCase{"PxtZero", 3, 0, std::nullopt, true, 1, "E", "", ""},
        FramingCase{"PxtOne", 0, 1, std::nullopt, true, 2, "E", "", ""},
        // Codes 1 and 2 send one-register values byte-swapped: 256 shifts to 1.
        FramingCase{"PxtOneSwappedCode1", 1, 1, std::nullopt, true, 2, "E", "", ""},
        FramingCase{"PxtZeroSwappedCode2", 2, 0, std::nullopt, true, 1, "E", "", ""},
        // KRV: a failing PXT read leads to the parity-and-stop-bits table.
        FramingCase{"KrvZero", 3, std::nullopt, 0, false, 2, "N", "", PXT_FAILED},
        FramingCase{"KrvOne", 3, std::nullopt, 1, false, 1, "E", "", PXT_FAILED},
        FramingCase{"KrvTwoSwappedCode1", 1, std::nullopt, 2, false, 1, "O", "", PXT_FAILED},
        FramingCase{"KrvThree", 0, std::nullopt, 3, false, 1, "N", "", PXT_FAILED},
        FramingCase{"KrvFourChangesNothing", 3, std::nullopt, 4, false, 1, "E", "", PXT_FAILED},
        // A PXT value other than 0 or 1 is no stop-bit index.
        FramingCase{"PxtTwoTriesKrv", 3, 2, 2, true, 1, "O", "", PXT_FAILED + "stop-bits value 2 is neither 0 nor 1"},
        // The framing value is adjusted with the detected numeric byte order,
        // not with the string hint.
        FramingCase{"PxtOneCode1HintAsRead", 1, 1, std::nullopt, true, 2, "E", "", "", 3},
        FramingCase{"KrvTwoCode3HintSwapped", 3, std::nullopt, 2, false, 1, "O", "", PXT_FAILED, 2},
        FramingCase{"BothFail", 3, std::nullopt, std::nullopt, false, std::string("Not valid!"), "E", STOPBIT_ERROR,
                    "Error in findDeviceSetting (StopBits/Parity): "}),
    [](const auto& testInfo) { return std::string(testInfo.param.label); });

}  // namespace
