// The real line's failures a user meets before any traffic: a port that does
// not exist (or, on Windows, is held by another program) gives one line that
// names the port as the user wrote it, and says what to do.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <pty.h>
#include <unistd.h>
#endif

#include <string>

#include "TempDir.h"
#include "link/AsioSerialLine.h"
#include "link/Errors.h"

namespace {

std::string openError(const std::string& port) {
    Modbus::AsioSerialLine line(port);
    try {
        line.open();
    } catch (const Modbus::PortError& e) {
        EXPECT_FALSE(line.isOpen());
        return e.what();
    }
    return "opened";
}

TEST(AsioSerialLine, MissingPortGivesOneLineNamingThePort) {
#ifdef _WIN32
    // Two digits: opened as \\.\COM97, reported as COM97.
    const std::string port = "COM97";
#else
    const std::string port = "/dev/devicescanner-no-such-port";
#endif
    const std::string message = openError(port);
    EXPECT_EQ(message.rfind("cannot open " + port + ": ", 0), 0u) << message;
    EXPECT_GT(message.size(), ("cannot open " + port + ": ").size()) << "no reason given";
    EXPECT_EQ(message.find_first_of("\r\n"), std::string::npos) << message;
    EXPECT_EQ(message.find(R"(\\.\)"), std::string::npos) << message;
    // After the system's reason, what to do.
    EXPECT_TRUE(message.ends_with(". There is no such port (unplugged?).")) << message;
}

#if !defined(_WIN32)
TEST(AsioSerialLine, AFileThatIsNoTerminalIsNoSerialPort) {
    TempDir dir;
    const std::string file = dir.write("ttyUSB0", "");
    EXPECT_EQ(openError(file), "cannot open " + file + ": Inappropriate ioctl for device. " + file +
                                   " is not a serial port.");
}

// One program per port: a second open of a port in use is refused with
// words a user can act on, also for root (whom TIOCEXCL lets through: the
// advisory lock does not), and the port is free again once closed.
TEST(AsioSerialLine, APortInUseIsRefusedUntilItIsClosed) {
    int master = -1, slave = -1;
    char name[128] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    const std::string port = name;

    Modbus::AsioSerialLine first(port);
    first.open();
    const std::string message = openError(port);
    EXPECT_EQ(message.rfind("cannot open " + port + ": ", 0), 0u) << message;
    EXPECT_NE(message.find("in use by another program"), std::string::npos) << message;
    EXPECT_TRUE(first.isOpen()) << "the refused open touched the first";

    first.close();
    EXPECT_EQ(openError(port), "opened");
    ::close(slave);
    ::close(master);
}
#endif

}  // namespace
