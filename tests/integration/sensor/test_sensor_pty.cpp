// Backup, change, review and restore against virtual-sensor on a
// pseudo-terminal, through the real serial line.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "LogCapture.h"
#include "ProcessStateGuard.h"
#include "TempDir.h"
#include "dd/XMLReadDD.h"
#include "link/Modbus.h"
#include "sensor/ClassDefinition.h"
#include "sim/ExampleDDs.h"

using namespace std::chrono_literals;

namespace {

// Runs a full backup, change, review and restore cycle against a virtual-sensor child process
// reached over its pseudo-terminal. The fixture writes the example DD into a temporary folder and
// starts the child with known starting values. Each test then talks to the child through `Sensor`,
// and the captured log plus final reads show the restore. The child is stopped only after the
// link's connections are closed.
constexpr const char* DD_FILE = "ModbusEngine.KRV-D1_V2.03.00.xml";

// Pads with NUL bytes up to size, or cuts the text if it is longer. For example, "TANK-7" becomes
// 6 characters followed by 10 NULs, which is how a 16-byte string parameter reads back.
std::string padded(const char* text, std::size_t size) {
    std::string out(text);
    out.resize(size, '\0');
    return out;
}

class SensorOverPty : public ::testing::Test {
protected:
    void SetUp() override {
        ddPath_ = folder_.write(DD_FILE, std::string(*Sim::exampleDD(DD_FILE)));

        // The address, baud rate and parity here must match `ConfigMB` in the test. The `--set`
        // values are the starting values that the expected log and the final reads compare
        // against.
        child_ = std::make_unique<ChildProcess>(
            VIRTUAL_SENSOR_PATH,
            std::vector<std::string>{"--address", "23", "--baud", "38400", "--parity", "O", "--dd",
                                     ddPath_.string(), "--type", "KRV-D1", "--version", "V2.03.00", "--serial",
                                     "PTY-SENSOR-042", "--set", "MB_CFG_DEVICETAG=TANK-7", "--set",
                                     "MB_NATT_INT0=-17", "--set", "MB_CAL_C0=0.25"});
        const auto line = child_->readLine(ChildProcess::Out, 10s);
        ASSERT_TRUE(line) << "no handshake line; stderr: " << child_->text(ChildProcess::Err);
        // `rfind` at position 0 is a prefix test: the handshake line must be the pty path.
        ASSERT_EQ(line->rfind("/dev/pts/", 0), 0u) << *line;
        port_ = *line;
    }

    void TearDown() override {
        Modbus::closeAllConnections();
        if (child_) {
            child_->signal(SIGTERM);
            child_->wait(10s);
        }
    }

    TempDir folder_;
    std::filesystem::path ddPath_;
    std::string port_;
    std::unique_ptr<ChildProcess> child_;

private:
    // Last, so that it goes first: the link settings and the current DD are
    // put back before the folder goes.
    ProcessStateGuard restore_;
};

}  // namespace

TEST_F(SensorOverPty, BackupChangeReviewRestore) {
    Sensor sensor(ddPath_.string(), port_, 23);
    sensor.ConfigMB(23, 38400, "O", 1, 3, 0.5);

    LogCapture log;
    sensor.Connect();
    EXPECT_EQ(sensor.Device, "KRV");

    sensor.CreateBackup();
    XMLReadDD::setDDlocation(sensor.DDLocation);
    // The backup holds one starting value per parameter name in the DD.
    ASSERT_EQ(sensor.StartingValue.size(), XMLReadDD::getAllQuarnname().size());

    // Someone changes three parameters on the sensor.
    sensor.WriteMB("MB_CFG_DEVICETAG", std::string("PUMP-2"));
    sensor.WriteMB("MB_CAL_C0", 12.5);
    sensor.WriteMB("MB_NATT_INT0", std::int64_t{4242});

    sensor.ReviewSensorValues(true);
    sensor.LoadBackup();
    // After the restore, this review finds no differences, so the log ends with the bare header
    // line.
    sensor.ReviewSensorValues();

    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  "Sensor connected: PTY-SENSOR-042",
                  "Creating a Backup of the sensor, please wait",
                  "Backup successfully created",
                  "Changed parameter in reference to the Backup:",
                  "Value from MB_CFG_DEVICETAG changed from: " + padded("TANK-7", 16) + " to: " +
                      padded("PUMP-2", 16),
                  "Value from MB_CAL_C0 changed from: 0.25 to: 12.5",
                  "Value from MB_NATT_INT0 changed from: -17 to: 4242",
                  "Loaded Backup to sensor",
                  "Changed parameter in reference to the Backup:",
              }));
    EXPECT_EQ(sensor.ReadMB("MB_NATT_INT0"), ParamValue{std::int64_t{-17}});
    EXPECT_EQ(sensor.ReadMB("MB_CAL_C0"), ParamValue{0.25});

    sensor.Disconnect();
}
