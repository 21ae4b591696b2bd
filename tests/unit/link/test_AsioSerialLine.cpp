// The real line's failures a user meets before any traffic: a port that does
// not exist (or, on Windows, is held by another program) gives one line that
// names the port as the user wrote it, and says what to do.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <pty.h>
#include <termios.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <iterator>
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

// A refused open leaves the line of the program that holds the port as that
// program set it: the lock refuses before anything is written to the
// terminal, also for root (as tests run here), whom TIOCEXCL lets through.
// Speed, stop bits and the parity flags the pty keeps (INPCK, IGNPAR, PARODD)
// are compared, and the rest of the terminal with them.
TEST(AsioSerialLine, ARefusedOpenLeavesTheHoldersLineAsItWas) {
    struct Case {
        Modbus::LineSettings settings;
        speed_t speed;
        tcflag_t cflags;  // of PARODD | CSTOPB, as the holder set them
    };
    for (const Case& c : {Case{{19200, Modbus::Parity::Even, 1}, B19200, 0},
                          Case{{9600, Modbus::Parity::Odd, 2}, B9600, PARODD | CSTOPB}}) {
        SCOPED_TRACE(c.settings.baudrate);
        int master = -1, slave = -1;
        char name[128] = {};
        ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
        const std::string port = name;

        Modbus::AsioSerialLine first(port);
        first.open();
        first.configure(c.settings);
        termios before{};
        ASSERT_EQ(::tcgetattr(slave, &before), 0);
        ASSERT_EQ(::cfgetospeed(&before), c.speed);
        ASSERT_EQ(before.c_iflag & (INPCK | IGNPAR), INPCK) << "the holder's parity is not set";

        EXPECT_NE(openError(port).find("in use by another program"), std::string::npos);

        termios after{};
        ASSERT_EQ(::tcgetattr(slave, &after), 0);
        EXPECT_EQ(::cfgetispeed(&after), c.speed);
        EXPECT_EQ(::cfgetospeed(&after), c.speed);
        EXPECT_EQ(after.c_iflag & (INPCK | IGNPAR), INPCK);
        EXPECT_EQ(after.c_cflag & (PARODD | CSTOPB), c.cflags);
        EXPECT_EQ(after.c_iflag, before.c_iflag);
        EXPECT_EQ(after.c_oflag, before.c_oflag);
        EXPECT_EQ(after.c_cflag, before.c_cflag);
        EXPECT_EQ(after.c_lflag, before.c_lflag);
        EXPECT_TRUE(std::equal(std::begin(after.c_cc), std::end(after.c_cc), std::begin(before.c_cc)));
        EXPECT_TRUE(first.isOpen());

        first.close();
        ::close(slave);
        ::close(master);
    }
}
#endif

}  // namespace
