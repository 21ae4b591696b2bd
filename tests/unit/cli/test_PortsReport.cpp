// What `devicescanner-cli ports` prints: the name first and the description
// in a column of its own, or one JSON array.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/PortsReport.h"

namespace {

using Modbus::PortInfo;
using Ports = std::vector<PortInfo>;

const PortInfo ftdi{"/dev/ttyUSB0", "FTDI FT232R USB UART", "FTDI", "A10K3XYZ",
                    "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3XYZ-if00-port0"};

TEST(PortsText, NameFirstAndDescriptionsInOneColumn) {
    struct Case {
        const char* name;
        Ports ports;
        const char* text;
    };
    const Case cases[] = {
        {"none", {}, ""},
        {"nothing known: the names alone, as before", {{"COM5"}, {"COM12"}}, "COM5\nCOM12\n"},
        {"aligned after the longest name",
         {{"COM5", "USB Serial Port"}, {"COM12", "Prolific USB-to-Serial Comm Port"}, {"COM1", "Communications Port"}},
         "COM5   USB Serial Port\n"
         "COM12  Prolific USB-to-Serial Comm Port\n"
         "COM1   Communications Port\n"},
        // A longer name without a description does not widen the column,
        // and leaves nothing after itself.
        {"bare names mixed in",
         {{"/dev/ttyS0", "built-in serial port"}, {"/dev/ttyUSB10"}, ftdi},
         "/dev/ttyS0    built-in serial port\n"
         "/dev/ttyUSB10\n"
         "/dev/ttyUSB0  FTDI FT232R USB UART\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(Cli::renderPortsText(c.ports), c.text) << c.name;
}

TEST(PortsJson, OneArrayOnOneLineWithEveryField) {
    const std::string out = Cli::renderPortsJson({ftdi, {"COM5"}});
    ASSERT_TRUE(out.ends_with("\n"));
    EXPECT_EQ(out.find('\n'), out.size() - 1) << out;
    EXPECT_EQ(out,
              R"([{"name":"/dev/ttyUSB0","description":"FTDI FT232R USB UART","manufacturer":"FTDI",)"
              R"("serial_number":"A10K3XYZ","by_id":"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3XYZ-if00-port0"},)"
              R"({"name":"COM5","description":"","manufacturer":"","serial_number":"","by_id":""}])"
              "\n");
    EXPECT_EQ(Cli::renderPortsJson({}), "[]\n");
}

TEST(PortsJson, TextFromTheDeviceStaysValidJson) {
    // USB string descriptors reach sysfs as the device sent them: quotes,
    // UTF-8, and now and then a Latin-1 byte.
    const PortInfo odd{"/dev/ttyACM0", "Sensor \"RS-485\" \xC2\xB5-Link", "M\xFCller GmbH", "", ""};
    const auto parsed = nlohmann::json::parse(Cli::renderPortsJson({odd}));
    ASSERT_EQ(parsed.size(), 1u);
    EXPECT_EQ(parsed[0]["description"], "Sensor \"RS-485\" \xC2\xB5-Link");
    EXPECT_EQ(parsed[0]["manufacturer"], "M\xEF\xBF\xBDller GmbH");  // U+FFFD
}

}  // namespace
