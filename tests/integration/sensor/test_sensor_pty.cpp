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
#include "dd/XMLReadDD.h"
#include "link/Modbus.h"
#include "sensor/ClassDefinition.h"
#include "sim/ExampleDDs.h"

using namespace std::chrono_literals;

namespace {

constexpr const char* DD_FILE = "ModbusEngine.KRV-D1_V2.03.00.xml";

std::string padded(const char* text, std::size_t size) {
    std::string out(text);
    out.resize(size, '\0');
    return out;
}

class SensorOverPty : public ::testing::Test {
protected:
    void SetUp() override {
        savedSettings_ = Modbus::currentSettings();
        savedDD_ = XMLReadDD::getDDlocation();

        std::string pattern = (std::filesystem::temp_directory_path() / "sensor-pty-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        ddPath_ = folder_ / DD_FILE;
        std::ofstream(ddPath_, std::ios::binary) << *Sim::exampleDD(DD_FILE);

        child_ = std::make_unique<ChildProcess>(
            VIRTUAL_SENSOR_PATH,
            std::vector<std::string>{"--address", "23", "--baud", "38400", "--parity", "O", "--dd",
                                     ddPath_.string(), "--type", "KRV-D1", "--version", "V2.03.00", "--serial",
                                     "PTY-SENSOR-042", "--set", "MB_CFG_DEVICETAG=TANK-7", "--set",
                                     "MB_NATT_INT0=-17", "--set", "MB_CAL_C0=0.25"});
        const auto line = child_->readLine(ChildProcess::Out, 10s);
        ASSERT_TRUE(line) << "no handshake line; stderr: " << child_->text(ChildProcess::Err);
        ASSERT_EQ(line->rfind("/dev/pts/", 0), 0u) << *line;
        port_ = *line;
    }

    void TearDown() override {
        Modbus::closeAllConnections();
        if (child_) {
            child_->signal(SIGTERM);
            child_->wait(10s);
        }
        const auto& s = savedSettings_;
        Modbus::Config(s.comport, s.MBadress, s.baudrate, s.parity, s.stopbits, s.byteorder, s.MBTimeout);
        if (savedDD_) XMLReadDD::setDDlocation(*savedDD_);
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }

    std::filesystem::path folder_, ddPath_;
    std::string port_;
    std::unique_ptr<ChildProcess> child_;

private:
    Modbus::Settings savedSettings_;
    std::optional<std::string> savedDD_;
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
    ASSERT_EQ(sensor.StartingValue.size(), XMLReadDD::getAllQuarnname().size());

    // Someone changes three parameters on the sensor.
    sensor.WriteMB("MB_CFG_DEVICETAG", std::string("PUMP-2"));
    sensor.WriteMB("MB_CAL_C0", 12.5);
    sensor.WriteMB("MB_NATT_INT0", std::int64_t{4242});

    sensor.ReviewSensorValues(true);
    sensor.LoadBackup();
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
