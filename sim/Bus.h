#pragma once
// Several sensors on one pair of RS-485 wires. Every sensor hears every
// request and answers when it is addressed at its own line settings, as it
// would alone. When more than one answers, the replies overlap on the wire,
// as those of two devices at one address do: each byte the master receives
// is the bitwise AND of the bytes driven at that position (the longer reply's
// tail passes alone), so the frame arrives garbled and its CRC fails unless
// the replies were identical.
//
// Thread safety: the list of sensors is fixed when the bus is made; each
// sensor guards itself (sim/VirtualSensor.h).

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "link/SerialLine.h"
#include "sim/VirtualSensor.h"

namespace Sim {

struct BusReply {
    std::vector<std::uint8_t> bytes;
    // The answering sensor whose reply ends last: the frame's timing is its.
    std::shared_ptr<const VirtualSensor> timing;
    int answered = 0;  // sensors whose replies make up `bytes`
};

class Bus {
public:
    // Throws std::invalid_argument for no sensor or a null one.
    explicit Bus(std::vector<std::shared_ptr<VirtualSensor>> sensors);

    const std::vector<std::shared_ptr<VirtualSensor>>& sensors() const { return sensors_; }

    // Every sensor handles the frame; nullopt when none answers.
    std::optional<BusReply> handleFrame(const Modbus::LineSettings& masterLine,
                                        std::span<const std::uint8_t> frame) const;

private:
    std::vector<std::shared_ptr<VirtualSensor>> sensors_;
};

// Two replies driven at once, as the master receives them.
std::vector<std::uint8_t> overlap(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

}  // namespace Sim
