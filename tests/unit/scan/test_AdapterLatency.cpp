// The scan behind a USB-serial adapter whose chip holds each reply until the
// next tick of its latency timer (the virtual sensor's adapter model, real
// clock, random phase): with the latency known, the sensor is found every
// time; without it, a reply may come too late to count, but a late reply
// never becomes a wrong result. The latency in force is logged once.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "ScanTestSupport.h"
#include "scan/SupportFunctions.h"
#include "sensor/ClassDefinition.h"

using namespace scantest;
using namespace std::chrono_literals;
using SupportFunctions::ScanOutcome;

namespace {

constexpr int ADDRESS = 5;
constexpr int TRIALS = 6;

class BehindAnAdapter : public ::testing::Test {
protected:
    ProcessStateGuard restore;
    TempDir workDir;
    std::unique_ptr<SimPort> sim;

    void SetUp() override {
        DebugLogger::DEBUG.store(false);
        workDir.write("ModbusEngine.KRV-D1_V02.03.00.xml", ddXml(krvNewParams()));
    }
    void TearDown() override {
        sim.reset();
        Modbus::setAdapterLatency(std::nullopt);
    }

    void startSim(int baudrate, Sim::AdapterModel adapter) {
        sim.reset();
        Sim::SensorSettings s = simAt(ADDRESS, baudrate, Modbus::Parity::Even);
        s.firmwareVersion = "02.03.00";
        s.deviceType = "KRV-D1";
        s.serialNumber = "SN123456789012";
        // A sensor that takes its time, as real ones do: behind 16 ms, about
        // half of its replies then come after the 17 ms timeout.
        s.turnaround = 5ms;
        sim = std::make_unique<SimPort>(
            s, SimPort::Options{ddXml(krvNewParams()), Sim::ClockMode::Real, {}, {}, std::move(adapter)});
        sim->sensor->setValue("MB_CFG_PARITY", std::int64_t{1});  // even parity, one stop bit
    }

    // The sweep restricted to the sensor's own candidate, as `scan --baud B
    // --parity E --address 5` does.
    ScanOutcome scan(Sensor& sensor, int baudrate) {
        SupportFunctions::CandidateSet only;
        for (const auto& step : SupportFunctions::BAUD_STEPS)
            if (step.baudrate == baudrate) only.bauds.push_back(step);
        only.parities = {"E"};
        only.addresses = {ADDRESS};
        sensor.Comport = sim->name;
        SupportFunctions::DDSearchFolders folders;
        folders.workingDir = workDir.path();
        return SupportFunctions::findMBSettings(sensor, folders, only).outcome;
    }

    // Found with every field as the sensor holds it.
    static ::testing::AssertionResult rightResult(const Sensor& sensor, int baudrate) {
        if (sensor.Device == "SN123456789012" && sensor.Address == ADDRESS && sensor.Baudrate == baudrate &&
            sensor.Parity == "E" && sensor.StopBits == StopBitsValue(1) && sensor.ByteOrder == 3 &&
            !sensor.DDLocation.empty())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "device " << sensor.Device << ", address " << sensor.Address << ", baud " << sensor.Baudrate
               << ", parity " << sensor.Parity << ", stop bits " << toText(sensor.StopBits) << ", byte order "
               << sensor.ByteOrder << ", DD '" << sensor.DDLocation << "', message "
               << sensor.Exceptionmessage.get();
    }
};

TEST_F(BehindAnAdapter, WithTheLatencyKnownTheSensorIsFoundEveryTime) {
    Modbus::setAdapterLatency(16ms);
    for (int trial = 0; trial < TRIALS; ++trial) {
        startSim(115200, Sim::AdapterModel{16ms, std::nullopt, std::nullopt});
        Sensor sensor{"not yet defined", "not yet definded", 247};
        EXPECT_EQ(scan(sensor, 115200), ScanOutcome::Found) << "trial " << trial;
        EXPECT_TRUE(rightResult(sensor, 115200)) << "trial " << trial;
    }
}

TEST_F(BehindAnAdapter, WithoutItALateReplyMayMissButNeverMakesAWrongResult) {
    for (int trial = 0; trial < TRIALS; ++trial) {
        startSim(115200, Sim::AdapterModel{16ms, std::nullopt, std::nullopt});
        Sensor sensor{"not yet defined", "not yet definded", 247};
        const ScanOutcome outcome = scan(sensor, 115200);
        EXPECT_TRUE(outcome == ScanOutcome::Found || outcome == ScanOutcome::NotFound)
            << "trial " << trial << ": outcome " << static_cast<int>(outcome) << ", message "
            << sensor.Exceptionmessage.get();
        if (outcome == ScanOutcome::Found) {
            EXPECT_TRUE(rightResult(sensor, 115200)) << "trial " << trial;
        }
    }
}

// What is known of the adapter is logged before the first candidate, once;
// nothing known, nothing logged (the log stays as it was on ideal lines).
TEST_F(BehindAnAdapter, TheLatencyInForceIsLoggedOnceBeforeTheSweep) {
    const struct {
        const char* name;
        std::optional<Modbus::AdapterLatency> reported;
        std::optional<std::chrono::milliseconds> given;
        const char* line;  // nullptr: none
    } cases[] = {
        {"nothing known", std::nullopt, std::nullopt, nullptr},
        {"reported by the driver",
         Modbus::AdapterLatency{16ms, Modbus::LatencySource::Driver, "/sys/class/tty/ttyUSB0/device/latency_timer",
                                false},
         std::nullopt,
         "Adapter latency: 16 ms (/sys/class/tty/ttyUSB0/device/latency_timer), added to every reply timeout. "
         "To lower it"},
        {"given beats reported",
         Modbus::AdapterLatency{1ms, Modbus::LatencySource::Driver, "/sys/x/latency_timer", true}, 4ms,
         "Adapter latency: 4 ms (given by hand), added to every reply timeout"},
    };
    for (const auto& c : cases) {
        Modbus::setAdapterLatency(c.given);
        startSim(19200, Sim::AdapterModel{0ms, std::nullopt, c.reported});
        Sensor sensor{"not yet defined", "not yet definded", 247};
        LogCapture log;
        EXPECT_EQ(scan(sensor, 19200), ScanOutcome::Found) << c.name;
        std::vector<std::string> latencyLines;
        for (const auto& l : log.lines())
            if (l.rfind("Adapter latency:", 0) == 0) latencyLines.push_back(l);
        if (c.line == nullptr) {
            EXPECT_TRUE(latencyLines.empty()) << c.name << ": " << latencyLines.front();
        } else {
            ASSERT_EQ(latencyLines.size(), 1u) << c.name << "\n" << log.text();
            EXPECT_EQ(latencyLines[0].rfind(c.line, 0), 0u) << c.name << ": " << latencyLines[0];
            EXPECT_EQ(log.lines().front(), latencyLines[0]) << c.name;
        }
    }
}

}  // namespace
