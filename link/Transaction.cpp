#include "link/Transaction.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "link/Errors.h"
#include "link/RtuCodec.h"
#include "log/DebugLogger.h"
#include "log/Log.h"

namespace Modbus {
namespace {

constexpr std::size_t MAX_FRAME = 256;
constexpr std::chrono::seconds MAX_SETTLE_TRAFFIC{1};

bool debugOn() { return DebugLogger::DEBUG.load(std::memory_order_relaxed); }

std::string hex(std::span<const std::uint8_t> bytes) {
    std::string text;
    char buf[4];
    for (const std::uint8_t b : bytes) {
        std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned>(b));
        if (!text.empty()) text += ' ';
        text += buf;
    }
    return text;
}

bool startsWith(const std::vector<std::uint8_t>& bytes, std::span<const std::uint8_t> prefix, std::size_t n) {
    return std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n), prefix.begin());
}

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
                                   std::chrono::nanoseconds timeout, std::chrono::nanoseconds grace) {
    try {
        line.discardInput();
    } catch (LinkError& e) {
        e.requestSent = false;
        throw;
    }
    line.write(request);
    auto deadline = SerialLine::Clock::now() + timeout;

    std::vector<std::uint8_t> reply;
    std::array<std::uint8_t, 260> chunk{};
    bool echoSkipped = false;
    for (;;) {
        // Whole frames off the front until this request's reply, or until
        // more bytes are needed to tell.
        bool needMore = reply.empty();
        while (!needMore) {
            // While the bytes so far could still be an echo, they are not taken
            // as the reply: a write reply starts with the same six bytes as
            // its request.
            if (!echoSkipped) {
                const std::size_t n = std::min(reply.size(), request.size());
                if (startsWith(reply, request, n)) {
                    if (reply.size() < request.size()) break;
                    reply.erase(reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(request.size()));
                    echoSkipped = true;
                    needMore = reply.empty();
                    continue;
                }
            }
            const auto length = Rtu::replyLength(reply);
            if (!length) break;
            // Garbage, or a stream longer than any frame: the codec names it.
            if (*length == Rtu::unknownLength || reply.size() > MAX_FRAME) return reply;
            if (reply.size() < *length) break;
            const std::span<const std::uint8_t> frame(reply.data(), *length);
            if (Rtu::answers(request, frame) || !Rtu::crcIntact(frame)) {
                reply.resize(*length);  // anything after it is dropped with the next request's stale input
                return reply;
            }
            // An intact frame that answers another request: a reply that came
            // after its own timeout. It is not this one's.
            if (debugOn())
                Log::line("Dropped a frame that does not answer the request to slave " + std::to_string(slave) +
                          ": " + hex(frame));
            reply.erase(reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(*length));
            needMore = reply.empty();
        }

        const std::size_t got = line.read(chunk, deadline);
        if (got > 0) {
            reply.insert(reply.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
            continue;
        }

        // Deadline.
        if (grace > std::chrono::nanoseconds(0)) {
            deadline += grace;
            grace = std::chrono::nanoseconds(0);
            continue;
        }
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

void settle(SerialLine& line, std::chrono::nanoseconds quiet) {
    const auto giveUp = SerialLine::Clock::now() + quiet + MAX_SETTLE_TRAFFIC;
    auto quietUntil = SerialLine::Clock::now() + quiet;
    std::array<std::uint8_t, 260> chunk{};
    std::vector<std::uint8_t> dropped;
    for (;;) {
        const std::size_t got = line.read(chunk, std::min(quietUntil, giveUp));
        if (got == 0) break;  // quiet for long enough (or given up)
        dropped.insert(dropped.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
        const auto now = SerialLine::Clock::now();
        if (now >= giveUp) break;
        quietUntil = now + quiet;
    }
    if (!dropped.empty() && debugOn())
        Log::line("Dropped " + std::to_string(dropped.size()) + " bytes that came after a timeout: " +
                  hex(std::span<const std::uint8_t>(dropped).first(std::min<std::size_t>(dropped.size(), 64))));
}

}  // namespace Modbus
