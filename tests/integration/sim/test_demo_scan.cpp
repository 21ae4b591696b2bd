// The demo end to end: the real scan on the demo port, with real timing.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iostream>

#include "LogCapture.h"
#include "link/Modbus.h"
#include "scan/SupportFunctions.h"
#include "sensor/ClassDefinition.h"
#include "sim/Demo.h"

TEST(DemoScan, FindsTheDemoSensorAndItsDD) {
    const Sim::DemoSession demo = Sim::startDemo();
    SupportFunctions::DDSearchFolders folders;
    folders.workingDir = demo.ddFolder;

    LogCapture log;
    Sensor sensor("", demo.port, 1);
    sensor.Comport = demo.port;
    const auto start = std::chrono::steady_clock::now();
    SupportFunctions::findMBSettings(sensor, folders);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::cerr << "demo scan: " << sensor.Counter.load() << " candidates in " << took.count() << " s\n";

    ASSERT_EQ(sensor.StopSearch.load(), 1) << log.text();
    EXPECT_EQ(sensor.Counter.load(), 247 + 50);
    EXPECT_EQ(sensor.Address, 50);
    EXPECT_EQ(sensor.Baudrate, 19200);
    EXPECT_EQ(sensor.Parity, "N");
    EXPECT_EQ(sensor.StopBits, StopBitsValue{2});
    EXPECT_EQ(sensor.ByteOrder, 0);
    EXPECT_EQ(sensor.QKNAME, "KRV-D1");
    EXPECT_EQ(sensor.QKVERSION, "V2.03.00");
    // The DD opens from where the program runs; the result names it by file
    // name, as a DD in the working directory is named, not by the temporary
    // folder's path.
    EXPECT_TRUE(
        std::filesystem::equivalent(sensor.DDLocation, demo.ddFolder / "ModbusEngine.KRV-D1_V2.03.00.xml"));
    EXPECT_EQ(sensor.Exceptionmessage.get(), "Verwendete DD: ModbusEngine.KRV-D1_V2.03.00.xml\n");

    Modbus::closeAllConnections();
    Modbus::unregisterVirtualPort(demo.port);
    std::filesystem::remove_all(demo.ddFolder);
}
