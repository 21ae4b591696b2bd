#pragma once
// Pure Modbus RTU master codec: bytes in, values or a typed failure out.
// No I/O, no state.
//
// Failures: request builders throw Modbus::InvalidArgumentError for a slave
// address, register address or register count that a request cannot carry;
// reply checks throw Modbus::BadReplyError (with its Reason) or
// Modbus::DeviceExceptionError.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Rtu {

inline constexpr std::uint8_t READ_HOLDING_REGISTERS = 3;
inline constexpr std::uint8_t WRITE_MULTIPLE_REGISTERS = 16;
// Limits of one request by the Modbus standard (the frame is at most 256 bytes).
inline constexpr int MAX_READ_REGISTERS = 125;
inline constexpr int MAX_WRITE_REGISTERS = 123;
// Unicast slave addresses; 0 is broadcast (never answered), 248-255 reserved.
inline constexpr int MIN_SLAVE = 1;
inline constexpr int MAX_SLAVE = 247;

// CRC-16/MODBUS (poly 0xA001 reflected, init 0xFFFF). On the wire the low
// byte goes first.
std::uint16_t crc16(std::span<const std::uint8_t> bytes);

// Function code 3 request: slave, 3, address, quantity, CRC.
std::vector<std::uint8_t> buildReadRequest(int slave, int address, int quantity);

// Function code 16 request: slave, 16, address, quantity, byte count, the
// registers high byte first, CRC.
std::vector<std::uint8_t> buildWriteRequest(int slave, int address,
                                            std::span<const std::uint16_t> registers);

// The length of the reply that starts with `head`, judged from its own
// header: nullopt while more bytes are needed to tell, unknownLength when the
// function code is not one whose frame length a master can know (garbage).
inline constexpr std::size_t unknownLength = static_cast<std::size_t>(-1);
std::optional<std::size_t> replyLength(std::span<const std::uint8_t> head);

// True when the frame (exactly one frame, by replyLength) ends in its own
// CRC: its fields can be believed.
bool crcIntact(std::span<const std::uint8_t> frame);

// True when an intact frame answers `request` (a request this codec built):
// the same slave and function code (or its exception) and, for a read, the
// byte count of the quantity asked. RTU has no transaction number: a late
// reply to an earlier request of the same shape answers this one too, and
// only the line's timing can tell them apart.
bool answers(std::span<const std::uint8_t> request, std::span<const std::uint8_t> frame);

// Checks a complete function code 3 reply and returns its registers.
std::vector<std::uint16_t> parseReadReply(std::span<const std::uint8_t> reply, int slave,
                                          int quantity);

// Checks a complete function code 16 reply against what was written.
void checkWriteReply(std::span<const std::uint8_t> reply, int slave, int address, int quantity);

// "illegal data address" for 2; "unknown exception" for codes without a name.
std::string exceptionName(int code);

}  // namespace Rtu
