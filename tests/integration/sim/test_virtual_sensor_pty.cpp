// virtual-sensor as a separate process on a pseudo-terminal, reached through
// the link with its default (Boost.Asio) serial line: one sensor, or several
// on one bus.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ChildProcess.h"
#include "TempDir.h"
#include "link/Errors.h"
#include "link/Modbus.h"
#include "link/RtuCodec.h"

using namespace std::chrono_literals;
using namespace std::string_literals;

namespace {

const std::string kProgram = VIRTUAL_SENSOR_PATH;

class VirtualSensorProcess : public ::testing::Test {
protected:
    void start(const std::vector<std::string>& args) {
        Modbus::setLineFactory(nullptr);
        child_ = std::make_unique<ChildProcess>(kProgram, args);
        const auto line = child_->readLine(ChildProcess::Out, 10s);
        ASSERT_TRUE(line) << "no handshake line; stderr: " << child_->text(ChildProcess::Err);
        path_ = *line;
        ASSERT_EQ(path_.rfind("/dev/pts/", 0), 0u) << path_;
    }
    void stop() {
        Modbus::closeAllConnections();
        if (child_) {
            child_->signal(SIGTERM);
            child_->wait(10s);
        }
        child_.reset();
    }
    void TearDown() override { stop(); }
    void config(int address, int baud, const char* parity, int byteorder = 3, double timeout = 0.5) {
        Modbus::Config(path_, address, baud, parity, 1, byteorder, timeout);
    }

    std::unique_ptr<ChildProcess> child_;
    std::string path_;
};

}  // namespace

TEST_F(VirtualSensorProcess, AnswersAtItsSettingsAndNotAtOthers) {
    start({"--address", "7", "--baud", "19200", "--parity", "O", "--type", "PXT-I1", "--version", "15.02.00",
           "--serial", "PTY00000000001", "--numeric-order", "2", "--set", "Float1=12.5", "--turnaround-ms",
           "3"});

    config(7, 19200, "O", 2);
    EXPECT_EQ(std::get<std::string>(Modbus::Read("string", 101, 14)), "PTY00000000001");
    EXPECT_EQ(std::get<std::string>(Modbus::Read("string", 7262, 16)), "PXT-I1"s + std::string(10, '\0'));
    EXPECT_EQ(std::get<double>(Modbus::Read("float", 602, 0)), 12.5);  // set on the command line
    Modbus::Write("float", 602, 0, -3.75);
    EXPECT_EQ(std::get<double>(Modbus::Read("float", 602, 0)), -3.75);
    try {
        Modbus::Read("uint16", 5000, 1);
        ADD_FAILURE() << "an unmapped register answered";
    } catch (const Modbus::DeviceExceptionError& e) {
        EXPECT_EQ(e.code, 2);
    }

    struct Other {
        int address, baud;
        const char* parity;
    };
    for (const Other& o :
         {Other{8, 19200, "O"}, Other{7, 9600, "O"}, Other{7, 19200, "E"}, Other{7, 19200, "N"}}) {
        config(o.address, o.baud, o.parity, 2, 0.1);
        EXPECT_THROW(Modbus::Read("string", 101, 14), Modbus::TimeoutError)
            << "slave " << o.address << " at " << o.baud << " " << o.parity;
    }
    // Back at its own settings after the others (a stop bit more does not matter).
    Modbus::Config(path_, 7, 19200, "O", 2, 2, 0.5);
    EXPECT_EQ(std::get<std::string>(Modbus::Read("string", 101, 14)), "PTY00000000001");
}

TEST_F(VirtualSensorProcess, AddressSweepReachesIt) {
    start({"--address", "5", "--baud", "38400", "--parity", "E"});
    // Each request for another slave is followed at once by the next one,
    // as in the scan: none of them may be swallowed.
    for (int address = 1; address <= 5; ++address) {
        config(address, 38400, "E", 3, address == 5 ? 0.5 : 0.05);
        if (address < 5)
            EXPECT_THROW(Modbus::Read("string", 101, 14), Modbus::TimeoutError) << address;
        else
            EXPECT_EQ(std::get<std::string>(Modbus::Read("string", 101, 14)), "VS000000000001");
    }
    for (int address : {9, 5, 247, 5, 1, 5}) {
        config(address, 38400, "E", 3, address == 5 ? 0.5 : 0.05);
        if (address != 5)
            EXPECT_THROW(Modbus::Read("string", 7276, 8), Modbus::TimeoutError) << address;
        else
            EXPECT_EQ(std::get<std::string>(Modbus::Read("string", 7276, 8)), "V2.03.00")
                << "after another slave";
    }
}

TEST_F(VirtualSensorProcess, RequestWaitingBehindAnotherSlavesIsAnswered) {
    // On a busy machine the next frame may already be waiting when the server
    // has dealt with a request for another slave; it must not be taken for
    // that slave's reply.
    start({"--address", "5", "--baud", "38400", "--parity", "E"});
    const int fd = ::open(path_.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios t{};
    ASSERT_EQ(tcgetattr(fd, &t), 0);
    cfmakeraw(&t);
    cfsetspeed(&t, B38400);
    t.c_iflag =
        (t.c_iflag | INPCK) & ~static_cast<tcflag_t>(IGNPAR);  // even parity, as a serial library sets it
    t.c_cflag |= PARENB;
    tcsetattr(fd, TCSANOW, &t);

    std::vector<std::uint8_t> frames;
    for (std::uint8_t slave : {6, 5}) {
        std::vector<std::uint8_t> f = {slave, 0x03, 0x1C, 0x6C, 0x00, 0x04};  // 7276, 4 registers
        const std::uint16_t crc = Rtu::crc16(f);
        f.push_back(static_cast<std::uint8_t>(crc & 0xFF));
        f.push_back(static_cast<std::uint8_t>(crc >> 8));
        frames.insert(frames.end(), f.begin(), f.end());
    }
    ASSERT_EQ(::write(fd, frames.data(), frames.size()), static_cast<ssize_t>(frames.size()));

    std::vector<std::uint8_t> reply;
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (reply.size() < 13 && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        std::uint8_t buf[64];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) reply.insert(reply.end(), buf, buf + n);
    }
    ::close(fd);
    ASSERT_EQ(reply.size(), 13u) << "the request for slave 5 got no reply";
    EXPECT_EQ(std::string(reply.begin() + 3, reply.begin() + 11), "V2.03.00");
}

TEST_F(VirtualSensorProcess, StopSignalsEndItCleanly) {
    for (int sig : {SIGTERM, SIGINT}) {
        start({});
        config(1, 19200, "E");
        EXPECT_NO_THROW(Modbus::Read("string", 101, 14));
        Modbus::closeAllConnections();
        child_->signal(sig);
        EXPECT_EQ(child_->wait(10s), 0)
            << "signal " << sig << "; stderr: " << child_->text(ChildProcess::Err);
        child_.reset();
    }
}

TEST_F(VirtualSensorProcess, AdapterLatencyHoldsEveryReplyUntilALaterTick) {
    // 40 registers at 1000 make a reply of 85 bytes: one full packet and a rest.
    const TempDir dir;
    const std::string dd = dir.write("long.xml", R"(<?xml version="1.0"?>
<DD>
  <DDEngineParameter Name="Log" Type="string">
    <ModbusOptions QuarnName="LOG" Address="1000"/><Properties Length="80"/>
  </DDEngineParameter>
</DD>
)");
    constexpr auto kPeriod = 50ms;
    start({"--baud", "115200", "--adapter-latency", "50", "--dd", dd});
    config(1, 115200, "E", 3, 0.5);

    // Each request goes out after the reply before it has arrived, so each
    // reply waits for a tick after the one before: n replies take at least
    // n - 1 periods, wherever the phase falls. Unheld, each takes a few ms.
    constexpr int kReplies = 6;
    const auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < kReplies; ++i) {
        if (i % 2 == 0)
            EXPECT_EQ(std::get<std::string>(Modbus::Read("string", 101, 14)), "VS000000000001") << i;
        else
            EXPECT_EQ(std::get<std::string>(Modbus::Read("string", 1000, 80)).size(), 80u) << i;
    }
    EXPECT_GE(std::chrono::steady_clock::now() - begin, (kReplies - 1) * kPeriod);
}

TEST_F(VirtualSensorProcess, AdapterLatencyZeroIsNoAdapter) {
    start({"--baud", "115200", "--adapter-latency", "0"});
    config(1, 115200, "E");
    EXPECT_EQ(std::get<std::string>(Modbus::Read("string", 101, 14)), "VS000000000001");
}

TEST_F(VirtualSensorProcess, SensorsOnOneBusEachAnswerAtTheirOwnSettings) {
    // The second sensor starts from the defaults again: even parity, not the
    // first one's odd.
    start({"--address", "3", "--parity", "O", "--serial", "VS0000000000A3", "--next-sensor", "--address", "9",
           "--baud", "9600", "--serial", "VS0000000000B9"});

    struct Ask {
        int address, baud;
        const char* parity;
        const char* serial;  // nullptr: no one answers
    };
    // Alternating, and after a request for no one, so that each sensor is
    // asked right after the other and after a stranger.
    const Ask asks[] = {
        {3, 19200, "O", "VS0000000000A3"}, {9, 9600, "E", "VS0000000000B9"},
        {3, 19200, "O", "VS0000000000A3"}, {9, 19200, "O", nullptr},
        {3, 9600, "E", nullptr},           {9, 9600, "O", nullptr},
        {9, 9600, "E", "VS0000000000B9"},  {5, 9600, "E", nullptr},
        {9, 9600, "E", "VS0000000000B9"},  {5, 19200, "O", nullptr},
        {3, 19200, "O", "VS0000000000A3"},
    };
    for (const Ask& a : asks) {
        config(a.address, a.baud, a.parity, 3, a.serial ? 0.5 : 0.1);
        const std::string where =
            "slave " + std::to_string(a.address) + " at " + std::to_string(a.baud) + " " + a.parity;
        if (a.serial)
            EXPECT_EQ(std::get<std::string>(Modbus::Read("string", 101, 14)), a.serial) << where;
        else
            EXPECT_THROW(Modbus::Read("string", 101, 14), Modbus::TimeoutError) << where;
    }
}

TEST_F(VirtualSensorProcess, TwoSensorsAtOneAddressGarbleTheReply) {
    const std::vector<std::string> a = {"--address", "4", "--serial", "VS0000000000A3"};
    // Stop bits do not keep them apart: the receiving UART reads either.
    const std::vector<std::string> b = {"--address", "4", "--stopbits", "2", "--serial", "VS0000000000B9"};
    const auto both = [](std::vector<std::string> first, const std::vector<std::string>& second,
                         std::vector<std::string> line = {}) {
        first.push_back("--next-sensor");
        first.insert(first.end(), second.begin(), second.end());
        first.insert(first.end(), line.begin(), line.end());
        return first;
    };
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* serial;  // nullptr: the reply is garbled
    };
    const Case cases[] = {
        {"the first alone", a, "VS0000000000A3"},
        {"the second alone", b, "VS0000000000B9"},
        {"both", both(a, b), nullptr},
        {"both behind an adapter", both(a, b, {"--adapter-latency", "4"}), nullptr},
        // Identical replies overlap into the same frame: the collision does
        // not show, and the reply is not sent twice.
        {"two alike", both(a, a), "VS0000000000A3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(c.args);
        config(4, 19200, "E");
        if (c.serial) {
            EXPECT_EQ(std::get<std::string>(Modbus::Read("string", 101, 14)), c.serial);
        } else {
            try {
                Modbus::Read("string", 101, 14);
                ADD_FAILURE() << "a clean reply";
            } catch (const Modbus::BadReplyError& e) {
                EXPECT_EQ(e.reason, Modbus::BadReplyError::Reason::Crc) << e.what();
            }
        }
        stop();
    }
}

TEST(VirtualSensorOptions, NextSensorAndTheLineOptions) {
    struct Case {
        std::vector<std::string> args;
        const char* error;  // a part of the message; nullptr: it starts
    };
    const Case cases[] = {
        {{"--adapter-latency", "4", "--next-sensor", "--address", "2", "--adapter-latency", "4"},
         "--adapter-latency"},
        {{"--adapter-latency", "4", "--adapter-latency", "4"}, "--adapter-latency"},
        {{"--address", "3", "--next-sensor"}, "--next-sensor"},
        {{"--address", "3", "--next-sensor", "--next-sensor", "--address", "4"}, "--next-sensor"},
        // A line option describes no sensor.
        {{"--address", "3", "--next-sensor", "--adapter-latency", "4"}, "--next-sensor"},
        // A sensor's own faults name it.
        {{"--address", "3", "--next-sensor", "--set", "nothing=1"}, "sensor 2"},
        {{"--next-sensor", "--address", "0"}, "--address"},
        // The first sensor may be all defaults; the line option goes anywhere.
        {{"--next-sensor", "--address", "2"}, nullptr},
        {{"--address", "3", "--adapter-latency", "4", "--next-sensor", "--address", "4"}, nullptr},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const auto& arg : c.args) line += arg + " ";
        ChildProcess child(kProgram, c.args);
        if (!c.error) {
            const auto path = child.readLine(ChildProcess::Out, 10s);
            ASSERT_TRUE(path) << line << "; stderr: " << child.text(ChildProcess::Err);
            EXPECT_EQ(path->rfind("/dev/pts/", 0), 0u) << line << *path;
            child.signal(SIGTERM);
            EXPECT_EQ(child.wait(10s), 0) << line;
            continue;
        }
        EXPECT_EQ(child.wait(10s), 2) << line;
        const std::string err = child.text(ChildProcess::Err);
        EXPECT_NE(err.find(c.error), std::string::npos) << line << ": " << err;
        EXPECT_TRUE(child.text(ChildProcess::Out).empty()) << line;
    }
}

TEST(VirtualSensorOptions, AdapterLatencyTakesWholeMillisecondsUpTo255) {
    for (const std::string bad : {"-1", "x", "16ms", "1.5", "256", ""}) {
        ChildProcess child(kProgram, {"--adapter-latency", bad});
        EXPECT_EQ(child.wait(10s), 2) << bad;
        const std::string err = child.text(ChildProcess::Err);
        EXPECT_NE(err.find("--adapter-latency"), std::string::npos) << bad << ": " << err;
        EXPECT_NE(err.find("\"" + bad + "\""), std::string::npos) << bad << ": " << err;
        EXPECT_TRUE(child.text(ChildProcess::Out).empty()) << bad;
    }
}

TEST(VirtualSensorOptions, BadOptionsExitWithStatus2) {
    const std::vector<std::vector<std::string>> cases = {
        {"--address", "0"},
        {"--address"},
        {"--parity", "X"},
        {"--stopbits", "3"},
        {"--string-order", "4"},
        {"--numeric-order", "x"},
        {"--serial", "123456789012345"},
        {"--set", "nothing=1"},
        {"--set", "novalue"},
        {"--dd", "/nonexistent/ModbusEngine.X_V1.xml"},
        {"--adapter-latency"},
        {"--bogus"},
    };
    for (const auto& args : cases) {
        ChildProcess child(kProgram, args);
        EXPECT_EQ(child.wait(10s), 2) << args[0];
        EXPECT_FALSE(child.text(ChildProcess::Err).empty()) << args[0];
        EXPECT_TRUE(child.text(ChildProcess::Out).empty())
            << args[0] << " printed " << child.text(ChildProcess::Out);
    }
}

TEST(VirtualSensorOptions, HelpNamesEveryOption) {
    ChildProcess child(kProgram, {"--help"});
    EXPECT_EQ(child.wait(10s), 0);
    for (const char* option :
         {"--address", "--baud", "--parity", "--stopbits", "--dd", "--type", "--version", "--serial",
          "--string-order", "--numeric-order", "--set", "--turnaround-ms", "--adapter-latency",
          "--next-sensor", "--help", "ModbusEngine.KRV-D1_V2.03.00.xml"})
        EXPECT_NE(child.text(ChildProcess::Out).find(option), std::string::npos) << option;
}
