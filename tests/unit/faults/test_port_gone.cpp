// A port whose device goes away and comes back under the same name (a USB
// adapter unplugged and plugged in again): the link fails the operations
// meanwhile, then opens the port anew instead of failing on the dead handle
// for ever. A setting the port merely refuses keeps the open port. A scan
// that loses its port says so once and ends as "port lost", not as a sensor
// that does not answer.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>

#include "ForwardingLine.h"
#include "LogCapture.h"
#include "RobustSupport.h"
#include "SimPort.h"
#include "link/Errors.h"
#include "link/Modbus.h"
#include "scan/SupportFunctions.h"
#include "sensor/ClassDefinition.h"
#include "sim/SimulatedLine.h"
#include "sim/VirtualSensor.h"

namespace {

constexpr const char* PORT = "ttyUSB-GONE";
constexpr int REFUSED_BAUD = 1200;

// The adapter behind the port name.
struct Adapter {
    bool present = true;
    int generation = 0;  // a new one each time it is plugged in
    int opens = 0;
    int unplugAtWrite = 0;  // > 0: unplugged as that write (counted from 1) begins
    int writes = 0;
    void unplug() {
        present = false;
        ++generation;
    }
};

// The virtual sensor's line with the adapter's life around it: a handle
// opened before an unplug answers every call with EIO, as a hung-up tty does;
// while unplugged, the name does not open.
class AdapterLine : public ForwardingLine {
public:
    AdapterLine(std::unique_ptr<Modbus::SerialLine> inner, std::shared_ptr<Adapter> adapter)
        : ForwardingLine(std::move(inner)), adapter_(std::move(adapter)) {}
    void open() override {
        if (!adapter_->present) throw Modbus::PortError(std::string("cannot open ") + PORT + ": No such file or directory");
        ++adapter_->opens;
        generation_ = adapter_->generation;
        ForwardingLine::open();
    }
    void configure(const Modbus::LineSettings& s) override {
        requireAlive("set baud rate on");
        if (s.baudrate == REFUSED_BAUD)
            throw Modbus::PortError("cannot set baud rate " + std::to_string(s.baudrate) + " on " + PORT +
                                    ": Invalid argument");
        ForwardingLine::configure(s);
    }
    void write(std::span<const std::uint8_t> b) override {
        if (++adapter_->writes == adapter_->unplugAtWrite) adapter_->unplug();
        requireAlive("write to");
        ForwardingLine::write(b);
    }
    std::size_t read(std::span<std::uint8_t> b, Clock::time_point d) override {
        requireAlive("read from");
        return ForwardingLine::read(b, d);
    }
    void discardInput() override {
        requireAlive("discard input of");
        ForwardingLine::discardInput();
    }

private:
    void requireAlive(const char* what) const {
        if (!adapter_->present || generation_ != adapter_->generation)
            throw Modbus::PortError(std::string("cannot ") + what + " " + PORT + ": Input/output error");
    }
    std::shared_ptr<Adapter> adapter_;
    int generation_ = -1;
};

class PortGone : public ::testing::Test {
protected:
    void SetUp() override {
        Sim::SensorSettings s;
        s.address = 9;
        Modbus::closeAllConnections();
        port_ = std::make_unique<SimPort>(
            s, SimPort::Options{{}, Sim::ClockMode::Instant, PORT, [a = adapter](Modbus::LineFactory inner) {
                                    return [inner = std::move(inner), a](const std::string& name) {
                                        return std::make_unique<AdapterLine>(inner(name), a);
                                    };
                                }});
        sensor = port_->sensor;
    }
    void TearDown() override { port_.reset(); }
    static std::string readSerial(int baudrate = 19200) {
        Modbus::Config(PORT, 9, baudrate, "E", 1, 3, 0.04);
        return std::get<std::string>(Modbus::Read("string", 101, 14));
    }
    static void expectPortError(int baudrate, const std::string& what) {
        try {
            readSerial(baudrate);
            ADD_FAILURE() << "no failure";
        } catch (const Modbus::PortError& e) {
            EXPECT_EQ(e.what(), what);
        }
    }

    robust::ScanWorkspace workspace;
    std::shared_ptr<Sim::VirtualSensor> sensor;
    std::shared_ptr<Adapter> adapter = std::make_shared<Adapter>();
    const std::string serial = "VS000000000001";

private:
    std::unique_ptr<SimPort> port_;
};

TEST_F(PortGone, UnpluggedDuringUseIsOpenedAnewOnceBack) {
    EXPECT_EQ(readSerial(), serial);
    adapter->unplug();
    expectPortError(19200, "cannot discard input of ttyUSB-GONE: Input/output error");
    // While it is away every operation fails at once, by name.
    expectPortError(19200, "cannot open ttyUSB-GONE: No such file or directory");
    adapter->present = true;
    EXPECT_EQ(readSerial(), serial);
    EXPECT_EQ(adapter->opens, 2);
}

// Unplugged while idle; the next operation changes the settings first, and a
// dead handle refuses those too.
TEST_F(PortGone, DeadHandleFoundWhileApplyingNewSettingsIsOpenedAnew) {
    EXPECT_EQ(readSerial(), serial);
    adapter->unplug();
    adapter->present = true;
    expectPortError(9600, "cannot set baud rate on ttyUSB-GONE: Input/output error");
    EXPECT_EQ(readSerial(), serial);
    EXPECT_EQ(adapter->opens, 2);
}

TEST_F(PortGone, RefusedSettingKeepsTheOpenPort) {
    EXPECT_EQ(readSerial(), serial);
    expectPortError(REFUSED_BAUD, "cannot set baud rate 1200 on ttyUSB-GONE: Invalid argument");
    EXPECT_EQ(readSerial(), serial);
    EXPECT_EQ(adapter->opens, 1);
}

struct LostPortCase {
    const char* name;
    int unplugAtWrite;  // 0: never
    SupportFunctions::ScanOutcome outcome;
    const char* portLine;  // the one "Port lost" line, "" for none
};

void PrintTo(const LostPortCase& c, std::ostream* os) { *os << c.name; }

class ScanOnAGoingPort : public PortGone, public ::testing::WithParamInterface<LostPortCase> {};

TEST_P(ScanOnAGoingPort, SaysOnceThatThePortIsLostAndEndsSo) {
    const LostPortCase& c = GetParam();
    sensor->setSilent(true);
    adapter->unplugAtWrite = c.unplugAtWrite;
    Sensor scanned("not yet defined", PORT, 247);
    LogCapture log;

    const SupportFunctions::ScanEnd end = SupportFunctions::findMBSettings(scanned, workspace.folders());

    EXPECT_EQ(end.outcome, c.outcome);
    EXPECT_EQ(scanned.Counter.load(), 5928);
    EXPECT_EQ(scanned.StopSearch.load(), 0);
    EXPECT_EQ(scanned.Exceptionmessage.get(), "");
    std::vector<std::string> portLines;
    for (const auto& l : log.lines())
        if (l.rfind("Port lost", 0) == 0) portLines.push_back(l);
    if (*c.portLine) {
        EXPECT_EQ(portLines, std::vector<std::string>{c.portLine});
        EXPECT_EQ(end.portFailure, std::string(c.portLine).substr(11));
    } else {
        EXPECT_TRUE(portLines.empty()) << portLines.front();
        EXPECT_EQ(end.portFailure, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Scan, ScanOnAGoingPort,
                         ::testing::Values(
                             // Unplugged while the third candidate is asked, and never back.
                             LostPortCase{"Unplugged", 3, SupportFunctions::ScanOutcome::PortLost,
                                          "Port lost: cannot write to ttyUSB-GONE: Input/output error"},
                             // 741 candidates at the baud rate the adapter refuses: the port stays.
                             LostPortCase{"RefusedBaudRate", 0, SupportFunctions::ScanOutcome::NotFound, ""}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
