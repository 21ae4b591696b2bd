// Framing and numeric byte order against the in-process virtual sensor: the
// test order from the hint, the range test, the fallback, and the PXT and KRV
// framing paths with their byte-order adjustment, and the parity the sensor
// answers at against the one its framing parameter holds.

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

// The line the result message keeps when the KRV parity setting is not the
// line's; "" when it is.
std::string parityNote(const std::string& setting, const std::string& line) {
    if (setting.empty()) return "";
    return "The sensor's parity setting reads " + setting +
           ", which differs from the parity it answers at (" + line +
           "); the setting takes effect when the sensor restarts";
}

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

    // A sensor with this numeric byte order at 19200/E/5 (or the parity
    // given), and the record as DD matching leaves it: DD, parameter
    // identifiers, range and hint.
    void start(int numericOrder, int hint, double min = 100.0, double max = 200.0,
               Modbus::Parity parity = Modbus::Parity::Even) {
        log.reset();
        sim.reset();
        Sim::SensorSettings s = simAt(5, 19200, parity);
        s.numericOrder = numericOrder;
        sim = std::make_unique<SimPort>(s, framingDD());
        sim->sensor->setValue("F0", 150.25);
        sensor.Comport = sim->name;
        sensor.ConfigMB(5, 19200, parityLetter(parity), 1, 3, 0.04);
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
    std::string wantSetting{};  // the parity the KRV setting reads where it is not the line's E
    int hint = -1;              // the string hint; -1: numericOrder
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

    const auto note = findDeviceSetting(sensor, STOP_BITS);

    EXPECT_EQ(sensor.ByteOrder, c.numericOrder);
    EXPECT_EQ(sensor.StopBits, c.wantStopBits);
    EXPECT_EQ(sensor.Parity, c.wantParity);
    EXPECT_EQ(note.value_or(""), parityNote(c.wantSetting, "E"));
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
        // KRV: a failing PXT read leads to the parity-and-stop-bits table; the
        // parity stays the one the sensor answered at (E).
        FramingCase{"KrvZero", 3, std::nullopt, 0, false, 2, "E", "", PXT_FAILED, "N"},
        FramingCase{"KrvOne", 3, std::nullopt, 1, false, 1, "E", "", PXT_FAILED},
        FramingCase{"KrvTwoSwappedCode1", 1, std::nullopt, 2, false, 1, "E", "", PXT_FAILED, "O"},
        FramingCase{"KrvThree", 0, std::nullopt, 3, false, 1, "E", "", PXT_FAILED, "N"},
        FramingCase{"KrvFourChangesNothing", 3, std::nullopt, 4, false, 1, "E", "", PXT_FAILED},
        // A PXT value other than 0 or 1 is no stop-bit index.
        FramingCase{"PxtTwoTriesKrv", 3, 2, 2, true, 1, "E", "",
                    PXT_FAILED + "stop-bits value 2 is neither 0 nor 1", "O"},
        // The framing value is adjusted with the detected numeric byte order,
        // not with the string hint.
        FramingCase{"PxtOneCode1HintAsRead", 1, 1, std::nullopt, true, 2, "E", "", "", "", 3},
        FramingCase{"KrvTwoCode3HintSwapped", 3, std::nullopt, 2, false, 1, "E", "", PXT_FAILED, "O", 2},
        FramingCase{"BothFail", 3, std::nullopt, std::nullopt, false, std::string("Not valid!"), "E",
                    STOPBIT_ERROR, "Error in findDeviceSetting (StopBits/Parity): "}),
    [](const auto& testInfo) { return std::string(testInfo.param.label); });

// A KRV sensor found at one parity whose parity setting holds another (written
// since, taken up at its next restart): the found parity is the line's, the
// stop bits are the setting's, and the difference is told once in the log
// and in the returned line; a setting that agrees tells nothing.
struct KrvLineCase {
    const char* label;
    Modbus::Parity line;
    std::int64_t setting;  // the KRV framing value: 0 N/2, 1 E/1, 2 O/1, 3 N/1
    int wantStopBits;
    std::string wantSetting;  // the setting's parity where it differs; "" where it agrees
};

void PrintTo(const KrvLineCase& c, std::ostream* os) { *os << c.label; }

class KrvLineParityTest : public DeviceSettingTest, public ::testing::WithParamInterface<KrvLineCase> {};

TEST_P(KrvLineParityTest, FoundParityIsTheLinesAndADifferentSettingIsTold) {
    const KrvLineCase& c = GetParam();
    start(/*numericOrder=*/3, /*hint=*/3, 100.0, 200.0, c.line);
    sensor.DDLocationStopBits = "unknown";
    sim->sensor->setValue("PARITY", c.setting);

    const auto note = findDeviceSetting(sensor, STOP_BITS);

    const std::string line = parityLetter(c.line);
    EXPECT_EQ(sensor.Parity, line);
    EXPECT_EQ(sensor.StopBits, StopBitsValue(c.wantStopBits));
    EXPECT_EQ(sensor.Exceptionmessage.get(), "");
    const std::string want = parityNote(c.wantSetting, line);
    EXPECT_EQ(note.value_or(""), want);
    const auto lines = log->lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), want), want.empty() ? 0 : 1);
    EXPECT_EQ(lines.back(), "Sensor disconnected");
}

INSTANTIATE_TEST_SUITE_P(
    Settings, KrvLineParityTest,
    ::testing::Values(KrvLineCase{"EvenLineSettingNone2", Modbus::Parity::Even, 0, 2, "N"},
                      KrvLineCase{"EvenLineSettingEven", Modbus::Parity::Even, 1, 1, ""},
                      KrvLineCase{"EvenLineSettingOdd", Modbus::Parity::Even, 2, 1, "O"},
                      KrvLineCase{"EvenLineSettingNone1", Modbus::Parity::Even, 3, 1, "N"},
                      KrvLineCase{"NoneLineSettingNone2", Modbus::Parity::None, 0, 2, ""},
                      KrvLineCase{"NoneLineSettingEven", Modbus::Parity::None, 1, 1, "E"},
                      KrvLineCase{"NoneLineSettingOdd", Modbus::Parity::None, 2, 1, "O"},
                      KrvLineCase{"NoneLineSettingNone1", Modbus::Parity::None, 3, 1, ""},
                      KrvLineCase{"OddLineSettingNone2", Modbus::Parity::Odd, 0, 2, "N"},
                      KrvLineCase{"OddLineSettingEven", Modbus::Parity::Odd, 1, 1, "E"},
                      KrvLineCase{"OddLineSettingOdd", Modbus::Parity::Odd, 2, 1, ""},
                      KrvLineCase{"OddLineSettingNone1", Modbus::Parity::Odd, 3, 1, "N"}),
    [](const auto& testInfo) { return std::string(testInfo.param.label); });

}  // namespace
