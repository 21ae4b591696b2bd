// Sim::Bus: several sensors on one line, each answering as it would alone,
// and the collision of two replies at once.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "link/Errors.h"
#include "link/Modbus.h"
#include "link/RtuCodec.h"
#include "sim/Bus.h"
#include "sim/SimulatedLine.h"
#include "sim/VirtualSensor.h"

using namespace std::chrono_literals;

namespace {

// With the default LineSettings, the sensor answers at 19200 baud, even parity, as the first bus
// test shows.
std::shared_ptr<Sim::VirtualSensor> sensor(int address, const char* serial, Modbus::LineSettings line = {}) {
    Sim::SensorSettings s;
    s.address = address;
    s.serialNumber = serial;
    s.line = line;
    return std::make_shared<Sim::VirtualSensor>(s);
}

// FC3 request for the serial number of `address`.
std::vector<std::uint8_t> serialRequest(std::uint8_t address) {
    // An FC3 read of seven registers starting at the serial-number register. The CRC is appended
    // low byte first, as RTU frames need.
    std::vector<std::uint8_t> f = {address, 0x03, 0x00, Sim::SERIAL_NUMBER_REGISTER, 0x00, 0x07};
    const std::uint16_t crc = Rtu::crc16(f);
    f.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    f.push_back(static_cast<std::uint8_t>(crc >> 8));
    return f;
}

// The sensors on one bus behind the virtual port "BUS", with the Instant clock.
class OneBus : public ::testing::Test {
protected:
    static constexpr const char* kPort = "BUS";

    // A copy of the list is kept for inspecting request counts. The bus goes onto the port behind
    // an Instant-clock line.
    void put(std::vector<std::shared_ptr<Sim::VirtualSensor>> sensors) {
        sensors_ = sensors;
        Modbus::registerVirtualPort(
            kPort,
            Sim::lineFactory(std::make_shared<const Sim::Bus>(std::move(sensors)), Sim::ClockMode::Instant));
    }
    void TearDown() override {
        // Connections are closed before the port name is unregistered.
        Modbus::closeAllConnections();
        Modbus::unregisterVirtualPort(kPort);
    }
    std::string readSerial(int address, int baud, const char* parity) {
        // Byte order 3 and a 50 ms timeout. The 14 bytes are the seven serial registers.
        Modbus::Config(kPort, address, baud, parity, 1, 3, 0.05);
        return std::get<std::string>(Modbus::Read("string", Sim::SERIAL_NUMBER_REGISTER, 14));
    }

    std::vector<std::shared_ptr<Sim::VirtualSensor>> sensors_;
};

}  // namespace

TEST_F(OneBus, EachSensorAnswersAtItsOwnAddressAndSettings) {
    put({sensor(3, "VS0000000000A3"), sensor(9, "VS0000000000B9", {9600, Modbus::Parity::None, 1}),
         sensor(12, "VS0000000000C1")});
    EXPECT_EQ(readSerial(9, 9600, "N"), "VS0000000000B9");
    EXPECT_EQ(readSerial(3, 19200, "E"), "VS0000000000A3");
    EXPECT_EQ(readSerial(12, 19200, "E"), "VS0000000000C1");
    // Neither at the other's settings.
    EXPECT_THROW(readSerial(3, 9600, "N"), Modbus::TimeoutError);
    EXPECT_THROW(readSerial(9, 19200, "E"), Modbus::TimeoutError);
    // Each heard only what was addressed to it at its settings.
    EXPECT_EQ(sensors_[0]->requestsReceived(3), 1u);
    EXPECT_EQ(sensors_[1]->requestsReceived(3), 1u);
    EXPECT_EQ(sensors_[2]->requestsReceived(3), 1u);
}

TEST_F(OneBus, TwoSensorsAtOneAddressGarbleTheReply) {
    // Stop bits do not keep them apart.
    put({sensor(4, "VS0000000000A3"), sensor(4, "VS0000000000B9", {19200, Modbus::Parity::Even, 2})});
    try {
        readSerial(4, 19200, "E");
        ADD_FAILURE() << "a clean reply";
    } catch (const Modbus::BadReplyError& e) {
        // The overlapping replies fail their CRC.
        EXPECT_EQ(e.reason, Modbus::BadReplyError::Reason::Crc) << e.what();
    }
    EXPECT_EQ(sensors_[0]->requestsReceived(3), 1u);
    EXPECT_EQ(sensors_[1]->requestsReceived(3), 1u);

    // One of them silent: the other answers cleanly.
    sensors_[0]->setSilent(true);
    EXPECT_EQ(readSerial(4, 19200, "E"), "VS0000000000B9");
}

TEST(BusFrames, CollisionIsTheBytewiseAndTimedByTheReplyThatEndsLast) {
    const auto quick = sensor(4, "VS0000000000A3");
    const auto slow = sensor(4, "VS0000000000B9");
    slow->setTurnaround(40ms);
    const auto request = serialRequest(4);
    const Modbus::LineSettings line{};
    // Each sensor's own reply is taken straight from the sensor, to compare with what the bus
    // makes of both.
    const auto a = *quick->handleFrame(line, request);
    const auto b = *slow->handleFrame(line, request);

    // Both orders of the sensors must give the same merged bytes. The timing is taken from the
    // slow sensor, whose reply ends last.
    for (const auto& order : {std::vector{quick, slow}, std::vector{slow, quick}}) {
        const Sim::Bus bus(order);
        const auto reply = bus.handleFrame(line, request);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->answered, 2);
        EXPECT_EQ(reply->bytes, Sim::overlap(a, b));
        EXPECT_NE(reply->bytes, a);
        EXPECT_EQ(reply->timing, slow);
    }
    // A request for no one on the bus: no reply.
    EXPECT_FALSE(Sim::Bus({quick, slow}).handleFrame(line, serialRequest(5)));
}

TEST(BusFrames, OverlapKeepsTheLongerTail) {
    struct Case {
        std::vector<std::uint8_t> a, b, merged;
    };
    // Bytes are ANDed position by position, and the longer reply supplies the rest: 0xF0 & 0x3C =
    // 0x30, then 0x0F and 0xFF. Another case gives 0x81 & 0xFF = 0x81 and 0x42 & 0x40 = 0x40. An
    // empty reply leaves the other one unchanged.
    const Case cases[] = {
        {{0xF0, 0x0F, 0xFF}, {0x3C}, {0x30, 0x0F, 0xFF}},
        {{0x3C}, {0xF0, 0x0F, 0xFF}, {0x30, 0x0F, 0xFF}},
        {{0x81, 0x42}, {0xFF, 0x40}, {0x81, 0x40}},
        {{}, {0x12, 0x34}, {0x12, 0x34}},
        {{}, {}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Sim::overlap(c.a, c.b), c.merged)
            << testing::PrintToString(c.a) << " with " << testing::PrintToString(c.b);
    }
}

TEST(BusFrames, RefusesNoSensorAndANullOne) {
    // An empty sensor list and a null sensor are both refused.
    EXPECT_THROW(Sim::Bus({}), std::invalid_argument);
    EXPECT_THROW(Sim::Bus({sensor(1, "VS000000000001"), nullptr}), std::invalid_argument);
}
