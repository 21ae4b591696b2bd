#pragma once
// The slave's side of Modbus RTU framing: parse a request frame, build a
// reply or an exception frame with its CRC. Pure: bytes in, bytes out.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace Sim {

struct Request {
    std::uint8_t address = 0;
    std::uint8_t function = 0;
    std::vector<std::uint8_t> data;  // the PDU after the function code, without the CRC
};

// A frame shorter than address + function + CRC, or with a wrong CRC, gives
// nullopt: a slave cannot tell who it was for, so it stays silent.
std::optional<Request> parseRequest(std::span<const std::uint8_t> frame);

// address, function, data, CRC (low byte first).
std::vector<std::uint8_t> buildFrame(std::uint8_t address, std::uint8_t function,
                                     std::span<const std::uint8_t> data);

// address, function | 0x80, code, CRC.
std::vector<std::uint8_t> buildException(std::uint8_t address, std::uint8_t function, std::uint8_t code);

}  // namespace Sim
