// Whole sweeps against the in-process virtual sensor with an instant clock:
// candidate order and count, identity decoding in every string byte order,
// both outcomes with their result message, the stop request and the
// exhausted sweep.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LogCapture.h"
#include "ScanTestSupport.h"
#include "scan/SupportFunctions.h"
#include "sensor/ClassDefinition.h"

using namespace scantest;
using SupportFunctions::findMBSettings;

namespace {

class ScanLoopTest : public ::testing::Test {
protected:
    ProcessStateGuard restore;
    TempDir workDir;
    Sensor sensor{"not yet defined", "not yet definded", 247};
    std::unique_ptr<SimPort> sim;

    void SetUp() override { DebugLogger::DEBUG.store(false); }

    // DD files come from the test's own folder, in place of the working directory.
    SupportFunctions::DDSearchFolders folders() const {
        SupportFunctions::DDSearchFolders f;
        f.workingDir = workDir.path();
        return f;
    }

    void startSim(const Sim::SensorSettings& s, const std::string& dd) {
        sim.reset();
        sim = std::make_unique<SimPort>(s, dd);
    }

    // A KRV sensor with its DD in the working folder, answering at 1200 baud
    // with odd parity (which its framing parameter confirms).
    void startKrvAt1200Odd(int address) {
        Sim::SensorSettings s = simAt(address, 1200, Modbus::Parity::Odd);
        s.firmwareVersion = "02.03.00";
        s.deviceType = "KRV-D1";
        const std::string dd = ddXml(krvNewParams());
        workDir.write("ModbusEngine.KRV-D1_V02.03.00.xml", dd);
        startSim(s, dd);
        sim->sensor->setValue("MB_CFG_PARITY", 2);
    }
    // As Start Scan prepares the record.
    SupportFunctions::ScanEnd scan() {
        sensor.Comport = sim->name;
        sensor.StopSearch.store(0);
        sensor.Exceptionmessage.clear();
        sensor.Counter.store(0);
        return findMBSettings(sensor, folders());
    }
};

std::string noDDMessage(const std::string& name, const std::string& version, const std::string& device) {
    return "WARNUNG: Keine passende DD-Datei gefunden!\n"
           "\n"
           "Gerät erkannt: " +
           name + " " + version + "\nSeriennummer: " + device +
           "\n\nBitte DD-Datei installieren:\nModbusEngine." + name + "_" + version + ".xml";
}

struct SweepCase {
    const char* label;
    int address;
    int baudrate;
    Modbus::Parity parity;
    int counter;  // candidates begun when the sensor answers
};

void PrintTo(const SweepCase& c, std::ostream* os) { *os << c.label; }

class SweepTest : public ScanLoopTest, public ::testing::WithParamInterface<SweepCase> {};

TEST_P(SweepTest, FindsTheSensorWithItsDDAtTheRightCandidate) {
    const SweepCase& c = GetParam();
    const std::string dd = ddXml(krvNewParams());
    Sim::SensorSettings s = simAt(c.address, c.baudrate, c.parity);
    s.firmwareVersion = "02.03.00";
    s.deviceType = "KRV-D1";
    s.serialNumber = "SN123456789012";
    workDir.write("ModbusEngine.KRV-D1_V02.03.00.xml", dd);
    startSim(s, dd);
    // The sensor's own framing setting: parity as found, one stop bit.
    const std::int64_t parityCode =
        c.parity == Modbus::Parity::Even ? 1 : c.parity == Modbus::Parity::Odd ? 2 : 3;
    sim->sensor->setValue("MB_CFG_PARITY", parityCode);
    LogCapture log;

    EXPECT_EQ(scan().outcome, SupportFunctions::ScanOutcome::Found);

    EXPECT_EQ(sensor.Counter.load(), c.counter);
    EXPECT_EQ(sensor.StopSearch.load(), 1);
    EXPECT_EQ(sensor.Device, "SN123456789012");
    EXPECT_EQ(sensor.Address, c.address);
    EXPECT_EQ(sensor.Baudrate, c.baudrate);
    EXPECT_EQ(sensor.Parity, parityLetter(c.parity));
    EXPECT_EQ(sensor.StopBits, StopBitsValue(1));
    EXPECT_EQ(sensor.ByteOrder, 3);
    EXPECT_EQ(sensor.StringByteOrder, "1-0");
    EXPECT_EQ(sensor.QKVERSION, "V02.03.00");
    // A folder other than the process's working directory lists its files in
    // full, so that the DD opens; the message names it as the working
    // directory's DDs are named, by file name.
    EXPECT_EQ(sensor.DDLocation, workDir.path("ModbusEngine.KRV-D1_V02.03.00.xml"));
    EXPECT_EQ(sensor.Exceptionmessage.get(), "Verwendete DD: ModbusEngine.KRV-D1_V02.03.00.xml\n");

    // One "Checking baudrate" line per baud rate reached, in table order.
    std::vector<std::string> checked;
    for (const auto& l : log.lines())
        if (l.rfind("Checking baudrate: ", 0) == 0) checked.push_back(l.substr(19));
    const std::vector<std::string> order{"19200", "115200", "38400", "57600", "9600", "4800", "2400", "1200"};
    ASSERT_LE(checked.size(), order.size());
    EXPECT_EQ(checked, std::vector<std::string>(order.begin(), order.begin() + checked.size()));
    EXPECT_EQ(checked.back(), std::to_string(c.baudrate));
    // Framing detection and then the scan close the link.
    EXPECT_EQ(log.lines().back(), "Sensor disconnected");
}

INSTANTIATE_TEST_SUITE_P(
    Candidates, SweepTest,
    ::testing::Values(SweepCase{"First", 1, 19200, Modbus::Parity::Even, 1},
                      // 2 baud rates (1482) + even parity (247) + 100
                      SweepCase{"Middle", 100, 38400, Modbus::Parity::None, 1829},
                      SweepCase{"Last", 247, 1200, Modbus::Parity::Odd, 5928}),
    [](const auto& testInfo) { return std::string(testInfo.param.label); });

struct TimeoutCase {
    int baudrate;
    double timeout;  // seconds, for every read at this baud rate
};

void PrintTo(const TimeoutCase& c, std::ostream* os) { *os << c.baudrate << " baud, " << c.timeout << " s"; }

class ReadTimeoutTest : public ScanLoopTest, public ::testing::WithParamInterface<TimeoutCase> {};

// The link is left configured as the scan found the sensor.
TEST_P(ReadTimeoutTest, EachBaudRateReadsWithItsOwnTimeout) {
    const auto [baudrate, timeout] = GetParam();
    startSim(simAt(1, baudrate, Modbus::Parity::Even), ddXml(krvNewParams()));
    LogCapture log;

    scan();

    ASSERT_EQ(sensor.StopSearch.load(), 1);
    EXPECT_EQ(Modbus::currentSettings().baudrate, baudrate);
    EXPECT_EQ(Modbus::currentSettings().MBTimeout, timeout);
}

INSTANTIATE_TEST_SUITE_P(BaudRates, ReadTimeoutTest,
                         ::testing::Values(TimeoutCase{19200, 0.04}, TimeoutCase{115200, 0.017},
                                           TimeoutCase{38400, 0.025}, TimeoutCase{57600, 0.02},
                                           TimeoutCase{9600, 0.05}, TimeoutCase{4800, 0.08},
                                           TimeoutCase{2400, 0.2}, TimeoutCase{1200, 0.3}),
                         [](const auto& testInfo) { return std::to_string(testInfo.param.baudrate); });

TEST_F(ScanLoopTest, NothingAnsweringExhaustsTheSweepWithoutAnOutcome) {
    Sim::SensorSettings s = simAt(1, 19200, Modbus::Parity::Even);
    startSim(s, ddXml(krvNewParams()));
    sim->sensor->setSilent(true);
    LogCapture log;

    const SupportFunctions::ScanEnd end = scan();

    EXPECT_EQ(end.outcome, SupportFunctions::ScanOutcome::NotFound);
    EXPECT_EQ(end.portFailure, "");
    EXPECT_EQ(sensor.Counter.load(), 5928);
    EXPECT_EQ(sensor.StopSearch.load(), 0);
    EXPECT_EQ(sensor.Exceptionmessage.get(), "");
    EXPECT_EQ(sensor.Device, "unknown");
    EXPECT_EQ(sensor.StringByteOrder, "N/A");
    EXPECT_EQ(sensor.DDLocation, "not yet defined");
    // The last candidate stays configured; the link is not closed.
    EXPECT_EQ(sensor.Address, 247);
    EXPECT_EQ(sensor.Baudrate, 1200);
    EXPECT_EQ(sensor.Parity, "O");
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"Checking baudrate: 19200", "Checking baudrate: 115200",
                                                     "Checking baudrate: 38400", "Checking baudrate: 57600",
                                                     "Checking baudrate: 9600", "Checking baudrate: 4800",
                                                     "Checking baudrate: 2400", "Checking baudrate: 1200"}));
    // Every candidate cost exactly one read: the sensor heard one request.
    EXPECT_EQ(sim->sensor->requestsReceived(3), 1u);
}

// A scan restricted to part of the sweep tries just that part, in the sweep's
// order and with each baud rate's own timeout.
TEST_F(ScanLoopTest, ARestrictedScanTriesOnlyItsCandidatesInSweepOrder) {
    SupportFunctions::CandidateSet only;
    only.bauds = {{9600, 0.05}, {1200, 0.3}};
    only.parities = {"O"};
    only.addresses = {5, 7};

    startSim(simAt(1, 19200, Modbus::Parity::Even), ddXml(krvNewParams()));
    sim->sensor->setSilent(true);
    LogCapture log;
    sensor.Comport = sim->name;
    const SupportFunctions::ScanEnd silent = findMBSettings(sensor, folders(), only);
    EXPECT_EQ(silent.outcome, SupportFunctions::ScanOutcome::NotFound);
    EXPECT_EQ(sensor.Counter.load(), 4);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"Checking baudrate: 9600", "Checking baudrate: 1200"}));
    EXPECT_EQ(sensor.Address, 7);
    EXPECT_EQ(Modbus::currentSettings().MBTimeout, 0.3);

    // Answering at 1200 baud, address 5: three candidates at 9600, then 3, 4, 5.
    startKrvAt1200Odd(5);
    only.addresses = {3, 4, 5};
    sensor.Comport = sim->name;
    sensor.StopSearch.store(0);
    EXPECT_EQ(findMBSettings(sensor, folders(), only).outcome, SupportFunctions::ScanOutcome::Found);
    EXPECT_EQ(sensor.Counter.load(), 6);
    EXPECT_EQ(sensor.Address, 5);
    EXPECT_EQ(sensor.Baudrate, 1200);
}

// Known settings are tried before the sweep, one candidate each: a sensor at
// the sweep's very last candidate is found at the second one; a known
// setting that does not answer costs one candidate and the sweep goes on.
TEST_F(ScanLoopTest, KnownSettingsAreTriedFirstOneCandidateEach) {
    startKrvAt1200Odd(247);

    SupportFunctions::CandidateSet set = SupportFunctions::CandidateSet::all();
    set.first = {{{9600, 0.05}, "E", 3}, {{1200, 0.3}, "O", 247}};
    EXPECT_EQ(set.count(), SupportFunctions::CANDIDATE_COUNT + 2);
    LogCapture log;
    sensor.Comport = sim->name;
    EXPECT_EQ(findMBSettings(sensor, folders(), set).outcome, SupportFunctions::ScanOutcome::Found);
    EXPECT_EQ(sensor.Counter.load(), 2);
    EXPECT_EQ(sensor.Address, 247);
    EXPECT_EQ(sensor.Baudrate, 1200);
    EXPECT_EQ(sensor.Parity, "O");
    EXPECT_EQ(log.lines().front(), "Trying known settings: address 3, 9600 baud, parity E");

    // Known settings that are not the sensor's: the sweep finds it as ever,
    // two candidates later.
    set.first = {{{19200, 0.04}, "E", 1}, {{115200, 0.017}, "N", 9}};
    set.bauds = {{1200, 0.3}};
    set.parities = {"O"};
    set.addresses = {246, 247};
    sensor.StopSearch.store(0);
    sensor.Counter.store(0);
    EXPECT_EQ(findMBSettings(sensor, folders(), set).outcome, SupportFunctions::ScanOutcome::Found);
    EXPECT_EQ(sensor.Counter.load(), 4);
    EXPECT_EQ(sensor.Address, 247);
}

TEST_F(ScanLoopTest, StopRequestedBeforeTheFirstPollTriesNothing) {
    startSim(simAt(1, 19200, Modbus::Parity::Even), ddXml(krvNewParams()));
    for (const bool debug : {false, true}) {
        SCOPED_TRACE(debug);
        DebugLogger::DEBUG.store(debug);
        LogCapture log;
        sensor.Comport = sim->name;
        sensor.Counter.store(0);
        sensor.StopSearch.store(1);

        EXPECT_EQ(findMBSettings(sensor, folders()).outcome, SupportFunctions::ScanOutcome::Stopped);

        EXPECT_EQ(sensor.Counter.load(), 0);
        EXPECT_EQ(sensor.StopSearch.load(), 1);
        EXPECT_EQ(sim->sensor->requestsReceived(), 0u);
        const std::vector<std::string> quiet{"Checking baudrate: 19200"};
        const std::vector<std::string> verbose{"Starting Scan Loop...", "Checking baudrate: 19200",
                                               "Scan Stopped by User"};
        EXPECT_EQ(log.lines(), debug ? verbose : quiet);
    }
}

struct IdentityCase {
    const char* label;
    int stringOrder;
    std::string serial, type, version;  // as the sensor holds them
    std::string wantVersion, wantName, wantDevice, wantLabel;
    int wantHint;
};

void PrintTo(const IdentityCase& c, std::ostream* os) { *os << c.label; }

class IdentityTest : public ScanLoopTest, public ::testing::WithParamInterface<IdentityCase> {};

TEST_P(IdentityTest, DecodesIdentityAndEndsWithoutDD) {
    const IdentityCase& c = GetParam();
    Sim::SensorSettings s = simAt(1, 19200, Modbus::Parity::Even);
    s.stringOrder = c.stringOrder;
    s.serialNumber = c.serial;
    s.deviceType = c.type;
    s.firmwareVersion = c.version;
    startSim(s, ddXml(krvNewParams()));
    sensor.byteorder.reset();
    LogCapture log;

    scan();

    EXPECT_EQ(sensor.QKVERSION, c.wantVersion);
    EXPECT_EQ(sensor.QKNAME, c.wantName);
    EXPECT_EQ(sensor.Device, c.wantDevice);
    EXPECT_EQ(sensor.StringByteOrder, c.wantLabel);
    EXPECT_EQ(sensor.byteorder, c.wantHint);
    // The no-DD outcome at the first candidate.
    EXPECT_EQ(sensor.Counter.load(), 1);
    EXPECT_EQ(sensor.StopSearch.load(), 1);
    EXPECT_EQ(sensor.Address, 1);
    EXPECT_EQ(sensor.Baudrate, 19200);
    EXPECT_EQ(sensor.Parity, "E");
    EXPECT_EQ(sensor.StopBits, StopBitsValue(std::string("N/A (DD fehlt)")));
    EXPECT_EQ(sensor.ByteOrder, c.wantHint);
    EXPECT_EQ(sensor.Exceptionmessage.get(), noDDMessage(c.wantName, c.wantVersion, c.wantDevice));
}

INSTANTIATE_TEST_SUITE_P(
    StringOrders, IdentityTest,
    ::testing::Values(
        IdentityCase{"AsRead", 3, "0123456789ABCD", "KRV-D1", "15.02.00", "V15.02.00", "KRV-D1", "0123456789ABCD",
                     "1-0", 3},
        // Read as 510..200: fails raw and (0,1), matches at (0,2). The serial
        // arrives as 0123456789ABCD; its lone last register is swapped back
        // like the groups.
        IdentityCase{"SwappedBytes", 2, "1032547698BADC", "PXT-I1", "15.02.00", "V15.02.00", "PXT-I1",
                     "1032547698BADC", "0-1", 2},
        IdentityCase{"ReversedGroups", 1, "0123456789ABCD", "KRV-D1", "15.02.00", "V15.02.00", "KRV-D1",
                     "0123456789ABCD", "0-1", 1},
        IdentityCase{"RegistersExchanged", 0, "0123456789ABCD", "KRV-D1", "15.02.00", "V15.02.00", "KRV-D1",
                     "0123456789ABCD", "1-0", 3},
        // A one-digit major number matches nothing and is used as read.
        IdentityCase{"OneDigitMajor", 3, "0123456789ABCD", "KRV-D1", "V2.03.00", "V2.03.00", "KRV-D1",
                     "0123456789ABCD", "1-0", 3},
        IdentityCase{"AllNulVersion", 3, "0123456789ABCD", "KRV-D1 2", "", "V", "KRV-D1 2", "0123456789ABCD", "1-0",
                     3},
        IdentityCase{"NameEndsWithVersion", 3, "0123456789ABCD", "KRV-D1 15.02.00", "15.02.00", "V15.02.00",
                     "KRV-D1", "0123456789ABCD", "1-0", 3},
        IdentityCase{"PxtI1WithExtras", 3, "0123456789ABCD", "xPXT-I1-Z", "15.02.00", "V15.02.00", "PXT-I1",
                     "0123456789ABCD", "1-0", 3}),
    [](const auto& testInfo) { return std::string(testInfo.param.label); });

TEST_F(ScanLoopTest, DebugLogOfAConvertedIdentityAndTheNoDDOutcome) {
    Sim::SensorSettings s = simAt(1, 19200, Modbus::Parity::Even);
    s.stringOrder = 2;
    s.serialNumber = "1032547698BADC";
    s.deviceType = "PXT-I1";
    s.firmwareVersion = "15.02.00";
    startSim(s, ddXml(pxtNewParams()));
    DebugLogger::DEBUG.store(true);
    LogCapture log;

    EXPECT_EQ(scan().outcome, SupportFunctions::ScanOutcome::NoDD);

    const std::vector<std::string> expected{
        "Starting Scan Loop...",
        "Checking baudrate: 19200",
        "Name:XP-T1I" + std::string(10, '\0'),
        "Verison: 510..200",
        "Seriennummer: 0123456789ABCD",
        RULE,
        "Testing raw data (no conversion): 510..200",
        "didnt match, trying conversions...",
        RULE,
        "Testing conversion from byteorder 0 to 1: .015002.",
        "didnt match",
        RULE,
        "Testing conversion from byteorder 0 to 2: 15.02.00",
        "matched!",
        "Converted device from byteorder 0 to 2: 1032547698BADC",
        "Converted name from byteorder 0 to 2: PXT-I1",
        "devicetype PXT-I1 deviceversion V15.02.00",
        "PXT-I1 1032547698BADC",
        "TEST1",
        "TEST2",
        "TEST3",
        "TEST4",
        "TEST7",
        "TEST7",
        "Addresse: 1",
        "Parity: E",
        "Baudrate: 19200",
        "feedback: 1",
        RULE,
        "KOMMUNIKATION ERFOLGREICH - ABER KEINE PASSENDE DD GEFUNDEN!",
        RULE,
        "Die folgenden Verbindungsparameter funktionieren:",
        "  - Adresse:   1",
        "  - Baudrate:  19200",
        "  - Parity:    E",
        "  - Device:    1032547698BADC",
        "  - Name:      PXT-I1",
        "  - Version:   V15.02.00",
        "  - Byteorder: 2",
        RULE,
        "Bitte stellen Sie sicher, dass die passende DD-Datei im DDs-Ordner vorhanden ist.",
        "Erwartete DD-Datei: ModbusEngine.PXT-I1_V15.02.00.xml",
        RULE,
        "Sensor disconnected",
    };
    EXPECT_EQ(log.lines(), expected);
    EXPECT_EQ(sensor.Exceptionmessage.get(),
              "WARNUNG: Keine passende DD-Datei gefunden!\n\nGer\xC3\xA4t erkannt: PXT-I1 V15.02.00\n"
              "Seriennummer: 1032547698BADC\n\nBitte DD-Datei installieren:\nModbusEngine.PXT-I1_V15.02.00.xml");
}

// Register bytes are one character each, also where they would read as
// UTF-8 (C3 A4) or are not UTF-8 at all (FF); the message and the lines
// around them stay UTF-8, and the record keeps the bytes for DD matching.
TEST_F(ScanLoopTest, RegisterBytesEnterTheMessageAndTheLogAsCharacters) {
    Sim::SensorSettings s = simAt(1, 19200, Modbus::Parity::Even);
    s.serialNumber = std::string("DM\xC3\xA4") + "0513000\xFF" + "42";
    s.deviceType = "KRV-D\xB0";
    s.firmwareVersion = "15.02.00";
    startSim(s, ddXml(krvNewParams()));
    DebugLogger::DEBUG.store(true);
    LogCapture log;

    scan();

    const std::string device = std::string("DM\xC3\x83\xC2\xA4") + "0513000\xC3\xBF" + "42";
    const std::string name = "KRV-D\xC2\xB0";
    EXPECT_EQ(sensor.Device, s.serialNumber);
    EXPECT_EQ(sensor.QKNAME, s.deviceType);
    EXPECT_EQ(sensor.Exceptionmessage.get(), noDDMessage(name, "V15.02.00", device));
    EXPECT_TRUE(containsInOrder(log.lines(),
                                {"Seriennummer: " + device, "devicetype " + name + " deviceversion V15.02.00",
                                 name + " " + device, "  - Device:    " + device, "  - Name:      " + name,
                                 "Erwartete DD-Datei: ModbusEngine." + name + "_V15.02.00.xml"}));
}

TEST_F(ScanLoopTest, WithoutDebugOnlyTheUnconditionalLinesAreWritten) {
    Sim::SensorSettings s = simAt(1, 19200, Modbus::Parity::Even);
    s.deviceType = "PXT-I1";
    s.firmwareVersion = "15.02.00";
    s.serialNumber = "0123456789ABCD";
    startSim(s, ddXml(pxtNewParams()));
    LogCapture log;

    scan();

    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"Checking baudrate: 19200", "devicetype PXT-I1 deviceversion V15.02.00",
                                        "PXT-I1 0123456789ABCD", "TEST1", "TEST2", "TEST3", "TEST4", "TEST7", "TEST7",
                                        "Sensor disconnected"}));
}

TEST_F(ScanLoopTest, WarningsOfFramingDetectionAreDroppedFromTheFinalMessage) {
    // The sensor's Float0 is outside the DD's range under every code, and its
    // parity setting is a float, which cannot be adjusted to byte order 2.
    std::vector<Param> params = krvNewParams(R"(Min="0.12" Max="0.14")");
    params[2].type = "float";
    const std::string dd = ddXml(params);
    workDir.write("ModbusEngine.KRV-D1_V15.02.00.xml", dd);
    Sim::SensorSettings s = simAt(3, 19200, Modbus::Parity::Even);
    s.stringOrder = 2;
    s.serialNumber = "SN000000000001";
    s.firmwareVersion = "15.02.00";
    startSim(s, dd);
    sim->sensor->setValue("MB_NATT_FLOAT0", 5.0);
    LogCapture log;

    scan();

    EXPECT_TRUE(containsInOrder(log.lines(), {"WARNING: No valid numeric byteorder found!",
                                              "Using string byteorder as fallback: 2"}));
    EXPECT_EQ(sensor.StopSearch.load(), 1);
    EXPECT_EQ(sensor.ByteOrder, 2);
    EXPECT_EQ(sensor.StopBits, StopBitsValue(std::string("Not valid!")));
    EXPECT_EQ(sensor.Exceptionmessage.get(), "Verwendete DD: ModbusEngine.KRV-D1_V15.02.00.xml\n");
}

// After a parity written to a KRV sensor (taken up at its restart), a scan
// restricted to the parity it still answers at reports that parity, and the
// result message keeps the line that says the setting differs.
TEST_F(ScanLoopTest, APendingParitySettingIsToldNotReported) {
    SupportFunctions::CandidateSet even;
    even.bauds = {{19200, 0.04}};
    even.parities = {"E"};
    even.addresses = {4};
    const std::string dd = ddXml(krvNewParams());
    workDir.write("ModbusEngine.KRV-D1_V02.03.00.xml", dd);
    Sim::SensorSettings s = simAt(4, 19200, Modbus::Parity::Even);
    s.firmwareVersion = "02.03.00";
    s.deviceType = "KRV-D1";
    startSim(s, dd);
    sim->sensor->setValue("MB_CFG_PARITY", std::int64_t{3});  // none, one stop bit
    const std::string note =
        "The sensor's parity setting reads N, which differs from the parity it answers at (E); the setting "
        "takes effect when the sensor restarts";
    LogCapture log;
    sensor.Comport = sim->name;

    EXPECT_EQ(findMBSettings(sensor, folders(), even).outcome, SupportFunctions::ScanOutcome::Found);

    EXPECT_EQ(sensor.Parity, "E");
    EXPECT_EQ(sensor.StopBits, StopBitsValue(1));
    EXPECT_EQ(sensor.Exceptionmessage.get(),
              "Verwendete DD: ModbusEngine.KRV-D1_V02.03.00.xml\n" + note + "\n");
    EXPECT_TRUE(containsInOrder(log.lines(), {note, "Sensor disconnected"}));
}

TEST_F(ScanLoopTest, ANewScanResetsOnlyWhatItRewrites) {
    // First scan: no DD. Second scan of a silent port keeps the earlier
    // identity, as the record is reused.
    Sim::SensorSettings s = simAt(1, 19200, Modbus::Parity::Even);
    s.firmwareVersion = "15.02.00";
    startSim(s, ddXml(krvNewParams()));
    LogCapture log;
    scan();
    ASSERT_EQ(sensor.StopSearch.load(), 1);
    const std::string name = sensor.QKNAME;

    sim->sensor->setSilent(true);
    scan();

    EXPECT_EQ(sensor.Counter.load(), 5928);
    EXPECT_EQ(sensor.StopSearch.load(), 0);
    EXPECT_EQ(sensor.QKNAME, name);
    EXPECT_EQ(sensor.StringByteOrder, "1-0");
    EXPECT_EQ(sensor.Exceptionmessage.get(), "");
}

}  // namespace
