#pragma once
// Pure Modbus RTU master codec: bytes in, values or a typed failure out.
// No I/O, no state.

#include <cstdint>
#include <span>
#include <vector>

namespace Rtu {

// CRC-16/MODBUS (poly 0xA001 reflected, init 0xFFFF). On the wire the low
// byte goes first.
std::uint16_t crc16(std::span<const std::uint8_t> bytes);

}  // namespace Rtu
