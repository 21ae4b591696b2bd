/*
 * Builds Modbus RTU read (function 3) and write (function 16) request frames and checks the
 * replies to them, keeping no state between calls. The builders validate slave and register range,
 * write their fields high byte first and end with a CRC sent low byte first. On the reply side,
 * replyLength sizes a frame from its header, then checkFrame judges length, CRC, slave, function
 * code and exception before parseReadReply or checkWriteReply trust the fields. crcIntact and
 * answers let a caller match a frame to its request without throwing.
 */
#include "link/RtuCodec.h"

#include <algorithm>
#include <array>

#include "link/Errors.h"

namespace Rtu {
namespace {

using Modbus::BadReplyError;
using Reason = BadReplyError::Reason;

constexpr std::size_t EXCEPTION_REPLY_LENGTH = 5;  // slave, fc|0x80, code, CRC
constexpr std::size_t WRITE_REPLY_LENGTH = 8;      // slave, 16, address, quantity, CRC
// A read reply is this overhead plus the byte count in its third byte: 2 registers give 5 + 4 = 9
// bytes.
constexpr std::size_t READ_REPLY_OVERHEAD = 5;     // slave, 3, byte count, CRC

// Each entry is the CRC register after shifting one byte value through eight rounds of the
// reflected polynomial, so crc16 handles a whole byte with one lookup instead of eight bit steps.
constexpr std::array<std::uint16_t, 256> makeCrcTable() {
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        std::uint16_t crc = static_cast<std::uint16_t>(i);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1U) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001U)
                             : static_cast<std::uint16_t>(crc >> 1);
        table[i] = crc;
    }
    return table;
}
constexpr auto CRC_TABLE = makeCrcTable();

void checkSlave(int slave) {
    if (slave < MIN_SLAVE || slave > MAX_SLAVE)
        throw Modbus::InvalidArgumentError("slave address " + std::to_string(slave) +
                                           " is outside 1 to 247");
}

// Quantity and address are each bounded before their sum is formed, so the end check cannot
// overflow an int. For example, address 65530 with quantity 10 ends at 65539 and fails.
void checkRange(int address, int quantity, int limit, const char* what) {
    if (quantity < 1 || quantity > limit)
        throw Modbus::InvalidArgumentError(std::string("cannot ") + what + " " +
                                           std::to_string(quantity) + " registers in one request (1 to " +
                                           std::to_string(limit) + ")");
    if (address < 0 || address > 0xFFFF)
        throw Modbus::InvalidArgumentError("register address " + std::to_string(address) +
                                           " is outside 0 to 65535");
    if (address + quantity - 1 > 0xFFFF)
        throw Modbus::InvalidArgumentError("registers " + std::to_string(address) + " to " +
                                           std::to_string(address + quantity - 1) +
                                           " run past register 65535");
}

void put16(std::vector<std::uint8_t>& out, unsigned value) {
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFFU));
    out.push_back(static_cast<std::uint8_t>(value & 0xFFU));
}

// Low byte first; checkFrame and crcIntact read the CRC back in the same order.
void appendCrc(std::vector<std::uint8_t>& frame) {
    const std::uint16_t crc = crc16(frame);
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFFU));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
}

unsigned get16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return (static_cast<unsigned>(bytes[at]) << 8) | bytes[at + 1];
}

std::string from(int slave) { return "reply from slave " + std::to_string(slave); }

// Checks shared by every reply: length against its own header, CRC, slave,
// function code and exception. Order matters: a frame is judged on its
// length and CRC before its fields are believed.
void checkFrame(std::span<const std::uint8_t> reply, int slave, std::uint8_t functionCode) {
    const auto tooShort = [&](std::size_t need) {
        return BadReplyError(from(slave) + " is " + std::to_string(reply.size()) +
                                 " bytes long, too short for a frame of " + std::to_string(need),
                             Reason::TooShort);
    };
    // Five bytes is the shortest frame (an exception reply), so replyLength has the three header
    // bytes it may need and never returns nullopt here, which makes the dereference below sound.
    if (reply.size() < EXCEPTION_REPLY_LENGTH) throw tooShort(EXCEPTION_REPLY_LENGTH);
    const std::size_t expected = *replyLength(reply);
    // A function code whose length cannot be known skips the length checks; the CRC and
    // function-code checks below still reject it.
    if (expected != unknownLength) {
        if (reply.size() < expected) throw tooShort(expected);
        if (reply.size() > expected)
            throw BadReplyError(from(slave) + " is " + std::to_string(reply.size()) +
                                    " bytes long, its header announces " + std::to_string(expected),
                                Reason::TooLong);
    }
    // The CRC covers every byte except its own last two.
    const std::size_t body = reply.size() - 2;
    const unsigned sent = reply[body] | (static_cast<unsigned>(reply[body + 1]) << 8);
    if (sent != crc16(reply.first(body)))
        throw BadReplyError("CRC mismatch in reply from slave " + std::to_string(slave), Reason::Crc);
    if (reply[0] != slave)
        throw BadReplyError("reply from slave " + std::to_string(reply[0]) + " to a request for slave " +
                                std::to_string(slave),
                            Reason::WrongSlave);
    // The exception form is tested before the plain mismatch, so a device exception raises
    // DeviceExceptionError with its code rather than WrongFunction.
    if (reply[1] == (functionCode | 0x80U)) {
        const int code = reply[2];
        throw Modbus::DeviceExceptionError("slave " + std::to_string(slave) + " answered with exception " +
                                               std::to_string(code) + " (" + exceptionName(code) + ")",
                                           code);
    }
    if (reply[1] != functionCode)
        throw BadReplyError(from(slave) + " has function code " + std::to_string(reply[1]) + ", expected " +
                                std::to_string(functionCode),
                            Reason::WrongFunction);
}

}  // namespace

// Table-driven, one lookup per byte; an empty span returns the initial 0xFFFF.
std::uint16_t crc16(std::span<const std::uint8_t> bytes) {
    std::uint16_t crc = 0xFFFF;
    for (std::uint8_t b : bytes)
        crc = static_cast<std::uint16_t>((crc >> 8) ^ CRC_TABLE[(crc ^ b) & 0xFFU]);
    return crc;
}

std::vector<std::uint8_t> buildReadRequest(int slave, int address, int quantity) {
    checkSlave(slave);
    checkRange(address, quantity, MAX_READ_REGISTERS, "read");
    std::vector<std::uint8_t> frame{static_cast<std::uint8_t>(slave), READ_HOLDING_REGISTERS};
    put16(frame, static_cast<unsigned>(address));
    put16(frame, static_cast<unsigned>(quantity));
    appendCrc(frame);
    return frame;
}

std::vector<std::uint8_t> buildWriteRequest(int slave, int address,
                                            std::span<const std::uint16_t> registers) {
    checkSlave(slave);
    // Clamping to 0x10000 keeps an oversized span from wrapping in the int cast; checkRange then
    // rejects anything above 123.
    const int quantity = static_cast<int>(std::min<std::size_t>(registers.size(), 0x10000));
    checkRange(address, quantity, MAX_WRITE_REGISTERS, "write");
    std::vector<std::uint8_t> frame{static_cast<std::uint8_t>(slave), WRITE_MULTIPLE_REGISTERS};
    put16(frame, static_cast<unsigned>(address));
    put16(frame, static_cast<unsigned>(quantity));
    // The byte count fits in one byte because checkRange limited the quantity to 123, which is at
    // most 246 bytes.
    frame.push_back(static_cast<std::uint8_t>(2 * quantity));
    for (std::uint16_t reg : registers) put16(frame, reg);
    appendCrc(frame);
    return frame;
}

// The exception bit is tested first, so an exception to any function code is five bytes. A read
// needs its third byte: a byte count of 4 gives 9.
std::optional<std::size_t> replyLength(std::span<const std::uint8_t> head) {
    if (head.size() < 2) return std::nullopt;
    const std::uint8_t fc = head[1];
    if (fc & 0x80U) return EXCEPTION_REPLY_LENGTH;
    if (fc == WRITE_MULTIPLE_REGISTERS) return WRITE_REPLY_LENGTH;
    if (fc == READ_HOLDING_REGISTERS) {
        if (head.size() < 3) return std::nullopt;
        return READ_REPLY_OVERHEAD + head[2];
    }
    return unknownLength;
}

bool crcIntact(std::span<const std::uint8_t> frame) {
    // A frame shorter than four bytes is never called intact.
    if (frame.size() < 4) return false;
    const std::size_t body = frame.size() - 2;
    const unsigned sent = frame[body] | (static_cast<unsigned>(frame[body + 1]) << 8);
    return sent == crc16(frame.first(body));
}

bool answers(std::span<const std::uint8_t> request, std::span<const std::uint8_t> frame) {
    // The request needs six bytes because its quantity sits at bytes 4-5.
    if (request.size() < 6 || frame.size() < 5) return false;
    if (frame[0] != request[0]) return false;
    const std::uint8_t fc = request[1];
    if (frame[1] == (fc | 0x80U)) return true;
    if (frame[1] != fc) return false;
    // A write confirmation with other fields is this write's, wrongly
    // confirmed: checkWriteReply names it.
    return fc != READ_HOLDING_REGISTERS || frame[2] == 2 * get16(request, 4);
}

std::vector<std::uint16_t> parseReadReply(std::span<const std::uint8_t> reply, int slave, int quantity) {
    checkFrame(reply, slave, READ_HOLDING_REGISTERS);
    // checkFrame has already matched the reply's length to 5 plus this byte count, so once the
    // count equals 2 * quantity, every register read below lies inside the reply.
    const int byteCount = reply[2];
    if (byteCount != 2 * quantity)
        throw BadReplyError(from(slave) + " carries " + std::to_string(byteCount) + " data bytes for " +
                                std::to_string(quantity) + " registers",
                            Reason::ByteCount);
    std::vector<std::uint16_t> registers;
    registers.reserve(static_cast<std::size_t>(quantity));
    for (int i = 0; i < quantity; ++i)
        registers.push_back(static_cast<std::uint16_t>(get16(reply, 3 + 2 * static_cast<std::size_t>(i))));
    return registers;
}

void checkWriteReply(std::span<const std::uint8_t> reply, int slave, int address, int quantity) {
    checkFrame(reply, slave, WRITE_MULTIPLE_REGISTERS);
    // A write reply echoes the request's address at bytes 2-3 and its quantity at bytes 4-5;
    // checkFrame has already fixed its length at eight bytes.
    const unsigned echoedAddress = get16(reply, 2);
    if (echoedAddress != static_cast<unsigned>(address))
        throw BadReplyError(from(slave) + " confirms register " + std::to_string(echoedAddress) +
                                ", written was " + std::to_string(address),
                            Reason::WrongAddress);
    const unsigned echoedQuantity = get16(reply, 4);
    if (echoedQuantity != static_cast<unsigned>(quantity))
        throw BadReplyError(from(slave) + " confirms " + std::to_string(echoedQuantity) +
                                " registers, written were " + std::to_string(quantity),
                            Reason::WrongQuantity);
}

// Codes 7 and 9, and any code outside 1-11, fall to the default name.
std::string exceptionName(int code) {
    switch (code) {
        case 1: return "illegal function";
        case 2: return "illegal data address";
        case 3: return "illegal data value";
        case 4: return "slave device failure";
        case 5: return "acknowledge";
        case 6: return "slave device busy";
        case 8: return "memory parity error";
        case 10: return "gateway path unavailable";
        case 11: return "gateway target device failed to respond";
        default: return "unknown exception";
    }
}

}  // namespace Rtu
