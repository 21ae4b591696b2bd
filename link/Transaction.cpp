#include "link/Transaction.h"

#include <algorithm>
#include <array>

#include "link/Errors.h"
#include "link/RtuCodec.h"

namespace Modbus {
namespace {

enum class Echo { Undecided, Skipped, Absent };
constexpr std::size_t MAX_FRAME = 256;

}  // namespace

std::string millisecondsText(std::chrono::nanoseconds timeout) {
    const long long us = std::chrono::round<std::chrono::microseconds>(timeout).count();
    std::string text = std::to_string(us / 1000);
    long long fraction = us % 1000;
    if (fraction < 0) fraction = -fraction;
    if (fraction != 0) {
        std::string digits = std::to_string(fraction);
        digits.insert(0, 3 - digits.size(), '0');
        while (digits.back() == '0') digits.pop_back();
        text += "." + digits;
    }
    return text;
}

std::vector<std::uint8_t> exchange(SerialLine& line, std::span<const std::uint8_t> request, int slave,
                                   std::chrono::nanoseconds timeout) {
    line.discardInput();
    line.write(request);
    const auto deadline = SerialLine::Clock::now() + timeout;

    std::vector<std::uint8_t> reply;
    std::array<std::uint8_t, 260> chunk{};
    Echo echo = Echo::Undecided;
    for (;;) {
        if (echo == Echo::Undecided && !reply.empty()) {
            const std::size_t n = std::min(reply.size(), request.size());
            if (!std::equal(reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(n), request.begin())) {
                echo = Echo::Absent;
            } else if (reply.size() >= request.size()) {
                reply.erase(reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(request.size()));
                echo = Echo::Skipped;
            }
        }
        // While the bytes so far could still be an echo, they are not taken as
        // the reply: a write reply starts with the same six bytes as its request.
        if (echo != Echo::Undecided) {
            const auto length = Rtu::replyLength(reply);
            if (length && *length != Rtu::unknownLength && reply.size() >= *length) {
                reply.resize(*length);  // anything after it is dropped with the next request's stale input
                return reply;
            }
            // No frame is longer than 256 bytes: a stream of garbage goes to
            // the codec as it is instead of growing until the deadline.
            if (reply.size() > MAX_FRAME) return reply;
        }

        const std::size_t got = line.read(chunk, deadline);
        if (got > 0) {
            reply.insert(reply.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
            continue;
        }

        // Deadline.
        if (reply.empty())
            throw TimeoutError("no reply from slave " + std::to_string(slave) + " within " +
                               millisecondsText(timeout) + " ms");
        // Bytes that matched the request's start but never completed an echo
        // are this request's reply, and so is a frame whose length cannot be
        // known: the codec names what is wrong with them.
        const auto length = Rtu::replyLength(reply);
        if (length && *length == Rtu::unknownLength) return reply;
        if (length && reply.size() >= *length) {
            reply.resize(*length);
            return reply;
        }
        throw BadReplyError("incomplete reply from slave " + std::to_string(slave) + " within " +
                                millisecondsText(timeout) + " ms (" + std::to_string(reply.size()) +
                                (length ? " of " + std::to_string(*length) : std::string()) + " bytes)",
                            BadReplyError::Reason::TooShort);
    }
}

}  // namespace Modbus
