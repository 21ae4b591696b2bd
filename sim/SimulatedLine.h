#pragma once
// A SerialLine that talks to an in-process VirtualSensor instead of a port.
//
// Each write() is one request frame (the link keeps the silent interval
// between frames, which is what delimits RTU frames); the sensor's reply
// becomes readable after its turnaround and transmission time.
//
// Two clocks:
// - Real: the reply is readable only once that time has passed, and a read
//   with nothing coming waits out its deadline, like a real line. Used by the
//   demo and by timing tests.
// - Instant: nothing ever waits. A reply is readable at once, and a read with
//   nothing pending returns 0 at once, so a whole 5928-candidate sweep runs
//   in a fraction of a second.
//
// Thread safety: one SimulatedLine is used by one thread at a time (the
// link's contract). The shared VirtualSensor may be changed by other threads
// meanwhile; it guards itself.

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "link/SerialLine.h"
#include "sim/VirtualSensor.h"

namespace Sim {

enum class ClockMode { Real, Instant };

class SimulatedLine : public Modbus::SerialLine {
public:
    SimulatedLine(std::shared_ptr<VirtualSensor> sensor, ClockMode clock, std::string portName);

    void open() override;
    bool isOpen() const override;
    // Records the settings that the sensor compares with its own. Throws
    // PortError on a closed line or settings no UART takes (stop bits other
    // than 1 or 2, a baud rate below 1).
    void configure(const Modbus::LineSettings& settings) override;
    void write(std::span<const std::uint8_t> bytes) override;
    std::size_t read(std::span<std::uint8_t> buf, Clock::time_point deadline) override;
    void discardInput() override;
    void close() override;

    const Modbus::LineSettings& settings() const { return settings_; }

private:
    struct Chunk {
        Clock::time_point readyAt;
        std::vector<std::uint8_t> bytes;
    };
    void requireOpen(const char* what) const;

    std::shared_ptr<VirtualSensor> sensor_;
    ClockMode clock_;
    std::string portName_;
    bool open_ = false;
    Modbus::LineSettings settings_{};
    std::deque<Chunk> pending_;
    Clock::time_point lineQuietFrom_{};
};

// For Modbus::registerVirtualPort("SIM", Sim::lineFactory(sensor, clock)):
// every line made shares the sensor, which lives as long as any of them.
Modbus::LineFactory lineFactory(std::shared_ptr<VirtualSensor> sensor, ClockMode clock);

}  // namespace Sim
