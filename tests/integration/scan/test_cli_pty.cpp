// devicescanner-cli against virtual-sensor on a pseudo-terminal, through the
// real serial line and real timing.

#include <gtest/gtest.h>

#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "ScanTestSupport.h"
#include "TempDir.h"
#include "sim/ExampleDDs.h"

using namespace std::chrono_literals;

namespace {

const std::string CLI = DEVICESCANNER_CLI;
const std::string VIRTUAL_SENSOR = VIRTUAL_SENSOR_PROGRAM;

// A running virtual-sensor; its first line is the terminal's path.
class VirtualSensorProcess {
public:
    explicit VirtualSensorProcess(const std::vector<std::string>& options) : child_(VIRTUAL_SENSOR, options) {
        const auto line = child_.readLine(ChildProcess::Out, 20s);
        if (!line) throw std::runtime_error("virtual-sensor did not report its terminal");
        path = *line;
    }
    ~VirtualSensorProcess() {
        child_.signal(SIGTERM);
        child_.wait(20s);
    }
    std::string path;

private:
    ChildProcess child_;
};

// The example KRV DD, under the name of a sensor that reports 02.03.00.
std::string writeDD(const TempDir& dir) {
    const auto text = Sim::exampleDD("ModbusEngine.KRV-D1_V2.03.00.xml");
    if (!text) throw std::runtime_error("example DD missing");
    return dir.write("ModbusEngine.KRV-D1_V02.03.00.xml", std::string(*text));
}

TEST(CliOverPty, FindsTheSensorAFewHundredCandidatesIn) {
    const TempDir work;
    const std::string dd = writeDD(work);
    VirtualSensorProcess sensor({"--address", "60", "--baud", "19200", "--parity", "N", "--type", "KRV-D1",
                                 "--version", "02.03.00", "--serial", "VS000000000060", "--dd", dd,
                                 "--numeric-order", "0", "--set", "MB_NATT_FLOAT0=123.456"});

    const auto r = ChildProcess::run(CLI, {"scan", sensor.path, "--json"}, work.path().string(), 180s);

    ASSERT_TRUE(r.status) << "still running at the bound";
    EXPECT_EQ(r.status, 0) << r.err;
    // 247 with even parity, then no parity up to address 60.
    EXPECT_EQ(r.out,
              "{\"outcome\":\"found\",\"candidates\":307,\"device\":\"VS000000000060\",\"comport\":\"" + sensor.path +
                  "\",\"address\":60,\"baudrate\":19200,\"parity\":\"N\",\"stopbits\":1,\"byteorder\":0,"
                  "\"string_byteorder\":\"1-0\",\"dd\":\"ModbusEngine.KRV-D1_V02.03.00.xml\","
                  "\"message\":\"Verwendete DD: ModbusEngine.KRV-D1_V02.03.00.xml\\n\"}\n");
    // The log went to standard error.
    EXPECT_NE(r.err.find("Checking baudrate: 19200\n"), std::string::npos);
    EXPECT_NE(r.err.find(">>> SUCCESS: KRV >= V2.03.00 DD matched! ModbusEngine.KRV-D1_V02.03.00.xml\n"),
              std::string::npos);
}

TEST(CliOverPty, SensorWithoutDDExitsWithThree) {
    const TempDir work;
    VirtualSensorProcess sensor({"--address", "1", "--baud", "19200", "--parity", "E", "--type", "PXT-I1",
                                 "--version", "15.02.00", "--serial", "VS000000000001"});

    const auto r = ChildProcess::run(CLI, {"scan", sensor.path}, work.path().string(), 60s);

    ASSERT_TRUE(r.status) << "still running at the bound";
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_EQ(r.out,
              "Found Device: VS000000000001\n"
              "Comport: " +
                  sensor.path +
                  "\n"
                  "Address: 1\n"
                  "Baudrate: 19200\n"
                  "Parity: Even\n"
                  "StopBits: N/A (DD fehlt)\n"
                  "ByteOrder: 1032\n"
                  "String ByteOrder: 1-0\n"
                  "WARNUNG: Keine passende DD-Datei gefunden!\n"
                  "\n"
                  "Ger\xC3\xA4t erkannt: PXT-I1 V15.02.00\n"
                  "Seriennummer: VS000000000001\n"
                  "\n"
                  "Bitte DD-Datei installieren:\n"
                  "ModbusEngine.PXT-I1_V15.02.00.xml\n");
}

TEST(CliOverPty, CtrlCStopsTheScanWithStatus130) {
    int master = -1, slave = -1;
    char name[256] = {};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    const TempDir work;

    ChildProcess cli(CLI, {"scan", name, "--json"}, work.path().string());
    ASSERT_TRUE(cli.waitForLine(ChildProcess::Err, "Checking baudrate: 19200", 30s))
        << cli.text(ChildProcess::Err);
    cli.signal(SIGINT);
    const auto status = cli.wait(30s);

    EXPECT_TRUE(status) << "still running at the bound";
    EXPECT_EQ(status, 130) << cli.text(ChildProcess::Err);
    EXPECT_TRUE(cli.text(ChildProcess::Out).empty()) << cli.text(ChildProcess::Out);
    EXPECT_NE(cli.text(ChildProcess::Err).find("Scan Stopped by User"), std::string::npos)
        << cli.text(ChildProcess::Err);
    close(slave);
    close(master);
}

}  // namespace
