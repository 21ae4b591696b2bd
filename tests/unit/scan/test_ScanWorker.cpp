// The scan worker against a thread that plays the window: it reads Counter
// while the sweep runs, reads the result only after it has seen StopSearch at
// 1, requests a stop, and starts again only once the worker has ended.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "ForwardingLine.h"
#include "HoldGate.h"
#include "LogCapture.h"
#include "ScanTestSupport.h"
#include "scan/ScanWorker.h"
#include "sensor/ClassDefinition.h"

using namespace scantest;
using namespace std::chrono_literals;

namespace {

// Holds the worker inside a read of the line.
class GatedLine : public ForwardingLine {
public:
    GatedLine(std::unique_ptr<Modbus::SerialLine> inner, std::shared_ptr<HoldGate> gate)
        : ForwardingLine(std::move(inner)), gate_(std::move(gate)) {}
    std::size_t read(std::span<std::uint8_t> buf, Clock::time_point deadline) override {
        gate_->pass();
        return ForwardingLine::read(buf, deadline);
    }

private:
    std::shared_ptr<HoldGate> gate_;
};

std::shared_ptr<Sensor> windowSensor(const std::string& port) {
    auto sensor = std::make_shared<Sensor>("not yet defined", "not yet definded", 247);
    sensor->Comport = port;
    sensor->StopSearch.store(0);
    sensor->Exceptionmessage.clear();
    sensor->Counter.store(0);
    return sensor;
}

class ScanWorkerTest : public ::testing::Test {
protected:
    ProcessStateGuard restore;
    TempDir workDir;
    LogCapture log;
    void SetUp() override { std::filesystem::current_path(workDir.path()); }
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
    auto sensor = windowSensor(sim.name);
    ScanWorker worker;
    EXPECT_FALSE(worker.started());

    ASSERT_TRUE(worker.start(sensor));
    EXPECT_TRUE(worker.started());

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
    sensor->StopSearch.store(0);
    EXPECT_TRUE(worker.waitUntilEnded(20s));
    EXPECT_FALSE(worker.running());
    EXPECT_EQ(sensor->StopSearch.load(), 0);
}

TEST_F(ScanWorkerTest, ExhaustedSweepEndsTheWorkerWithoutTheSignal) {
    SimPort sim(simAt(1, 19200, Modbus::Parity::Even), ddXml(krvNewParams()));
    sim.sensor->setSilent(true);
    auto sensor = windowSensor(sim.name);
    ScanWorker worker;

    ASSERT_TRUE(worker.start(sensor));
    ASSERT_TRUE(worker.waitUntilEnded(20s));

    EXPECT_EQ(sensor->Counter.load(), 5928);
    EXPECT_EQ(sensor->StopSearch.load(std::memory_order_acquire), 0);
    EXPECT_EQ(sensor->Exceptionmessage.get(), "");
    // Only the window's share is left: the worker has let go of the Sensor.
    EXPECT_EQ(sensor.use_count(), 1);
}

TEST_F(ScanWorkerTest, StopIsHeldUntilSeenAndANewScanWaitsForTheOldWorker) {
    SimPort sim(simAt(1, 19200, Modbus::Parity::Even), ddXml(krvNewParams()));
    sim.sensor->setSilent(true);
    auto gate = std::make_shared<HoldGate>(20s);
    gate->holdAt(1);  // the worker's first read
    const std::string port = sim.name + "-GATED";
    auto inner = Sim::lineFactory(sim.sensor, Sim::ClockMode::Instant);
    Modbus::registerVirtualPort(port, [inner, gate](const std::string& name) {
        return std::make_unique<GatedLine>(inner(name), gate);
    });
    auto sensor = windowSensor(port);
    ScanWorker worker;

    ASSERT_TRUE(worker.start(sensor));
    ASSERT_TRUE(gate->waitUntilHeld(20s));  // the worker is inside its first candidate

    // Start Scan while the worker runs: refused, nothing changes.
    EXPECT_TRUE(worker.running());
    EXPECT_FALSE(worker.start(sensor));

    // Stop Scan: the request stays set until the worker has ended.
    sensor->StopSearch.store(1);
    sensor->Counter.store(0);
    gate->release();
    ASSERT_TRUE(worker.waitUntilEnded(20s));
    EXPECT_EQ(sensor->StopSearch.load(), 1);
    EXPECT_LE(sensor->Counter.load(), 1);  // at most the candidate that was under way

    // Only now the window clears the request and may start again.
    sensor->StopSearch.store(0);
    sensor->Exceptionmessage.clear();
    gate->holdAt(1);
    ASSERT_TRUE(worker.start(sensor));
    ASSERT_TRUE(gate->waitUntilHeld(20s));
    EXPECT_EQ(sensor->Counter.load(), 1);
    sensor->StopSearch.store(1);
    gate->release();
    ASSERT_TRUE(worker.waitUntilEnded(20s));
    EXPECT_EQ(sensor->Counter.load(), 1);
    EXPECT_TRUE(containsInOrder(log.lines(), {"Checking baudrate: 19200", "Checking baudrate: 19200"}));

    Modbus::closeAllConnections();
    Modbus::unregisterVirtualPort(port);
}

TEST_F(ScanWorkerTest, NullSensorStartsNothing) {
    ScanWorker worker;
    EXPECT_FALSE(worker.start(nullptr));
    EXPECT_FALSE(worker.running());
    EXPECT_FALSE(worker.started());
    EXPECT_TRUE(worker.waitUntilEnded(0ms));
}

}  // namespace
