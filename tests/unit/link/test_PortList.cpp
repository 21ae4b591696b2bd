// What the port lists say of each port: the join of names with what the
// system knows, the by-id links, and the pure pieces of both platforms'
// descriptions (Windows' rules are checked on every platform).
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "TempDir.h"
#include "link/PortList.h"

namespace {

using Modbus::PortInfo;
using Names = std::vector<std::string>;

// The seams as each test leaves them: no virtual descriptions, the
// platform's enumeration.
class DescribePorts : public testing::Test {
protected:
    std::atomic<int> enumerations{0};
    std::vector<PortInfo> platform;
    bool fails = false;

    void SetUp() override {
        Modbus::setPortInfoEnumerator([this] {
            ++enumerations;
            if (fails) throw std::runtime_error("enumeration refused");
            return platform;
        });
    }
    void TearDown() override {
        Modbus::setPortInfoEnumerator(nullptr);
        for (const char* name : {"VIRTUAL-SENSOR", "/dev/ttyUSB0"}) Modbus::describeVirtualPort(name, "");
    }
};

const PortInfo ftdi{"/dev/ttyUSB0", "FTDI FT232R USB UART", "FTDI", "A10K3XYZ",
                    "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3XYZ-if00-port0"};
const PortInfo builtIn{"/dev/ttyS0", "built-in serial port", "", "", ""};

TEST_F(DescribePorts, FollowsTheNamesOrderAndKeepsUnknownNamesBare) {
    platform = {builtIn, ftdi};
    const auto ports = Modbus::describePorts({"/dev/ttyUSB0", "/dev/ttyACM7", "/dev/ttyS0"});
    const std::vector<PortInfo> expected{ftdi, {"/dev/ttyACM7"}, builtIn};
    EXPECT_EQ(ports, expected);
    EXPECT_EQ(enumerations, 1);
}

TEST_F(DescribePorts, VirtualPortsCarryTheirOwnDescription) {
    platform = {ftdi};
    Modbus::describeVirtualPort("VIRTUAL-SENSOR", "virtual sensor");
    auto ports = Modbus::describePorts({"VIRTUAL-SENSOR", "/dev/ttyUSB0"});
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[0], (PortInfo{"VIRTUAL-SENSOR", "virtual sensor"}));
    EXPECT_EQ(ports[1], ftdi);

    // Only virtual ports: nothing to ask the system.
    enumerations = 0;
    ports = Modbus::describePorts({"VIRTUAL-SENSOR"});
    EXPECT_EQ(ports.size(), 1u);
    EXPECT_EQ(enumerations, 0);

    // A virtual port shadows a real one of its name, as it does when opened.
    Modbus::describeVirtualPort("/dev/ttyUSB0", "virtual sensor");
    EXPECT_EQ(Modbus::describePorts({"/dev/ttyUSB0"})[0].description, "virtual sensor");

    // An empty description forgets it.
    Modbus::describeVirtualPort("VIRTUAL-SENSOR", "");
    EXPECT_EQ(Modbus::describePorts({"VIRTUAL-SENSOR"})[0], (PortInfo{"VIRTUAL-SENSOR"}));
}

TEST_F(DescribePorts, AFailingEnumerationLeavesTheNamesBare) {
    fails = true;
    EXPECT_EQ(Modbus::describePorts({"COM5", "COM12"}),
              (std::vector<PortInfo>{{"COM5"}, {"COM12"}}));
    EXPECT_TRUE(Modbus::describePorts({}).empty());
}

#if !defined(_WIN32)
// udev's folder in miniature: relative links as udev makes them, an absolute
// one, a dangling one (its adapter just went), two to one device, a file.
TEST(SerialLinksByDevice, MapsEachDeviceToItsFirstLink) {
    namespace fs = std::filesystem;
    TempDir dir;
    fs::create_directories(dir.path() / "dev");
    const fs::path byId = dir.path() / "serial" / "by-id";
    fs::create_directories(byId);
    const std::string usb0 = dir.write("dev/ttyUSB0", ""), acm0 = dir.write("dev/ttyACM0", "");
    fs::create_symlink("../../dev/ttyUSB0", byId / "usb-FTDI_FT232R_USB_UART_A10K3XYZ-if00-port0");
    fs::create_symlink("../../dev/ttyUSB0", byId / "usb-zz-second-link-if00");
    fs::create_symlink(acm0, byId / "usb-Arduino_Uno_7573-if00");
    fs::create_symlink("../../dev/ttyUSB9", byId / "usb-Gone-if00-port0");
    dir.write("serial/by-id/README", "not a link");

    const auto links = Modbus::serialLinksByDevice(byId);
    const std::map<std::string, std::string> expected{
        {fs::canonical(usb0).string(), (byId / "usb-FTDI_FT232R_USB_UART_A10K3XYZ-if00-port0").string()},
        {fs::canonical(acm0).string(), (byId / "usb-Arduino_Uno_7573-if00").string()},
    };
    EXPECT_EQ(links, expected);

    // No USB serial device plugged in: udev has not made the folder.
    EXPECT_TRUE(Modbus::serialLinksByDevice(dir.path() / "no-such-folder").empty());
}
#endif

TEST(PortFacts, DescribeWhatThePortIs) {
    using Modbus::PortTransport;
    struct Case {
        const char* name;
        Modbus::PortFacts facts;
        const char* description;
    };
    const Case cases[] = {
        {"maker before the product", {PortTransport::Usb, "FTDI", "FT232R USB UART"}, "FTDI FT232R USB UART"},
        {"product that names its maker",
         {PortTransport::Usb, "Arduino (www.arduino.cc)", "Arduino Uno"},
         "Arduino Uno"},
        {"maker named in other letters", {PortTransport::Usb, "ftdi", "FTDI USB-RS485 Cable"}, "FTDI USB-RS485 Cable"},
        {"product without a maker", {PortTransport::Usb, "", "USB Serial"}, "USB Serial"},
        {"maker without a product", {PortTransport::Usb, "Prolific Technology Inc.", ""},
         "Prolific Technology Inc. USB serial adapter"},
        {"neither", {PortTransport::Usb, " ", ""}, "USB serial adapter"},
        {"spaces around", {PortTransport::Usb, " Silicon Labs ", " CP2102 USB to UART Bridge Controller\t"},
         "Silicon Labs CP2102 USB to UART Bridge Controller"},
        {"a UART of the board", {PortTransport::Native, "", ""}, "built-in serial port"},
        {"Bluetooth", {PortTransport::Bluetooth, "", ""}, "Bluetooth serial port"},
    };
    for (const auto& c : cases) EXPECT_EQ(Modbus::describePortFacts(c.facts), c.description) << c.name;
}

TEST(WindowsPortFacts, FriendlyNameLosesItsPortName) {
    struct Case {
        const char* friendly;
        const char* port;
        const char* description;
    };
    const Case cases[] = {
        {"USB Serial Port (COM5)", "COM5", "USB Serial Port"},
        {"Prolific USB-to-Serial Comm Port (COM12)", "COM12", "Prolific USB-to-Serial Comm Port"},
        {"Communications Port (com1)", "COM1", "Communications Port"},
        // Not a suffix of this port: COM1 is not COM12's "(COM1" part.
        {"USB Serial Device (COM12)", "COM1", "USB Serial Device (COM12)"},
        // A name the user changed in the device manager keeps the old one.
        {"USB Serial Port (COM3)", "COM5", "USB Serial Port (COM3)"},
        {"Standard Serial over Bluetooth link", "COM7", "Standard Serial over Bluetooth link"},
        {"(COM5)", "COM5", ""},
        {"", "COM5", ""},
        {"  USB Serial Port (COM5)  ", "COM5", "USB Serial Port"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Modbus::friendlyNameWithoutPort(c.friendly, c.port), c.description) << c.friendly;
}

TEST(WindowsPortFacts, SerialNumberFromTheUsbInstanceId) {
    struct Case {
        const char* instanceId;
        const char* serial;
    };
    const Case cases[] = {
        {R"(USB\VID_0403&PID_6001\A10K3XYZ)", "A10K3XYZ"},
        {R"(usb\vid_2341&pid_0043\75735323030351A0E1A1)", "75735323030351A0E1A1"},
        // No serial number: Windows makes up an ID with '&'.
        {R"(USB\VID_1A86&PID_7523\5&2F1F1A2F&0&3)", ""},
        // One interface of a composite device: the serial is its parent's.
        {R"(USB\VID_2E8A&PID_000A&MI_00\6&1F3C9A1&0&0000)", ""},
        {R"(USB\VID_2E8A&PID_000A&MI_00\E6614103E7)", ""},
        // Another bus, the vendor's own, and IDs of another shape.
        {R"(FTDIBUS\VID_0403+PID_6001+A10K3XYZA\0000)", ""},
        {R"(ACPI\PNP0501\1)", ""},
        {R"(USB\VID_0403&PID_6001)", ""},
        {R"(USB\VID_0403&PID_6001\)", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Modbus::usbSerialFromInstanceId(c.instanceId), c.serial) << c.instanceId;
}

}  // namespace
