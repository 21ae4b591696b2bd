/*
 * Checks the RTU frame codec: the CRC, building read (function 3) and write (function 16) requests
 * with their limits, telling a reply's length from its first bytes, deciding whether an intact
 * frame answers a given request, and turning bad replies into BadReplyError with a Reason and a
 * text. Exception replies become DeviceExceptionError instead. withCrc, from FakeLine.h, appends a
 * checksum so hand-written replies are intact frames, and the fault cases cut, extend or flip
 * bytes of such frames.
 */
#include "link/RtuCodec.h"

#include <gtest/gtest.h>

#include "FakeLine.h"
#include "link/Errors.h"

namespace {

using Reason = Modbus::BadReplyError::Reason;

// "123456789" is the catalogue check input for CRC-16/MODBUS, whose check value is 0x4B37. An
// empty span leaves the register at its initial 0xFFFF.
TEST(RtuCodec, Crc16MatchesTheModbusCheckValue) {
    const std::string check = "123456789";
    EXPECT_EQ(Rtu::crc16(std::span(reinterpret_cast<const std::uint8_t*>(check.data()), check.size())), 0x4B37);
    EXPECT_EQ(Rtu::crc16({}), 0xFFFF);
}

TEST(RtuCodec, RequestFramesMatchHandWrittenBytes) {
    // A read frame is slave, function, big-endian start and quantity, then the CRC with its low
    // byte first.
    EXPECT_EQ(Rtu::buildReadRequest(1, 0, 10), (Bytes{0x01, 0x03, 0x00, 0x00, 0x00, 0x0A, 0xC5, 0xCD}));
    EXPECT_EQ(Rtu::buildReadRequest(0x11, 0x006B, 3), (Bytes{0x11, 0x03, 0x00, 0x6B, 0x00, 0x03, 0x76, 0x87}));
    const std::uint16_t two[] = {0x000A, 0x0102};
    // A write adds a byte count, 4 for two registers, before the big-endian register values.
    EXPECT_EQ(Rtu::buildWriteRequest(0x11, 1, two),
              (Bytes{0x11, 0x10, 0x00, 0x01, 0x00, 0x02, 0x04, 0x00, 0x0A, 0x01, 0x02, 0xC6, 0xF0}));
    // A one-register write is function code 16 with a quantity of one, not 6.
    const std::uint16_t one[] = {0x1234};
    EXPECT_EQ(Rtu::buildWriteRequest(247, 100, one),
              (Bytes{0xF7, 0x10, 0x00, 0x64, 0x00, 0x01, 0x02, 0x12, 0x34, 0x8C, 0xA7}));
}

// The boundaries are a read quantity of 1 to 125, a write of 1 to 123 registers, a start of at
// least 0 with start plus quantity not past 65536 (65535 with 2 fails), and slaves 1 to 247.
TEST(RtuCodec, RequestLimitsFailBeforeAFrameExists) {
    EXPECT_NO_THROW(Rtu::buildReadRequest(1, 0, 125));
    EXPECT_THROW(Rtu::buildReadRequest(1, 0, 126), Modbus::InvalidArgumentError);
    EXPECT_THROW(Rtu::buildReadRequest(1, 0, 0), Modbus::InvalidArgumentError);
    EXPECT_THROW(Rtu::buildReadRequest(1, 65535, 2), Modbus::InvalidArgumentError);
    EXPECT_THROW(Rtu::buildReadRequest(1, -1, 1), Modbus::InvalidArgumentError);
    EXPECT_THROW(Rtu::buildReadRequest(0, 0, 1), Modbus::InvalidArgumentError);
    EXPECT_THROW(Rtu::buildReadRequest(248, 0, 1), Modbus::InvalidArgumentError);
    EXPECT_NO_THROW(Rtu::buildWriteRequest(1, 0, std::vector<std::uint16_t>(123)));
    EXPECT_THROW(Rtu::buildWriteRequest(1, 0, std::vector<std::uint16_t>(124)), Modbus::InvalidArgumentError);
    EXPECT_THROW(Rtu::buildWriteRequest(1, 0, std::vector<std::uint16_t>{}), Modbus::InvalidArgumentError);
}

TEST(RtuCodec, GoodRepliesDecode) {
    EXPECT_EQ(Rtu::parseReadReply(withCrc({0x11, 0x03, 0x06, 0xAE, 0x41, 0x56, 0x52, 0x43, 0x40}), 0x11, 3),
              (std::vector<std::uint16_t>{0xAE41, 0x5652, 0x4340}));
    EXPECT_NO_THROW(Rtu::checkWriteReply(withCrc({0x11, 0x10, 0x00, 0x01, 0x00, 0x02}), 0x11, 1, 2));
}

// nullopt means more bytes are needed. A read reply's length comes from its byte count: 3 header
// bytes, 4 data bytes and 2 CRC bytes make 9. A write confirmation is a fixed 8 bytes, an
// exception (0x83) is 5, and an unknown function gives the unknownLength marker.
TEST(RtuCodec, ReplyLengthComesFromTheHeader) {
    EXPECT_EQ(Rtu::replyLength(Bytes{0x11}), std::nullopt);
    EXPECT_EQ(Rtu::replyLength(Bytes{0x11, 0x03}), std::nullopt);
    EXPECT_EQ(Rtu::replyLength(Bytes{0x11, 0x03, 0x04}), 9u);
    EXPECT_EQ(Rtu::replyLength(Bytes{0x11, 0x10}), 8u);
    EXPECT_EQ(Rtu::replyLength(Bytes{0x11, 0x83}), 5u);
    EXPECT_EQ(Rtu::replyLength(Bytes{0x11, 0x42}), Rtu::unknownLength);
}

// Which intact frames answer a request: RTU's only way to tell a late reply
// to another request from this one's.
TEST(RtuCodec, AFrameAnswersTheRequestOfItsSlaveFunctionAndByteCount) {
    // The read asks slave 3 for 2 registers, so an answer carries 4 data bytes. The write targets
    // register 202, which is 0x00CA in the frames below.
    const Bytes read = Rtu::buildReadRequest(3, 600, 2);
    const std::uint16_t one[] = {7};
    const Bytes write = Rtu::buildWriteRequest(3, 202, one);
    const struct {
        const char* name;
        const Bytes* request;
        Bytes frame;
        bool answers;
    } cases[] = {
        {"read reply", &read, withCrc({0x03, 0x03, 0x04, 1, 2, 3, 4}), true},
        {"read exception", &read, withCrc({0x03, 0x83, 0x02}), true},
        {"another slave", &read, withCrc({0x04, 0x03, 0x04, 1, 2, 3, 4}), false},
        {"another byte count", &read, withCrc({0x03, 0x03, 0x02, 1, 2}), false},
        {"a write's confirmation", &read, withCrc({0x03, 0x10, 0x00, 0xCA, 0x00, 0x01}), false},
        {"another function's exception", &read, withCrc({0x03, 0x90, 0x02}), false},
        {"write confirmation", &write, withCrc({0x03, 0x10, 0x00, 0xCA, 0x00, 0x01}), true},
        // Confirming another register is this write's fault, named by the codec.
        {"write confirming another register", &write, withCrc({0x03, 0x10, 0x00, 0xCB, 0x00, 0x01}), true},
        {"write exception", &write, withCrc({0x03, 0x90, 0x04}), true},
        {"a read reply to a write", &write, withCrc({0x03, 0x03, 0x02, 0, 7}), false},
    };
    for (const auto& c : cases) {
        // Every frame is first shown to be intact, so answers is judged only on slave, function or
        // its exception form, and, for reads, the byte count.
        EXPECT_TRUE(Rtu::crcIntact(c.frame)) << c.name;
        EXPECT_EQ(Rtu::answers(*c.request, c.frame), c.answers) << c.name;
    }
    Bytes bad = withCrc({0x03, 0x03, 0x04, 1, 2, 3, 4});
    // Flipping one bit of a data byte must break the CRC.
    bad[4] ^= 0x01;
    EXPECT_FALSE(Rtu::crcIntact(bad));
    EXPECT_FALSE(Rtu::crcIntact(Bytes{0x03, 0x03, 0x00}));
}

struct BadRead {
    const char* name;
    Bytes reply;
    Reason reason;
    const char* text;
};

// Only the name is printed, so a failing case is named rather than dumped as bytes.
void PrintTo(const BadRead& c, std::ostream* os) { *os << c.name; }

// Each fault of a reply to "slave 3, read 2 registers" is reported as itself.
class BadReadReply : public testing::TestWithParam<BadRead> {};

// Only BadReplyError is caught: a return fails through FAIL, and any other exception type escapes
// and fails the test.
TEST_P(BadReadReply, FailsWithItsOwnKind) {
    const BadRead& c = GetParam();
    try {
        Rtu::parseReadReply(c.reply, 3, 2);
        FAIL() << "accepted";
    } catch (const Modbus::BadReplyError& e) {
        EXPECT_EQ(e.reason, c.reason);
        EXPECT_STREQ(e.what(), c.text);
    }
}

// A valid 9-byte reply from slave 3 with two registers. The helpers below derive cut, extended and
// corrupted copies of it.
Bytes goodRead() { return withCrc({0x03, 0x03, 0x04, 0x00, 0x01, 0x00, 0x02}); }
Bytes flipLastByte(Bytes b) {
    b.back() ^= 0x01;
    return b;
}
Bytes withoutLastByte(Bytes b) {
    b.pop_back();
    return b;
}
Bytes withExtra(Bytes b) {
    b.push_back(0x00);
    return b;
}

// The 4-byte TooShort case has no CRC at all and is still reported as too short, measured against
// the 5 bytes of the smallest frame. CutOff is 8 of 9 bytes, TooLong is 10 against 9, and the
// flipped last byte is a CRC fault. A byte count of 2 for 2 registers is ByteCount. Function 16's
// exception, 0x90 or 144, is a WrongFunction for a read.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadReadReply,
    testing::Values(
        BadRead{"WrongSlave", withCrc({0x04, 0x03, 0x04, 0x00, 0x01, 0x00, 0x02}), Reason::WrongSlave,
                "reply from slave 4 to a request for slave 3"},
        BadRead{"WrongFunction", withCrc({0x03, 0x04, 0x04, 0x00, 0x01, 0x00, 0x02}), Reason::WrongFunction,
                "reply from slave 3 has function code 4, expected 3"},
        BadRead{"ForeignException", withCrc({0x03, 0x90, 0x02}), Reason::WrongFunction,
                "reply from slave 3 has function code 144, expected 3"},
        BadRead{"TooShort", Bytes{0x03, 0x03, 0x04, 0x00}, Reason::TooShort,
                "reply from slave 3 is 4 bytes long, too short for a frame of 5"},
        BadRead{"CutOff", withoutLastByte(goodRead()), Reason::TooShort,
                "reply from slave 3 is 8 bytes long, too short for a frame of 9"},
        BadRead{"TooLong", withExtra(goodRead()), Reason::TooLong,
                "reply from slave 3 is 10 bytes long, its header announces 9"},
        BadRead{"BadCrc", flipLastByte(goodRead()), Reason::Crc, "CRC mismatch in reply from slave 3"},
        BadRead{"ByteCount", withCrc({0x03, 0x03, 0x02, 0x00, 0x01}), Reason::ByteCount,
                "reply from slave 3 carries 2 data bytes for 2 registers"}),
    [](const testing::TestParamInfo<BadRead>& p) { return std::string(p.param.name); });

TEST(RtuCodec, WriteReplyMustConfirmAddressAndQuantity) {
    // Each outcome is folded into a (reason, text) pair, with Unspecified and "accepted" when
    // nothing is thrown, so every expectation compares a single value.
    const auto check = [](const Bytes& reply) {
        try {
            Rtu::checkWriteReply(reply, 3, 0x0100, 2);
        } catch (const Modbus::BadReplyError& e) {
            return std::pair{e.reason, std::string(e.what())};
        }
        return std::pair{Reason::Unspecified, std::string("accepted")};
    };
    // The request wrote 2 registers at 0x0100, which is 256, so confirming 0x0101 is reported as
    // register 257.
    EXPECT_EQ(check(withCrc({0x03, 0x10, 0x01, 0x01, 0x00, 0x02})),
              std::pair(Reason::WrongAddress, std::string("reply from slave 3 confirms register 257, written was 256")));
    EXPECT_EQ(check(withCrc({0x03, 0x10, 0x01, 0x00, 0x00, 0x01})),
              std::pair(Reason::WrongQuantity, std::string("reply from slave 3 confirms 1 registers, written were 2")));
    EXPECT_EQ(check(withCrc({0x03, 0x03, 0x02, 0x00, 0x01})).first, Reason::WrongFunction);
    // withCrc on 7 bytes makes 9, one past the fixed 8 of a write confirmation.
    EXPECT_EQ(check(withCrc({0x03, 0x10, 0x01, 0x00, 0x00, 0x02, 0x00})).first, Reason::TooLong);
}

TEST(RtuCodec, ExceptionRepliesCarryCodeAndName) {
    // Codes 1 to 4 have names. Any other code keeps its number with "unknown exception".
    const std::pair<int, const char*> cases[] = {
        {1, "slave 5 answered with exception 1 (illegal function)"},
        {2, "slave 5 answered with exception 2 (illegal data address)"},
        {3, "slave 5 answered with exception 3 (illegal data value)"},
        {4, "slave 5 answered with exception 4 (slave device failure)"},
        {99, "slave 5 answered with exception 99 (unknown exception)"},
    };
    for (const auto& [code, text] : cases) {
        // Each code goes through both parsers: 0x83 is function 3 with its high bit set for the
        // read, 0x90 is function 16's for the write.
        for (std::uint8_t fc : {std::uint8_t{0x83}, std::uint8_t{0x90}}) {
            const Bytes reply = withCrc({0x05, fc, static_cast<std::uint8_t>(code)});
            try {
                if (fc == 0x83) Rtu::parseReadReply(reply, 5, 1);
                else Rtu::checkWriteReply(reply, 5, 0, 1);
                // ADD_FAILURE rather than FAIL, because FAIL would return and skip the remaining
                // codes.
                ADD_FAILURE() << "exception " << code << " accepted";
            } catch (const Modbus::DeviceExceptionError& e) {
                EXPECT_EQ(e.code, code);
                EXPECT_STREQ(e.what(), text);
            }
        }
    }
}

}  // namespace
