// Bus faults between the link and the virtual sensor: each one either leaves
// the result right or ends in a failure that names what went wrong, leaves
// nothing behind for the next transaction, and never hangs (the line's clock
// is virtual: a silent candidate costs no real time).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>

#include "FaultLine.h"
#include "LogCapture.h"
#include "RobustSupport.h"
#include "SimPort.h"
#include "link/Errors.h"
#include "link/Modbus.h"
#include "log/DebugLogger.h"
#include "scan/SupportFunctions.h"
#include "sensor/ClassDefinition.h"
#include "sim/VirtualSensor.h"

namespace {

using faults::Bytes;
using faults::Faults;
using Reason = Modbus::BadReplyError::Reason;

constexpr const char* PORT = "FAULTY-BUS";
constexpr int SENSOR_ADDRESS = 3;
constexpr int NUMERIC_ORDER = 0;
const std::string SERIAL = "VS240101000017";

// FC3 reads of the three identity registers; a sensor that hears only these
// answers the probe and then goes silent.
bool identityRead(std::span<const std::uint8_t> request) {
    if (request.size() < 4 || request[1] != 3) return false;
    const int address = (request[2] << 8) | request[3];
    return address == 101 || address == 7262 || address == 7276;
}

class FaultyBus : public ::testing::Test {
protected:
    void SetUp() override {
        Sim::SensorSettings s;
        s.address = SENSOR_ADDRESS;
        s.line = {19200, Modbus::Parity::Even, 1};
        s.serialNumber = SERIAL;
        s.numericOrder = NUMERIC_ORDER;
        workspace.addExampleDD(robust::KRV_DD);
        Modbus::closeAllConnections();
        port_ = std::make_unique<SimPort>(
            s, SimPort::Options{std::string(*Sim::exampleDD(robust::KRV_DD)), Sim::ClockMode::Instant, PORT,
                                [f = faults, c = counters](Modbus::LineFactory inner) {
                                    return faults::faultLineFactory(std::move(inner), f, c);
                                }});
        sensor = port_->sensor;
    }
    void TearDown() override { port_.reset(); }

    static void configure(int slave) { Modbus::Config(PORT, slave, 19200, "E", 1, NUMERIC_ORDER, 0.04); }

    robust::ScanWorkspace workspace;
    std::shared_ptr<Sim::VirtualSensor> sensor;
    std::shared_ptr<Faults> faults = std::make_shared<Faults>();
    std::shared_ptr<faults::LineCounters> counters = std::make_shared<faults::LineCounters>();

private:
    std::unique_ptr<SimPort> port_;
};

// ---- One transaction ---------------------------------------------------------

enum class Outcome { Value, Timeout, BadReply };

struct LinkCase {
    const char* name;
    void (*apply)(Faults&);
    int slave;          // whom the read asks
    bool readFloat0;    // the DD's Float0 at 600 instead of the serial number
    Outcome outcome;
    Reason reason;      // for BadReply
    const char* named;  // the failure text names this
};

const LinkCase LINK_CASES[] = {
    {"Echo", [](Faults& f) { f.echo = true; }, 3, false, Outcome::Value, {}, ""},
    {"OneBytePieces", [](Faults& f) { f.chunk = 1; }, 3, false, Outcome::Value, {}, ""},
    {"EchoInPieces", [](Faults& f) { f.echo = true; f.chunk = 3; }, 3, false, Outcome::Value, {}, ""},
    {"EchoWhileSilent", [](Faults& f) { f.echo = true; }, 4, false, Outcome::Timeout, {},
     "no reply from slave 4 within 40 ms"},
    {"NoiseWhileSilent", [](Faults& f) { f.noiseWhenSilent = {0xFF, 0x00}; }, 4, false, Outcome::BadReply,
     Reason::TooShort, "reply from slave 4 is 2 bytes long, too short for a frame of 5"},
    {"GarbageBeforeReply", [](Faults& f) { f.garbageBefore = {0xFF, 0xFF}; }, 3, false, Outcome::BadReply,
     Reason::Crc, "CRC mismatch in reply from slave 3"},
    {"CutOff", [](Faults& f) { f.cutLast = 3; }, 3, false, Outcome::BadReply, Reason::TooShort,
     "incomplete reply from slave 3 within 40 ms (16 of 19 bytes)"},
    {"CorruptData", [](Faults& f) { f.flipByte = 6; }, 3, false, Outcome::BadReply, Reason::Crc,
     "CRC mismatch in reply from slave 3"},
    // The CRC is checked before any field is believed.
    {"CorruptSlaveByte", [](Faults& f) { f.flipByte = 0; }, 3, false, Outcome::BadReply, Reason::Crc,
     "CRC mismatch in reply from slave 3"},
    {"IdentityOnlySensor", [](Faults& f) { f.hears = identityRead; }, 3, true, Outcome::Timeout, {},
     "no reply from slave 3 within 40 ms"},
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class OneTransaction : public FaultyBus, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(OneTransaction, IsRightOrNamesTheFaultAndLeavesTheLineClean) {
    const LinkCase& c = GetParam();
    c.apply(*faults);
    configure(c.slave);
    const auto read = [&] {
        return c.readFloat0 ? Modbus::Read("float", 600, 2) : Modbus::Read("string", 101, 14);
    };
    switch (c.outcome) {
        case Outcome::Value:
            EXPECT_EQ(std::get<std::string>(read()), SERIAL);
            break;
        case Outcome::Timeout:
            try {
                read();
                ADD_FAILURE() << "no failure";
            } catch (const Modbus::TimeoutError& e) {
                EXPECT_STREQ(e.what(), c.named);
            }
            break;
        case Outcome::BadReply:
            try {
                read();
                ADD_FAILURE() << "no failure";
            } catch (const Modbus::BadReplyError& e) {
                EXPECT_EQ(e.reason, c.reason) << e.what();
                EXPECT_STREQ(e.what(), c.named);
            }
            break;
    }

    // Whatever the fault left on the line is gone before the next request:
    // a clean transaction right after it gets the sensor's own answer.
    *faults = Faults{};
    configure(SENSOR_ADDRESS);
    EXPECT_EQ(std::get<std::string>(Modbus::Read("string", 101, 14)), SERIAL);
    EXPECT_FLOAT_EQ(static_cast<float>(std::get<double>(Modbus::Read("float", 600, 2))),
                    static_cast<float>(std::get<double>(sensor->value("MB_NATT_FLOAT0"))));
}

INSTANTIATE_TEST_SUITE_P(Faults, OneTransaction, ::testing::ValuesIn(LINK_CASES),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// A reply that comes after its deadline (held in a USB adapter) is never
// taken for the answer to a later request: another slave's reply by its
// address, a reply of another shape by its byte count, and a reply of the
// same shape by the quiet wait before the same slave is asked again. Each
// case asks after a timeout and must get its own answer or its own timeout.
struct LateCase {
    const char* name;
    std::chrono::milliseconds lateBy;  // after the request left; the deadline is 40 ms
    int nextSlave;
    bool nextReadsSerial;     // else Float0 again, the read that came late
    bool answered;            // the next read gets its own answer (else: its own timeout)
    const char* droppedLine;  // a debug line says what was dropped
};

const LateCase LATE_CASES[] = {
    {"AnotherSlaveIsAsked", std::chrono::milliseconds(60), SENSOR_ADDRESS + 1, false, false,
     "Dropped a frame that does not answer the request to slave 4: 03 03 04"},
    {"SameSlaveOtherRegisters", std::chrono::milliseconds(45), SENSOR_ADDRESS, true, true,
     "Dropped 9 bytes that came after a timeout: 03 03 04"},
    {"SameReadAskedAgain", std::chrono::milliseconds(55), SENSOR_ADDRESS, false, true,
     "Dropped 9 bytes that came after a timeout: 03 03 04"},
};

void PrintTo(const LateCase& c, std::ostream* os) { *os << c.name; }

class LateReply : public FaultyBus, public ::testing::WithParamInterface<LateCase> {};

TEST_P(LateReply, IsNeverTakenForALaterRequest) {
    const LateCase& c = GetParam();
    const auto float0 = [] { return std::get<double>(Modbus::Read("float", 600, 2)); };
    const bool debugBefore = DebugLogger::DEBUG.exchange(true);
    LogCapture log;
    faults->lateReplies = 1;
    faults->lateBy = c.lateBy;
    configure(SENSOR_ADDRESS);
    try {
        float0();
        ADD_FAILURE() << "the late reply was taken in time";
    } catch (const Modbus::TimeoutError& e) {
        EXPECT_STREQ(e.what(), "no reply from slave 3 within 40 ms");
    }
    EXPECT_EQ(counters->repliesHeldLate, 1);

    // The sensor's value changes before the next read, so the late reply
    // (the old value) cannot pass for the new one's answer unseen.
    const double before = std::get<double>(sensor->value("MB_NATT_FLOAT0"));
    const double after = before + 0.25;
    sensor->setValue("MB_NATT_FLOAT0", after);
    configure(c.nextSlave);
    try {
        if (c.nextReadsSerial)
            EXPECT_EQ(std::get<std::string>(Modbus::Read("string", 101, 14)), SERIAL);
        else
            EXPECT_FLOAT_EQ(static_cast<float>(float0()), static_cast<float>(after));
        EXPECT_TRUE(c.answered) << "slave " << c.nextSlave << " answered";
    } catch (const Modbus::LinkError& e) {
        EXPECT_FALSE(c.answered) << e.what();
        EXPECT_EQ(e.what(), "no reply from slave " + std::to_string(c.nextSlave) + " within 40 ms");
    }
    bool logged = false;
    for (const auto& line : log.lines()) logged = logged || line.rfind(c.droppedLine, 0) == 0;
    EXPECT_TRUE(logged) << log.text();
    DebugLogger::DEBUG.store(debugBefore);

    // Nothing of it is left: the next request gets its own answer.
    configure(SENSOR_ADDRESS);
    EXPECT_FLOAT_EQ(static_cast<float>(float0()), static_cast<float>(after));
}

INSTANTIATE_TEST_SUITE_P(Faults, LateReply, ::testing::ValuesIn(LATE_CASES),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// ---- A whole scan ------------------------------------------------------------

enum class ScanEnd { Found, NoDD, NotFound };

struct ScanCase {
    const char* name;
    void (*apply)(Faults&);
    ScanEnd end;
    const char* logged;  // a line of the log contains this ("" for none; {dd}: the DD's path)
};

const ScanCase SCAN_CASES[] = {
    {"Clean", [](Faults&) {}, ScanEnd::Found, ""},
    {"EchoingAdapter", [](Faults& f) { f.echo = true; }, ScanEnd::Found, ""},
    {"NoiseOnSilentCandidates", [](Faults& f) { f.noiseWhenSilent = {0x00, 0x03, 0x0E, 0x41}; }, ScanEnd::Found, ""},
    {"RepliesInOneBytePieces", [](Faults& f) { f.chunk = 1; }, ScanEnd::Found, ""},
    {"EchoNoiseAndPieces",
     [](Faults& f) {
         f.echo = true;
         f.noiseWhenSilent = {0xFF};
         f.chunk = 2;
     },
     ScanEnd::Found, ""},
    // The probe answers, the DD's verification reads do not: the sensor is
    // reported with its line settings, and the log says why no DD was taken.
    {"IdentityOnlySensor", [](Faults& f) { f.hears = identityRead; }, ScanEnd::NoDD,
     "communication failed for DD {dd}: no reply from slave 3 within 40 ms"},
    // The framing step's first Float0 read is answered 20 ms after its
    // deadline, later than the 16 ms a slave that has answered is still
    // waited for: that read times out, and its reply must not pass as the
    // answer to the reads after it, the last of which is the one-register
    // parity read ("carries 4 data bytes for 1 registers", stop bits "Not
    // valid!").
    {"LateFramingReply",
     [](Faults& f) {
         f.lateBy = std::chrono::milliseconds(60);
         f.late = [float0Reads = std::make_shared<int>(0)](std::span<const std::uint8_t> request) {
             return request.size() > 3 && request[1] == 3 && ((request[2] << 8) | request[3]) == 600 &&
                    ++*float0Reads == 2;  // the first is the DD's verification
         };
     },
     ScanEnd::Found, "Error reading Float0 with byteorder"},
    {"EveryReplyCutOff", [](Faults& f) { f.cutLast = 1; }, ScanEnd::NotFound, ""},
    {"EveryReplyCorrupt", [](Faults& f) { f.flipByte = 4; }, ScanEnd::NotFound, ""},
    {"GarbageBeforeEveryReply", [](Faults& f) { f.garbageBefore = {0x03}; }, ScanEnd::NotFound, ""},
};

void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

class WholeScan : public FaultyBus, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(WholeScan, EndsRightOrNotFoundAndNeverWrong) {
    const ScanCase& c = GetParam();
    c.apply(*faults);
    DebugLogger::DEBUG.store(true);
    auto scanned = std::make_shared<Sensor>("not yet defined", PORT, 247);
    LogCapture log;
    const SupportFunctions::ScanEnd end = SupportFunctions::findMBSettings(*scanned, workspace.folders());

    const std::string message = scanned->Exceptionmessage.get();
    switch (c.end) {
        case ScanEnd::Found:
            ASSERT_EQ(scanned->StopSearch.load(), 1) << message;
            EXPECT_EQ(end.outcome, SupportFunctions::ScanOutcome::Found);
            EXPECT_EQ(scanned->Counter.load(), SENSOR_ADDRESS);
            EXPECT_EQ(scanned->Address, SENSOR_ADDRESS);
            EXPECT_EQ(scanned->Baudrate, 19200);
            EXPECT_EQ(scanned->Parity, "E");
            EXPECT_EQ(toText(scanned->StopBits), "1");
            EXPECT_EQ(scanned->ByteOrder, NUMERIC_ORDER);
            EXPECT_EQ(scanned->Device, SERIAL);
            EXPECT_EQ(scanned->QKNAME, "KRV-D1");
            EXPECT_EQ(scanned->QKVERSION, "V2.03.00");
            EXPECT_EQ(message, std::string("Verwendete DD: ") + robust::KRV_DD + "\n");
            break;
        case ScanEnd::NoDD:
            ASSERT_EQ(scanned->StopSearch.load(), 1) << message;
            EXPECT_EQ(end.outcome, SupportFunctions::ScanOutcome::NoDD);
            EXPECT_EQ(scanned->Address, SENSOR_ADDRESS);
            EXPECT_EQ(scanned->Baudrate, 19200);
            EXPECT_EQ(scanned->Parity, "E");
            EXPECT_EQ(toText(scanned->StopBits), "N/A (DD fehlt)");
            EXPECT_EQ(scanned->Device, SERIAL);
            EXPECT_EQ(message.rfind("WARNUNG: Keine passende DD-Datei gefunden!\n", 0), 0U) << message;
            break;
        case ScanEnd::NotFound:
            // Every candidate tried, no outcome claimed; a garbled line is
            // not a lost port.
            EXPECT_EQ(scanned->StopSearch.load(), 0) << message;
            EXPECT_EQ(end.outcome, SupportFunctions::ScanOutcome::NotFound) << end.portFailure;
            EXPECT_EQ(scanned->Counter.load(), 5928);
            EXPECT_EQ(message, "");
            EXPECT_EQ(scanned->Address, 247);
            break;
    }
    if (*c.logged) {
        std::string wanted = c.logged;
        if (const auto at = wanted.find("{dd}"); at != std::string::npos)
            wanted.replace(at, 4, workspace.ddPath(robust::KRV_DD));
        const auto lines = log.lines();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                [&](const std::string& l) { return l.find(wanted) != std::string::npos; }))
            << "no log line contains: " << wanted << "\n"
            << log.text();
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, WholeScan, ::testing::ValuesIn(SCAN_CASES),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
