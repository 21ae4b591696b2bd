#pragma once
// One Modbus RTU request/reply exchange over an open SerialLine: the timing
// and framing rules of the serial line, no knowledge of register types.

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "link/SerialLine.h"

namespace Modbus {

// Sends `request` to `slave` and returns the reply frame, complete by its own
// header but not yet checked (the codec does that). In order: drops stale
// input (a late reply of an earlier request must never pass as this one's),
// sends (the line keeps the silent interval and returns once the bytes have
// left), then waits until `timeout` after that for the complete reply,
// skipping an exact echo of the request first (RS-485 adapters that echo).
// No retries. Throws TimeoutError when nothing came, BadReplyError (TooShort)
// when the reply was cut off, PortError from the line.
std::vector<std::uint8_t> exchange(SerialLine& line, std::span<const std::uint8_t> request, int slave,
                                   std::chrono::nanoseconds timeout);

// "40", "17", "2.5": a timeout in milliseconds for failure texts.
std::string millisecondsText(std::chrono::nanoseconds timeout);

}  // namespace Modbus
