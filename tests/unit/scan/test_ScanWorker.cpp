// The scan worker against a thread that plays the window: it reads Counter
// while the sweep runs, reads the result only after it has seen StopSearch at
// 1, requests a stop, and starts again; the worker holds the stop and queues
// the start behind a worker that is still finishing.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "GatedLine.h"
#include "HoldGate.h"
#include "LogCapture.h"
#include "ScanTestSupport.h"
#include "scan/ScanWorker.h"
#include "sensor/ClassDefinition.h"

using namespace scantest;
using namespace std::chrono_literals;

namespace {

using SupportFunctions::ScanOutcome;

// The window's record, with what a previous scan may have left in it.
std::shared_ptr<Sensor> windowSensor() {
    auto sensor = std::make_shared<Sensor>("not yet defined", "not yet definded", 247);
    sensor->Comport = "an earlier port";
    sensor->StopSearch.store(1);
    sensor->Exceptionmessage.set("an earlier message");
    sensor->Counter.store(42);
    return sensor;
}

class ScanWorkerTest : public ::testing::Test {
protected:
    ProcessStateGuard restore;
    TempDir workDir;
    LogCapture log;
    // DD files come from the test's folder, in place of the working directory.
    SupportFunctions::DDSearchFolders folders() const {
        SupportFunctions::DDSearchFolders f;
        f.workingDir = workDir.path();
        return f;
    }
};

// Holds the worker at its first read on a port of its own over `sim`'s sensor.
struct GatedPort {
    GatedPort(const SimPort& sim, std::shared_ptr<HoldGate> holdGate)
        : gate(std::move(holdGate)), name(sim.name + "-GATED") {
        auto inner = Sim::lineFactory(sim.sensor, Sim::ClockMode::Instant);
        Modbus::registerVirtualPort(name, [inner, g = gate](const std::string& port) {
            return std::make_unique<GatedLine>(inner(port), g);
        });
    }
    ~GatedPort() {
        gate->release();
        Modbus::closeAllConnections();
        Modbus::unregisterVirtualPort(name);
    }
    std::shared_ptr<HoldGate> gate;
    std::string name;
};

TEST_F(ScanWorkerTest, WindowReadsTheResultAfterSeeingStopSearch) {
    // 57600 baud, no parity, address 30: 3 * 741 + 247 + 30 candidates.
    const std::string dd = ddXml(krvNewParams());
    workDir.write("ModbusEngine.KRV-D1_V15.02.00.xml", dd);
    Sim::SensorSettings s = simAt(30, 57600, Modbus::Parity::None);
    s.firmwareVersion = "15.02.00";
    s.serialNumber = "SN000000000777";
    SimPort sim(s, dd);
    sim.sensor->setValue("MB_CFG_PARITY", std::int64_t{3});
    auto sensor = windowSensor();
    ScanWorker worker;
    EXPECT_FALSE(worker.started());
    EXPECT_FALSE(worker.ended().has_value());

    ASSERT_TRUE(worker.start(sensor, sim.name, folders()));
    EXPECT_TRUE(worker.started());
    // What a new scan resets, the worker reset before it started.
    EXPECT_EQ(sensor->Comport, sim.name);

    // The window's periodic update: progress until the completion signal.
    int lastCount = 0;
    bool monotonic = true;
    ASSERT_TRUE(waitFor([&] {
        const int count = sensor->Counter.load(std::memory_order_relaxed);
        if (count < lastCount) monotonic = false;
        lastCount = count;
        return sensor->StopSearch.load(std::memory_order_acquire) == 1;
    }));
    EXPECT_TRUE(monotonic);
    EXPECT_EQ(sensor->Counter.load(), 2500);
    EXPECT_EQ(sensor->Device, "SN000000000777");
    EXPECT_EQ(sensor->Address, 30);
    EXPECT_EQ(sensor->Baudrate, 57600);
    EXPECT_EQ(sensor->Parity, "N");
    EXPECT_EQ(sensor->StopBits, StopBitsValue(1));
    EXPECT_EQ(sensor->StringByteOrder, "1-0");
    EXPECT_EQ(sensor->Exceptionmessage.get(), "Verwendete DD: ModbusEngine.KRV-D1_V15.02.00.xml\n");
    // The window clears the signal after showing the result; the worker no
    // longer polls, and ends after its disconnect.
    worker.clearResultSignal();
    EXPECT_TRUE(worker.waitUntilEnded(20s));
    EXPECT_FALSE(worker.running());
    EXPECT_EQ(sensor->StopSearch.load(), 0);
    ASSERT_TRUE(worker.ended().has_value());
    EXPECT_EQ(worker.ended()->outcome, ScanOutcome::Found);
}

// The sweep of a bus: the controller reads the list while the worker adds to
// it; the worker raises no result signal and ends with Found.
TEST_F(ScanWorkerTest, ABusSweepListsDevicesWhileItRunsAndEndsWithoutTheSignal) {
    const std::string dd = ddXml(krvNewParams());
    workDir.write("ModbusEngine.KRV-D1_V15.02.00.xml", dd);
    std::vector<SimBusPort::Member> members;
    for (const int address : {4, 90, 200}) {
        Sim::SensorSettings s = simAt(address, 19200, Modbus::Parity::Even);
        s.firmwareVersion = "15.02.00";
        s.serialNumber = "SN000000000" + std::to_string(100 + address);
        members.push_back({s, dd});
    }
    SimBusPort bus(std::move(members));
    auto sensor = windowSensor();
    auto found = std::make_shared<SupportFunctions::FoundDevices>();
    ScanWorker worker;

    ASSERT_TRUE(worker.start(sensor, bus.name, folders(), SupportFunctions::CandidateSet::all(), found));
    std::size_t seen = 0;
    bool growing = true;
    ASSERT_TRUE(waitFor([&] {
        const auto devices = found->devices();
        if (devices.size() < seen) growing = false;
        seen = devices.size();
        EXPECT_EQ(sensor->StopSearch.load(std::memory_order_acquire), 0);
        return worker.ended().has_value();
    }));

    EXPECT_TRUE(growing);
    EXPECT_EQ(worker.ended()->outcome, ScanOutcome::Found);
    EXPECT_EQ(sensor->Counter.load(), SupportFunctions::CANDIDATE_COUNT);
    const auto devices = found->devices();
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[2].device, "SN000000000300");
    EXPECT_EQ(devices[2].address, 200);
    EXPECT_EQ(sensor.use_count(), 1);
}

TEST_F(ScanWorkerTest, ExhaustedSweepEndsTheWorkerWithoutTheSignal) {
    SimPort sim(simAt(1, 19200, Modbus::Parity::Even), ddXml(krvNewParams()));
    sim.sensor->setSilent(true);
    auto sensor = windowSensor();
    ScanWorker worker;

    ASSERT_TRUE(worker.start(sensor, sim.name, folders()));
    ASSERT_TRUE(worker.waitUntilEnded(20s));

    EXPECT_EQ(sensor->Counter.load(), 5928);
    EXPECT_EQ(sensor->StopSearch.load(std::memory_order_acquire), 0);
    EXPECT_EQ(sensor->Exceptionmessage.get(), "");
    ASSERT_TRUE(worker.ended().has_value());
    EXPECT_EQ(worker.ended()->outcome, ScanOutcome::NotFound);
    EXPECT_EQ(worker.ended()->portFailure, "");
    // Only the window's share is left: the worker has let go of the Sensor.
    EXPECT_EQ(sensor.use_count(), 1);
}

TEST_F(ScanWorkerTest, StopIsHeldUntilSeenAndANewScanWaitsForTheOldWorker) {
    SimPort sim(simAt(1, 19200, Modbus::Parity::Even), ddXml(krvNewParams()));
    sim.sensor->setSilent(true);
    GatedPort gated(sim, std::make_shared<HoldGate>(20s));
    gated.gate->holdAt(1);  // the worker's first read
    const std::string& port = gated.name;
    auto sensor = windowSensor();
    ScanWorker worker;

    ASSERT_TRUE(worker.start(sensor, port, folders()));
    ASSERT_TRUE(gated.gate->waitUntilHeld(20s));  // the worker is inside its first candidate

    // Start Scan while the worker sweeps: refused, nothing changes.
    EXPECT_TRUE(worker.running());
    EXPECT_FALSE(worker.start(sensor, "another port", folders()));
    EXPECT_FALSE(worker.startPending());
    EXPECT_EQ(sensor->Comport, port);

    // Stop Scan: the request stays set until the worker has ended, also
    // through the 500 ms release.
    worker.requestStop();
    sensor->Counter.store(0);
    worker.releaseStop();
    EXPECT_EQ(sensor->StopSearch.load(), 1);
    gated.gate->release();
    ASSERT_TRUE(worker.waitUntilEnded(20s));
    EXPECT_EQ(sensor->StopSearch.load(), 0);  // lowered by the worker's last step
    EXPECT_LE(sensor->Counter.load(), 1);     // at most the candidate that was under way
    ASSERT_TRUE(worker.ended().has_value());
    EXPECT_EQ(worker.ended()->outcome, ScanOutcome::Stopped);

    // A second scan on the same record.
    gated.gate->holdAt(1);
    ASSERT_TRUE(worker.start(sensor, port, folders()));
    ASSERT_TRUE(gated.gate->waitUntilHeld(20s));
    EXPECT_EQ(sensor->Counter.load(), 1);
    worker.requestStop();
    gated.gate->release();
    ASSERT_TRUE(worker.waitUntilEnded(20s));
    EXPECT_EQ(sensor->Counter.load(), 1);
    // Held until released: the worker that had to see it has ended.
    EXPECT_EQ(sensor->StopSearch.load(), 1);
    worker.releaseStop();
    EXPECT_EQ(sensor->StopSearch.load(), 0);
    EXPECT_TRUE(containsInOrder(log.lines(), {"Checking baudrate: 19200", "Checking baudrate: 19200"}));
}

// Start Scan right after Stop Scan, while the stopped worker is still inside
// its probe: the start waits, touches nothing the old worker still reads,
// and runs once that worker has ended.
TEST_F(ScanWorkerTest, StartBehindAStoppedWorkerIsQueuedUntilItEnds) {
    SimPort old(simAt(200, 19200, Modbus::Parity::Even), ddXml(krvNewParams()));
    GatedPort gated(old, std::make_shared<HoldGate>(20s));
    gated.gate->holdAt(1);
    const std::string dd = ddXml(krvNewParams());
    workDir.write("ModbusEngine.KRV-D1_V15.02.00.xml", dd);
    Sim::SensorSettings s = simAt(3, 19200, Modbus::Parity::Even);
    s.firmwareVersion = "15.02.00";
    SimPort next(s, dd);
    auto sensor = windowSensor();
    ScanWorker worker;

    ASSERT_TRUE(worker.start(sensor, gated.name, folders()));
    ASSERT_TRUE(gated.gate->waitUntilHeld(20s));
    worker.requestStop();
    ASSERT_TRUE(worker.start(sensor, next.name, folders()));

    EXPECT_TRUE(worker.startPending());
    EXPECT_FALSE(worker.ended().has_value());
    EXPECT_EQ(sensor->Comport, gated.name);
    EXPECT_EQ(sensor->StopSearch.load(), 1);
    worker.releaseStop();  // the 500 ms timer: still held, the worker has not seen it
    EXPECT_EQ(sensor->StopSearch.load(), 1);
    EXPECT_EQ(next.sensor->requestsReceived(), 0u);

    gated.gate->release();
    ASSERT_TRUE(waitFor(
        [&] { return sensor->StopSearch.load(std::memory_order_acquire) == 1 && !worker.startPending(); }));
    ASSERT_TRUE(worker.waitUntilEnded(20s));
    EXPECT_FALSE(worker.startPending());
    EXPECT_EQ(sensor->Comport, next.name);
    EXPECT_EQ(sensor->Address, 3);
    EXPECT_EQ(sensor->Counter.load(), 3);
    EXPECT_EQ(sensor->StopSearch.load(), 1);  // the new scan's result signal, not lowered by the old release
    ASSERT_TRUE(worker.ended().has_value());
    EXPECT_EQ(worker.ended()->outcome, ScanOutcome::Found);
    // The old worker stopped at its next poll: it never swept on to its sensor.
    EXPECT_EQ(old.sensor->requestsReceived(), 0u);
}

TEST_F(ScanWorkerTest, StopDropsAQueuedStart) {
    SimPort sim(simAt(1, 19200, Modbus::Parity::Even), ddXml(krvNewParams()));
    sim.sensor->setSilent(true);
    GatedPort gated(sim, std::make_shared<HoldGate>(20s));
    gated.gate->holdAt(1);
    auto sensor = windowSensor();
    ScanWorker worker;

    ASSERT_TRUE(worker.start(sensor, gated.name, folders()));
    ASSERT_TRUE(gated.gate->waitUntilHeld(20s));
    worker.requestStop();
    ASSERT_TRUE(worker.start(sensor, sim.name, folders()));
    worker.requestStop();
    EXPECT_FALSE(worker.startPending());
    gated.gate->release();

    ASSERT_TRUE(worker.waitUntilEnded(20s));
    ASSERT_TRUE(worker.ended().has_value());
    EXPECT_EQ(worker.ended()->outcome, ScanOutcome::Stopped);
    EXPECT_EQ(sensor->Comport, gated.name);
    EXPECT_EQ(sim.sensor->requestsReceived(), 1u);  // the stopped worker's one request, nothing after it
}

TEST_F(ScanWorkerTest, NullSensorStartsNothing) {
    ScanWorker worker;
    EXPECT_FALSE(worker.start(nullptr, "COM1"));
    EXPECT_FALSE(worker.running());
    EXPECT_FALSE(worker.started());
    EXPECT_TRUE(worker.waitUntilEnded(0ms));
}

}  // namespace
