// Soak: one Sensor and one ScanWorker, driven as the window drives them, for
// 200 scans stopped at random moments and 50 scans that run to their result,
// interleaved, against in-process virtual sensors on the instant clock. Run
// under ThreadSanitizer and AddressSanitizer by scripts/test (labels soak and
// concurrency). It checks that a worker is refused while one runs, that no two
// threads are ever on the line at once, that every stop is seen and every
// result is right; it prints the seed and the peak resident memory (VmHWM) at
// the start and the end.
//
// Controller protocol, as the window's, through the worker: start; request a
// stop and release it once the worker has ended; start the next scan
// only after the previous one has ended.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <utility>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "HoldGate.h"
#include "RobustSupport.h"
#include "SimPort.h"
#include "WaitFor.h"
#include "link/Modbus.h"
#include "log/DebugLogger.h"
#include "log/Log.h"
#include "scan/ScanWorker.h"
#include "sensor/ClassDefinition.h"
#include "sim/ExampleDDs.h"
#include "sim/SimulatedLine.h"
#include "sim/VirtualSensor.h"

namespace {

using namespace std::chrono_literals;

constexpr int STOP_CYCLES = 200;
constexpr int COMPLETED_SCANS = 50;
constexpr auto BOUND = 60s;  // for any one wait; generous for sanitizer builds on a busy machine

std::string peakMemory() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return line.substr(6);
    return " (no /proc/self/status)";
}

// Holds the worker at the first request of a scan until the controller has
// tried to start a second worker, and notices two threads on a line at once.
struct Gate : HoldGate {
    Gate() : HoldGate(BOUND) {}
    std::atomic<int> inUse{0};
    std::atomic<int> overlaps{0};
};

class SoakLine : public Modbus::SerialLine {
public:
    SoakLine(std::unique_ptr<Modbus::SerialLine> inner, std::shared_ptr<Gate> gate)
        : inner_(std::move(inner)), gate_(std::move(gate)) {}
    void open() override { Use u(*gate_); inner_->open(); }
    bool isOpen() const override { return inner_->isOpen(); }
    void configure(const Modbus::LineSettings& s) override { Use u(*gate_); inner_->configure(s); }
    void write(std::span<const std::uint8_t> b) override {
        gate_->pass();
        Use u(*gate_);
        inner_->write(b);
    }
    std::size_t read(std::span<std::uint8_t> b, Clock::time_point d) override {
        Use u(*gate_);
        return inner_->read(b, d);
    }
    void discardInput() override { Use u(*gate_); inner_->discardInput(); }
    void close() override { Use u(*gate_); inner_->close(); }

private:
    struct Use {
        explicit Use(Gate& g) : gate(g) {
            if (gate.inUse.fetch_add(1) != 0) gate.overlaps.fetch_add(1);
        }
        ~Use() { gate.inUse.fetch_sub(1); }
        Gate& gate;
    };
    std::unique_ptr<Modbus::SerialLine> inner_;
    std::shared_ptr<Gate> gate_;
};

struct Placement {
    int address;
    Modbus::Parity parity;
    int stopbits;
    int numericOrder;
};

const char* letter(Modbus::Parity p) {
    return p == Modbus::Parity::Even ? "E" : p == Modbus::Parity::None ? "N" : "O";
}

class Soak : public ::testing::Test {
protected:
    static constexpr const char* FAR_PORT = "SOAK-FAR";
    static constexpr const char* NEAR_PORT = "SOAK-NEAR";

    void SetUp() override {
        workspace.addExampleDD(robust::KRV_DD);
        // Where the sweep comes last: a stop always finds it mid-sweep.
        Sim::SensorSettings far;
        far.address = 247;
        far.line = {1200, Modbus::Parity::Odd, 1};
        place(FAR_PORT, far);
        DebugLogger::DEBUG.store(true);  // as the window runs it
    }
    void TearDown() override {
        scanned->StopSearch.store(1);
        gate->release();
        worker.waitUntilEnded(BOUND);
        ports.clear();
    }

    // A new sensor behind the port. Only while no worker runs. A stopped scan
    // leaves its port open on the old sensor's line: close it.
    void place(const char* port, const Sim::SensorSettings& s) {
        ports[port].reset();  // closes every connection
        ports[port] = std::make_unique<SimPort>(
            s, SimPort::Options{std::string(*Sim::exampleDD(robust::KRV_DD)), Sim::ClockMode::Instant, port,
                                [g = gate](Modbus::LineFactory inner) {
                                    return [inner = std::move(inner), g](const std::string& name) {
                                        return std::make_unique<SoakLine>(inner(name), g);
                                    };
                                }});
    }

    // Reset and start, as Start Scan does; the worker is held at its first
    // request while a second start is tried.
    void start(const char* port) {
        ASSERT_FALSE(worker.running());
        gate->holdAt(1);
        ASSERT_TRUE(worker.start(scanned, port, workspace.folders()));
        ASSERT_TRUE(gate->waitUntilHeld(BOUND)) << "the worker never reached the line";
        EXPECT_FALSE(worker.start(scanned, port, workspace.folders()))
            << "a second worker started on the same Sensor";
        EXPECT_TRUE(worker.running());
        gate->release();
    }

    static Placement randomPlacement(std::mt19937& rng) {
        // The framings a KRV sensor's parity setting offers.
        const std::array<std::pair<Modbus::Parity, int>, 4> framings{{{Modbus::Parity::None, 2},
                                                                     {Modbus::Parity::Even, 1},
                                                                     {Modbus::Parity::Odd, 1},
                                                                     {Modbus::Parity::None, 1}}};
        const auto framing = framings[std::uniform_int_distribution<std::size_t>(0, 3)(rng)];
        return {std::uniform_int_distribution(1, 6)(rng), framing.first, framing.second,
                std::uniform_int_distribution(0, 3)(rng)};
    }
    void placeNear(const Placement& p) {
        Sim::SensorSettings s;
        s.address = p.address;
        s.line = {19200, p.parity, p.stopbits};
        s.numericOrder = p.numericOrder;
        place(NEAR_PORT, s);
    }
    void expectResult(const Placement& p) const {
        EXPECT_EQ(scanned->Address, p.address);
        EXPECT_EQ(scanned->Baudrate, 19200);
        EXPECT_EQ(scanned->Parity, letter(p.parity));
        EXPECT_EQ(toText(scanned->StopBits), std::to_string(p.stopbits));
        EXPECT_EQ(scanned->ByteOrder, p.numericOrder);
        EXPECT_EQ(scanned->Exceptionmessage.get(), std::string("Verwendete DD: ") + robust::KRV_DD + "\n");
    }

    robust::ScanWorkspace workspace;
    // Discards the log (the scan writes a great deal) without taking it off
    // the log's path: every line still goes through Log::line and its lock.
    // Declared before the worker, so it stays until the worker has gone.
    Log::ScopedSink discardLog{[](std::string_view) {}};
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    std::map<std::string, std::unique_ptr<SimPort>> ports;
    std::shared_ptr<Sensor> scanned = std::make_shared<Sensor>("not yet defined", "not yet definded", 247);
    ScanWorker worker;
};

TEST_F(Soak, StopsAtRandomMomentsAndCompletedScansInOneProcess) {
    const char* fromEnv = std::getenv("SOAK_SEED");
    const unsigned seed = fromEnv ? static_cast<unsigned>(std::strtoul(fromEnv, nullptr, 10)) : std::random_device{}();
    std::mt19937 rng(seed);
    std::printf("soak seed %u (rerun with SOAK_SEED=%u)\n", seed, seed);
    std::printf("peak memory at start:%s\n", peakMemory().c_str());

    std::vector<bool> completes(STOP_CYCLES, false);
    completes.resize(STOP_CYCLES + COMPLETED_SCANS, true);
    std::shuffle(completes.begin(), completes.end(), rng);

    int stoppedBeforeResult = 0, foundBeforeStop = 0, completed = 0;
    for (std::size_t i = 0; i < completes.size() && !HasFatalFailure(); ++i) {
        SCOPED_TRACE("cycle " + std::to_string(i) + ", seed " + std::to_string(seed));
        if (completes[i]) {
            const Placement p = randomPlacement(rng);
            placeNear(p);
            start(NEAR_PORT);
            ASSERT_TRUE(worker.waitUntilEnded(BOUND)) << "a scan did not end";
            ASSERT_EQ(scanned->StopSearch.load(std::memory_order_acquire), 1) << "no result";
            expectResult(p);
            EXPECT_EQ(worker.ended()->outcome, SupportFunctions::ScanOutcome::Found);
            worker.clearResultSignal();
            ++completed;
            continue;
        }

        // Every other stop goes to a scan that is about to find its sensor,
        // so that some land while it matches the DD and detects the framing.
        const bool near = i % 2 == 1;
        Placement p{};
        if (near) {
            p = randomPlacement(rng);
            placeNear(p);
        }
        start(near ? NEAR_PORT : FAR_PORT);
        // A random moment: at once, after some candidates, or after a while.
        switch (std::uniform_int_distribution(0, 2)(rng)) {
            case 0: break;
            case 1: {
                const int candidates = std::uniform_int_distribution(1, near ? p.address + 1 : 400)(rng);
                waitFor([&] { return scanned->Counter.load() >= candidates || !worker.running(); }, BOUND);
                break;
            }
            default: {
                const auto until = std::chrono::steady_clock::now() +
                                   std::chrono::microseconds(std::uniform_int_distribution(0, 3000)(rng));
                waitFor([&] { return std::chrono::steady_clock::now() >= until; }, BOUND);
                break;
            }
        }
        worker.requestStop();
        ASSERT_TRUE(worker.waitUntilEnded(BOUND)) << "a stop request was not seen";
        ASSERT_TRUE(worker.ended().has_value());
        // Either the worker saw the stop at a poll and wrote nothing, or it
        // had found its sensor first (it polls no more after that); then the
        // result is complete and right.
        if (scanned->Exceptionmessage.get().empty()) {
            ++stoppedBeforeResult;
            EXPECT_LT(scanned->Counter.load(), 5928);
            EXPECT_EQ(worker.ended()->outcome, SupportFunctions::ScanOutcome::Stopped);
        } else {
            ++foundBeforeStop;
            if (near) {
                expectResult(p);
            } else {
                EXPECT_EQ(scanned->Address, 247);
                EXPECT_EQ(scanned->Baudrate, 1200);
            }
        }
        worker.releaseStop();  // the worker has ended: lowered at once
        EXPECT_EQ(scanned->StopSearch.load(), 0);
    }

    EXPECT_EQ(gate->overlaps.load(), 0) << "two threads were on the line at once";
    EXPECT_EQ(completed, COMPLETED_SCANS);
    EXPECT_EQ(stoppedBeforeResult + foundBeforeStop, STOP_CYCLES);
    std::printf("stopped before a result %d, found before the stop %d, completed %d\n", stoppedBeforeResult,
                foundBeforeStop, completed);
    std::printf("peak memory at end:%s\n", peakMemory().c_str());
}

}  // namespace
