// SimulatedLine: the two clocks, the line's own rules, and a whole sweep
// through the link.

#include <gtest/gtest.h>

#include <array>
#include <chrono>

#include "SimFixture.h"
#include "link/Errors.h"
#include "link/RtuCodec.h"

using Clock = Modbus::SerialLine::Clock;
using namespace std::chrono_literals;

namespace {

// FC3 request for `count` registers at 101 of slave 1.
std::vector<std::uint8_t> readRequest(std::uint8_t count) {
    std::vector<std::uint8_t> f = {0x01, 0x03, 0x00, 0x65, 0x00, count};
    const std::uint16_t crc = Rtu::crc16(f);
    f.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    f.push_back(static_cast<std::uint8_t>(crc >> 8));
    return f;
}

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
    configureAtSensor(3, 0.017);
    EXPECT_NO_THROW(Modbus::Read("string", 7262, 16));  // 21 bytes at 115200 plus 2 ms fit in 17 ms

    sensor->setSilent(true);
    const auto start = Clock::now();
    EXPECT_THROW(Modbus::Read("string", 7262, 16), Modbus::TimeoutError);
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
    while (got < 19) {
        const std::size_t n = line.read(std::span(buf).subspan(got), sent + 1s);
        ASSERT_GT(n, 0u) << "reply incomplete after " << got << " bytes";
        got += n;
    }
    // 5 ms turnaround + 19 bytes of 11 bits at 9600 baud = 26.8 ms.
    EXPECT_GE(Clock::now() - sent, model->replyDelay(19));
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
    EXPECT_EQ(line.read(buf, Clock::now() + 2s), 19u);
}

TEST(InstantClock, NeverWaits) {
    auto sensor = sensorAt({19200, Modbus::Parity::Even, 1});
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
    EXPECT_EQ(line.read(buf, Clock::now() + std::chrono::hours(1)), 0u);
}

TEST(SimulatedLineRules, ClosedLineAndImpossibleSettingsFail) {
    auto sensor = sensorAt({19200, Modbus::Parity::Even, 1});
    Sim::SimulatedLine line(sensor, Sim::ClockMode::Instant, "SIM");
    std::array<std::uint8_t, 8> buf{};
    const auto request = readRequest(7);
    EXPECT_FALSE(line.isOpen());
    EXPECT_THROW(line.configure({}), Modbus::PortError);
    EXPECT_THROW(line.write(request), Modbus::PortError);
    EXPECT_THROW(line.read(buf, Clock::now()), Modbus::PortError);

    line.open();
    EXPECT_TRUE(line.isOpen());
    EXPECT_THROW(line.configure({19200, Modbus::Parity::Even, 3}), Modbus::PortError);
    EXPECT_THROW(line.configure({0, Modbus::Parity::Even, 1}), Modbus::PortError);
    line.configure({19200, Modbus::Parity::Even, 1});
    line.write(request);
    line.close();
    line.open();
    EXPECT_EQ(line.read(buf, Clock::now()), 0u) << "a reopened line kept a reply of before";
}

class Sweep : public SimFixture {};

TEST_F(Sweep, InstantSweepReachesTheLastCandidate) {
    Sim::SensorSettings s;
    s.address = 247;
    s.line = {1200, Modbus::Parity::Odd, 1};
    makeSensor(s);
    int candidates = 0;
    bool found = false;
    for (int baud : {19200, 115200, 38400, 57600, 9600, 4800, 2400, 1200}) {
        for (const char* parity : {"E", "N", "O"}) {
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
    EXPECT_EQ(sensor->requestsReceived(), 1u);
}
