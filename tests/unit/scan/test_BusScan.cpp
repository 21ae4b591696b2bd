// The sweep of a whole bus: several in-process virtual sensors on one line,
// each found once with its own settings; garbled replies at one address are
// a suspected conflict; a stopped sweep keeps what it found.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "ScanTestSupport.h"
#include "log/Log.h"
#include "scan/FoundDevices.h"
#include "scan/SupportFunctions.h"
#include "sensor/ClassDefinition.h"

using namespace scantest;
using SupportFunctions::CandidateSet;
using SupportFunctions::FoundDevices;
using SupportFunctions::ScanOutcome;
using SupportFunctions::findMBSettings;

namespace {

// The file name that DD matching pairs with device type KRV-D1 and firmware 02.03.00; the first
// test expects it back in each KRV device's DD location and message.
const std::string KRV_DD_NAME = "ModbusEngine.KRV-D1_V02.03.00.xml";

// A KRV sensor whose DD is in the working folder, with its framing parameter
// telling the parity it runs at.
SimBusPort::Member krv(int address, int baudrate, Modbus::Parity parity, const std::string& serial) {
    Sim::SensorSettings s = simAt(address, baudrate, parity);
    s.firmwareVersion = "02.03.00";
    s.deviceType = "KRV-D1";
    // The serial number is what the sweep reports as the found device's name, so each member needs
    // its own to be told apart.
    s.serialNumber = serial;
    return {s, ddXml(krvNewParams())};
}

// Compares whole lines exactly, so a line that only starts with `line` does not count.
bool logged(const LogCapture& log, const std::string& line) {
    const auto lines = log.lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Maps a parity to the value written into MB_CFG_PARITY: Even gives 1, Odd 2, None 3. Framing
// detection reads this parameter, so it must agree with the line parity the sensor runs at.
std::int64_t parityCode(Modbus::Parity p) { return p == Modbus::Parity::Even ? 1 : p == Modbus::Parity::Odd ? 2 : 3; }

class BusScanTest : public ::testing::Test {
protected:
    ProcessStateGuard restore;
    TempDir workDir;
    Sensor sensor{"not yet defined", "not yet definded", 247};
    std::unique_ptr<SimBusPort> bus;
    // Filled by findMBSettings through the pointer passed in scanAll. It holds each device and
    // each suspected conflict of the sweep, in the order the sweep reports them.
    FoundDevices found;

    void SetUp() override {
        DebugLogger::DEBUG.store(false);
        workDir.write(KRV_DD_NAME, ddXml(krvNewParams()));
    }

    // The parities are copied out before `members` is moved into the bus, because the moved-from
    // vector can no longer be read. Index i in `parities` matches `bus->sensors[i]`.
    void startBus(std::vector<SimBusPort::Member> members) {
        std::vector<Modbus::Parity> parities;
        for (const auto& m : members) parities.push_back(m.settings.line.parity);
        bus = std::make_unique<SimBusPort>(std::move(members));
        // A member built with an empty DD has no parameters, so it gets no framing value and stays
        // a device the sweep cannot match.
        for (std::size_t i = 0; i < parities.size(); ++i)
            if (!bus->sensors[i]->parameters().empty())
                bus->sensors[i]->setValue("MB_CFG_PARITY", parityCode(parities[i]));
    }

    // Resets the stop flag and the candidate counter before each sweep. This way Counter counts
    // only the candidates of this sweep, and a stop left over from an earlier one cannot end it at
    // once.
    SupportFunctions::ScanEnd scanAll(const CandidateSet& set = CandidateSet::all()) {
        SupportFunctions::DDSearchFolders folders;
        folders.workingDir = workDir.path();
        sensor.Comport = bus->name;
        sensor.StopSearch.store(0);
        sensor.Counter.store(0);
        return findMBSettings(sensor, folders, set, &found);
    }
};

TEST_F(BusScanTest, EveryDeviceIsFoundOnceWithItsOwnSettings) {
    // A sensor with no DD among two with one.
    Sim::SensorSettings unknown = simAt(17, 1200, Modbus::Parity::Odd);
    unknown.deviceType = "ZZZ-Q9";
    unknown.firmwareVersion = "01.00.00";
    unknown.serialNumber = "SN000000000017";
    startBus({krv(3, 19200, Modbus::Parity::Even, "SN000000000003"),
              krv(200, 9600, Modbus::Parity::None, "SN000000000200"), {unknown, ""}});
    LogCapture log;

    const auto end = scanAll();

    EXPECT_EQ(end.outcome, ScanOutcome::Found);
    // The sweep ran to its end, and raised no result signal on the way.
    EXPECT_EQ(sensor.Counter.load(), SupportFunctions::CANDIDATE_COUNT);
    EXPECT_EQ(sensor.StopSearch.load(), 0);
    const auto devices = found.devices();
    ASSERT_EQ(devices.size(), 3u);
    struct Want {
        ScanOutcome outcome;
        std::string device;
        int address, baudrate;
        std::string parity;
    };
    // The entries follow the order in which the sweep reports the devices, so the order matters.
    const std::vector<Want> want{{ScanOutcome::Found, "SN000000000003", 3, 19200, "E"},
                                 {ScanOutcome::Found, "SN000000000200", 200, 9600, "N"},
                                 {ScanOutcome::NoDD, "SN000000000017", 17, 1200, "O"}};
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].device);
        EXPECT_EQ(devices[i].outcome, want[i].outcome);
        EXPECT_EQ(devices[i].device, want[i].device);
        EXPECT_EQ(devices[i].address, want[i].address);
        EXPECT_EQ(devices[i].baudrate, want[i].baudrate);
        EXPECT_EQ(devices[i].parity, want[i].parity);
        EXPECT_EQ(devices[i].texts.address, "Address: " + std::to_string(want[i].address));
        EXPECT_EQ(devices[i].comport, bus->name);
    }
    // Each with its own framing step and message, not the one before's.
    EXPECT_EQ(devices[0].stopbits, StopBitsValue(1));
    EXPECT_EQ(devices[0].ddLocation, workDir.path(KRV_DD_NAME));
    EXPECT_EQ(devices[0].message, "Verwendete DD: " + KRV_DD_NAME + "\n");
    EXPECT_EQ(devices[1].message, "Verwendete DD: " + KRV_DD_NAME + "\n");
    // With no DD, the framing parameter cannot be read, so the stop bits hold this text instead of
    // a count.
    EXPECT_EQ(devices[2].stopbits, StopBitsValue(std::string("N/A (DD fehlt)")));
    EXPECT_EQ(devices[2].ddLocation, "");
    // The message names the DD file the device would need, built from its reported type and
    // firmware version.
    EXPECT_NE(devices[2].message.find("ModbusEngine.ZZZ-Q9_V01.00.00.xml"), std::string::npos);
    EXPECT_TRUE(found.conflicts().empty());
    EXPECT_TRUE(logged(log, "Device found: SN000000000200, address 200, 9600 baud, parity N"));
    EXPECT_EQ(log.lines().back(), "Devices found: 3");
}

TEST_F(BusScanTest, AKnownSettingTriedFirstIsNotListedAgainByTheSweep) {
    startBus({krv(3, 19200, Modbus::Parity::Even, "SN000000000003"),
              krv(5, 19200, Modbus::Parity::Even, "SN000000000005")});
    CandidateSet set = CandidateSet::all();
    // The extra candidate, address 5 at 19200 E, is tried before the sweep. It raises Counter by
    // one, but the sweep does not add the device a second time, so address 5 is listed first and
    // only once.
    set.first = {{{19200, 0.04}, "E", 5}};

    EXPECT_EQ(scanAll(set).outcome, ScanOutcome::Found);

    EXPECT_EQ(sensor.Counter.load(), SupportFunctions::CANDIDATE_COUNT + 1);
    const auto devices = found.devices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].address, 5);
    EXPECT_EQ(devices[1].address, 3);
}

TEST_F(BusScanTest, TwoDevicesAtOneAddressAreASuspectedConflict) {
    startBus({krv(5, 19200, Modbus::Parity::Even, "SN00000000005A"),
              krv(5, 19200, Modbus::Parity::Even, "SN00000000005B"),
              krv(9, 19200, Modbus::Parity::Even, "SN000000000009")});
    CandidateSet set = CandidateSet::all();
    // Limiting the sweep to one baud keeps it short. The two sensors at address 5 answer together,
    // and the garbled reply fails its CRC.
    set.bauds = {{19200, 0.04}};
    LogCapture log;

    EXPECT_EQ(scanAll(set).outcome, ScanOutcome::Found);

    const auto conflicts = found.conflicts();
    ASSERT_EQ(conflicts.size(), 1u);
    EXPECT_EQ(conflicts[0].address, 5);
    EXPECT_EQ(conflicts[0].baudrate, 19200);
    EXPECT_EQ(conflicts[0].parity, "E");
    EXPECT_NE(conflicts[0].reason.find("CRC"), std::string::npos) << conflicts[0].reason;
    EXPECT_TRUE(logged(log, SupportFunctions::conflictText(conflicts[0])));
    // Asked three times, then the sweep went on to the device that answers cleanly.
    EXPECT_EQ(bus->sensors[0]->requestsReceived(3), 3u);
    const auto devices = found.devices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].address, 9);
}

TEST_F(BusScanTest, AStoppedSweepKeepsWhatItFound) {
    startBus({krv(3, 19200, Modbus::Parity::Even, "SN000000000003"),
              krv(7, 19200, Modbus::Parity::Even, "SN000000000007")});
    // The user stops the sweep as the first device is reported.
    const Log::ScopedSink stopAtFirst([this](std::string_view line) {
        // The sink sees every log line. Setting StopSearch at the first "Device found:" stops the
        // sweep after the third candidate, which found address 3, so address 7 is never reached.
        if (line.rfind("Device found:", 0) == 0) sensor.StopSearch.store(1);
    });

    EXPECT_EQ(scanAll().outcome, ScanOutcome::Stopped);

    EXPECT_EQ(sensor.Counter.load(), 3);
    ASSERT_EQ(found.deviceCount(), 1u);
    EXPECT_EQ(found.devices()[0].address, 3);
}

TEST_F(BusScanTest, NothingOnTheBusIsNotFound) {
    startBus({krv(3, 19200, Modbus::Parity::Even, "SN000000000003")});
    // A silent sensor never replies, so every candidate times out and nothing is recorded.
    bus->sensors[0]->setSilent(true);

    EXPECT_EQ(scanAll().outcome, ScanOutcome::NotFound);
    EXPECT_EQ(found.deviceCount(), 0u);
}

}  // namespace
