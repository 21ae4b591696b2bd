/*
 * Frames Modbus RTU on the slave side: parseRequest checks a received frame's trailing CRC and
 * splits off address, function and data, while buildFrame appends the CRC that buildException
 * reuses.
 */
#include "sim/SlaveCodec.h"

#include "link/RtuCodec.h"

namespace Sim {

std::optional<Request> parseRequest(std::span<const std::uint8_t> frame) {
    if (frame.size() < 4) return std::nullopt;
    const auto body = frame.first(frame.size() - 2);
    // The CRC arrives low byte first, the order buildFrame writes, so a frame built here parses
    // back.
    const std::uint16_t crc =
        static_cast<std::uint16_t>(frame[frame.size() - 2] | (frame[frame.size() - 1] << 8));
    if (Rtu::crc16(body) != crc) return std::nullopt;
    Request req;
    req.address = body[0];
    req.function = body[1];
    req.data.assign(body.begin() + 2, body.end());
    return req;
}

std::vector<std::uint8_t> buildFrame(std::uint8_t address, std::uint8_t function,
                                     std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> out;
    out.reserve(data.size() + 4);
    out.push_back(address);
    out.push_back(function);
    out.insert(out.end(), data.begin(), data.end());
    const std::uint16_t crc = Rtu::crc16(out);
    out.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    out.push_back(static_cast<std::uint8_t>(crc >> 8));
    return out;
}

std::vector<std::uint8_t> buildException(std::uint8_t address, std::uint8_t function, std::uint8_t code) {
    const std::uint8_t data[] = {code};
    // Setting the top bit of the function code marks the frame as an exception reply.
    return buildFrame(address, static_cast<std::uint8_t>(function | 0x80), data);
}

}  // namespace Sim
