// The Linux adapter tuning: what it does to the driver's low-latency flag and
// gives back, and the latency it reads from sysfs. Through the seam against a
// fake driver that answers as the kernel's drivers do, and once on a real
// pseudo-terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "TempDir.h"
#include "link/AdapterLatency.h"
#include "link/LowLatencyLinux.h"

namespace {

using Modbus::AdapterLatency;
using Modbus::LatencySource;
using std::chrono::milliseconds;

constexpr int lowLatency = ASYNC_LOW_LATENCY;
// Flags of other owners, which the tuning must leave as they are.
constexpr int otherFlag = ASYNC_SKIP_TEST;
constexpr int laterFlag = ASYNC_SPD_HI;

bool sameApartFromFlags(const serial_struct& a, const serial_struct& b) {
    return a.type == b.type && a.line == b.line && a.port == b.port && a.irq == b.irq &&
           a.xmit_fifo_size == b.xmit_fifo_size && a.custom_divisor == b.custom_divisor &&
           a.baud_base == b.baud_base && a.close_delay == b.close_delay && a.io_type == b.io_type &&
           a.hub6 == b.hub6 && a.closing_wait == b.closing_wait && a.closing_wait2 == b.closing_wait2 &&
           a.iomem_base == b.iomem_base && a.iomem_reg_shift == b.iomem_reg_shift &&
           a.port_high == b.port_high && a.iomap_base == b.iomap_base;
}

// A tty driver's serial_struct as the kernel keeps it. An unprivileged
// TIOCSSERIAL that changes more than the user flags fails with EPERM there,
// so a set that does not hand back the rest as it was read fails here too.
struct FakeDriver {
    bool hasSerialStruct = true;  // false: a pseudo-terminal (ENOTTY), or the port is gone
    bool keepsLowLatency = true;  // false: a driver without set_serial; the call succeeds all the same
    bool refusesSet = false;
    bool readBackFails = false;  // the TIOCGSERIAL right after a set fails, once
    serial_struct state = initial();
    int sets = 0;
    bool failNextGet = false;

    static serial_struct initial() {
        serial_struct s{};
        s.type = PORT_16550A;
        s.line = 3;
        s.baud_base = 24000000;
        s.close_delay = 50;
        s.closing_wait = 3000;
        return s;
    }
};

Modbus::TtyAccess fakeAccess(const std::shared_ptr<FakeDriver>& driver, const std::filesystem::path& sysfs) {
    Modbus::TtyAccess tty = Modbus::systemTty();  // the real file reader, on a fake sysfs tree
    tty.sysfsTty = sysfs;
    tty.getSerial = [driver](int, serial_struct& out) {
        if (!driver->hasSerialStruct || std::exchange(driver->failNextGet, false)) return false;
        out = driver->state;
        return true;
    };
    tty.setSerial = [driver](int, const serial_struct& in) {
        ++driver->sets;
        if (!driver->hasSerialStruct || driver->refusesSet) return false;
        if (!sameApartFromFlags(in, driver->state) || ((in.flags ^ driver->state.flags) & ~ASYNC_USR_MASK)) {
            return false;
        }
        driver->state.flags = driver->keepsLowLatency ? in.flags : (in.flags & ~lowLatency);
        driver->failNextGet = driver->readBackFails;
        return true;
    };
    return tty;
}

// A port as a user names it, a fake sysfs tree beside it, and a driver.
class AdapterTuningLinux : public ::testing::Test {
protected:
    AdapterTuningLinux() {
        std::filesystem::create_directories(dir.path() / "dev");
        port = dir.write("dev/ttyUSB3", "");
        timerFile = (dir.path() / "sys" / "ttyUSB3" / "device" / "latency_timer").string();
    }

    void sysfsShows(const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(timerFile).parent_path());
        dir.write("sys/ttyUSB3/device/latency_timer", text);
    }
    Modbus::AdapterTuning tune(const std::string& name) {
        return Modbus::tuneAdapter(fd, name, fakeAccess(driver, dir.path() / "sys"));
    }
    Modbus::AdapterTuning tune() { return tune(port); }

    TempDir dir;
    std::string port, timerFile;
    std::shared_ptr<FakeDriver> driver = std::make_shared<FakeDriver>();
    const int fd = 42;  // the fake driver ignores it
};

TEST_F(AdapterTuningLinux, SetsTheFlagOnlyWhereItIsOffAndGivesBackOnlyWhatItTurnedOn) {
    struct Case {
        const char* name;
        bool hasSerialStruct, keepsLowLatency, refusesSet, readBackFails;
        int flagsBefore;
        // What tuning does.
        int sets;
        bool lowLatencySet;
        int flagsTuned;
        bool restores;
    };
    const Case cases[] = {
        {"the driver takes the flag", true, true, false, false, otherFlag, 1, true, otherFlag | lowLatency,
         true},
        // The usb-serial core answers 0 for drivers without set_serial.
        {"the driver ignores the flag", true, false, false, false, otherFlag, 1, false, otherFlag, false},
        {"the driver refuses the set", true, true, true, false, otherFlag, 1, false, otherFlag, false},
        // Someone else's flag: not ours to take away.
        {"the flag was set before", true, true, false, false, otherFlag | lowLatency, 0, true,
         otherFlag | lowLatency, false},
        {"no serial_struct (a pseudo-terminal)", false, true, false, false, otherFlag, 0, false, otherFlag,
         false},
        // The set took, so the flag may be there: restore, which looks again.
        {"the read-back fails", true, true, false, true, otherFlag, 1, false, otherFlag | lowLatency, true},
    };
    sysfsShows("1\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        *driver = FakeDriver{};
        driver->hasSerialStruct = c.hasSerialStruct;
        driver->keepsLowLatency = c.keepsLowLatency;
        driver->refusesSet = c.refusesSet;
        driver->readBackFails = c.readBackFails;
        driver->state.flags = c.flagsBefore;

        const auto tuning = tune();
        EXPECT_EQ(driver->sets, c.sets);
        EXPECT_EQ(driver->state.flags, c.flagsTuned);
        EXPECT_TRUE(sameApartFromFlags(driver->state, FakeDriver::initial()));
        ASSERT_TRUE(tuning.latency);
        EXPECT_EQ(*tuning.latency,
                  (AdapterLatency{milliseconds(1), LatencySource::Driver, timerFile, c.lowLatencySet}));
        ASSERT_EQ(static_cast<bool>(tuning.restore), c.restores);
        if (tuning.restore) {
            tuning.restore();
            EXPECT_EQ(driver->state.flags, c.flagsBefore);
        }
    }
}

TEST_F(AdapterTuningLinux, RestoreClearsOnlyItsOwnBitFromTheFlagsAsTheyAreNow) {
    driver->state.flags = otherFlag;
    const auto tuning = tune();
    ASSERT_TRUE(tuning.restore);
    // Changed by someone else while the port was open: theirs to keep.
    driver->state.flags |= laterFlag;
    driver->state.close_delay = 100;
    const int setsBefore = driver->sets;
    tuning.restore();
    EXPECT_EQ(driver->sets, setsBefore + 1);
    EXPECT_EQ(driver->state.flags, otherFlag | laterFlag);
    EXPECT_EQ(driver->state.close_delay, 100);
}

TEST_F(AdapterTuningLinux, RestoreLeavesAlonePortsThatAreGoneOrAlreadyCleared) {
    struct Case {
        const char* name;
        void (*meanwhile)(FakeDriver&);
    };
    const Case cases[] = {
        {"the port is gone", [](FakeDriver& d) { d.hasSerialStruct = false; }},
        {"someone cleared the flag", [](FakeDriver& d) { d.state.flags &= ~lowLatency; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        *driver = FakeDriver{};
        const auto tuning = tune();
        ASSERT_TRUE(tuning.restore);
        c.meanwhile(*driver);
        const int setsBefore = driver->sets;
        EXPECT_NO_THROW(tuning.restore());
        EXPECT_EQ(driver->sets, setsBefore);
    }
}

TEST_F(AdapterTuningLinux, LatencyIsTheSysfsTimerWhenItIsAWholeNumberUpTo255) {
    struct Case {
        const char* name;
        std::optional<std::string> file;  // nullopt: no such file
        std::optional<int> ms;
    };
    const Case cases[] = {
        {"low latency in force", "1\n", 1},
        {"the default", "16\n", 16},
        {"zero", "0\n", 0},
        {"the largest", "255\n", 255},
        {"white space around", " 16 \n", 16},
        {"no file (not an FTDI driver)", std::nullopt, std::nullopt},
        {"empty", "", std::nullopt},
        {"only a newline", "\n", std::nullopt},
        {"not a number", "abc\n", std::nullopt},
        {"out of range", "256\n", std::nullopt},
        {"negative", "-1\n", std::nullopt},
        {"a sign", "+16\n", std::nullopt},
        {"a fraction", "1.5\n", std::nullopt},
        {"a unit after it", "16 ms\n", std::nullopt},
        {"hexadecimal", "0x10\n", std::nullopt},
        {"too large for an int", "99999999999999999999\n", std::nullopt},
        {"two numbers", "1\n16\n", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir.path() / "sys");
        if (c.file) sysfsShows(*c.file);
        const auto latency = tune().latency;
        if (c.ms) {
            ASSERT_TRUE(latency);
            EXPECT_EQ(*latency,
                      (AdapterLatency{milliseconds(*c.ms), LatencySource::Driver, timerFile, true}));
        } else {
            EXPECT_FALSE(latency);
        }
    }
}

TEST_F(AdapterTuningLinux, LatencyWithoutASerialStructStillComesFromSysfs) {
    // The timer is the driver's whatever the ioctl says: report what remains.
    driver->hasSerialStruct = false;
    sysfsShows("16\n");
    const auto tuning = tune();
    ASSERT_TRUE(tuning.latency);
    EXPECT_EQ(*tuning.latency, (AdapterLatency{milliseconds(16), LatencySource::Driver, timerFile, false}));
    EXPECT_FALSE(tuning.restore);
}

TEST_F(AdapterTuningLinux, ByIdSymlinkReadsTheTimerOfTheDeviceItPointsTo) {
    // As udev makes them: relative links in /dev/serial/by-id.
    const auto byId = dir.path() / "dev" / "serial" / "by-id";
    std::filesystem::create_directories(byId);
    const auto link = byId / "usb-Maker_USB-RS485_A1B2C3-if00-port0";
    std::filesystem::create_symlink("../../ttyUSB3", link);
    sysfsShows("1\n");

    const auto latency = tune(link.string()).latency;
    ASSERT_TRUE(latency);
    EXPECT_EQ(latency->where, timerFile);
    EXPECT_EQ(latency->value, milliseconds(1));

    // A link that leads nowhere, and a name that is not there.
    std::filesystem::create_symlink("../../ttyUSB9", byId / "dangling");
    EXPECT_FALSE(tune((byId / "dangling").string()).latency);
    EXPECT_FALSE(tune((dir.path() / "dev" / "ttyUSB8").string()).latency);
}

// The real calls on a real pseudo-terminal: TIOCGSERIAL fails with ENOTTY,
// so nothing is changed and nothing is to be restored.
TEST(AdapterTuningLinuxPty, LeavesAPseudoTerminalAsItWasAndUsable) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0) << std::strerror(errno);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string slaveName = ::ptsname(master);
    const int slave = ::open(slaveName.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0) << slaveName << ": " << std::strerror(errno);
    termios raw{};
    ASSERT_EQ(::tcgetattr(slave, &raw), 0);
    ::cfmakeraw(&raw);
    ASSERT_EQ(::tcsetattr(slave, TCSANOW, &raw), 0);
    termios before{};
    ASSERT_EQ(::tcgetattr(slave, &before), 0);

    const auto tuning = Modbus::tuneAdapter(slave, slaveName);
    EXPECT_FALSE(tuning.latency);
    EXPECT_FALSE(tuning.restore);

    termios after{};
    ASSERT_EQ(::tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(::cfgetispeed(&after), ::cfgetispeed(&before));

    // Bytes still pass from the port to the other side.
    const char sent[] = "\x11\x03\x00\x00\x00\x01";
    ASSERT_EQ(::write(slave, sent, sizeof sent - 1), static_cast<ssize_t>(sizeof sent - 1));
    std::string received;
    while (received.size() < sizeof sent - 1) {
        pollfd p{master, POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 5000), 1) << "nothing arrived";
        char buffer[16];
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        ASSERT_GT(n, 0);
        received.append(buffer, static_cast<std::size_t>(n));
    }
    EXPECT_EQ(received, std::string(sent, sizeof sent - 1));
    ::close(slave);
    ::close(master);
}

}  // namespace
