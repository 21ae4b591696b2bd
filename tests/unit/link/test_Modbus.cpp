/*
 * These tests drive the Modbus link entirely through its static functions, with serial lines
 * swapped for fakes. The Link fixture installs a line factory that gives each port name its own
 * FakeWire, and one FakeSlave at address 17 answers on all of them. A Read or Write opens or
 * reuses the connection for the configured port, reconfigures it when the line settings differ,
 * sends a request and waits for a reply. Config only stores settings; they are checked at the next
 * Read or Write, before any line is made. The PortList fixture covers port enumeration, virtual
 * ports and their own factories.
 */
#include "link/Modbus.h"

#include <gtest/gtest.h>

#include <cmath>

#include "FakeLine.h"
#include "LogCapture.h"

namespace {

using Regs = std::vector<std::uint16_t>;
using Reason = Modbus::BadReplyError::Reason;

// Taken before any test runs, whatever order the tests run in.
const Modbus::Settings settingsAtStart = Modbus::currentSettings();

// Uses the snapshot because every Link test's SetUp calls Config, so reading the settings here
// would show the fixture's values instead of the defaults.
TEST(ModbusSettings, StartValues) {
    EXPECT_EQ(settingsAtStart.comport, "COM8");
    EXPECT_EQ(settingsAtStart.MBadress, 247);
    EXPECT_EQ(settingsAtStart.baudrate, 19200);
    EXPECT_EQ(settingsAtStart.parity, "E");
    EXPECT_EQ(settingsAtStart.stopbits, StopBitsValue(1));
    EXPECT_EQ(settingsAtStart.byteorder, 3);
    EXPECT_EQ(settingsAtStart.MBTimeout, 0.04);
}

// Every port name gets its own wire; a slave with a register map answers on
// all of them.
class Link : public testing::Test {
protected:
    // Keyed by port name and kept for the whole test, so opens, closes and configure calls add up
    // across reconnects; FakeLine gets a shared_ptr to the same wire the test inspects.
    std::map<std::string, std::shared_ptr<FakeWire>> wires;
    FakeSlave slave{17, {}};
    // Counts factory calls; a zero proves that no line was created, for example when validation
    // fails or when only Config was called.
    int linesMade = 0;

    // Earlier connections are closed first because the link's connections are global and would
    // otherwise carry over between tests; the final Config matches the slave's address 17.
    void SetUp() override {
        Modbus::closeAllConnections();
        Modbus::setLineFactory([this](const std::string& name) {
            ++linesMade;
            return std::make_unique<FakeLine>(name, wireOf(name));
        });
        Modbus::Config("FAKE", 17, 19200, "E", 1, 3, 0.04);
    }
    // Connections are closed before the factory is cleared, and clearing it drops the lambda that
    // captures this fixture.
    void TearDown() override {
        Modbus::closeAllConnections();
        Modbus::setLineFactory(nullptr);
    }

    // Returns the map slot itself, so a test can replace the wire's contents in place while open
    // lines keep pointing at the same object.
    std::shared_ptr<FakeWire>& wireOf(const std::string& name) {
        auto& w = wires[name];
        if (!w) {
            w = std::make_shared<FakeWire>();
            // The default answers like a live slave; tests replace respond with nullptr, an empty
            // reply, an echo or a corrupted reply to produce each kind of failure.
            w->respond = [this](const Bytes& r) { return slave.answer(r); };
        }
        return w;
    }
    FakeWire& wire() { return *wireOf("FAKE"); }
    void useByteOrder(int code) { Modbus::Config("FAKE", 17, 19200, "E", 1, code, 0.04); }
    // Quantity field of the last request sent.
    int lastQuantity() { return (wire().written.back()[4] << 8) | wire().written.back()[5]; }
};

// Config stores even nonsense values without opening anything; an unopenable port shows up only at
// the first Read, as a PortError of the form "cannot open <port>: <reason>".
TEST_F(Link, ConfigChecksNothingAndDoesNoIo) {
    wireOf("NOWHERE")->openError = "No such file or directory";
    Modbus::Config("NOWHERE", 0, -5, "X", std::string("Not valid!"), 9, -1.0);
    EXPECT_EQ(linesMade, 0);
    const Modbus::Settings s = Modbus::currentSettings();
    EXPECT_EQ(s.comport, "NOWHERE");
    EXPECT_EQ(s.parity, "X");
    EXPECT_EQ(s.stopbits, StopBitsValue(std::string("Not valid!")));

    // Valid settings are restored first, because invalid ones would be rejected before the port is
    // opened and the open error would never be reached.
    Modbus::Config("NOWHERE", 17, 19200, "E", 1, 3, 0.04);
    try {
        Modbus::Read("uint16", 1, 1);
        FAIL() << "read on a missing port";
    } catch (const Modbus::PortError& e) {
        EXPECT_STREQ(e.what(), "cannot open NOWHERE: No such file or directory");
    }
}

// The count is in characters, two per register, so the read asks for ceil(count/2) registers: 15
// gives 8 registers and 16 characters, and 1 gives 1 register and 2 characters.
TEST_F(Link, StringReadsAskForHalfTheCountRoundedUpAndReturnEveryCharacter) {
    for (int i = 0; i < 8; ++i) slave.registers[100 + i] = static_cast<std::uint16_t>(0x4100 + i);
    const struct {
        int count, registers;
        std::size_t characters;
    } cases[] = {{14, 7, 14}, {15, 8, 16}, {1, 1, 2}};
    for (const auto& c : cases) {
        const auto text = std::get<std::string>(Modbus::Read("string", 100, c.count));
        EXPECT_EQ(lastQuantity(), c.registers) << "count " << c.count;
        EXPECT_EQ(text.size(), c.characters) << "count " << c.count;
    }
    // Taking this snapshot lets the final check prove that both rejected reads were refused
    // without sending any request.
    const std::size_t sent = wire().written.size();
    EXPECT_THROW(Modbus::Read("string", 100, 0), Modbus::InvalidArgumentError);
    EXPECT_THROW(Modbus::Read("string", 100, 251), Modbus::InvalidArgumentError);  // 126 registers
    EXPECT_EQ(wire().written.size(), sent);
}

// Apart from string, the count does not decide the register quantity; the tests show rawdata
// asking for 3 registers at count 5, which is also ceil(5/2), and every type using function code
// 3.
TEST_F(Link, RegistersPerTypeWhateverTheCount) {
    const std::pair<const char*, int> cases[] = {{"float", 2}, {"int32", 2}, {"uint32", 2}, {"Float", 1},
                                                 {"uint16", 1}, {"choose", 1}, {"rawdata", 3}};
    for (const auto& [type, registers] : cases) {
        Modbus::Read(type, 10, 5);
        EXPECT_EQ(lastQuantity(), registers) << type;
        EXPECT_EQ(wire().written.back()[1], 3) << type;
    }
}

// Each register gives its high byte and then its low byte as characters, keeping NUL and 0xFF:
// count 6 reads registers 7 to 9 and returns 12 34 00 00 FF 20.
TEST_F(Link, StringBytesMapOneToOneWithNulsKept) {
    slave.registers = {{7, 0x1234}, {8, 0x0000}, {9, 0xFF20}};
    EXPECT_EQ(std::get<std::string>(Modbus::Read("string", 7, 2)), std::string("\x12\x34"));
    EXPECT_EQ(std::get<std::string>(Modbus::Read("string", 8, 2)), std::string(2, '\0'));
    // The length argument is needed because the embedded NULs would end a plain C-string
    // constructor early.
    EXPECT_EQ(std::get<std::string>(Modbus::Read("string", 7, 6)), std::string("\x12\x34\0\0\xFF ", 6));
}

// Under code 3 the low word goes to the lower address: 0x12345678 becomes 0x5678 at 200 and 0x1234
// at 201. Code 0 reads the first register as the high word, so the same registers give 0x56781234.
TEST_F(Link, Uint32UnderCode3PutsTheLowHalfFirst) {
    useByteOrder(3);
    Modbus::Write("uint32", 200, 0, std::int64_t{0x12345678});
    EXPECT_EQ(slave.registers[200], 0x5678);
    EXPECT_EQ(slave.registers[201], 0x1234);
    EXPECT_EQ(std::get<std::int64_t>(Modbus::Read("uint32", 200, 0)), 0x12345678);
    useByteOrder(0);
    EXPECT_EQ(std::get<std::int64_t>(Modbus::Read("uint32", 200, 0)), 0x56781234);
}

TEST_F(Link, WideTypesRoundTripUnderEveryCode) {
    const struct {
        const char* type;
        ParamValue value;
    } values[] = {
        {"float", 0.12999999523162842},  // a float value, exact after widening
        {"float", std::ldexp(-1.25, 100)},
        {"int32", std::int64_t{-2}},
        {"int32", std::int64_t{-2147483648}},
        {"uint32", std::int64_t{4294967295}},
        {"uint32", std::int64_t{0x01020304}},
    };
    for (int code = 0; code < 4; ++code) {
        useByteOrder(code);
        for (const auto& [type, value] : values) {
            Modbus::Write(type, 300, 0, value);
            // Comparing the whole ParamValue also checks the alternative it holds: floats come
            // back as double, and the 32-bit integer types come back as int64.
            EXPECT_EQ(Modbus::Read(type, 300, 0), value) << type << " " << toText(value) << " code " << code;
        }
    }
    // Where the bytes land is fixed by the code, for floats too: 1.0f = 3F 80 00 00.
    const Regs expected[] = {{0x3F80, 0x0000}, {0x0000, 0x803F}, {0x803F, 0x0000}, {0x0000, 0x3F80}};
    for (int code = 0; code < 4; ++code) {
        useByteOrder(code);
        Modbus::Write("float", 400, 0, 1.0);
        // Tracing 3F 80 00 00 through the expected table: code 0 keeps the bytes as they are, code
        // 1 reverses all four, code 2 swaps the bytes inside each word, and code 3 swaps the two
        // words.
        EXPECT_EQ((Regs{slave.registers[400], slave.registers[401]}), expected[code]) << "code " << code;
    }
}

// Even one register is written with function 16. The frame holds slave 0x11 (17), function 0x10,
// address 0x0064, quantity 1, byte count 2, data 12 34, and then the CRC that withCrc appends.
TEST_F(Link, OneRegisterWriteIsFunction16WithQuantityOne) {
    Modbus::Config("FAKE", 17, 19200, "E", 1, 3, 0.04);
    Modbus::Write("uint16", 0x0064, 0, std::int64_t{0x1234});
    EXPECT_EQ(wire().written.back(), withCrc({0x11, 0x10, 0x00, 0x64, 0x00, 0x01, 0x02, 0x12, 0x34}));
    EXPECT_EQ(std::get<std::int64_t>(Modbus::Read("uint16", 0x64, 0)), 0x1234);
}

// Rawdata writes exactly as many registers as the vector holds. A string is padded with NULs up to
// count bytes, so "AB" at count 6 fills 3 registers. Each of the rejected writes fails before any
// byte is sent.
TEST_F(Link, RawdataIsWrittenAsARegisterRunAndStringsArePadded) {
    Modbus::Write("rawdata", 50, 0, Regs{1, 2, 0xFFFF});
    EXPECT_EQ(lastQuantity(), 3);
    EXPECT_EQ(Modbus::Read("rawdata", 50, 6), ParamValue(Regs{1, 2, 0xFFFF}));

    Modbus::Write("string", 60, 6, std::string("AB"));
    EXPECT_EQ(lastQuantity(), 3);
    EXPECT_EQ(Modbus::Read("string", 60, 6), ParamValue(std::string("AB\0\0\0\0", 6)));

    const std::size_t sent = wire().written.size();
    EXPECT_THROW(Modbus::Write("string", 60, 6, std::string("ABCDEFG")), Modbus::InvalidArgumentError);
    EXPECT_THROW(Modbus::Write("int32", 60, 0, std::string("1.5")), Modbus::InvalidArgumentError);
    EXPECT_THROW(Modbus::Write("rawdata", 60, 0, Regs(124)), Modbus::InvalidArgumentError);
    EXPECT_EQ(wire().written.size(), sent);
}

// One open serves all four reads. The line is reconfigured only when baud, parity or stop bits
// change; byte order and timeout never reach the line, so configured ends with only two entries.
TEST_F(Link, SettingsChangeOnTheOpenLineOnlyWhenTheyDiffer) {
    Modbus::Read("uint16", 1, 1);
    Modbus::Read("uint16", 1, 1);
    Modbus::Config("FAKE", 17, 9600, "N", 2, 3, 0.04);
    Modbus::Read("uint16", 1, 1);
    Modbus::Config("FAKE", 17, 9600, "N", 2, 0, 0.1);  // only the byte order and timeout differ
    Modbus::Read("uint16", 1, 1);
    EXPECT_EQ(wire().opens, 1);
    EXPECT_EQ(wire().closes, 0);
    using P = Modbus::Parity;
    EXPECT_EQ(wire().configured,
              (std::vector<Modbus::LineSettings>{{19200, P::Even, 1}, {9600, P::None, 2}}));
}

// A 0.04 s timeout is reported as 40 ms. The failed read keeps both the new settings and the open
// line, so the next read to slave 17 reuses that line without a second open.
TEST_F(Link, AFailureLeavesTheConnectionOpenAndTheSettingsAlone) {
    Modbus::Config("FAKE", 5, 19200, "O", 1, 3, 0.04);  // slave 5 is not there
    try {
        Modbus::Read("uint16", 1, 1);
        FAIL() << "silence accepted";
    } catch (const Modbus::TimeoutError& e) {
        EXPECT_STREQ(e.what(), "no reply from slave 5 within 40 ms");
    }
    const Modbus::Settings s = Modbus::currentSettings();
    EXPECT_EQ(s.MBadress, 5);
    EXPECT_EQ(s.parity, "O");
    EXPECT_TRUE(wire().open);
    Modbus::Config("FAKE", 17, 19200, "O", 1, 3, 0.04);
    EXPECT_NO_THROW(Modbus::Read("uint16", 1, 1));
    EXPECT_EQ(wire().opens, 1);
}

// The refused baud rate gives a PortError but leaves the line open. Two configure entries in the
// end mean the 19200 settings were sent again, even though they match the ones applied at the
// first open.
TEST_F(Link, ASettingThePortRefusesIsAppliedAgainNextTime) {
    Modbus::Read("uint16", 1, 1);
    wire().configureError = "Invalid argument";
    Modbus::Config("FAKE", 17, 12345, "E", 1, 3, 0.04);
    EXPECT_THROW(Modbus::Read("uint16", 1, 1), Modbus::PortError);
    EXPECT_TRUE(wire().open);
    wire().configureError.reset();
    Modbus::Config("FAKE", 17, 19200, "E", 1, 3, 0.04);
    Modbus::Read("uint16", 1, 1);
    // The refused attempt may have changed part of the line: set it again.
    EXPECT_EQ(wire().configured.size(), 2u);
    EXPECT_EQ(wire().opens, 1);
}

// Validation runs at each Read or Write, not at Config. It is case-sensitive for parity and
// rejects a stop-bits string even when it reads "1". The settings still stay stored, as the parity
// check after each case shows, and no line is ever made.
TEST_F(Link, SettingsTheLinkCannotUseFailBeforeAnythingIsSent) {
    struct Bad {
        std::string parity;
        StopBitsValue stopbits;
        int baudrate, slaveAddress, byteorder;
        double timeout;
        const char* type;
        const char* text;
    };
    const Bad cases[] = {
        {"X", 1, 19200, 17, 3, 0.04, "uint16", "parity \"X\" is not one of E, N and O"},
        {"e", 1, 19200, 17, 3, 0.04, "uint16", "parity \"e\" is not one of E, N and O"},
        {"E", 3, 19200, 17, 3, 0.04, "uint16", "stop bits 3 are not 1 or 2"},
        {"E", std::string("Not valid!"), 19200, 17, 3, 0.04, "uint16", "stop bits \"Not valid!\" are not 1 or 2"},
        {"E", std::string("1"), 19200, 17, 3, 0.04, "uint16", "stop bits \"1\" are not 1 or 2"},
        {"E", 1, 0, 17, 3, 0.04, "uint16", "baud rate 0 is not a positive number"},
        {"E", 1, 19200, 0, 3, 0.04, "uint16", "slave address 0 is outside 1 to 247"},
        {"E", 1, 19200, 17, 4, 0.04, "float", "byte-order code 4 is not one of 0 to 3"},
        {"E", 1, 19200, 17, 3, -1.0, "uint16", "timeout -1.0 s is not between 0 and 86400"},
    };
    for (const Bad& c : cases) {
        Modbus::Config("FAKE", c.slaveAddress, c.baudrate, c.parity, c.stopbits, c.byteorder, c.timeout);
        // Read and Write must reject with the same text, so both paths run the same checks.
        for (bool write : {false, true}) {
            try {
                if (write) Modbus::Write(c.type, 1, 1, std::int64_t{1});
                else Modbus::Read(c.type, 1, 1);
                ADD_FAILURE() << c.text << ": accepted";
            } catch (const Modbus::InvalidArgumentError& e) {
                EXPECT_STREQ(e.what(), c.text);
            }
        }
        EXPECT_EQ(Modbus::currentSettings().parity, c.parity);
    }
    EXPECT_EQ(linesMade, 0);
    // A byte-order code matters only to the 32-bit types.
    Modbus::Config("FAKE", 17, 19200, "E", 1, 4, 0.04);
    EXPECT_NO_THROW(Modbus::Read("string", 1, 2));
}

// Connections are kept per port name, so OTHER stays open while FAKE is closed. The reopened FAKE
// line gets its settings again although they did not change, and a disconnect that succeeds writes
// nothing to the log.
TEST_F(Link, DisconnectClosesOnlyTheCurrentPortAndTheNextReadReopens) {
    Modbus::Config("OTHER", 17, 19200, "E", 1, 3, 0.04);
    Modbus::Read("uint16", 1, 1);
    Modbus::Config("FAKE", 17, 19200, "E", 1, 3, 0.04);
    Modbus::Read("uint16", 1, 1);
    LogCapture log;
    Modbus::disconnectInstrument();
    EXPECT_EQ(wire().closes, 1);
    EXPECT_TRUE(wireOf("OTHER")->open);
    Modbus::Read("uint16", 1, 1);
    EXPECT_EQ(wire().opens, 2);
    EXPECT_EQ(wire().configured.size(), 2u);  // a reopened line gets its settings again
    EXPECT_EQ(log.text(), "");
}

// Calling it twice on a port never opened still creates no line and logs nothing.
TEST_F(Link, DisconnectOfANeverOpenedPortDoesNothingAndLogsNothing) {
    LogCapture log;
    Modbus::Config("NEVER", 17, 19200, "E", 1, 3, 0.04);
    Modbus::disconnectInstrument();
    Modbus::disconnectInstrument();
    EXPECT_EQ(linesMade, 0);
    EXPECT_EQ(log.text(), "");
}

// A close failure is logged with the prefix "Error disconnecting instrument: " and is not thrown.
// The connection is dropped anyway, so the next read asks the factory for a second line.
TEST_F(Link, DisconnectLogsAFailureAndPassesNothingOn) {
    Modbus::Read("uint16", 1, 1);
    wire().closeError = "Input/output error";
    LogCapture log;
    EXPECT_NO_THROW(Modbus::disconnectInstrument());
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Error disconnecting instrument: cannot close FAKE: Input/output error"});
    // The failed connection is dropped; the next operation starts afresh.
    wire().closeError.reset();
    wire().open = false;
    Modbus::Read("uint16", 1, 1);
    EXPECT_EQ(linesMade, 2);
}

// The late reply is built while register 1 still holds 111, and the register is then set to 222.
// Getting 222 proves the next read threw away the stale bytes instead of taking them as its own
// answer.
TEST_F(Link, ALateReplyOfThePreviousRequestIsNotTaken) {
    slave.registers[1] = 111;
    // The normal responder is saved so it can be put back after the silent attempt.
    auto answers = wire().respond;
    wire().respond = [](const Bytes&) { return Bytes{}; };  // too slow this time
    EXPECT_THROW(Modbus::Read("uint16", 1, 1), Modbus::TimeoutError);
    wire().feed(slave.answer(wire().written.back()));  // ...and it arrives after the timeout
    slave.registers[1] = 222;
    wire().respond = answers;
    EXPECT_EQ(Modbus::Read("uint16", 1, 1), ParamValue(std::int64_t{222}));
}

// The adapter sends back each request before the real reply. Both the read and the write
// confirmation still succeed, so the link must skip its own echoed frame.
TEST_F(Link, AnEchoingAdapterWorksForReadsAndWrites) {
    wire().respond = [this](const Bytes& request) {
        Bytes out = request;
        const Bytes reply = slave.answer(request);
        out.insert(out.end(), reply.begin(), reply.end());
        return out;
    };
    Modbus::Write("int32", 5, 0, std::int64_t{-77});
    EXPECT_EQ(Modbus::Read("int32", 5, 0), ParamValue(std::int64_t{-77}));
}

// 0x83 is function 3 with its top bit set, marking an exception reply; the 0x02 that follows
// becomes e.code, and its meaning is added to the message.
TEST_F(Link, BadRepliesReachTheCallerWithTheirKind) {
    wire().respond = [](const Bytes&) { return withCrc({0x11, 0x83, 0x02}); };
    try {
        Modbus::Read("uint16", 9999, 1);
        FAIL() << "exception reply accepted";
    } catch (const Modbus::DeviceExceptionError& e) {
        EXPECT_EQ(e.code, 2);
        EXPECT_STREQ(e.what(), "slave 17 answered with exception 2 (illegal data address)");
    }
    wire().respond = [this](const Bytes& r) {
        Bytes reply = slave.answer(r);
        reply.back() ^= 0xFF;
        return reply;
    };
    try {
        Modbus::Read("uint16", 1, 1);
        FAIL() << "bad CRC accepted";
    } catch (const Modbus::BadReplyError& e) {
        EXPECT_EQ(e.reason, Reason::Crc);
        EXPECT_STREQ(e.what(), "CRC mismatch in reply from slave 17");
    }
    // The confirmation names address 0x0002, but the write went to address 1, so it is rejected as
    // WrongAddress rather than as a CRC or timeout error.
    wire().respond = [](const Bytes&) { return withCrc({0x11, 0x10, 0x00, 0x02, 0x00, 0x01}); };
    try {
        Modbus::Write("uint16", 1, 1, std::int64_t{5});
        FAIL() << "wrong confirmation accepted";
    } catch (const Modbus::BadReplyError& e) {
        EXPECT_EQ(e.reason, Reason::WrongAddress);
    }
}

// granted records how long the wire was told to wait once the request was written, so a 0.017 s
// timeout must grant at least 17 ms.
TEST_F(Link, TheTimeoutIsGrantedAfterTheRequestHasLeft) {
    Modbus::Config("FAKE", 17, 19200, "E", 1, 3, 0.017);
    wire().respond = nullptr;
    EXPECT_THROW(Modbus::Read("uint16", 1, 1), Modbus::TimeoutError);
    ASSERT_EQ(wire().granted.size(), 1u);
    EXPECT_GE(wire().granted[0], std::chrono::milliseconds(17));
}

// The latency in force on a port (given by hand, else what the port reported
// when it opened) is added to every reply timeout there; with none, the
// timeout is the settings' own.
TEST_F(Link, TheAdapterLatencyInForceIsAddedToEveryTimeout) {
    using namespace std::chrono_literals;
    // The fields are the value, where it came from, the path it was read from, and the low-latency
    // flag, in the order the log-line test also uses.
    const Modbus::AdapterLatency driver16{16ms, Modbus::LatencySource::Driver, "/sys/x/latency_timer", false};
    const struct {
        const char* name;
        std::optional<Modbus::AdapterLatency> reported;
        std::optional<std::chrono::milliseconds> given;
        std::chrono::milliseconds added;
        const char* timeoutText;
    } cases[] = {
        {"nothing known", std::nullopt, std::nullopt, 0ms, "no reply from slave 17 within 40 ms"},
        {"reported", driver16, std::nullopt, 16ms, "no reply from slave 17 within 56 ms"},
        {"given wins", driver16, 4ms, 4ms, "no reply from slave 17 within 44 ms"},
        {"given alone", std::nullopt, 1ms, 1ms, "no reply from slave 17 within 41 ms"},
    };
    for (const auto& c : cases) {
        Modbus::closeAllConnections();
        // The fresh FakeWire clears the open counts and grants, but it has no responder, because
        // wireOf sets one only when it creates a wire, so the next line restores it.
        wire() = FakeWire{};
        wire().respond = [this](const Bytes& r) { return slave.answer(r); };
        wire().latency = c.reported;
        Modbus::setAdapterLatency(c.given);

        Modbus::Read("uint16", 1, 1);
        Modbus::Write("uint16", 1, 1, std::int64_t{5});
        // The read and the write each add one grant, so both operations get the latency added.
        ASSERT_EQ(wire().granted.size(), 2u) << c.name;
        // At least this long; exactly this long, says the failure text below.
        for (const auto granted : wire().granted) EXPECT_GE(granted, 40ms + c.added) << c.name;
        const auto inForce = Modbus::knownAdapterLatency("FAKE");
        // A latency is in force only when one was given or reported; in the "nothing known" case
        // both queries return nullopt.
        ASSERT_EQ(inForce.has_value(), c.added > 0ms) << c.name;
        if (inForce) {
            EXPECT_EQ(inForce->value, c.added) << c.name;
        }
        EXPECT_EQ(Modbus::adapterLatency("FAKE"), inForce) << c.name;

        wire().respond = nullptr;
        try {
            Modbus::Read("uint16", 1, 1);
            ADD_FAILURE() << c.name << ": no timeout";
        } catch (const Modbus::TimeoutError& e) {
            // The reported latency is added to the timeout in the message as well: 40 ms plus 16
            // gives 56 ms, and a given 4 ms wins over the reported 16 and gives 44 ms.
            EXPECT_STREQ(e.what(), c.timeoutText) << c.name;
        }
    }
    // The given latency is global, so it is cleared here to keep it out of later tests.
    Modbus::setAdapterLatency(std::nullopt);
}

// With the adapter's latency unknown, a slave that has answered at these
// line settings is waited for 16 ms past its timeout before its reply counts
// as missing (an adapter may hold it); one that never answered (a silent
// candidate of the sweep) costs exactly its timeout, and so does any slave
// once the latency is known (the timeout then carries it).
TEST_F(Link, ASlaveThatHasAnsweredGetsTheUnknownAdaptersGrace) {
    using namespace std::chrono_literals;
    // readDeadlines holds each deadline the read waited for. The gap between the last and the
    // first is the extra grace, and one deadline alone means none was given.
    const auto waitsAfterTimeout = [&](int slaveAddress) {
        Modbus::Config("FAKE", slaveAddress, 19200, "E", 1, 3, 0.04);
        wire().readDeadlines.clear();
        wire().respond = nullptr;
        EXPECT_THROW(Modbus::Read("uint16", 1, 1), Modbus::TimeoutError);
        const auto& d = wire().readDeadlines;
        return d.size() < 2 ? 0ns : std::chrono::duration_cast<std::chrono::nanoseconds>(d.back() - d.front());
    };
    EXPECT_EQ(waitsAfterTimeout(17), 0ns) << "never answered";
    wire().respond = [this](const Bytes& r) { return slave.answer(r); };
    Modbus::Read("uint16", 1, 1);
    EXPECT_EQ(waitsAfterTimeout(17), 16ms) << "answered before";
    EXPECT_EQ(waitsAfterTimeout(18), 0ns) << "another slave";
    Modbus::setAdapterLatency(4ms);
    EXPECT_EQ(waitsAfterTimeout(17), 0ns) << "latency known";
    Modbus::setAdapterLatency(std::nullopt);
    // After the baud change the slave has not yet answered at these settings, so a silent read
    // waits only once.
    Modbus::Config("FAKE", 17, 9600, "E", 1, 3, 0.04);
    wire().respond = nullptr;
    EXPECT_THROW(Modbus::Read("uint16", 1, 1), Modbus::TimeoutError);
    EXPECT_EQ(wire().readDeadlines.size(), 1u) << "other line settings: not answered there";
}

// The advice on lowering the latency appears only with the 16 ms values read from the driver or
// the registry; a value given by hand, or a 1 ms timer, gets none.
TEST(AdapterLatency, TheLogLineSaysWhereItCameFromAndHowToLowerIt) {
    using namespace std::chrono_literals;
    using Modbus::AdapterLatency;
    using Modbus::LatencySource;
    const struct {
        AdapterLatency latency;
        const char* line;
    } cases[] = {
        {{16ms, LatencySource::Given, "", false}, "Adapter latency: 16 ms (given by hand), added to every reply timeout"},
        {{1ms, LatencySource::Driver, "/sys/class/tty/ttyUSB0/device/latency_timer", true},
         "Adapter latency: 1 ms (low-latency mode set; /sys/class/tty/ttyUSB0/device/latency_timer), added to "
         "every reply timeout"},
        {{16ms, LatencySource::Driver, "/sys/class/tty/ttyUSB0/device/latency_timer", false},
         "Adapter latency: 16 ms (/sys/class/tty/ttyUSB0/device/latency_timer), added to every reply timeout. To "
         "lower it, set the timer to 1 ms with a udev rule, e.g. ACTION==\"add\", SUBSYSTEM==\"usb-serial\", "
         "DRIVER==\"ftdi_sio\", ATTR{latency_timer}=\"1\""},
        {{1ms, LatencySource::Driver, "/sys/class/tty/ttyUSB0/device/latency_timer", false},
         "Adapter latency: 1 ms (/sys/class/tty/ttyUSB0/device/latency_timer), added to every reply timeout"},
        {{16ms, LatencySource::Registry, "HKLM\\SYSTEM\\X\\Device Parameters\\LatencyTimer", false},
         "Adapter latency: 16 ms (HKLM\\SYSTEM\\X\\Device Parameters\\LatencyTimer), added to every reply "
         "timeout. To lower it: Device Manager, the port's Properties, Port Settings, Advanced, Latency Timer "
         "(msec) 1"},
    };
    for (const auto& c : cases) EXPECT_EQ(Modbus::latencyLogLine(c.latency), c.line);
}

// This fixture undoes every global seam the tests touch: the enumerator, both virtual names, open
// connections and the line factory.
class PortList : public testing::Test {
protected:
    void TearDown() override {
        Modbus::setPortEnumerator(nullptr);
        Modbus::unregisterVirtualPort("VIRTUAL-A");
        Modbus::unregisterVirtualPort("VIRTUAL-B");
        Modbus::closeAllConnections();
        Modbus::setLineFactory(nullptr);
    }
};

// Virtual ports come first in the order they were registered, B before A; the platform's names
// follow exactly as the enumerator returned them, without sorting.
TEST_F(PortList, VirtualPortsComeFirstThenThePlatformsInItsOrder) {
    Modbus::setPortEnumerator([] { return std::vector<std::string>{"COM9", "COM1", "COM8"}; });
    EXPECT_EQ(Modbus::getComport(), (std::vector<std::string>{"COM9", "COM1", "COM8"}));
    Modbus::registerVirtualPort("VIRTUAL-B", nullptr);
    Modbus::registerVirtualPort("VIRTUAL-A", nullptr);
    EXPECT_EQ(Modbus::getComport(), (std::vector<std::string>{"VIRTUAL-B", "VIRTUAL-A", "COM9", "COM1", "COM8"}));
    Modbus::unregisterVirtualPort("VIRTUAL-B");
    Modbus::setPortEnumerator([] { return std::vector<std::string>{}; });
    EXPECT_EQ(Modbus::getComport(), std::vector<std::string>{"VIRTUAL-A"});
    Modbus::unregisterVirtualPort("VIRTUAL-A");
    EXPECT_TRUE(Modbus::getComport().empty());
}

// The enumerator's exception reaches the caller unchanged.
TEST_F(PortList, EnumerationFailuresPassOn) {
    Modbus::setPortEnumerator([]() -> std::vector<std::string> { throw Modbus::PortError("cannot list serial ports: x"); });
    EXPECT_THROW(Modbus::getComport(), Modbus::PortError);
}

TEST_F(PortList, TheDefaultEnumerationRuns) {
    // No assumption about this machine's ports, only that listing works.
    EXPECT_NO_THROW(Modbus::getComport());
}

// A virtual port's own factory is used in place of the global one, which is never called for it. A
// global factory that returns no line makes Read throw PortError.
TEST_F(PortList, AVirtualPortIsOpenedWithItsOwnFactory) {
    auto wire = std::make_shared<FakeWire>();
    FakeSlave sensor{3, {{1, 42}}};
    wire->respond = [&sensor](const Bytes& r) { return sensor.answer(r); };
    int realLines = 0;
    Modbus::setLineFactory([&](const std::string&) -> std::unique_ptr<Modbus::SerialLine> {
        ++realLines;
        return nullptr;
    });
    // The wire is captured by value, so the factory keeps it alive after the test's local
    // shared_ptr.
    Modbus::registerVirtualPort("VIRTUAL-A", [wire](const std::string& name) { return std::make_unique<FakeLine>(name, wire); });
    Modbus::Config("VIRTUAL-A", 3, 19200, "E", 1, 3, 0.04);
    EXPECT_EQ(Modbus::Read("uint16", 1, 1), ParamValue(std::int64_t{42}));
    EXPECT_EQ(realLines, 0);
    Modbus::Config("REAL", 3, 19200, "E", 1, 3, 0.04);
    EXPECT_THROW(Modbus::Read("uint16", 1, 1), Modbus::PortError);  // a factory without a line
    EXPECT_EQ(realLines, 1);
}

}  // namespace
