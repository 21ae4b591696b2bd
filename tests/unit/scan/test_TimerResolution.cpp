// The scan worker holds the fine timer resolution exactly while it scans:
// granted once the sweep runs, given back when the worker has ended (also
// when the scan is stopped). On Windows this is timeBeginPeriod/EndPeriod.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "GatedLine.h"
#include "HoldGate.h"
#include "LogCapture.h"
#include "ScanTestSupport.h"
#include "link/TimerResolution.h"
#include "scan/ScanWorker.h"
#include "sensor/ClassDefinition.h"

using namespace scantest;
using namespace std::chrono_literals;

namespace {

TEST(TimerResolution, HeldWhileTheWorkerScansAndGivenBackAfter) {
    ProcessStateGuard restore;
    LogCapture log;
    SimPort sim(simAt(1, 19200, Modbus::Parity::Even));
    sim.sensor->setSilent(true);
    auto gate = std::make_shared<HoldGate>(20s);
    const std::string port = sim.name + "-HELD";
    auto inner = Sim::lineFactory(sim.sensor, Sim::ClockMode::Instant);
    Modbus::registerVirtualPort(port, [inner, gate](const std::string& name) {
        return std::make_unique<GatedLine>(inner(name), gate);
    });
    auto sensor = std::make_shared<Sensor>("not yet defined", "not yet definded", 247);
    ASSERT_EQ(Modbus::TimerResolutionHold::granted(), 0);

    // Twice: a second scan must not find the first one's hold still there.
    for (int scan = 0; scan < 2; ++scan) {
        gate->holdAt(1);
        ScanWorker worker;
        ASSERT_TRUE(worker.start(sensor, port));
        ASSERT_TRUE(gate->waitUntilHeld(20s));
        EXPECT_EQ(Modbus::TimerResolutionHold::granted(), 1) << "scan " << scan;
        worker.requestStop();
        gate->release();
        ASSERT_TRUE(worker.waitUntilEnded(20s));
        EXPECT_EQ(Modbus::TimerResolutionHold::granted(), 0) << "scan " << scan;
    }

    Modbus::closeAllConnections();
    Modbus::unregisterVirtualPort(port);
}

TEST(TimerResolution, HoldsNest) {
    const int before = Modbus::TimerResolutionHold::granted();
    {
        const Modbus::TimerResolutionHold outer;
        {
            const Modbus::TimerResolutionHold inner;
            EXPECT_EQ(Modbus::TimerResolutionHold::granted(), before + 2);
        }
        EXPECT_EQ(Modbus::TimerResolutionHold::granted(), before + 1);
    }
    EXPECT_EQ(Modbus::TimerResolutionHold::granted(), before);
}

}  // namespace
