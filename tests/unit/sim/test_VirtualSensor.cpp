// The virtual sensor as the link sees it: through Modbus::Config/Read/Write
// on a registered virtual port with the instant clock.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "SimFixture.h"
#include "link/Errors.h"
#include "link/RtuCodec.h"
#include "sim/ExampleDDs.h"
#include "sim/SlaveCodec.h"

using namespace std::string_literals;
using Modbus::Parity;

namespace {

// Each helper throws std::bad_variant_access if the value holds another type, so a read of the
// wrong type fails the test at once.
std::string text(const ParamValue& v) { return std::get<std::string>(v); }
std::int64_t whole(const ParamValue& v) { return std::get<std::int64_t>(v); }
std::vector<std::uint16_t> regs(const ParamValue& v) { return std::get<std::vector<std::uint16_t>>(v); }

// A request frame with the link's own CRC.
std::vector<std::uint8_t> frame(std::vector<std::uint8_t> body) {
    // The same framing the link uses: the CRC is computed over the body and appended low byte
    // first, so the sensor accepts these frames as valid.
    const std::uint16_t crc = Rtu::crc16(body);
    body.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    body.push_back(static_cast<std::uint8_t>(crc >> 8));
    return body;
}

}  // namespace

// ---- Identity strings in each string order ---------------------------------

struct StringOrderCase {
    int order;
    std::string serial, type, version;  // as the link reads them
};

void PrintTo(const StringOrderCase& c, std::ostream* os) { *os << "string order " << c.order; }

class IdentityLayout : public SimFixture, public ::testing::WithParamInterface<StringOrderCase> {};

// The 14-character serial fills 7 registers: three groups of two registers and a lone last one.
// That lone register is why orders 1 and 0 treat the end of the string differently.
TEST_P(IdentityLayout, ReadsAsTheOrderPacksThem) {
    Sim::SensorSettings s;
    s.serialNumber = "ABCDEFGHIJKLMN";
    s.deviceType = "PXT-I1";
    s.firmwareVersion = "15.02.00";
    s.stringOrder = GetParam().order;
    makeSensor(s);
    configureAtSensor();

    EXPECT_EQ(text(Modbus::Read("string", 101, 14)), GetParam().serial);
    EXPECT_EQ(text(Modbus::Read("string", 7262, 16)), GetParam().type);
    EXPECT_EQ(text(Modbus::Read("string", 7276, 8)), GetParam().version);
}

// A worked example for order 0 with version "15.02.00": the groups "15.0" and "2.00" become ".015"
// and "002.". The 6-character type is padded with NUL bytes up to the 16 characters read, and the
// padding moves with the other bytes.
INSTANTIATE_TEST_SUITE_P(
    StringOrders, IdentityLayout,
    ::testing::Values(StringOrderCase{3, "ABCDEFGHIJKLMN", "PXT-I1"s + std::string(10, '\0'), "15.02.00"},
                      // Every register swapped, the lone last one too.
                      StringOrderCase{2, "BADCFEHGJILKNM", "XP-T1I"s + std::string(10, '\0'), "510..200"},
                      // Each group of four reversed; the lone last register swapped.
                      StringOrderCase{1, "DCBAHGFELKJINM",
                                      "-TXP\0\0"
                                      "1I"s +
                                          std::string(8, '\0'),
                                      "0.5100.2"},
                      // The two registers of each group exchanged; the lone last one as is.
                      StringOrderCase{0, "CDABGHEFKLIJMN", "T-PX\0\0I1"s + std::string(8, '\0'), ".015002."}),
    [](const auto& p) { return "order" + std::to_string(p.param.order); });

// ---- Numbers under each byte-order code ------------------------------------

struct NumericCase {
    int order;
    std::vector<std::uint16_t> registersOf0x11223344;  // A=11 B=22 C=33 D=44
    std::uint16_t registerOfOne;                       // a one-register 1
};

void PrintTo(const NumericCase& c, std::ostream* os) { *os << "numeric order " << c.order; }

class NumericLayout : public SimFixture, public ::testing::WithParamInterface<NumericCase> {};

TEST_P(NumericLayout, RegistersFollowTheCodeAndReadBackWithTheSameCode) {
    Sim::SensorSettings s;
    s.numericOrder = GetParam().order;
    makeSensor(s);
    // The value 0x11223344 lets each byte be traced as the code places it in the registers.
    sensor->setValue("U32", std::int64_t{0x11223344});
    sensor->setValue("PLAIN", std::int64_t{1});
    sensor->setValue("F0", -123.456);
    sensor->setValue("I32", std::int64_t{-4321});

    configureAtSensor(3);
    // The link is set to code 3 in every case, so these raw reads show the sensor's own layout as
    // the table gives it.
    EXPECT_EQ(regs(Modbus::Read("rawdata", 610, 4)), GetParam().registersOf0x11223344);
    // A one-register value is byte-swapped only under codes 1 and 2, so the value 1 reads as
    // 0x0100 there.
    EXPECT_EQ(whole(Modbus::Read("uint16", 650, 1)), GetParam().registerOfOne);

    // Read with the sensor's own code, each number comes back as it was set.
    configureAtSensor(GetParam().order);
    EXPECT_EQ(whole(Modbus::Read("uint32", 610, 0)), 0x11223344);
    // The float is stored as 32 bits in two registers, so it returns as -123.456f widened to
    // double, not as the double literal.
    EXPECT_EQ(std::get<double>(Modbus::Read("float", 600, 0)), static_cast<double>(-123.456f));
    EXPECT_EQ(whole(Modbus::Read("int32", 612, 0)), -4321);
}

// Code 0 keeps big-endian order. Code 3 exchanges the two registers, code 2 swaps the bytes within
// each register, and code 1 does both, reversing all four bytes.
INSTANTIATE_TEST_SUITE_P(Codes, NumericLayout,
                         ::testing::Values(NumericCase{0, {0x1122, 0x3344}, 0x0001},
                                           NumericCase{1, {0x4433, 0x2211}, 0x0100},
                                           NumericCase{2, {0x2211, 0x4433}, 0x0100},
                                           NumericCase{3, {0x3344, 0x1122}, 0x0001}),
                         [](const auto& p) { return "code" + std::to_string(p.param.order); });

// ---- Who gets an answer ----------------------------------------------------

struct ReachCase {
    const char* name;
    int address;
    int baudrate;
    const char* parity;
    int stopbits;
    bool answers;
};

void PrintTo(const ReachCase& c, std::ostream* os) { *os << c.name; }

class Reach : public SimFixture, public ::testing::WithParamInterface<ReachCase> {};

TEST_P(Reach, AnswersOnlyAtItsBaudParityAndAddress) {
    Sim::SensorSettings s;
    s.address = 17;
    s.line = {38400, Parity::Odd, 2};
    makeSensor(s);
    const ReachCase& c = GetParam();
    Modbus::Config(kPort, c.address, c.baudrate, c.parity, c.stopbits, 3, 0.04);
    if (c.answers) {
        EXPECT_EQ(text(Modbus::Read("string", 101, 14)), "VS000000000001");
        EXPECT_EQ(sensor->requestsReceived(3), 1u);
    } else {
        EXPECT_THROW(Modbus::Read("string", 101, 14), Modbus::TimeoutError);
        // A count of zero shows the request was never counted by the sensor.
        EXPECT_EQ(sensor->requestsReceived(), 0u);
    }
}

// A mismatch in baud, parity or address gives a timeout. The oneStopBit case answers, so the
// stop-bit count is not checked.
INSTANTIATE_TEST_SUITE_P(Settings, Reach,
                         ::testing::Values(ReachCase{"own", 17, 38400, "O", 2, true},
                                           ReachCase{"oneStopBit", 17, 38400, "O", 1, true},
                                           ReachCase{"otherBaud", 17, 19200, "O", 2, false},
                                           ReachCase{"evenParity", 17, 38400, "E", 2, false},
                                           ReachCase{"noParity", 17, 38400, "N", 2, false},
                                           ReachCase{"otherAddress", 18, 38400, "O", 2, false}),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- Exceptions ------------------------------------------------------------

class Exceptions : public SimFixture {};

TEST_F(Exceptions, UnmappedRegistersGiveIllegalDataAddress) {
    makeSensor();
    configureAtSensor();
    // Each of these reads covers at least one register the map does not hold. Each must get
    // exception code 2 rather than a reply or a timeout.
    for (auto [type, address, count] :
         {std::tuple{"uint16", 5000, 1}, std::tuple{"rawdata", 106, 6}, std::tuple{"float", 651, 0}}) {
        try {
            Modbus::Read(type, address, count);
            // This line is reached only if the read returned normally.
            ADD_FAILURE() << type << " at " << address << " answered";
        } catch (const Modbus::DeviceExceptionError& e) {
            EXPECT_EQ(e.code, 2) << type << " at " << address;
        }
    }
    try {
        Modbus::Write("float", 5000, 0, 1.5);
        ADD_FAILURE() << "write to an unmapped register answered";
    } catch (const Modbus::DeviceExceptionError& e) {
        EXPECT_EQ(e.code, 2);
    }
}

TEST_F(Exceptions, FramesAnsweredByCode) {
    makeSensor();
    const Modbus::LineSettings line{19200, Parity::Even, 1};
    struct Case {
        const char* what;
        std::vector<std::uint8_t> request;
        std::vector<std::uint8_t> reply;
    };
    // In exception replies the function code gets 0x80 added. Code 3 goes to reads of 0 or 126
    // registers (Modbus allows 1 to 125), to a byte count that disagrees with the register count,
    // and to a write of 124 registers (the limit is 123). Code 1 goes to function 6, and code 2 to
    // an unmapped address.
    const Case cases[] = {
        {"read of 0 registers", frame({0x01, 0x03, 0x02, 0x58, 0x00, 0x00}), frame({0x01, 0x83, 0x03})},
        {"read of 126 registers", frame({0x01, 0x03, 0x00, 0x65, 0x00, 0x7E}), frame({0x01, 0x83, 0x03})},
        {"write with a byte count that disagrees",
         frame({0x01, 0x10, 0x02, 0x58, 0x00, 0x02, 0x02, 0x00, 0x01}), frame({0x01, 0x90, 0x03})},
        {"write of 124 registers", frame({0x01, 0x10, 0x02, 0x58, 0x00, 0x7C, 0xF8}),
         frame({0x01, 0x90, 0x03})},
        {"unmapped read", frame({0x01, 0x03, 0x00, 0x00, 0x00, 0x01}), {0x01, 0x83, 0x02, 0xC0, 0xF1}},
        {"function code 6", frame({0x01, 0x06, 0x02, 0x58, 0x00, 0x01}), frame({0x01, 0x86, 0x01})},
        {"read of Plain (650, default 15)", frame({0x01, 0x03, 0x02, 0x8A, 0x00, 0x01}),
         frame({0x01, 0x03, 0x02, 0x00, 0x0F})},
    };
    for (const Case& c : cases) {
        // handleFrame returns the reply bytes, or nothing for a frame that gets no reply; every
        // case here must be answered.
        const auto reply = sensor->handleFrame(line, c.request);
        ASSERT_TRUE(reply) << c.what;
        EXPECT_EQ(*reply, c.reply) << c.what;
    }
}

TEST_F(Exceptions, GarbledAndBroadcastFramesGetNoReply) {
    makeSensor();
    const Modbus::LineSettings line{19200, Parity::Even, 1};
    auto bad = frame({0x01, 0x03, 0x02, 0x58, 0x00, 0x02});
    // Flipping one bit of the last CRC byte keeps the length but fails the check.
    bad.back() ^= 0x01;
    EXPECT_FALSE(sensor->handleFrame(line, bad));
    // Three bytes are too short to form a frame.
    EXPECT_FALSE(sensor->handleFrame(line, std::vector<std::uint8_t>{0x01, 0x03, 0x40}));
    // A broadcast write is carried out without a reply.
    EXPECT_FALSE(sensor->handleFrame(line, frame({0x00, 0x10, 0x02, 0x8A, 0x00, 0x01, 0x02, 0x00, 0x0C})));
    // The broadcast wrote 12 to PLAIN even though no reply came.
    EXPECT_EQ(whole(sensor->value("PLAIN")), 12);
}

// ---- Values: writes, test-side changes, defaults ---------------------------

class Values : public SimFixture {};

TEST_F(Values, WritesThroughTheLinkChangeTheSensor) {
    Sim::SensorSettings s;
    s.numericOrder = 2;
    s.stringOrder = 1;
    // The sensor packs numbers by code 2 and strings by order 1, and the link writes with code 2
    // as well.
    makeSensor(s);
    configureAtSensor(2);

    Modbus::Write("float", 600, 0, 42.5);
    Modbus::Write("int32", 612, 0, std::int64_t{-77});
    Modbus::Write("uint16", 650, 0, std::int64_t{19});
    Modbus::Write("string", 630, 9, "HELLO-123"s);

    // The two-register float and int32 come back exact, because the link and the sensor share code
    // 2.
    EXPECT_EQ(std::get<double>(sensor->value("F0")), 42.5);
    EXPECT_EQ(whole(sensor->value("I32")), -77);
    // Sent as one register of value 19 under code 2, which this sensor takes byte-swapped.
    EXPECT_EQ(whole(sensor->value("PLAIN")), 19 << 8);
    // Registers keep what was written; the sensor means them with its own packing.
    EXPECT_EQ(text(Modbus::Read("string", 630, 9)), "HELLO-123"s + '\0');
    // Worked example: "HELLO-123" is padded to 10 bytes, which is five registers. Under order 1,
    // the groups HELL and O-12 reverse to LLEH and 21-O, and the lone last register, 3 followed by
    // NUL, is swapped to NUL followed by 3.
    EXPECT_EQ(text(sensor->value("TAG")),
              "LLEH21-O\0"
              "3"s);
    // There is one function-16 request for each Write call, four in all, and one function-3
    // request for the single Read.
    EXPECT_EQ(sensor->requestsReceived(16), 4u);
    EXPECT_EQ(sensor->requestsReceived(3), 1u);
}

TEST_F(Values, TestSideChangesAreSeenByTheLink) {
    makeSensor();
    configureAtSensor();
    sensor->setValue("Float0", "12.25"s);  // by name, parsed from text
    sensor->setValue("MODE", "On"s);       // a choose option by its name
    sensor->setValue("RAW", "[1, 2]"s);
    sensor->setValue("TAG", "abc"s);
    EXPECT_EQ(std::get<double>(Modbus::Read("float", 600, 0)), 12.25);
    // MODE, set by its option name "On", reads back as that option's value, 9.
    EXPECT_EQ(whole(Modbus::Read("choose", 620, 0)), 9);
    EXPECT_EQ(regs(Modbus::Read("rawdata", 640, 4)), (std::vector<std::uint16_t>{1, 2}));
    // The string block is read whole, so "abc" comes back padded with NUL bytes to ten characters.
    EXPECT_EQ(text(Modbus::Read("string", 630, 9)), "abc"s + std::string(7, '\0'));
}

TEST_F(Values, ValuesThatDoNotFitAreRefused) {
    makeSensor();
    const auto before = sensor->holdingRegister(650);
    struct Case {
        const char* key;
        ParamValue value;
    };
    // 70000 exceeds a 16-bit register, -1 is negative for U32, and 2^40 exceeds int32. Eleven
    // characters are too long for TAG, and "1,5" uses a comma as its decimal point.
    const Case cases[] = {
        {"PLAIN", std::int64_t{70000}},
        {"PLAIN", "twelve"s},
        {"U32", std::int64_t{-1}},
        {"I32", std::int64_t{1} << 40},
        {"TAG", "0123456789A"s},
        {"TAG", 1.5},
        {"RAW", "1, 2, 3"s},
        {"MODE", "Maybe"s},
        {"NOADDR", std::int64_t{1}},
        {"nothing", std::int64_t{1}},
        {"F0", "1,5"s},
    };
    for (const Case& c : cases)
        EXPECT_THROW(sensor->setValue(c.key, c.value), std::invalid_argument)
            << c.key << " = " << toText(c.value);
    // Each refused value must leave the sensor unchanged; register 650 is checked as one sample of
    // that.
    EXPECT_EQ(sensor->holdingRegister(650), before);
}

TEST_F(Values, DefaultsAreInsideTheirRangeAndFloatsAreUnambiguous) {
    for (int order = 0; order < 4; ++order) {
        Sim::SensorSettings s;
        s.numericOrder = order;
        makeSensor(s);
        // The default F0 lets a scan with a range test of -1000 to 1000 find the right code. The
        // value fits under the sensor's own code and fails the test under each of the other three;
        // a NaN also fails, because both comparisons are false.
        const double f0 = std::get<double>(sensor->value("F0"));
        EXPECT_GE(f0, -1000);
        EXPECT_LE(f0, 1000);
        // Under every other code the scan's range test must reject the value.
        for (int other = 0; other < 4; ++other) {
            if (other == order) continue;
            configureAtSensor(other);
            const double seen = std::get<double>(Modbus::Read("float", 600, 0));
            EXPECT_FALSE(seen >= -1000 && seen <= 1000)
                << "code " << order << " read as " << other << ": " << seen;
        }
        const auto i32 = whole(sensor->value("I32"));
        EXPECT_GE(i32, -5000);
        EXPECT_LE(i32, 5000);
        // The MODE and PLAIN defaults do not depend on the numeric code.
        EXPECT_EQ(whole(sensor->value("MODE")), 7);
        EXPECT_EQ(whole(sensor->value("PLAIN")), 15);
    }
}

TEST_F(Values, FramingSettingsMirrorTheSensorsLine) {
    static constexpr const char* dd = R"(<DD>
      <DDEngineParameter Name="Parity" Type="choose"><ModbusOptions QuarnName="P" Address="202"/><Properties/>
        <ChooseOptions><ChooseOption Name="None, 2 stop bits" Value="0"/><ChooseOption Name="Even, 1 stop bit" Value="1"/>
          <ChooseOption Name="Odd, 1 stop bit" Value="2"/><ChooseOption Name="None, 1 stop bit" Value="3"/></ChooseOptions>
      </DDEngineParameter>
      <DDEngineParameter Name="Stop Bits" Type="choose"><ModbusOptions QuarnName="S" Address="203"/><Properties/>
        <ChooseOptions><ChooseOption Name="1 stop bit" Value="0"/><ChooseOption Name="2 stop bits" Value="1"/></ChooseOptions>
      </DDEngineParameter>
      <DDEngineParameter Name="Baudrate" Type="choose"><ModbusOptions QuarnName="B" Address="204"/><Properties/>
        <ChooseOptions><ChooseOption Name="9600" Value="3"/><ChooseOption Name="19200" Value="4"/><ChooseOption Name="38400" Value="5"/></ChooseOptions>
      </DDEngineParameter>
      <DDEngineParameter Name="Modbus Address" Type="uint16"><ModbusOptions QuarnName="A" Address="205"/><Properties Min="1" Max="247"/></DDEngineParameter>
    </DD>)";
    struct Case {
        Modbus::LineSettings line;
        std::int64_t parity, stop;
    };
    // Each case sets one parity and stop-bit pair on the sensor's line and expects the DD's Parity
    // and Stop Bits options to report it. 38400 maps to the Baudrate option value 5, and address
    // 99 appears in Modbus Address.
    for (const Case& c : {Case{{38400, Parity::None, 2}, 0, 1}, Case{{38400, Parity::Even, 1}, 1, 0},
                          Case{{38400, Parity::Odd, 1}, 2, 0}, Case{{38400, Parity::None, 1}, 3, 0}}) {
        Sim::SensorSettings s;
        s.address = 99;
        s.line = c.line;
        makeSensor(s, Sim::ClockMode::Instant, dd);
        EXPECT_EQ(whole(sensor->value("P")), c.parity);
        EXPECT_EQ(whole(sensor->value("S")), c.stop);
        EXPECT_EQ(whole(sensor->value("B")), 5);
        EXPECT_EQ(whole(sensor->value("A")), 99);
    }
}

// ---- Fault switches, set-up errors -----------------------------------------

TEST_F(Values, SilentSensorCountsButDoesNotAnswer) {
    makeSensor();
    configureAtSensor();
    sensor->setSilent(true);
    EXPECT_THROW(Modbus::Read("float", 600, 0), Modbus::TimeoutError);
    EXPECT_THROW(Modbus::Write("float", 600, 0, 1.0), Modbus::TimeoutError);
    // A silent sensor still counts requests: one function-3 and one function-16 request, each
    // answered with nothing, so both calls time out.
    EXPECT_EQ(sensor->requestsReceived(3), 1u);
    EXPECT_EQ(sensor->requestsReceived(16), 1u);
    sensor->setSilent(false);
    // resetCounters zeroes the counts, so the one read after it is the only request counted.
    sensor->resetCounters();
    EXPECT_NO_THROW(Modbus::Read("float", 600, 0));
    EXPECT_EQ(sensor->requestsReceived(), 1u);
}

TEST_F(Values, LoadingADDReplacesTheMapAndKeepsTheIdentity) {
    makeSensor();
    sensor->loadDDText(R"(<DD><DDEngineParameter Name="Other" Type="float">
        <ModbusOptions QuarnName="OTHER" Address="700"/><Properties Min="1" Max="2"/></DDEngineParameter></DD>)");
    // The new DD drops the old float at 600 and maps the new float at 700, whose second register
    // is 701.
    EXPECT_FALSE(sensor->holdingRegister(600));
    EXPECT_TRUE(sensor->holdingRegister(701));
    configureAtSensor();
    // The identity block at 101 is not part of the new DD, yet it still answers after the reload.
    EXPECT_EQ(text(Modbus::Read("string", 101, 14)), "VS000000000001");
    // The mismatched tags make the text malformed, so loadDDText throws runtime_error; loadDD
    // throws the same for a path that does not exist.
    EXPECT_THROW(sensor->loadDDText("<DD><DDEngineParameter></DD>"), std::runtime_error);
    EXPECT_THROW(sensor->loadDD("/nonexistent/ModbusEngine.X_V1.xml"), std::runtime_error);
}

TEST(VirtualSensorSettings, ImpossibleSettingsAreRefused) {
    const auto with = [](auto change) {
        Sim::SensorSettings s;
        change(s);
        return s;
    };
    // Addresses 0 and 248 fall outside 1 to 247.
    EXPECT_THROW(Sim::VirtualSensor(with([](auto& s) { s.address = 0; })), std::invalid_argument);
    EXPECT_THROW(Sim::VirtualSensor(with([](auto& s) { s.address = 248; })), std::invalid_argument);
    // String order 4 and numeric order -1 both fall outside 0 to 3.
    EXPECT_THROW(Sim::VirtualSensor(with([](auto& s) { s.stringOrder = 4; })), std::invalid_argument);
    EXPECT_THROW(Sim::VirtualSensor(with([](auto& s) { s.numericOrder = -1; })), std::invalid_argument);
    // Fifteen characters are more than the 14 the serial holds. "V15.02.00" has nine characters,
    // where the identity tests use an eight-character version.
    EXPECT_THROW(Sim::VirtualSensor(with([](auto& s) { s.serialNumber = "123456789012345"; })),
                 std::invalid_argument);
    EXPECT_THROW(Sim::VirtualSensor(with([](auto& s) { s.firmwareVersion = "V15.02.00"; })),
                 std::invalid_argument);
    // Each of these names is refused as an access level: User, a lowercase spelling, an unknown
    // level, and the empty name.
    for (const char* level : {"User", "service", "Admin", ""})
        EXPECT_THROW(Sim::VirtualSensor(with([&](auto& s) {
                         s.accessCodes = {{level, 1}};
                     })),
                     std::invalid_argument)
            << level;
    // A default sensor is valid, and setAddress enforces the same address range after
    // construction.
    Sim::VirtualSensor ok;
    EXPECT_THROW(ok.setAddress(0), std::invalid_argument);
}

// ---- Access codes ----------------------------------------------------------

// The example KRV DD: Access Level (124: User 0, Service 1, Maintenance 2),
// Enter Access Code (260, uint32), Fixed Pressure (240, User), Density Offset
// (242, Service), Amplitude Setpoint (244, Maintenance).
class AccessCodes : public SimFixture {
protected:
    // Builds a sensor from the example KRV DD with the given codes and points the link at it.
    void makeWithCodes(std::map<std::string, std::int64_t> codes) {
        Sim::SensorSettings s;
        s.accessCodes = std::move(codes);
        makeSensor(s, Sim::ClockMode::Instant, dd_.c_str());
        configureAtSensor();
    }
    // The exception a write gets; 0 when it is taken.
    static int write(const char* type, int address, const ParamValue& value) {
        // Only device exceptions are caught, so a timeout or a port error still fails the test.
        try {
            Modbus::Write(type, address, 0, value);
            return 0;
        } catch (const Modbus::DeviceExceptionError& e) {
            return e.code;
        }
    }
    static std::int64_t level() { return whole(Modbus::Read("choose", 124, 0)); }
    static std::int64_t code() { return whole(Modbus::Read("uint32", 260, 0)); }

private:
    // The DD text is held in the fixture, so dd_.c_str() stays valid across every makeSensor call.
    std::string dd_{*Sim::exampleDD("ModbusEngine.KRV-D1_V2.03.00.xml")};
};

TEST_F(AccessCodes, ACodeEntersItsLevelAndProtectedWritesWaitForIt) {
    // 3000000000 is beyond the int32 range, so the code register must take the full uint32 range.
    makeWithCodes({{"Service", 3000000000}, {"Maintenance", 48226}});
    EXPECT_EQ(level(), 0);
    EXPECT_EQ(code(), 0);
    const auto offset = sensor->value("MB_CFG_DENSITYOFFSET");
    const struct {
        const char* what;
        std::int64_t code;  // -1: no code written
        int codeAnswer;
        const char* level;
        std::int64_t levelRegister;
        int user, service, maintenance;  // what writes of each level get
    } steps[] = {
        {"at first", -1, 0, "User", 0, 0, 1, 1},
        {"a wrong code", 73915, 3, "User", 0, 0, 1, 1},
        {"the Service code", 3000000000, 0, "Service", 1, 0, 0, 1},
        {"a wrong code in Service", 48227, 3, "Service", 1, 0, 0, 1},
        {"the Maintenance code", 48226, 0, "Maintenance", 2, 0, 0, 0},
        {"the Service code again", 3000000000, 0, "Service", 1, 0, 0, 1},
    };
    // The steps carry state: the level reached in one step is where the next one starts. A wrong
    // code gets exception 3 and leaves the level unchanged. The Service code entered at
    // Maintenance drops the level back to Service. Writes above the current level get exception 1.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.code >= 0) {
            EXPECT_EQ(write("uint32", 260, ParamValue{step.code}), step.codeAnswer);
        }
        EXPECT_EQ(sensor->accessLevel(), step.level);
        EXPECT_EQ(level(), step.levelRegister);
        EXPECT_EQ(code(), 0) << "the code never reads back";
        EXPECT_EQ(write("float", 240, 1.5), step.user);
        EXPECT_EQ(write("float", 242, 2.5), step.service);
        EXPECT_EQ(write("float", 244, 0.5), step.maintenance);
        // After a refused Service write, the stored offset must be unchanged.
        if (step.service != 0) {
            EXPECT_EQ(sensor->value("MB_CFG_DENSITYOFFSET"), offset);
        }
    }
    // The offset and the setpoint keep the last values that were accepted, from the Service and
    // Maintenance steps.
    EXPECT_EQ(sensor->value("MB_CFG_DENSITYOFFSET"), ParamValue{2.5});
    EXPECT_EQ(sensor->value("MB_CFG_AMPLITUDESETPOINT"), ParamValue{0.5});

    // One frame over a User and a Service parameter (240-243) at User: refused
    // as a whole, nothing of it written.
    makeWithCodes({{"Service", 3000000000}});
    const auto before = sensor->holdingRegister(240);
    // Registers 240 to 243 cover the User float at 240 and the Service float at 242: eight data
    // bytes in one function-16 frame.
    const auto reply = sensor->handleFrame(
        {19200, Parity::Even, 1},
        frame({0x01, 0x10, 0x00, 0xF0, 0x00, 0x04, 0x08, 0x41, 0x20, 0x00, 0x00, 0x41, 0x20, 0x00, 0x00}));
    ASSERT_TRUE(reply);
    // The whole frame is refused with exception 1, so the User half at 240 is not written either.
    EXPECT_EQ(*reply, frame({0x01, 0x90, 0x01}));
    EXPECT_EQ(sensor->holdingRegister(240), before);
    // With no Maintenance code configured, 48226 counts as a wrong code and gets exception 3.
    EXPECT_EQ(write("uint32", 260, ParamValue{std::int64_t{48226}}), 3) << "no Maintenance code configured";
}

TEST_F(AccessCodes, WithoutCodesEveryWriteIsTakenAndACodeParameterIsNeeded) {
    makeWithCodes({});
    // With no codes, writes at every level are accepted, the code register stores and reads back
    // what was written, and the level stays at User.
    EXPECT_EQ(write("float", 244, 0.5), 0);
    EXPECT_EQ(write("uint32", 260, ParamValue{std::int64_t{73915}}), 0);
    EXPECT_EQ(code(), 73915);
    EXPECT_EQ(sensor->accessLevel(), "User");

    Sim::SensorSettings s;
    s.accessCodes = {{"Service", 1}};
    Sim::VirtualSensor withCodes(s);
    // A sensor with codes needs a code parameter in its DD, so loading the fixture DD into one
    // throws runtime_error.
    EXPECT_THROW(withCodes.loadDDText(kFixtureDD), std::runtime_error);
}
