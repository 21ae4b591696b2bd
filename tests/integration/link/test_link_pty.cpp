// The link through AsioSerialLine against libmodbus as the slave, on a Linux
// pseudo-terminal.

#include <gtest/gtest.h>

#include <optional>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <system_error>

#include "PtyModbusSlave.h"
#include "link/AsioSerialLine.h"
#include "link/PortOpenError.h"
#include "link/Modbus.h"
#include "link/RtuCodec.h"

namespace {

using namespace std::chrono_literals;
using Bytes = PtyModbusSlave::Bytes;
using Regs = std::vector<std::uint16_t>;
using Reason = Modbus::BadReplyError::Reason;

// Generous for a loaded CI machine; timing precision is the benchmark's job.
constexpr double TIMEOUT = 0.2;

// Fixture for every link test. Each test gets its own PtyModbusSlave on a pseudo-terminal. Modbus
// is configured for that slave as address 17, 19200 baud, even parity. The fixture also counts how
// many serial lines the Modbus layer opens.
class PtyLink : public testing::Test {
protected:
    void SetUp() override {
        // Any line left open by an earlier test is closed first, so the next request has to open a
        // new line through this fixture's counting factory, and linesMade starts from zero.
        Modbus::closeAllConnections();
        // Every line the Modbus layer opens now passes through this lambda. Tests that change
        // baud, parity or byte order can then assert linesMade == 1, which proves the open port
        // was reconfigured rather than reopened.
        Modbus::setLineFactory([this](const std::string& name) {
            ++linesMade;
            return Modbus::makeAsioSerialLine(name);
        });
        // Only configures; no port is opened until the first Read or Write.
        use(17, 19200, "E");
    }
    void TearDown() override {
        // Connections are closed before the factory is cleared, so no open line outlives the
        // fixture whose path it uses.
        Modbus::closeAllConnections();
        // The factory lambda captures this, so it is cleared before the fixture is destroyed; a
        // later user of the factory would otherwise call into a dead object.
        Modbus::setLineFactory(nullptr);
    }
    // Reconfigures the Modbus layer on the current slave's path. The timeout is always TIMEOUT
    // (0.2 s), which the error messages show as 200 ms.
    void use(int slaveAddress, int baud, const char* parity, int byteorder = 3, StopBitsValue stopbits = 1) {
        Modbus::Config(server->path(), slaveAddress, baud, parity, stopbits, byteorder, TIMEOUT);
    }

    // A member initializer runs when the fixture is constructed, before SetUp, so SetUp can
    // already read the slave's path.
    std::unique_ptr<PtyModbusSlave> server = std::make_unique<PtyModbusSlave>();
    int linesMade = 0;
};

// Each value is written and read back under every byte-order code 0 to 3. 0.12999999523162842 and
// -1.25 x 2^100 are both exact 32-bit float values, so equality holds after a float round trip.
// 4294967295 is the largest uint32.
TEST_F(PtyLink, TypedValuesRoundTripUnderEveryByteOrder) {
    const struct {
        const char* type;
        ParamValue value;
    } values[] = {
        {"float", 0.12999999523162842},
        {"float", std::ldexp(-1.25, 100)},
        {"int32", std::int64_t{-2}},
        {"uint32", std::int64_t{4294967295}},
        {"uint32", std::int64_t{0x12345678}},
    };
    // Only the configuration changes between codes, so all four passes share one open line
    // (checked by linesMade at the end).
    for (int code = 0; code < 4; ++code) {
        use(17, 19200, "E", code);
        for (const auto& [type, value] : values) {
            Modbus::Write(type, 300, 0, value);
            EXPECT_EQ(Modbus::Read(type, 300, 0), value) << type << " " << toText(value) << " code " << code;
        }
    }
    // The peer's own register map shows where the halves went.
    use(17, 19200, "E", 3);
    // Under code 3, 0x12345678 lands as 0x5678 at register 400 and 0x1234 at 401: the low word
    // sits at the lower address.
    Modbus::Write("uint32", 400, 0, std::int64_t{0x12345678});
    EXPECT_EQ(server->getRegister(400), 0x5678);
    EXPECT_EQ(server->getRegister(401), 0x1234);
    // The same two registers read under code 0 give 0x56781234. Code 0 takes register 400 as the
    // high word, so the words are swapped relative to code 3 while the bytes inside each word stay
    // in place.
    use(17, 19200, "E", 0);
    EXPECT_EQ(Modbus::Read("uint32", 400, 0), ParamValue(std::int64_t{0x56781234}));
    EXPECT_EQ(linesMade, 1);
}

TEST_F(PtyLink, StringsRawdataAndOneRegisterValues) {
    // Registers 101 = 0x1234 and 102 = 0 read as a 4-byte string give 12 34 00 00. Each register
    // yields its high byte first.
    server->setRegister(101, 0x1234);
    server->setRegister(102, 0x0000);
    EXPECT_EQ(Modbus::Read("string", 101, 4), ParamValue(std::string("\x12\x34\0\0", 4)));

    // Size 15 covers 8 registers (16 bytes), so the read returns "KRV-1234" followed by 8 zero
    // bytes. The unwritten tail comes back as NULs.
    Modbus::Write("string", 200, 15, std::string("KRV-1234"));
    EXPECT_EQ(Modbus::Read("string", 200, 15), ParamValue(std::string("KRV-1234\0\0\0\0\0\0\0\0", 16)));
    // 'K' (0x4B) is in the high byte and 'R' (0x52) in the low byte of the first register.
    EXPECT_EQ(server->getRegister(200), 0x4B52);

    // The rawdata size counts bytes rounded up to whole registers: a size of 5 reads the 3
    // registers written.
    Modbus::Write("rawdata", 250, 0, Regs{1, 0xFFFF, 3});
    EXPECT_EQ(Modbus::Read("rawdata", 250, 5), ParamValue(Regs{1, 0xFFFF, 3}));

    Modbus::Write("uint16", 260, 0, std::int64_t{65535});
    EXPECT_EQ(Modbus::Read("uint16", 260, 0), ParamValue(std::int64_t{65535}));

    // The largest requests either way.
    Modbus::Write("rawdata", 0, 0, Regs(123, 0xA5A5));
    // A 250-byte read asks for 125 registers, the Modbus maximum for one read request. The write
    // just above sends 123, the maximum for one write of multiple registers.
    EXPECT_EQ(std::get<Regs>(Modbus::Read("rawdata", 0, 250)).size(), 125u);
}

// A request to an address the slave does not serve simply goes unanswered and ends as a timeout.
// Switching back to 17 on the same line then works at once.
TEST_F(PtyLink, AnotherSlaveAddressTimesOutAndTheRightOneStillAnswers) {
    use(5, 19200, "E");
    try {
        Modbus::Read("uint16", 1, 1);
        FAIL() << "slave 5 answered";
    } catch (const Modbus::TimeoutError& e) {
        EXPECT_STREQ(e.what(), "no reply from slave 5 within 200 ms");
    }
    use(17, 19200, "E");
    server->setRegister(1, 77);
    EXPECT_EQ(Modbus::Read("uint16", 1, 1), ParamValue(std::int64_t{77}));
}

// Register 5000 lies outside the slave's map, so the slave replies with Modbus exception 2. The
// error carries that code and a text, and the line stays usable afterwards.
TEST_F(PtyLink, TheSlaveReportsAnUnmappedRegister) {
    try {
        Modbus::Read("uint16", 5000, 1);
        FAIL() << "read beyond the map accepted";
    } catch (const Modbus::DeviceExceptionError& e) {
        EXPECT_EQ(e.code, 2);
        EXPECT_STREQ(e.what(), "slave 17 answered with exception 2 (illegal data address)");
    }
    EXPECT_NO_THROW(Modbus::Read("uint16", 1, 1));
}

TEST_F(PtyLink, BaudRateAndParityChangeOnTheOpenPort) {
    // The old slave is destroyed before the new one is created. No line has been opened yet,
    // because SetUp only configured, so the single line counted below is for the new
    // pseudo-terminal.
    server.reset();
    server = std::make_unique<PtyModbusSlave>(PtyModbusSlave::Options{.baudrate = 9600, .parity = 'O'});
    server->setRegister(1, 9);
    const struct {
        int baud;
        const char* parity;
        int stopbits;
        bool answers;
    } sweep[] = {{19200, "E", 1, false}, {9600, "E", 1, false}, {9600, "N", 1, false},
                 {9600, "O", 1, true},   {1200, "O", 1, false}, {9600, "O", 2, true}};
    // Only the rows at 9600 baud with odd parity expect a reply, with one or two stop bits. Every
    // mismatch of baud or parity is expected to time out.
    for (const auto& c : sweep) {
        use(17, c.baud, c.parity, 3, c.stopbits);
        if (c.answers)
            EXPECT_EQ(Modbus::Read("uint16", 1, 1), ParamValue(std::int64_t{9})) << c.baud << c.parity;
        else
            EXPECT_THROW(Modbus::Read("uint16", 1, 1), Modbus::TimeoutError) << c.baud << c.parity;
    }
    // All six settings were applied to the one open line.
    EXPECT_EQ(linesMade, 1);
}

TEST_F(PtyLink, AnEchoingAdapterDoesNotBreakTransactions) {
    // The filter puts the request in front of the reply, as an adapter that echoes what it sends.
    // The read still returns -5, so the echoed request bytes are not taken as the reply.
    server->setReplyFilter([](const Bytes& request, const Bytes& reply) {
        Bytes wire = request;
        wire.insert(wire.end(), reply.begin(), reply.end());
        return wire;
    });
    Modbus::Write("int32", 10, 0, std::int64_t{-5});
    EXPECT_EQ(Modbus::Read("int32", 10, 0), ParamValue(std::int64_t{-5}));
}

// ---- Bad input: each is one clear failure, and the line stays usable. ----

TEST_F(PtyLink, APortThatDoesNotExist) {
    // The error names the path, the system's reason, and a hint. A later configuration with a
    // valid path opens normally.
    Modbus::Config("/dev/no-such-tty", 17, 19200, "E", 1, 3, TIMEOUT);
    try {
        Modbus::Read("uint16", 1, 1);
        FAIL() << "opened a missing port";
    } catch (const Modbus::PortError& e) {
        EXPECT_STREQ(e.what(),
                     "cannot open /dev/no-such-tty: No such file or directory. There is no such port (unplugged?).");
    }
    use(17, 19200, "E");
    EXPECT_NO_THROW(Modbus::Read("uint16", 1, 1));
}

// What a user without the right is told: to join the group that may use
// the port, or, where no group may, to ask for access.
TEST_F(PtyLink, APortWithoutPermission) {
    const std::string path = server->path();
    const std::string denied = "cannot open " + path + ": Permission denied. ";
    const std::string noGroup = denied + "Your user may not read and write " + path + ": ask an administrator for access.";
    // Mode 0 leaves no permission bits at all, so no group may use the port and the message is the
    // one asking for access.
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    // A non-root user is refused by the kernel directly; root bypasses the permission bits, hence
    // the child process below.
    if (::geteuid() != 0) {
        try {
            Modbus::Read("uint16", 1, 1);
            FAIL() << "opened a port without permission";
        } catch (const Modbus::PortError& e) {
            EXPECT_EQ(e.what(), noGroup);
        }
        return;
    }
    // Root opens anything: try as an unprivileged user in a child process.
    // This process has threads (the slave's), so the child makes only
    // async-signal-safe calls (anything that allocates may wait for a lock a
    // thread held at the fork, for ever); it sends back the open's errno, and
    // the message is made here as the line makes it.
    const auto openAsNobody = [&path] {
        // The pipe carries one int from child to parent: 0 for a successful open, the errno of a
        // failed open, or -1 if privileges could not be dropped.
        int pipeFds[2];
        if (::pipe(pipeFds) != 0) return std::string("pipe failed");
        const pid_t child = ::fork();
        if (child < 0) return std::string("fork failed");
        if (child == 0) {
            ::close(pipeFds[0]);
            int error = -1;  // could not drop privileges
            // Supplementary groups and the gid are dropped before the uid, because once the uid is
            // unprivileged the process may no longer change its groups.
            if (::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0) {
                // O_NOCTTY keeps the terminal from becoming the child's controlling terminal, and
                // O_NONBLOCK keeps open from waiting on the line.
                const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
                error = fd >= 0 ? 0 : errno;
            }
            // _exit skips atexit handlers and stdio flushing, which would not be async-signal-safe
            // in this forked copy of a threaded process.
            [[maybe_unused]] const auto n = ::write(pipeFds[1], &error, sizeof error);
            ::_exit(0);
        }
        ::close(pipeFds[1]);
        // -2 stays if the read returns nothing, for example when the child died before writing.
        int error = -2;
        [[maybe_unused]] const auto n = ::read(pipeFds[0], &error, sizeof error);
        ::close(pipeFds[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        if (error == -1) return std::string("SKIP cannot drop privileges");
        if (error == 0) return std::string("opened");
        if (error < 0) return std::string("the child said nothing");
        // The expected text is built with the same openFailureMessage call, using the child's
        // errno and its standard message.
        return Modbus::openFailureMessage(path, error, std::error_code(error, std::generic_category()).message());
    };
    std::string outcome = openAsNobody();
    // substr(5) drops the "SKIP " prefix, leaving the reason.
    if (outcome.starts_with("SKIP")) GTEST_SKIP() << outcome.substr(5);
    EXPECT_EQ(outcome, noGroup);

    // As Debian's serial ports are: the group dialout may read and write.
    const group* dialout = ::getgrnam("dialout");
    if (!dialout) GTEST_SKIP() << "no group dialout on this machine";
    // uid -1 leaves the owner unchanged. Only the group becomes dialout, and mode 0660 gives that
    // group read and write. The unprivileged child is still not a member, so open fails again, but
    // the message now names the group to join.
    ASSERT_EQ(::chown(path.c_str(), static_cast<uid_t>(-1), dialout->gr_gid), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0660), 0);
    EXPECT_EQ(openAsNobody(), denied + "The port belongs to the group dialout: join it with "
                                       "sudo usermod -aG dialout $USER, then log out and in again.");
}

TEST_F(PtyLink, ABaudRateThePortCannotTake) {
    // The first read opens the line at a working rate.
    Modbus::Read("uint16", 1, 1);
    // 12345 is not a rate the terminal accepts, so setting it fails with EINVAL. The message names
    // the rate and the port.
    use(17, 12345, "E");
    try {
        Modbus::Read("uint16", 1, 1);
        FAIL() << "baud rate 12345 accepted";
    } catch (const Modbus::PortError& e) {
        EXPECT_EQ(e.what(), "cannot set baud rate 12345 on " + server->path() + ": Invalid argument");
    }
    use(17, 19200, "E");
    EXPECT_NO_THROW(Modbus::Read("uint16", 1, 1));
    // The failed rate did not make the layer reopen: the same line serves the next good
    // configuration.
    EXPECT_EQ(linesMade, 1);
}

TEST_F(PtyLink, GarbledAndPartialReplies) {
    const struct {
        const char* name;
        PtyModbusSlave::ReplyFilter filter;
        // An empty reason means the case must end in a timeout instead of a bad-reply error.
        std::optional<Reason> reason;  // none: a timeout
    } cases[] = {
        // A frame whose length cannot be known is judged once the time is up.
        {"garbage", [](const Bytes&, const Bytes&) { return Bytes{0x11, 0x42, 0x99, 0x07, 0x00, 0x13}; },
         Reason::Crc},
        {"cut off", [](const Bytes&, const Bytes& reply) { return Bytes(reply.begin(), reply.end() - 2); },
         Reason::TooShort},
        {"bad CRC",
         [](const Bytes&, const Bytes& reply) {
             Bytes bad = reply;
             // Flipping one bit of the payload keeps the length right but breaks the CRC.
             bad[3] ^= 0x40;
             return bad;
         },
         Reason::Crc},
        {"wrong slave",
         [](const Bytes&, const Bytes& reply) {
             // The CRC is stripped, the address changed to 18, and a new CRC appended low byte
             // first as RTU frames carry it. The result is a valid frame for another slave.
             Bytes other(reply.begin(), reply.end() - 2);
             other[0] = 18;
             const std::uint16_t crc = Rtu::crc16(other);
             other.push_back(static_cast<std::uint8_t>(crc & 0xFF));
             other.push_back(static_cast<std::uint8_t>(crc >> 8));
             return other;
         },
         std::nullopt},
    };
    server->setRegister(1, 4321);
    for (const auto& c : cases) {
        server->setReplyFilter(c.filter);
        try {
            Modbus::Read("uint16", 1, 1);
            ADD_FAILURE() << c.name << " accepted";
        } catch (const Modbus::BadReplyError& e) {
            EXPECT_EQ(std::optional(e.reason), c.reason) << c.name << ": " << e.what();
        } catch (const Modbus::TimeoutError& e) {
            // An intact frame of another slave answers another request (a
            // late reply): it is dropped, and this one's never came.
            EXPECT_EQ(c.reason, std::nullopt) << c.name << ": " << e.what();
        }
        // After each kind of failure the filter is removed and a normal read must return 4321, so
        // no bytes left from the bad reply spoil the next transaction.
        server->setReplyFilter(nullptr);
        EXPECT_EQ(Modbus::Read("uint16", 1, 1), ParamValue(std::int64_t{4321})) << "after " << c.name;
    }
}

TEST_F(PtyLink, AReplyThatComesLateFailsAndIsNotTakenByTheNextRead) {
    // A 30 ms timeout against a 150 ms reply delay makes the first read fail for certain.
    Modbus::Config(server->path(), 17, 19200, "E", 1, 3, 0.03);
    server->setRegister(1, 111);
    server->setReplyDelay(150ms);
    try {
        Modbus::Read("uint16", 1, 1);
        FAIL() << "late reply accepted";
    } catch (const Modbus::TimeoutError& e) {
        EXPECT_STREQ(e.what(), "no reply from slave 17 within 30 ms");
    }
    // The late reply (111) reaches the port before the next request.
    ASSERT_TRUE(server->waitForReplies(1, 5s));
    server->setReplyDelay(0ms);
    server->setRegister(1, 222);
    Modbus::Config(server->path(), 17, 19200, "E", 1, 3, TIMEOUT);
    EXPECT_EQ(Modbus::Read("uint16", 1, 1), ParamValue(std::int64_t{222}));
}

TEST_F(PtyLink, DisconnectAndReopen) {
    Modbus::Read("uint16", 1, 1);
    Modbus::disconnectInstrument();
    // A second disconnect with nothing open must be harmless.
    Modbus::disconnectInstrument();
    EXPECT_NO_THROW(Modbus::Read("uint16", 1, 1));
    // The read after the disconnect opened a second line through the factory.
    EXPECT_EQ(linesMade, 2);
}

}  // namespace
