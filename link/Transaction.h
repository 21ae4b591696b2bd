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
// skipping an exact echo of the request (RS-485 adapters that echo) and any
// intact frame that does not answer this request (a late reply to another
// slave, function or register count: Rtu::answers), each with a debug log
// line. A frame whose CRC fails is this request's reply: the codec names it.
// `grace` is how long past the timeout a reply that has not come (or not
// whole) is still waited for: the time an adapter of unknown latency may hold
// it. Failure texts name the timeout.
// No retries. Throws TimeoutError when nothing came, BadReplyError (TooShort)
// when the reply was cut off, PortError from the line.
std::vector<std::uint8_t> exchange(SerialLine& line, std::span<const std::uint8_t> request, int slave,
                                   std::chrono::nanoseconds timeout,
                                   std::chrono::nanoseconds grace = std::chrono::nanoseconds(0));

// Waits until nothing has arrived for `quiet`, dropping what arrives (a debug
// log line says how much). After a timeout, the reply may still be held in
// the adapter; asked the same again, the slave's late reply would look like
// the new one, so the link settles the line first. Gives up waiting for quiet
// after `quiet` plus a second of continuous traffic (another master on the
// bus): the frame checks of the next exchange still apply. Throws PortError.
void settle(SerialLine& line, std::chrono::nanoseconds quiet);

// "40", "17", "2.5": a timeout in milliseconds for failure texts.
std::string millisecondsText(std::chrono::nanoseconds timeout);

}  // namespace Modbus
