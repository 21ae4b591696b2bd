// The port disappears during a scan, as when a USB adapter is unplugged: a
// pseudo-terminal served by the virtual sensor is closed under the running
// scan. The scan logs the loss once, goes on failing candidates (or stops
// when asked) and ends as "port lost", nothing hangs, and once the port is
// back under the same name a new scan finds the sensor. The port name is a symbolic link, as /dev/ttyUSB0 is
// a name that comes back when the adapter is plugged in again.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "ChildProcess.h"
#include "ForwardingLine.h"
#include "GatedLine.h"
#include "HoldGate.h"
#include "LogCapture.h"
#include "RobustSupport.h"
#include "link/AsioSerialLine.h"
#include "link/Modbus.h"
#include "scan/ScanWorker.h"
#include "sensor/ClassDefinition.h"
#include "sim/ExampleDDs.h"
#include "sim/PtyServer.h"
#include "sim/VirtualSensor.h"

namespace {

using namespace std::chrono_literals;

// A virtual sensor served on a pseudo-terminal by a thread of its own.
class ServedSensor {
public:
    explicit ServedSensor(Sim::SensorSettings s) : sensor_(std::make_shared<Sim::VirtualSensor>(s)) {
        sensor_->loadDDText(*Sim::exampleDD(robust::KRV_DD));
        server_ = std::make_unique<Sim::PtyServer>(sensor_);
        path_ = server_->path();
        if (pipe2(stop_, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        thread_ = std::thread([this] {
            try {
                server_->serve(stop_[0]);
            } catch (const std::exception&) {
                // A client's hang-up is not the server's end; serve() returns on stop.
            }
        });
    }
    ~ServedSensor() {
        unplug();
        ::close(stop_[0]);
        ::close(stop_[1]);
    }
    const std::string& path() const { return path_; }

    // Closes the pseudo-terminal: its device node goes away, and a client
    // that has it open sees a hang-up.
    void unplug() {
        if (!server_) return;
        const char stop = 'x';
        if (::write(stop_[1], &stop, 1) != 1) throw std::runtime_error("cannot stop the server");
        thread_.join();
        server_.reset();
    }

private:
    std::shared_ptr<Sim::VirtualSensor> sensor_;
    std::unique_ptr<Sim::PtyServer> server_;
    int stop_[2] = {-1, -1};
    std::thread thread_;
    std::string path_;
};

Sim::SensorSettings sensorAt(int address, int baudrate, Modbus::Parity parity) {
    Sim::SensorSettings s;
    s.address = address;
    s.line = {baudrate, parity, 1};
    return s;
}

class PortLoss : public ::testing::Test {
protected:
    void SetUp() override {
        workspace.addExampleDD(robust::KRV_DD);
        port = (workspace.path() / "ttyUSB-robust").string();
        // The real serial line (Boost.Asio on the pty) with the gate in front of its writes.
        Modbus::registerVirtualPort(
            port, GatedLine::around(Modbus::makeAsioSerialLine, gate, GatedLine::At::Write));
        scanned = std::make_shared<Sensor>("not yet defined", port, 247);
    }
    void TearDown() override {
        // Every test ends its workers; this only guards against a failed one.
        scanned->StopSearch.store(1);
        gate->release();
        worker.waitUntilEnded(30s);
        Modbus::closeAllConnections();
        Modbus::unregisterVirtualPort(port);
    }

    void plug(const ServedSensor& served) {
        std::filesystem::remove(port);
        std::filesystem::create_symlink(served.path(), port);
    }
    void unplug(ServedSensor& served) {
        served.unplug();
        std::filesystem::remove(port);
    }

    // Starts a scan as the window does (refused while one runs).
    void startScan() { ASSERT_TRUE(worker.start(scanned, port, workspace.folders())); }

    static long countStartingWith(const std::vector<std::string>& lines, const std::string& prefix) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    }

    robust::ScanWorkspace workspace;
    std::string port;
    // Holds the scan worker at the start of a chosen request, so that the
    // port can be pulled while a scan is certainly under way.
    std::shared_ptr<HoldGate> gate = std::make_shared<HoldGate>();
    std::shared_ptr<Sensor> scanned;
    ScanWorker worker;
};

TEST_F(PortLoss, ScanFailsItsCandidatesThenFindsTheSensorOnceThePortIsBack) {
    {
        // The sensor sits where the sweep would reach it last; the port goes
        // away while the third candidate is being asked.
        ServedSensor first(sensorAt(247, 1200, Modbus::Parity::Odd));
        plug(first);
        gate->holdAt(3);
        LogCapture log;
        startScan();
        ASSERT_TRUE(gate->waitUntilHeld(30s));
        unplug(first);
        gate->release();

        ASSERT_TRUE(worker.waitUntilEnded(120s)) << "the scan hangs on the lost port";
        EXPECT_EQ(scanned->Counter.load(), 5928);
        EXPECT_EQ(scanned->StopSearch.load(), 0);
        EXPECT_EQ(scanned->Exceptionmessage.get(), "");
        // Said once, not once per failed candidate, and reported as its own end.
        EXPECT_EQ(countStartingWith(log.lines(), "Port lost: "), 1) << log.text();
        ASSERT_TRUE(worker.ended().has_value());
        EXPECT_EQ(worker.ended()->outcome, SupportFunctions::ScanOutcome::PortLost);
        EXPECT_NE(worker.ended()->portFailure.find(port), std::string::npos) << worker.ended()->portFailure;
    }

    // Plugged in again: the same name, a new device behind it.
    ServedSensor second(sensorAt(4, 19200, Modbus::Parity::Even));
    plug(second);
    LogCapture log;
    startScan();
    ASSERT_TRUE(worker.waitUntilEnded(120s));
    EXPECT_EQ(countStartingWith(log.lines(), "Port lost: "), 0) << log.text();
    EXPECT_EQ(worker.ended()->outcome, SupportFunctions::ScanOutcome::Found);
    ASSERT_EQ(scanned->StopSearch.load(), 1)
        << "not found after the port came back; counter " << scanned->Counter.load();
    EXPECT_EQ(scanned->Address, 4);
    EXPECT_EQ(scanned->Baudrate, 19200);
    EXPECT_EQ(scanned->Parity, "E");
    EXPECT_EQ(scanned->Exceptionmessage.get(), std::string("Verwendete DD: ") + robust::KRV_DD + "\n");
}

TEST_F(PortLoss, StopRequestEndsAScanWhoseCandidatesFail) {
    ServedSensor served(sensorAt(247, 1200, Modbus::Parity::Odd));
    plug(served);
    gate->holdAt(2);
    startScan();
    ASSERT_TRUE(gate->waitUntilHeld(30s));
    unplug(served);
    worker.requestStop();
    gate->release();

    ASSERT_TRUE(worker.waitUntilEnded(30s)) << "the stop request was not seen";
    EXPECT_EQ(scanned->Counter.load(), 2);  // stopped at the next poll
    EXPECT_EQ(scanned->StopSearch.load(), 1);  // held until the worker saw it
    EXPECT_EQ(worker.ended()->outcome, SupportFunctions::ScanOutcome::Stopped);
    worker.releaseStop();
    EXPECT_EQ(scanned->StopSearch.load(), 0);
}

#if defined(DEVICESCANNER_CLI) && defined(VIRTUAL_SENSOR_PROGRAM)

// devicescanner-cli against virtual-sensor, which is stopped mid-scan.
TEST(PortLossCli, ScanEndsPortLostWhenThePortGoesAndFindsTheSensorOnANewOne) {
    robust::ScanWorkspace workspace;
    workspace.addExampleDD(robust::KRV_DD);
    {
        ChildProcess sensor(VIRTUAL_SENSOR_PROGRAM, {"--address", "247", "--baud", "1200", "--parity", "O"});
        const auto path = sensor.readLine(ChildProcess::Out, 30s);
        ASSERT_TRUE(path) << sensor.text(ChildProcess::Err);
        ChildProcess cli(DEVICESCANNER_CLI, {"scan", *path, "--json"}, workspace.path().string());
        ASSERT_TRUE(cli.waitForLine(ChildProcess::Err, "Checking baudrate: 19200", 30s))
            << cli.text(ChildProcess::Err);
        sensor.signal(SIGTERM);
        ASSERT_EQ(sensor.wait(30s), 0);

        const auto status = cli.wait(120s);
        ASSERT_TRUE(status) << "the CLI hangs on the lost port";
        EXPECT_EQ(*status, 4) << cli.text(ChildProcess::Err);
        EXPECT_NE(cli.text(ChildProcess::Out).find("\"outcome\":\"port_lost\",\"candidates\":5928"),
                  std::string::npos)
            << cli.text(ChildProcess::Out);
        EXPECT_NE(cli.text(ChildProcess::Err).find("Port lost: "), std::string::npos)
            << cli.text(ChildProcess::Err);
    }

    ChildProcess sensor(VIRTUAL_SENSOR_PROGRAM, {"--address", "3"});
    const auto path = sensor.readLine(ChildProcess::Out, 30s);
    ASSERT_TRUE(path);
    ChildProcess cli(DEVICESCANNER_CLI, {"scan", *path, "--json"}, workspace.path().string());
    const auto status = cli.wait(120s);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0) << cli.text(ChildProcess::Err);
    EXPECT_NE(cli.text(ChildProcess::Out).find("\"address\":3,\"baudrate\":19200,\"parity\":\"E\""),
              std::string::npos)
        << cli.text(ChildProcess::Out);
}

#endif

}  // namespace
