// Why a port does not open, in words a user can act on. The rules are pure
// and checked for both systems here; the wiring into the real line is
// test_AsioSerialLine's.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "link/PortOpenError.h"

namespace {

// Every case expects the same shape of message: "cannot open <port>: ", then the system's reason,
// then advice only for the errors listed here. EIO has no advice, so its message ends at the
// reason.
TEST(PortOpenError, LinuxSaysWhatToDo) {
    struct Case {
        const char* name;
        int error;
        const char* reason;
        // The group that owns the device, or empty when no group grants access. For EACCES and
        // EPERM, a named group turns the advice into a usermod command for that group. An empty
        // one turns it into asking an administrator.
        const char* group;
        std::string message;
    };
    // The prefix is built from the same port string that posixOpenFailure receives, so every
    // expected message starts exactly as the function's output must.
    const std::string port = "/dev/ttyUSB0", start = "cannot open /dev/ttyUSB0: ";
    const Case cases[] = {
        {"no permission, a group may", EACCES, "Permission denied", "dialout",
         start + "Permission denied. The port belongs to the group dialout: join it with "
                 "sudo usermod -aG dialout $USER, then log out and in again."},
        {"no permission, another group's name", EACCES, "Permission denied", "uucp",
         start + "Permission denied. The port belongs to the group uucp: join it with "
                 "sudo usermod -aG uucp $USER, then log out and in again."},
        {"no permission, no group may", EACCES, "Permission denied", "",
         start + "Permission denied. Your user may not read and write /dev/ttyUSB0: ask an administrator for access."},
        {"not permitted", EPERM, "Operation not permitted", "dialout",
         start + "Operation not permitted. The port belongs to the group dialout: join it with "
                 "sudo usermod -aG dialout $USER, then log out and in again."},
        {"missing", ENOENT, "No such file or directory", "",
         start + "No such file or directory. There is no such port (unplugged?)."},
        {"node without a device", ENXIO, "No such device or address", "",
         start + "No such device or address. The device behind the port is not there (unplugged?)."},
        {"held by another program", EBUSY, "Device or resource busy", "",
         start + "Device or resource busy. The port is in use by another program: close it and try again."},
        {"not a terminal", ENOTTY, "Inappropriate ioctl for device", "",
         start + "Inappropriate ioctl for device. /dev/ttyUSB0 is not a serial port."},
        // No advice known: the system's reason alone, as before.
        {"other", EIO, "Input/output error", "dialout", start + "Input/output error"},
    };
    // The case name is streamed on a mismatch, so a failure says which error was wrong, not just
    // that some message differed.
    for (const auto& c : cases) EXPECT_EQ(Modbus::posixOpenFailure(port, c.error, c.reason, c.group), c.message) << c.name;
}

// Windows failures take no group. Access denied is advised as the port being held by another
// program rather than as a permission problem, and both not-found codes get the same unplugged
// advice.
TEST(PortOpenError, WindowsSaysWhatToDo) {
    struct Case {
        const char* name;
        unsigned long error;
        const char* reason;
        std::string message;
    };
    const Case cases[] = {
        {"held by another program", Modbus::WIN32_ACCESS_DENIED, "Access is denied.",
         "cannot open COM5: Access is denied. The port is in use by another program: close it and try again."},
        {"missing", Modbus::WIN32_FILE_NOT_FOUND, "The system cannot find the file specified.",
         "cannot open COM5: The system cannot find the file specified. There is no such port (unplugged?)."},
        {"missing path", Modbus::WIN32_PATH_NOT_FOUND, "The system cannot find the path specified.",
         "cannot open COM5: The system cannot find the path specified. There is no such port (unplugged?)."},
        // ERROR_GEN_FAILURE: no advice known.
        {"other", 31, "A device attached to the system is not functioning.",
         "cannot open COM5: A device attached to the system is not functioning."},
    };
    // The port is given as the user's name "COM5", so the message shows that name rather than a
    // device-namespace path.
    for (const auto& c : cases) EXPECT_EQ(Modbus::windowsOpenFailure("COM5", c.error, c.reason), c.message) << c.name;
}

}  // namespace
