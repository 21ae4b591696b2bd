// SimulatedLine: the two clocks, the adapter's latency timer, the line's own
// rules, and a whole sweep through the link.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <stdexcept>
#include <vector>

#include "SimFixture.h"
#include "link/Errors.h"
#include "link/RtuCodec.h"

using Clock = Modbus::SerialLine::Clock;
using namespace std::chrono_literals;

namespace {

// FC3 request for `count` registers at `start` of slave 1.
std::vector<std::uint8_t> readRequest(std::uint8_t count, std::uint16_t start = 101) {
    // Builds the six request bytes in standard Modbus order: slave 1, function 3, start high then
    // low byte, then a count that fits one byte, so the high count byte is always zero.
    std::vector<std::uint8_t> f = {
        0x01, 0x03, static_cast<std::uint8_t>(start >> 8), static_cast<std::uint8_t>(start & 0xFF),
        0x00, count};
    // The CRC is appended low byte first, the order an RTU frame carries it. With the two pushes
    // reversed, the sensor would treat the frame as garbled and stay silent.
    const std::uint16_t crc = Rtu::crc16(f);
    f.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    f.push_back(static_cast<std::uint8_t>(crc >> 8));
    return f;
}

// Only the line settings are set; every other SensorSettings field keeps its default.
std::shared_ptr<Sim::VirtualSensor> sensorAt(Modbus::LineSettings line) {
    Sim::SensorSettings s;
    s.line = line;
    return std::make_shared<Sim::VirtualSensor>(s);
}

}  // namespace

class RealClock : public SimFixture {};

TEST_F(RealClock, SilentLineWaitsOutTheDeadline) {
    Sim::SensorSettings s;
    s.line = {115200, Modbus::Parity::Even, 1};
    makeSensor(s, Sim::ClockMode::Real);
    // The silent read below is expected to wait at least 17 ms, the same span as the 0.017 given
    // here.
    configureAtSensor(3, 0.017);
    // This answered read shows the deadline is long enough, so the timeout after setSilent comes
    // from silence and not from a deadline that is too short.
    EXPECT_NO_THROW(Modbus::Read("string", 7262, 16));  // 21 bytes at 115200 plus 2 ms fit in 17 ms

    sensor->setSilent(true);
    const auto start = Clock::now();
    EXPECT_THROW(Modbus::Read("string", 7262, 16), Modbus::TimeoutError);
    // The link gives up only once the whole deadline has passed; a silent sensor does not cut the
    // wait short.
    EXPECT_GE(Clock::now() - start, 17ms);
}

TEST_F(RealClock, ReplyArrivesAfterTurnaroundAndTransmission) {
    auto model = sensorAt({9600, Modbus::Parity::Even, 1});
    model->setTurnaround(5ms);
    Sim::SimulatedLine line(model, Sim::ClockMode::Real, "SIM");
    line.open();
    line.configure({9600, Modbus::Parity::Even, 1});

    // Taken before the write: the reply's time runs from the line's own clock
    // reading inside write(), which a reading after it could pass.
    const auto sent = Clock::now();
    line.write(readRequest(7));
    std::array<std::uint8_t, 64> buf{};
    std::size_t got = 0;
    // read returns whatever part of the reply is available, so it is called in a loop. A return of
    // 0 means the deadline, one second after sending, passed with the reply unfinished.
    while (got < 19) {
        const std::size_t n = line.read(std::span(buf).subspan(got), sent + 1s);
        ASSERT_GT(n, 0u) << "reply incomplete after " << got << " bytes";
        got += n;
    }
    // 5 ms turnaround + 19 bytes of 11 bits at 9600 baud = 26.8 ms.
    EXPECT_GE(Clock::now() - sent, model->replyDelay(19));
    // Eleven bits per byte are one start bit, eight data bits, the even parity bit and one stop
    // bit. 209 bits at 9600 baud take about 21.8 ms, which the turnaround lifts to 26.8 ms.
    EXPECT_GE(model->replyDelay(19), 26ms);
    EXPECT_LT(model->replyDelay(19), 27ms);
}

TEST_F(RealClock, DiscardDropsOnlyWhatHasArrived) {
    auto model = sensorAt({19200, Modbus::Parity::Even, 1});
    model->setTurnaround(30ms);
    Sim::SimulatedLine line(model, Sim::ClockMode::Real, "SIM");
    line.open();
    line.configure({19200, Modbus::Parity::Even, 1});
    line.write(readRequest(7));
    line.discardInput();  // the reply is still on its way
    std::array<std::uint8_t, 64> buf{};
    // With 30 ms of turnaround nothing had arrived when discardInput ran, so all 19 bytes still
    // arrive afterwards; the 2 s deadline only bounds the wait.
    EXPECT_EQ(line.read(buf, Clock::now() + 2s), 19u);
}

// ---- Behind a USB-serial adapter -------------------------------------------

// 125 registers at 1000, for replies of every length up to the longest.
constexpr const char* kLongDD = R"(<?xml version="1.0"?>
<DD>
  <DDEngineParameter Name="Log" Type="string">
    <ModbusOptions QuarnName="LOG" Address="1000"/><Properties Length="250"/>
  </DDEngineParameter>
</DD>
)";
// Register address of the 250-character string in kLongDD. A read of n registers here gets a reply
// of 2n + 5 bytes: 7 bytes for one register, up to 255 for 125.
constexpr std::uint16_t kLog = 1000;

// A sensor at 115200 baud behind an adapter with a long timer period. Each
// line's phase puts the tick half a period after the reply is due to be
// complete, so the tick the line takes is the one reckoned here unless
// write() itself takes half a period.
class BehindAdapter : public ::testing::Test {
protected:
    // Half a period, 60 ms, is far more than the time write() and the reads take, and the tick
    // reckoning in send() depends on that margin.
    static constexpr Clock::duration kPeriod = 120ms;
    static constexpr Modbus::LineSettings kLine{115200, Modbus::Parity::Even, 1};

    void SetUp() override {
        Sim::SensorSettings s;
        s.line = kLine;
        sensor = std::make_shared<Sim::VirtualSensor>(s);
        sensor->loadDDText(kLongDD);
    }

    // Sends the request and returns the tick after which its reply is complete.
    Clock::time_point send(const std::vector<std::uint8_t>& request) {
        // The reply is taken from the sensor directly, before any line exists, so the tests know
        // its bytes and length without reading it through the line.
        expected = *sensor->handleFrame(kLine, request);
        sent = Clock::now();
        // The reply should be complete at sent + replyDelay, and the tick lands half a period
        // after that. For example, the 19-byte identity reply gets its tick replyDelay(19) + 60 ms
        // after sent.
        const auto tick = sent + sensor->replyDelay(expected.size()) + kPeriod / 2;
        // The phase is the tick's own time since the clock's epoch, and a phase beyond the period
        // acts as its remainder, so the timer fires at tick and at every 120 ms step from it. Each
        // call makes a new line, so every send starts with an empty line.
        line = std::make_unique<Sim::SimulatedLine>(sensor, Sim::ClockMode::Real, "SIM",
                                                    Sim::AdapterModel{kPeriod, tick.time_since_epoch(), {}});
        line->open();
        line->configure(kLine);
        line->write(request);
        return tick;
    }
    std::vector<std::uint8_t> readSome(Clock::time_point deadline) {
        std::array<std::uint8_t, 300> buf{};
        // The 300-byte buffer is larger than the 255-byte longest reply, and the vector keeps only
        // as many bytes as read returned.
        return {buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(line->read(buf, deadline))};
    }

    std::shared_ptr<Sim::VirtualSensor> sensor;
    std::unique_ptr<Sim::SimulatedLine> line;
    std::vector<std::uint8_t> expected;  // the reply as the sensor sends it
    Clock::time_point sent;              // just before the line was made
};

// One reply that fits in a single adapter packet. start and count pick the register range, and
// replyBytes is the length the sensor must produce for it.
struct HeldCase {
    const char* name;
    std::uint16_t start;
    std::uint8_t count;
    std::size_t replyBytes;
};
void PrintTo(const HeldCase& c, std::ostream* os) { *os << c.name; }

class ShortReply : public BehindAdapter, public ::testing::WithParamInterface<HeldCase> {};

TEST_P(ShortReply, IsReadableFromTheNextTickOnAndNotBefore) {
    const HeldCase& c = GetParam();
    const auto tick = send(readRequest(c.count, c.start));
    ASSERT_EQ(expected.size(), c.replyBytes);
    // The deadline is one nanosecond before the tick. The read must return nothing even though the
    // reply has long been complete on the wire, because the adapter holds it until its timer
    // fires.
    EXPECT_TRUE(readSome(tick - 1ns).empty()) << "readable before the tick";
    EXPECT_EQ(readSome(tick), expected) << "not readable at the tick";
    EXPECT_GE(Clock::now(), tick);
}

// Worked lengths: register 5000 is unmapped, so its reply is a 5-byte exception. 7 registers give
// 3 + 14 + 2 = 19 bytes. 28 registers give 61 bytes, one below the packet size implied by the
// LongReply cases.
INSTANTIATE_TEST_SUITE_P(Lengths, ShortReply,
                         ::testing::Values(HeldCase{"exception", 5000, 1, 5},
                                           HeldCase{"identity", 101, 7, 19},
                                           HeldCase{"oneBelowAPacket", kLog, 28, 61}),
                         [](const auto& p) { return std::string(p.param.name); });

// A reply longer than one adapter packet. fullPackets whole packets pass without waiting for the
// tick, and the rest bytes wait for it.
struct SplitCase {
    const char* name;
    std::uint8_t count;
    std::size_t fullPackets;
    std::size_t rest;
};
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class LongReply : public BehindAdapter, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(LongReply, PassesEachFullPacketAtOnceAndTheRestAtTheTick) {
    const SplitCase& c = GetParam();
    const auto tick = send(readRequest(c.count, kLog));
    // These cases fix ADAPTER_PACKET_BYTES at 62: 29 registers give 63 = 62 + 1 bytes, 40 give 85
    // = 62 + 23, and 125 give 255 = 4 × 62 + 7.
    ASSERT_EQ(expected.size(), c.fullPackets * Sim::ADAPTER_PACKET_BYTES + c.rest);
    std::vector<std::uint8_t> got;
    for (std::size_t i = 1; i <= c.fullPackets; ++i) {
        // Each read with a deadline before the tick returns one full packet. The packet is
        // released as soon as its last byte is on the wire, not at the tick.
        const auto part = readSome(tick - 1ns);
        EXPECT_EQ(part.size(), Sim::ADAPTER_PACKET_BYTES) << "packet " << i;
        // Not before its last byte is complete on the wire.
        EXPECT_GE(Clock::now(), sent + sensor->replyDelay(i * Sim::ADAPTER_PACKET_BYTES)) << "packet " << i;
        got.insert(got.end(), part.begin(), part.end());
    }
    // After the full packets, the remaining bytes are held like a short reply, so a read before
    // the tick returns none of them.
    EXPECT_TRUE(readSome(tick - 1ns).empty()) << "the rest came before the tick";
    const auto rest = readSome(tick);
    EXPECT_EQ(rest.size(), c.rest);
    EXPECT_GE(Clock::now(), tick);
    got.insert(got.end(), rest.begin(), rest.end());
    EXPECT_EQ(got, expected);
}

INSTANTIATE_TEST_SUITE_P(Lengths, LongReply,
                         ::testing::Values(SplitCase{"oneAboveAPacket", 29, 1, 1},
                                           SplitCase{"fortyRegisters", 40, 1, 23},
                                           SplitCase{"longest", 125, 4, 7}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(BehindAdapter, DiscardLeavesWhatTheChipHolds) {
    // A short reply, complete on the wire and held: a flush does not reach it.
    auto tick = send(readRequest(7));
    // A quarter period before the tick, the 19-byte reply is complete on the wire but still held
    // in the adapter, so the read returns nothing.
    EXPECT_TRUE(readSome(tick - kPeriod / 4).empty());
    // The flush reaches only bytes already passed on to the program. The held reply survives and
    // is read at the tick.
    line->discardInput();
    EXPECT_EQ(readSome(tick), expected);

    // A long reply: the program has its first packet, the chip the rest. The
    // flush drops the first and leaves the rest.
    tick = send(readRequest(40, kLog));
    std::array<std::uint8_t, 1> first{};
    // Reading one byte waits for the first packet, which arrives whole; the other 61 bytes of it
    // stay in the line's input buffer.
    ASSERT_EQ(line->read(first, tick - kPeriod / 4), 1u);
    line->discardInput();
    EXPECT_TRUE(readSome(tick - kPeriod / 4).empty()) << "the received packet survived the flush";
    // Only the 23 held bytes remain, which is the reply from offset 62 to its end.
    EXPECT_EQ(readSome(tick),
              std::vector<std::uint8_t>(expected.begin() + Sim::ADAPTER_PACKET_BYTES, expected.end()));
}

TEST_F(BehindAdapter, NoLatencyHoldsNothing) {
    // A phase and a report do not make an adapter: latency 0 is the line of before.
    const auto request = readRequest(40, kLog);
    expected = *sensor->handleFrame(kLine, request);
    // The latency is zero and the phase is 5 ms. adapterTimer() is empty, so the phase has no
    // effect.
    Sim::SimulatedLine plain(sensor, Sim::ClockMode::Real, "SIM", Sim::AdapterModel{0ns, 5ms, {}});
    EXPECT_FALSE(plain.adapterTimer());
    plain.open();
    plain.configure(kLine);
    sent = Clock::now();
    plain.write(request);
    std::array<std::uint8_t, 300> buf{};
    // The whole 85-byte reply comes in one read. Behind an adapter, the same request first returns
    // a 62-byte packet.
    ASSERT_EQ(plain.read(buf, sent + 1s), expected.size()) << "a long reply came in parts";
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buf.begin()));
    // Without the adapter, the reply still takes its wire time: the read does not return before
    // replyDelay of the full length.
    EXPECT_GE(Clock::now(), sent + sensor->replyDelay(expected.size()));
}

TEST(LatencyTimer, TicksStrictlyAfterTheGivenTime) {
    struct Case {
        const char* name;
        Clock::duration t, tick;
    };
    // Period 16 ms, phase 5 ms.
    const Case cases[] = {
        {"beforeThePhase", 4ms, 5ms},
        {"onATick", 5ms, 21ms},
        {"justBeforeATick", 21ms - 1ns, 21ms},
        {"farOn", 16ms * 1000 + 6ms, 16ms * 1001 + 5ms},
    };
    // Ticks fall at 5, 21, 37 ms and so on, every 16 ms. In the farOn case, 16 006 ms lies after
    // the tick at 16 × 1000 + 5 = 16 005 ms, so the next tick is at 16 021 ms. A time exactly on a
    // tick, as in onATick, gets the following tick.
    const Sim::LatencyTimer timer(16ms, 5ms);
    for (const Case& c : cases)
        EXPECT_EQ(timer.nextTick(Clock::time_point(c.t)), Clock::time_point(c.tick)) << c.name;
}

TEST(LatencyTimer, PhaseIsRandomUnlessGiven) {
    auto sensor = sensorAt({115200, Modbus::Parity::Even, 1});
    // A phase beyond the period means the same ticks as its remainder.
    const auto fixed = Sim::lineFactory(sensor, Sim::ClockMode::Real, {16ms, 16ms * 3 + 5ms, {}});
    // No phase is given, so each line made by this factory draws its own phase, checked below to
    // lie in [0, 16 ms).
    const auto drawn = Sim::lineFactory(sensor, Sim::ClockMode::Real, {16ms, std::nullopt, {}});
    std::vector<std::chrono::nanoseconds> phases;
    for (int i = 0; i < 8; ++i) {
        const auto a = fixed("SIM");
        const auto b = drawn("SIM");
        // The factory returns lines through a base type. The reference cast reaches adapterTimer
        // and throws std::bad_cast if the object is not a SimulatedLine.
        const auto& fixedTimer = dynamic_cast<Sim::SimulatedLine&>(*a).adapterTimer();
        const auto& drawnTimer = dynamic_cast<Sim::SimulatedLine&>(*b).adapterTimer();
        ASSERT_TRUE(fixedTimer && drawnTimer);
        EXPECT_EQ(fixedTimer->period(), 16ms);
        EXPECT_EQ(fixedTimer->phase(), 5ms);
        EXPECT_GE(drawnTimer->phase(), 0ns);
        EXPECT_LT(drawnTimer->phase(), 16ms);
        phases.push_back(drawnTimer->phase());
    }
    // The check fails only if all eight draws gave the same phase.
    EXPECT_NE(std::count(phases.begin(), phases.end(), phases.front()), 8)
        << "every line drew the same phase";
}

class AdapterPort : public SimFixture {};

TEST_F(AdapterPort, SimPortPutsTheAdapterInFrontOfTheSensor) {
    // The next tick seconds away: a reply that passes the adapter cannot make
    // the link's 50 ms, one that bypasses it would.
    Sim::SensorSettings s;
    s.line = {115200, Modbus::Parity::Even, 1};
    // With a 10 s period and the tick 5 s from now, the reply is held for about 5 s, far past the
    // 0.05 passed to configureAtSensor below.
    const auto tick = Clock::now() + 5s;
    makeSensor(s, Sim::ClockMode::Real, kFixtureDD, {10s, tick.time_since_epoch(), {}});
    configureAtSensor(3, 0.05);
    EXPECT_THROW(Modbus::Read("string", 101, 14), Modbus::TimeoutError);
    // The sensor did receive the one function-3 request, so the timeout comes from the adapter
    // holding the reply.
    EXPECT_EQ(sensor->requestsReceived(3), 1u);
}

TEST(InstantClock, NeverWaits) {
    auto sensor = sensorAt({19200, Modbus::Parity::Even, 1});
    // An hour of turnaround would stall the second read if the instant clock waited for it.
    sensor->setTurnaround(std::chrono::hours(1));
    Sim::SimulatedLine line(sensor, Sim::ClockMode::Instant, "SIM");
    line.open();
    line.configure({19200, Modbus::Parity::Even, 1});
    std::array<std::uint8_t, 64> buf{};
    // Either wait would hang the test far beyond its time limit.
    EXPECT_EQ(line.read(buf, Clock::now() + std::chrono::hours(1)), 0u);
    line.write(readRequest(7));
    EXPECT_EQ(line.read(buf, Clock::now() + std::chrono::hours(1)), 19u);

    line.write(readRequest(7));
    line.discardInput();
    // Under the instant clock, the reply is already present when discardInput runs, so the flush
    // drops all of it. Under the real clock, a reply still on its way survives the flush.
    EXPECT_EQ(line.read(buf, Clock::now() + std::chrono::hours(1)), 0u);
}

TEST(SimulatedLineRules, ClosedLineAndImpossibleSettingsFail) {
    auto sensor = sensorAt({19200, Modbus::Parity::Even, 1});
    Sim::SimulatedLine line(sensor, Sim::ClockMode::Instant, "SIM");
    std::array<std::uint8_t, 8> buf{};
    const auto request = readRequest(7);
    EXPECT_FALSE(line.isOpen());
    // On a closed line, configure, write and read all throw PortError, even configure with default
    // settings.
    EXPECT_THROW(line.configure({}), Modbus::PortError);
    EXPECT_THROW(line.write(request), Modbus::PortError);
    EXPECT_THROW(line.read(buf, Clock::now()), Modbus::PortError);

    line.open();
    EXPECT_TRUE(line.isOpen());
    // On an open line, three stop bits and a baud rate of 0 are both refused.
    EXPECT_THROW(line.configure({19200, Modbus::Parity::Even, 3}), Modbus::PortError);
    EXPECT_THROW(line.configure({0, Modbus::Parity::Even, 1}), Modbus::PortError);
    line.configure({19200, Modbus::Parity::Even, 1});
    line.write(request);
    line.close();
    // Closing and reopening drops the reply written before close, so the read finds nothing.
    line.open();
    EXPECT_EQ(line.read(buf, Clock::now()), 0u) << "a reopened line kept a reply of before";
}

TEST(SimulatedLineRules, AdapterModelsThatMakeNoSenseAreRefused) {
    auto sensor = sensorAt({19200, Modbus::Parity::Even, 1});
    struct Case {
        const char* name;
        Sim::ClockMode clock;
        std::chrono::nanoseconds latency;
    };
    // An adapter is refused with the instant clock and with a negative latency. The constructor
    // and lineFactory enforce the same rule.
    for (const Case& c : {Case{"instantClock", Sim::ClockMode::Instant, 16ms},
                          Case{"negative", Sim::ClockMode::Real, -1ms}}) {
        const Sim::AdapterModel adapter{c.latency, std::nullopt, {}};
        EXPECT_THROW(Sim::SimulatedLine(sensor, c.clock, "SIM", adapter), std::invalid_argument) << c.name;
        EXPECT_THROW(Sim::lineFactory(sensor, c.clock, adapter), std::invalid_argument) << c.name;
    }
    // A default AdapterModel passes even with the instant clock.
    EXPECT_NO_THROW(Sim::SimulatedLine(sensor, Sim::ClockMode::Instant, "SIM", Sim::AdapterModel{}));
}

TEST(SimulatedLineRules, ReportsTheGivenLatencyWhileOpen) {
    auto sensor = sensorAt({19200, Modbus::Parity::Even, 1});
    // A latency report with its source and a path; the line is expected to hand it back unchanged.
    const Modbus::AdapterLatency shown{16ms, Modbus::LatencySource::Driver, "/sys/simulated/latency_timer"};
    Sim::SimulatedLine quiet(sensor, Sim::ClockMode::Real, "SIM", {16ms, std::nullopt, {}});
    Sim::SimulatedLine telling(sensor, Sim::ClockMode::Real, "SIM", {16ms, std::nullopt, shown});
    // adapterLatency is empty while the line is closed, even when a report was given. It stays
    // empty after open for a line given no report.
    EXPECT_EQ(telling.adapterLatency(), std::nullopt) << "closed";
    quiet.open();
    telling.open();
    EXPECT_EQ(quiet.adapterLatency(), std::nullopt);
    EXPECT_EQ(telling.adapterLatency(), shown);
}

class Sweep : public SimFixture {};

TEST_F(Sweep, InstantSweepReachesTheLastCandidate) {
    Sim::SensorSettings s;
    s.address = 247;
    s.line = {1200, Modbus::Parity::Odd, 1};
    makeSensor(s);
    int candidates = 0;
    bool found = false;
    // The loops try eight bauds, three parities and each address from 1 to 247, in that order. The
    // sensor sits at 1200 baud, odd parity, address 247, which is the last of 8 × 3 × 247 = 5928
    // candidates.
    for (int baud : {19200, 115200, 38400, 57600, 9600, 4800, 2400, 1200}) {
        for (const char* parity : {"E", "N", "O"}) {
            // !found ends the address loop after a hit. Because the hit is the very last
            // candidate, the count still reaches the full product.
            for (int address = 1; address <= 247 && !found; ++address) {
                ++candidates;
                Modbus::Config(kPort, address, baud, parity, 1, 3, 0.3);
                try {
                    Modbus::Read("string", 101, 14);
                    found = true;
                } catch (const Modbus::TimeoutError&) {
                }
            }
        }
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(candidates, 5928);
    // Only the hit is counted. The 246 earlier requests at the right baud and parity went to other
    // addresses, and requests at other settings do not reach the sensor's count.
    EXPECT_EQ(sensor->requestsReceived(), 1u);
}
