// DD matching against the in-process virtual sensor: the search order over
// the DD folder and the working directory, the file-name parse, the branch
// per family and firmware, the range with its defaults, and verification.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "ScanTestSupport.h"
#include "dd/XMLReadDD.h"
#include "scan/SupportFunctions.h"
#include "sensor/ClassDefinition.h"

using namespace scantest;
using SupportFunctions::MatchDDtoDevice;
using SupportFunctions::parse_krv_version;

namespace {

// The exact line the matcher appends to the sensor's exception message when no DD matches; tests
// compare the whole message, so this text must equal the one the matcher writes, character for
// character.
const std::string NO_DD_LINE = "Error - No DD Matched, check \"DDs\" folder for DD existance\n";

// Fixture for MatchDDtoDevice: two temporary folders serve as the two search roots, a simulated
// port plays the sensor, and a log capture records what the matcher prints.
class DDMatchingTest : public ::testing::Test {
protected:
    // Declared first, so C++ destroys it after every other member of the fixture.
    ProcessStateGuard restore;
    // Passed to the matcher as folder(); expected paths for its files are built as folder() + file
    // name, the same way the search forms them.
    TempDir fixedFolder;
    TempDir workDir;
    Sensor sensor{"not yet defined", "not yet definded", 247};
    // Held by pointer so that startSensor and the looping tests can drop and rebuild the simulated
    // sensor within one test.
    std::unique_ptr<SimPort> sim;
    std::unique_ptr<LogCapture> log;

    // Releases the capture before the port, the same order startSensor and the loops use.
    void TearDown() override {
        log.reset();
        sim.reset();
    }

    // A sensor with this identity, answering with the parameters of `dd`, and
    // the record configured to the candidate where it answers.
    void startSensor(const std::string& type, const std::string& version, const std::string& dd) {
        // A second call replaces the earlier sensor; the capture is dropped first, so lines from
        // closing the old port are not kept.
        log.reset();
        sim.reset();
        // Address 17 at 19200 baud with even parity; ConfigMB below gives the record the same
        // address, speed and "E", so the matcher's reads reach the simulated sensor.
        Sim::SensorSettings s = simAt(17, 19200, Modbus::Parity::Even);
        sim = std::make_unique<SimPort>(s, dd);
        sensor.Comport = sim->name;
        sensor.ConfigMB(17, 19200, "E", 1, 3, 0.04);
        sensor.QKNAME = type;
        sensor.QKVERSION = version;
        // This serial text appears in the matcher's second log line, after the type name.
        sensor.Device = "SN0000000000042";
        // Created last, so the captured lines start with the matcher's own output.
        log = std::make_unique<LogCapture>();
    }

    // workDir stands in for the working directory; not being the process's,
    // its files are named in full.
    int match() { return MatchDDtoDevice(sensor, {fixedFolder.folder(), workDir.path()}); }
    // The matcher logs working-directory files by their full path, because workDir is not the
    // process's current directory.
    std::string inWorkDir(const std::string& name) const { return workDir.path(name); }
};

// Sorted by name, the V2.01.00 file is checked first and is rejected on version; the V2.03.00 file
// then matches. The text file produces no line at all.
TEST_F(DDMatchingTest, KrvNewMatchLogsEveryStepAndStoresTheBranch) {
    const std::string dd = ddXml(krvNewParams());
    workDir.write("ModbusEngine.KRV-D1_V2.01.00.xml", ddXml(krvOldParams()));
    workDir.write("ModbusEngine.KRV-D1_V2.03.00.xml", dd);
    workDir.write("notes.txt", "not a DD");
    startSensor("KRV-D1", "V2.03.00", dd);
    sensor.DDLocationStopBits = "kept from an earlier PXT scan";

    EXPECT_EQ(match(), 0);

    const std::vector<std::string> expected{
        "devicetype KRV-D1 deviceversion V2.03.00",
        "KRV-D1 SN0000000000042",
        "TEST1",
        "TEST2",
        "TEST3",
        "TEST4",
        "TEST7",
        "TEST8",
        "TEST9",
        "DeviceTypeName: KRV-D1",
        "DeviceVersion: V2.01.00",
        "checked DD " + inWorkDir("ModbusEngine.KRV-D1_V2.01.00.xml"),
        "TEST8",
        "TEST9",
        "DeviceTypeName: KRV-D1",
        "DeviceVersion: V2.03.00",
        "checked DD " + inWorkDir("ModbusEngine.KRV-D1_V2.03.00.xml"),
        "Matched DD " + inWorkDir("ModbusEngine.KRV-D1_V2.03.00.xml"),
        RULE,
        "DEVICE MATCHING: Starting configuration for KRV-D1 version V2.03.00",
        RULE,
        ">>> KRV Device Detected: KRV-D1",
        ">>> KRV Version: V2.03.00",
        ">>> KRV Clean version: 2.03.00",
        ">>> KRV Version tuple: (2, 3, 0)",
        ">>> KRV Version 2.03.00 (>= V2.03.00) detected - using PreDefQuarnNameKRV",
        ">>> KRV SerialNumber: MB_INFO_SERIALNUMBER",
        ">>> KRV Float0: MB_NATT_FLOAT0",
        ">>> KRV ParityANDStopBits: MB_CFG_PARITY",
        ">>> KRV Float0Min: -1000.0",
        ">>> KRV Float0Max: 1000.0",
        ">>> KRV >= V2.03.00: Attempting to read SerialNumber",
        ">>> KRV >= V2.03.00: Successfully read SerialNumber",
        ">>> KRV >= V2.03.00: Attempting to read Float0",
        ">>> KRV >= V2.03.00: Successfully read Float0",
        ">>> KRV >= V2.03.00: Attempting to read ParityANDStopBits",
        ">>> KRV >= V2.03.00: Successfully read ParityANDStopBits",
        ">>> SUCCESS: KRV >= V2.03.00 DD matched! " + inWorkDir("ModbusEngine.KRV-D1_V2.03.00.xml"),
        RULE,
    };
    EXPECT_EQ(log->lines(), expected);
    // The matched path is stored both on the sensor and in XMLReadDD's own location, and the two
    // must agree.
    EXPECT_EQ(sensor.DDLocation, inWorkDir("ModbusEngine.KRV-D1_V2.03.00.xml"));
    EXPECT_EQ(XMLReadDD::getDDlocation(), inWorkDir("ModbusEngine.KRV-D1_V2.03.00.xml"));
    EXPECT_EQ(sensor.DDLocationSerialNumber, "MB_INFO_SERIALNUMBER");
    EXPECT_EQ(sensor.DDLoactionFloat0, "MB_NATT_FLOAT0");
    EXPECT_EQ(sensor.DDLocationParityANDStopBits, "MB_CFG_PARITY");
    EXPECT_EQ(sensor.DDLocationStopBits, "kept from an earlier PXT scan");
    // The range comes from the DD's Float0 Min/Max properties, and the log shows it with one
    // decimal place.
    EXPECT_EQ(sensor.Float0Min, -1000.0);
    EXPECT_EQ(sensor.Float0Max, 1000.0);
    EXPECT_EQ(sensor.Exceptionmessage.get(), "");
}

// One family-branch scenario. ids holds the expected serial-number, Float0 and third identifier;
// that third one goes to DDLocationStopBits when pxt is set, otherwise to
// DDLocationParityANDStopBits. lines must appear in this order among the log lines, with "{path}"
// replaced by the matched file.
struct BranchCase {
    const char* label;
    std::string type;
    std::string version;
    std::vector<Param> params;
    bool pxt;
    std::array<std::string, 3> ids;
    std::vector<std::string> lines;  // in this order, among the others
};

// The PXT value parameter with a range of its own, apart from "Float0"'s.
std::vector<Param> pxtRangeApartParams() {
    std::vector<Param> params = pxtNewParams();
    // Index 1 relies on the parameter order of pxtNewParams; the PxtRangeFromFloat0 case shows
    // that -2/2 never reaches Float0Min/Max.
    params[1].properties = R"(Min="-2" Max="2")";
    return params;
}

// The version tuple decides the KRV branch. For example, "V2.02.09" gives (2, 2, 9), which lies
// below (2, 3, 0) and is not a listed version, so the fallback names are used. "v2.03.00" keeps
// its lower-case v, fails to parse, and becomes (0, 0, 0). "KRV-PXT" shows that the PXT test comes
// first.
std::vector<BranchCase> branchCases() {
    return {
        {"PxtNew", "PXT-I1", "V15.02.00", pxtNewParams(), true,
         {"MB_INFO_SERIAL_NUMBER", "MB_NOTATTACHED_FLOAT0", "MB_CONFIG_STOP_BITS"},
         {">>> PXT Device Detected: PXT-I1", ">>> PXT Version: V15.02.00",
          ">>> PXT always uses PreDefQuarnNamePXT hardcoded values", ">>> PXT SerialNumber: MB_INFO_SERIAL_NUMBER",
          ">>> PXT Float0: MB_NOTATTACHED_FLOAT0", ">>> PXT StopBits: MB_CONFIG_STOP_BITS",
          ">>> PXT Float0Min: -500.0", ">>> PXT Float0Max: 500.0",
          ">>> PXT: Attempting to read SerialNumber from MB_INFO_SERIAL_NUMBER",
          ">>> PXT: Successfully read SerialNumber", ">>> PXT: Attempting to read Float0 from MB_NOTATTACHED_FLOAT0",
          ">>> PXT: Successfully read Float0", ">>> PXT: Attempting to read StopBits from MB_CONFIG_STOP_BITS",
          ">>> PXT: Successfully read StopBits", ">>> SUCCESS: PXT DD matched! {path}", RULE}},
        {"PxtOld", "PXT-I1", "V15.01.99", pxtOldParams(), true,
         {"Serial Number", "Float0", "Stop Bits"},
         {">>> PXT Device Detected: PXT-I1", ">>> PXT Version: V15.01.99",
          ">>> PXT always uses PreDefQuarnNamePXT hardcoded values", ">>> PXT SerialNumber: Serial Number",
          ">>> PXT Float0: Float0", ">>> PXT StopBits: Stop Bits", ">>> PXT Float0Min: -500.0",
          ">>> PXT: Attempting to read StopBits from Stop Bits",
          ">>> SUCCESS: PXT DD matched! {path}"}},
        {"KrvOldFallback", "KRV-D1", "V2.02.09", krvOldParams(), false,
         {"Serial Number", "Float0", "Parity"},
         {">>> KRV Clean version: 2.02.09", ">>> KRV Version tuple: (2, 2, 9)",
          ">>> KRV Version 2.02.09 - using fallback settings", ">>> Using hardcoded string parameter names",
          ">>> KRV SerialNumber: Serial Number", ">>> KRV Float0: Float0", ">>> KRV ParityANDStopBits: Parity",
          ">>> KRV Float0Min: -1000.0", ">>> KRV: Attempting to read SerialNumber",
          ">>> KRV: Successfully read SerialNumber", ">>> KRV: Attempting to read ParityANDStopBits",
          ">>> KRV: Successfully read ParityANDStopBits",
          ">>> SUCCESS: KRV DD matched! {path}"}},
        {"KrvOldKnown", "KRV-D1", "V2.01.00", krvOldParams(), false,
         {"Serial Number", "Float0", "Parity"},
         {">>> KRV Version tuple: (2, 1, 0)",
          ">>> KRV Version 2.01.00 detected (V1.00.00/V2.00.00/V2.01.00)",
          ">>> Using hardcoded string parameter names"}},
        {"KrvLowerCaseV", "KRV-D1", "v2.03.00", krvOldParams(), false,
         {"Serial Number", "Float0", "Parity"},
         {">>> KRV Clean version: v2.03.00",
          "Error parsing version string 'v2.03.00': 'v2' is not a whole number",
          ">>> KRV Version tuple: (0, 0, 0)", ">>> KRV Version v2.03.00 - using fallback settings"}},
        {"Other", "MDX-4", "V03.10.00", krvNewParams(R"(Min="-250" Max="250")"), false,
         {"MB_INFO_SERIALNUMBER", "MB_NATT_FLOAT0", "MB_CFG_PARITY"},
         {">>> Other Device Type Detected: MDX-4", ">>> Version: V03.10.00",
          ">>> Using PreDefQuarnNameKRV values (same as KRV >= V2.03.00)",
          ">>> SerialNumber parameter: MB_INFO_SERIALNUMBER", ">>> Float0 parameter: MB_NATT_FLOAT0",
          ">>> ParityANDStopBits parameter: MB_CFG_PARITY", ">>> Float0Min: -250.0", ">>> Float0Max: 250.0",
          ">>> Attempting to read SerialNumber", ">>> Successfully read SerialNumber",
          ">>> Attempting to read ParityANDStopBits", ">>> Successfully read ParityANDStopBits",
          ">>> SUCCESS: Other device DD matched! {path}"}},
        {"PxtBeforeKrv", "KRV-PXT", "V15.02.00", pxtNewParams(), true,
         {"MB_INFO_SERIAL_NUMBER", "MB_NOTATTACHED_FLOAT0", "MB_CONFIG_STOP_BITS"},
         {">>> PXT Device Detected: KRV-PXT"}},
        // The family is told from the upper-cased type name.
        {"LowerCasePxt", "pxt-i1", "V15.02.00", pxtNewParams(), true,
         {"MB_INFO_SERIAL_NUMBER", "MB_NOTATTACHED_FLOAT0", "MB_CONFIG_STOP_BITS"},
         {">>> PXT Device Detected: pxt-i1"}},
        {"MixedCaseKrv", "Krv-D1", "V2.01.00", krvOldParams(), false,
         {"Serial Number", "Float0", "Parity"},
         {">>> KRV Device Detected: Krv-D1"}},
        // The PXT range comes from "Float0", not from the value parameter.
        {"PxtRangeFromFloat0", "PXT-I1", "V15.02.00", pxtRangeApartParams(), true,
         {"MB_INFO_SERIAL_NUMBER", "MB_NOTATTACHED_FLOAT0", "MB_CONFIG_STOP_BITS"},
         {">>> PXT Float0Min: -500.0", ">>> PXT Float0Max: 500.0"}},
    };
}

// Lets gtest print the label instead of the raw bytes of the case.
void PrintTo(const BranchCase& c, std::ostream* os) { *os << c.label; }

class DDBranchTest : public DDMatchingTest, public ::testing::WithParamInterface<BranchCase> {};

// The DD is named after the case's type and version, so the file-name comparison always passes and
// only the branch logic varies.
TEST_P(DDBranchTest, ChoosesTheFamilyBranch) {
    const BranchCase& c = GetParam();
    const std::string dd = ddXml(c.params);
    const std::string file = "ModbusEngine." + c.type + "_" + c.version + ".xml";
    fixedFolder.write(file, dd);
    startSensor(c.type, c.version, dd);
    sensor.DDLocationStopBits = "before";
    sensor.DDLocationParityANDStopBits = "before";

    // ASSERT stops the test here, so no identifier checks run after a failed match.
    ASSERT_EQ(match(), 0);

    std::vector<std::string> wanted = c.lines;
    for (auto& line : wanted)
        if (const auto at = line.find("{path}"); at != std::string::npos)
            line.replace(at, 6, fixedFolder.folder() + file);
    // containsInOrder checks a subsequence: other lines may appear between the wanted ones, but
    // not in a different order.
    EXPECT_TRUE(containsInOrder(log->lines(), wanted));
    EXPECT_EQ(sensor.DDLocation, fixedFolder.folder() + file);
    EXPECT_EQ(sensor.DDLocationSerialNumber, c.ids[0]);
    EXPECT_EQ(sensor.DDLoactionFloat0, c.ids[1]);
    EXPECT_EQ(sensor.DDLocationStopBits, c.pxt ? c.ids[2] : "before");
    EXPECT_EQ(sensor.DDLocationParityANDStopBits, c.pxt ? "before" : c.ids[2]);
}

// Labels become test names, so each one must be unique and a valid gtest name.
INSTANTIATE_TEST_SUITE_P(Branches, DDBranchTest, ::testing::ValuesIn(branchCases()),
                         [](const auto& testInfo) { return std::string(testInfo.param.label); });

// The marker sequence ends with TEST7 twice, with no file lines in between; that is the matcher's
// second pass over an empty working directory.
TEST_F(DDMatchingTest, NoXmlAnywhereAppendsTheErrorAndKeepsTheLocation) {
    startSensor("KRV-D1", "V2.03.00", ddXml(krvNewParams()));
    sensor.DDLocation = "earlier.xml";
    sensor.Exceptionmessage.set("kept\n");

    EXPECT_EQ(match(), 1);

    EXPECT_EQ(log->lines(), (std::vector<std::string>{"devicetype KRV-D1 deviceversion V2.03.00",
                                                      "KRV-D1 SN0000000000042", "TEST1", "TEST2", "TEST3",
                                                      "TEST4", "TEST7", "TEST7"}));
    // The error is appended to the earlier message rather than replacing it, and a failed search
    // leaves DDLocation untouched.
    EXPECT_EQ(sensor.Exceptionmessage.get(), "kept\n" + NO_DD_LINE);
    EXPECT_EQ(sensor.DDLocation, "earlier.xml");
}

TEST_F(DDMatchingTest, DecoyInTheFixedFolderIsTriedFirstThenTheWorkingDirectoryOne) {
    // Same type and version, but its parameters sit where the sensor has nothing.
    std::vector<Param> decoy = krvNewParams();
    // Shifting every address by 3000 keeps the name and version matching while leaving every read
    // without an answer.
    for (auto& p : decoy) p.address += 3000;
    const std::string file = "ModbusEngine.KRV-D1_V2.03.00.xml";
    fixedFolder.write(file, ddXml(decoy));
    const std::string right = ddXml(krvNewParams());
    workDir.write(file, right);
    startSensor("KRV-D1", "V2.03.00", right);

    EXPECT_EQ(match(), 0);

    const auto lines = log->lines();
    const std::string decoyPath = fixedFolder.folder() + file;
    EXPECT_TRUE(containsInOrder(
        lines, {"TEST1", "TEST2", "TEST7", "checked DD " + decoyPath, "Matched DD " + decoyPath,
                ">>> KRV >= V2.03.00: Attempting to read SerialNumber"}));
    bool decoyFailed = false;
    for (const auto& l : lines)
        if (l.rfind(">>> ERROR: KRV >= V2.03.00 communication failed for DD " + decoyPath + ": ", 0) == 0)
            decoyFailed = true;
    EXPECT_TRUE(decoyFailed);
    EXPECT_TRUE(
        containsInOrder(lines, {"TEST7", "checked DD " + inWorkDir(file), "Matched DD " + inWorkDir(file),
                                ">>> SUCCESS: KRV >= V2.03.00 DD matched! " + inWorkDir(file)}));
    // With a candidate in the fixed folder, TEST3 never appears, unlike the runs with an empty
    // fixed folder.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "TEST3"), 0);
    EXPECT_EQ(sensor.DDLocation, inWorkDir(file));
}

TEST_F(DDMatchingTest, SilentDeviceFailsTheWorkingDirectoryDDInBothPasses) {
    const std::string dd = ddXml(krvNewParams());
    const std::string file = "ModbusEngine.KRV-D1_V2.03.00.xml";
    workDir.write(file, dd);
    startSensor("KRV-D1", "V2.03.00", dd);
    // The sensor stops answering, so every candidate matches by name and then fails on its first
    // read.
    sim->sensor->setSilent(true);

    EXPECT_EQ(match(), 1);

    const auto lines = log->lines();
    // The single working-directory file is matched once in each pass, so the line appears exactly
    // twice.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Matched DD " + inWorkDir(file)), 2);
    // The serial-number read fails; the two reads after it are not made.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), ">>> KRV >= V2.03.00: Attempting to read Float0"), 0);
    // DDLocation is written when a file matches by name, before the reads, so it keeps the failed
    // file's path.
    EXPECT_EQ(sensor.DDLocation, inWorkDir(file));
    // The message started empty, so it holds only the one error line.
    EXPECT_EQ(sensor.Exceptionmessage.get(), NO_DD_LINE);
}

TEST_F(DDMatchingTest, ThirdReadFailingReturnsOneButKeepsTheDD) {
    std::vector<Param> params = krvNewParams();
    // Relies on the parity parameter being last in krvNewParams; the DD file below still names it.
    params.pop_back();  // no parity parameter on the sensor
    const std::string file = "ModbusEngine.KRV-D1_V2.03.00.xml";
    fixedFolder.write(file, ddXml(krvNewParams()));
    startSensor("KRV-D1", "V2.03.00", ddXml(params));

    // The first two reads succeed and the third fails, which gives 1, yet the location and
    // identifiers set before the reads stay in place.
    EXPECT_EQ(match(), 1);

    const auto lines = log->lines();
    EXPECT_TRUE(containsInOrder(lines, {">>> KRV >= V2.03.00: Successfully read Float0",
                                        ">>> KRV >= V2.03.00: Attempting to read ParityANDStopBits"}));
    EXPECT_EQ(std::count(lines.begin(), lines.end(), ">>> KRV >= V2.03.00: Successfully read ParityANDStopBits"),
              0);
    EXPECT_EQ(sensor.DDLocation, fixedFolder.folder() + file);
    EXPECT_EQ(sensor.DDLocationParityANDStopBits, "MB_CFG_PARITY");
}

TEST_F(DDMatchingTest, UnreadableRangeGivesBothDefaults) {
    struct Case {
        const char* range;
        const char* why;
    };
    // Each case makes the whole range unreadable, so both bounds fall back, not just the missing
    // one.
    for (const Case& c : {Case{R"(Max="1000")", "has no Min"}, Case{R"(Min="-1000")", "has no Max"},
                          Case{R"(Min="low" Max="1000")", "is not a number"}}) {
        SCOPED_TRACE(c.range);
        const std::string dd = ddXml(krvNewParams(c.range));
        // A fresh folder for each case, so no earlier DD is left to match; it is removed at the
        // end of the iteration, after the resets at the bottom.
        const TempDir folder;
        folder.write("ModbusEngine.KRV-D1_V2.03.00.xml", dd);
        startSensor("KRV-D1", "V2.03.00", dd);

        EXPECT_EQ(MatchDDtoDevice(sensor, {folder.folder(), workDir.path()}), 0);

        EXPECT_EQ(sensor.Float0Min, -1000000.0);
        EXPECT_EQ(sensor.Float0Max, 1000000.0);
        const auto lines = log->lines();
        const std::string warning = ">>> WARNING: Could not read Float0 min/max for KRV >= V2.03.00: ";
        auto it = std::find_if(lines.begin(), lines.end(),
                               [&](const std::string& l) { return l.rfind(warning, 0) == 0; });
        ASSERT_NE(it, lines.end());
        // The warning carries the reason after its fixed prefix, and the line after it states the
        // defaults used.
        EXPECT_NE(it->find(c.why), std::string::npos) << *it;
        ASSERT_NE(it + 1, lines.end());
        EXPECT_EQ(*(it + 1), ">>> Using default Float0Min: -1000000.0, Float0Max: 1000000.0");
        log.reset();
        sim.reset();
    }
}

TEST_F(DDMatchingTest, RangeWithSurroundingBlanksIsRead) {
    // The blanks around -0.5 are ignored, and "1e3" is read in exponent notation as 1000.
    const std::string dd = ddXml(krvNewParams(R"(Min=" -0.5 " Max="1e3")"));
    fixedFolder.write("ModbusEngine.KRV-D1_V2.03.00.xml", dd);
    startSensor("KRV-D1", "V2.03.00", dd);

    EXPECT_EQ(match(), 0);
    EXPECT_EQ(sensor.Float0Min, -0.5);
    EXPECT_EQ(sensor.Float0Max, 1000.0);
}

TEST_F(DDMatchingTest, FileNamesParseAndCleanedNamesCompare) {
    const std::string dd = ddXml(krvNewParams());
    // Sorted by name, so the two that cannot be parsed come first.
    workDir.write("Another.xml", dd);                           // no "Engine."
    workDir.write("ModbusEngine.KRV-D1.xml", dd);               // no "_"
    workDir.write("ModbusEngine.KRV-D1_V2.03.00_old.xml", dd);  // a further part after "_"
    // A length of 9 keeps both NUL characters. The type and version are cleaned of NULs and white
    // space before the comparison; the log shows "KRV-D1 version V2.03.00".
    startSensor(std::string("\0KRV-D1 \0", 9), " V2.03.00\t", dd);

    EXPECT_EQ(match(), 0);

    EXPECT_TRUE(containsInOrder(
        log->lines(),
        {"TEST8",
         "Skipping incompatible DD file '" + inWorkDir("Another.xml") + "': no \"Engine.\" in the file name",
         "TEST8", "TEST9",
         "Skipping incompatible DD file '" + inWorkDir("ModbusEngine.KRV-D1.xml") +
             "': no \"_\" after \"Engine.\" in the file name",
         "TEST8", "TEST9", "DeviceTypeName: KRV-D1", "DeviceVersion: V2.03.00",
         "checked DD " + inWorkDir("ModbusEngine.KRV-D1_V2.03.00_old.xml"),
         "Matched DD " + inWorkDir("ModbusEngine.KRV-D1_V2.03.00_old.xml"),
         "DEVICE MATCHING: Starting configuration for KRV-D1 version V2.03.00",
         ">>> KRV Clean version: 2.03.00"}));
    // The "_old" part is dropped from the parsed version, yet the file keeps its full name as the
    // stored location.
    EXPECT_EQ(sensor.DDLocation, inWorkDir("ModbusEngine.KRV-D1_V2.03.00_old.xml"));
}

// Each file differs from the sensor's identity in one point: the type is cut at its first "_",
// letters are compared case-sensitively, and the ".XML" file is not listed.
TEST_F(DDMatchingTest, NearMissesNeverMatch) {
    struct Case {
        std::string type;
        std::string file;
    };
    const std::vector<Case> cases{
        {"KRV_D1", "ModbusEngine.KRV_D1_V2.03.00.xml"},  // the type ends at its first "_"
        {"KRV-D1", "ModbusEngine.krv-d1_V2.03.00.xml"},  // letter case counts
        {"KRV-D1", "ModbusEngine.KRV-D1_v2.03.00.xml"},
        {"KRV-D1", "ModbusEngine.KRV-D1_V2.03.00.XML"},  // not listed here; on Windows its version keeps ".XML"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const TempDir dir;
        dir.write(c.file, ddXml(krvNewParams()));
        startSensor(c.type, "V2.03.00", ddXml(krvNewParams()));

        // Each case uses its own folder as the working directory beside the empty fixed folder, so
        // 1 means this one file failed to match.
        EXPECT_EQ(MatchDDtoDevice(sensor, {fixedFolder.folder(), dir.path()}), 1);
        // No "Matched DD" line at all, not merely a failed match: the file must be rejected on its
        // name.
        for (const auto& l : log->lines()) EXPECT_EQ(l.rfind("Matched DD", 0), std::string::npos) << l;
        log.reset();
        sim.reset();
    }
}

TEST_F(DDMatchingTest, ListingFailuresAreWarnedAndCountAsEmpty) {
#ifdef _WIN32
    // Skipped at run time, so the test still counts as run on that platform.
    GTEST_SKIP() << "needs a symlink loop; Wine makes no symlinks";
#endif
    // A symlink loop cannot be listed (ELOOP), unlike a folder that is missing.
    const auto loop = workDir.path() / "loop";
    // The link points at itself, so listing it fails, while a plain missing folder would simply
    // list as empty.
    std::filesystem::create_directory_symlink(loop, loop);
    startSensor("KRV-D1", "V2.03.00", ddXml(krvNewParams()));

    // Both roots are the loop. The fixed folder is given as text without a trailing separator, the
    // working directory as a path.
    EXPECT_EQ(MatchDDtoDevice(sensor, {loop.string(), loop}), 1);

    const auto lines = log->lines();
    // Asserting the size first keeps the indexed reads below within range.
    ASSERT_GE(lines.size(), 14u);
    EXPECT_EQ(lines[2], "TEST1");
    // Each failed listing gives a warning followed by a "Fehler: " line with the system's reason;
    // only its prefix is checked.
    EXPECT_EQ(lines[3], "WARNUNG: Kein Zugriff auf den Ordner: " + loop.string());
    EXPECT_EQ(lines[4].rfind("Fehler: ", 0), 0u);
    EXPECT_EQ(lines[5], "TEST3");
    EXPECT_EQ(lines[6], "WARNUNG: Kein Zugriff auf XML-Dateien im aktuellen Verzeichnis.");
    EXPECT_EQ(lines[7].rfind("Fehler: ", 0), 0u);
    EXPECT_EQ(lines[8], "TEST7");
    EXPECT_EQ(lines[9], "WARNUNG: Kein Zugriff auf XML-Dateien im aktuellen Verzeichnis (Fallback).");
    EXPECT_EQ(lines[11], "TEST7");
    EXPECT_EQ(lines[12], "WARNUNG: Kein Zugriff auf XML-Dateien im aktuellen Verzeichnis (Fallback).");
    // Fourteen lines in all: the two header lines, and for each of the four listings a marker, a
    // warning and a detail line.
    EXPECT_EQ(lines.size(), 14u);
}

// The fixed folder does not exist; the markers still run through the same sequence as for an empty
// folder, and 1 comes from the empty working directory.
TEST_F(DDMatchingTest, MissingFixedFolderIsNoFailure) {
    startSensor("KRV-D1", "V2.03.00", ddXml(krvNewParams()));
    EXPECT_EQ(MatchDDtoDevice(sensor, {(workDir.path() / "absent").string() + "/", workDir.path()}), 1);
    EXPECT_TRUE(containsInOrder(log->lines(), {"TEST1", "TEST2", "TEST3", "TEST4", "TEST7", "TEST7"}));
}

// Parsing rules: missing parts become 0 ("2.3" gives (2, 3, 0)); parts after the third are ignored
// if numeric, and cause an error if not ("2.03.00.x"); an empty part, a leading letter or a part
// that is only partly digits ("2.0a.1") gives (0, 0, 0) and one error line. Leading zeros are
// dropped ("03" gives 3).
TEST(ParseKrvVersion, GivesATripleOrZerosWithALogLine) {
    struct Case {
        std::string text;
        std::array<int, 3> triple;
        bool logs;
    };
    const std::vector<Case> cases{
        {"2.03.00", {2, 3, 0}, false}, {"2.3", {2, 3, 0}, false},   {"15.02.00.07", {15, 2, 0}, false},
        {"15", {15, 0, 0}, false},     {"", {0, 0, 0}, true},        {"v2.03.00", {0, 0, 0}, true},
        {"2..3", {0, 0, 0}, true},     {"2.03.00.x", {0, 0, 0}, true}, {"2.0a.1", {0, 0, 0}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A capture for each case, so each case's line count covers only its own parse.
        LogCapture log;
        EXPECT_EQ(parse_krv_version(c.text), c.triple);
        const auto lines = log.lines();
        if (c.logs) {
            ASSERT_EQ(lines.size(), 1u);
            // The single error line quotes the input and then gives a reason, which is not pinned.
            EXPECT_EQ(lines[0].rfind("Error parsing version string '" + c.text + "': ", 0), 0u);
        } else {
            EXPECT_TRUE(lines.empty());
        }
    }
}

}  // namespace
