/*
 * Simulates several sensors on shared wires. Each frame goes to every sensor in list order, and
 * the answers are folded together with overlap. The reply takes its timing from the sensor whose
 * reply ends latest. The constructor guarantees a non-empty list with no null entry.
 */
#include "sim/Bus.h"

#include <algorithm>
#include <stdexcept>

namespace Sim {

Bus::Bus(std::vector<std::shared_ptr<VirtualSensor>> sensors) : sensors_(std::move(sensors)) {
    if (sensors_.empty()) throw std::invalid_argument("a bus needs at least one sensor");
    if (std::any_of(sensors_.begin(), sensors_.end(), [](const auto& s) { return !s; }))
        throw std::invalid_argument("a bus cannot hold a null sensor");
}

std::optional<BusReply> Bus::handleFrame(const Modbus::LineSettings& masterLine,
                                         std::span<const std::uint8_t> frame) const {
    std::optional<BusReply> out;
    // A later answer takes over the timing only when it ends strictly later, so on a tie the
    // sensor earlier in the list keeps it.
    std::chrono::nanoseconds lastEnd{0};  // of the timing sensor's own reply
    for (const auto& sensor : sensors_) {
        auto reply = sensor->handleFrame(masterLine, frame);
        if (!reply) continue;
        const auto end = sensor->replyDelay(reply->size());
        if (!out) {
            lastEnd = end;
            out = BusReply{std::move(*reply), sensor, 1};
            continue;
        }
        if (end > lastEnd) {
            lastEnd = end;
            out->timing = sensor;
        }
        // The replies are folded one by one, and answered counts every sensor folded in.
        out->bytes = overlap(out->bytes, *reply);
        ++out->answered;
    }
    return out;
}

// Example: bytes 0x0B and 0x09 give 0x09. Replies of 8 and 6 bytes give 8 bytes, whose last 2 are
// the longer reply's own. Identical replies come out unchanged.
std::vector<std::uint8_t> overlap(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    const auto& longer = a.size() >= b.size() ? a : b;
    const auto& shorter = a.size() >= b.size() ? b : a;
    std::vector<std::uint8_t> out(longer.begin(), longer.end());
    for (std::size_t i = 0; i < shorter.size(); ++i) out[i] = static_cast<std::uint8_t>(out[i] & shorter[i]);
    return out;
}

}  // namespace Sim
