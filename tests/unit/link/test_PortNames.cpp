// Port names as a user reads them and as Win32 opens them: pure functions,
// so the Windows rules are checked on every platform.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/PortNames.h"

namespace {

using Names = std::vector<std::string>;

TEST(PortNames, SortsNumbersByValueNotByCharacter) {
    struct Case {
        Names given, sorted;
    };
    const Case cases[] = {
        // The case users see: a plain string sort puts COM10 before COM2.
        {{"COM10", "COM2", "COM1", "COM12", "COM3"}, {"COM1", "COM2", "COM3", "COM10", "COM12"}},
        {{"COM100", "COM99", "COM9"}, {"COM9", "COM99", "COM100"}},
        // Letters without case, so "com4" sorts among the COMs.
        {{"COM5", "com4", "COM10"}, {"com4", "COM5", "COM10"}},
        // Linux device names and two numbers in one name.
        {{"/dev/ttyUSB10", "/dev/ttyACM0", "/dev/ttyUSB2"},
         {"/dev/ttyACM0", "/dev/ttyUSB2", "/dev/ttyUSB10"}},
        {{"port1-10", "port1-9", "port0-99"}, {"port0-99", "port1-9", "port1-10"}},
        // A name that is a prefix of another comes first.
        {{"COM1X", "COM1"}, {"COM1", "COM1X"}},
        // Leading zeros count as the same number, ordered by a fixed tie-break.
        {{"COM007", "COM7", "COM08"}, {"COM007", "COM7", "COM08"}},
        // Numbers longer than any integer type still compare by value.
        {{"X123456789012345678901234", "X99999999999999999999999"},
         {"X99999999999999999999999", "X123456789012345678901234"}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        Names names = c.given;
        Modbus::sortPortsNaturally(names);
        EXPECT_EQ(names, c.sorted);
    }
}

TEST(PortNames, OrderIsStrictAndWeak) {
    // std::sort needs irreflexivity and asymmetry, also for names equal
    // apart from case or zeros.
    const Names names{"COM1", "com1", "COM01", "COM10", "COM2", "", "A", "a"};
    for (const auto& a : names) {
        EXPECT_FALSE(Modbus::naturalPortLess(a, a)) << a;
        for (const auto& b : names) {
            if (a != b) {
                EXPECT_NE(Modbus::naturalPortLess(a, b), Modbus::naturalPortLess(b, a)) << a << " " << b;
            }
        }
    }
}

TEST(PortNames, BareDeviceNamesOpenInTheDeviceNamespace) {
    struct Case {
        std::string user, win32;
    };
    const Case cases[] = {
        {"COM1", R"(\\.\COM1)"},
        {"COM9", R"(\\.\COM9)"},
        // Win32 opens these only with the prefix.
        {"COM10", R"(\\.\COM10)"},
        {"COM256", R"(\\.\COM256)"},
        // Other drivers' bare names need it as well.
        {"CNCA0", R"(\\.\CNCA0)"},
        // Already a device path or a file path: as given.
        {R"(\\.\COM12)", R"(\\.\COM12)"},
        {R"(C:\ports\line)", R"(C:\ports\line)"},
        {"/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Modbus::win32DevicePath(c.user), c.win32) << c.user;
}

}  // namespace
