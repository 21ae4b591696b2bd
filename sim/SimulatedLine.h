#pragma once
// A SerialLine that talks to in-process VirtualSensors instead of a port: one
// sensor, or several on one bus (sim/Bus.h).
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
// With the Real clock the line can also stand behind a USB-serial adapter
// (AdapterModel): its chip holds received bytes until a packet fills or its
// free-running latency timer ticks, so a short reply reaches the program at
// the next tick after it is complete, whatever the sensor's speed.
//
// Thread safety: one SimulatedLine is used by one thread at a time (the
// link's contract). The shared VirtualSensor may be changed by other threads
// meanwhile; it guards itself.

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "link/AdapterLatency.h"
#include "link/SerialLine.h"
#include "sim/Bus.h"
#include "sim/VirtualSensor.h"

namespace Sim {

enum class ClockMode { Real, Instant };

// Bytes the adapter's chip passes on as soon as it holds that many, without
// waiting for its timer (one USB packet of the most common chips).
inline constexpr std::size_t ADAPTER_PACKET_BYTES = 62;

// A USB-serial adapter between the line and the program.
struct AdapterModel {
    // The latency timer's period; 0 (the default): no adapter, every reply is
    // readable as soon as it is complete on the wire. Needs the Real clock.
    std::chrono::nanoseconds latency{0};
    // The timer ticks at steady_clock::time_point(phase + k * latency) for
    // every whole k. nullopt: a random phase, drawn for each line made, since
    // a program's requests keep no step with the chip's clock.
    std::optional<std::chrono::nanoseconds> phase;
    // What the line's adapterLatency() reports while it is open. nullopt, the
    // default: nothing, as for an adapter whose driver does not show its timer.
    std::optional<Modbus::AdapterLatency> reported;
};

// The adapter's free-running latency timer, its phase fixed.
class LatencyTimer {
public:
    using Clock = std::chrono::steady_clock;

    // A missing phase is drawn at random. Throws std::invalid_argument for a
    // period that is not positive.
    LatencyTimer(std::chrono::nanoseconds period, std::optional<std::chrono::nanoseconds> phase);

    std::chrono::nanoseconds period() const { return period_; }
    std::chrono::nanoseconds phase() const { return phase_; }  // 0 <= phase < period

    // The first tick strictly after t.
    Clock::time_point nextTick(Clock::time_point t) const;

    // One handover from the chip to the program.
    struct Part {
        std::size_t bytes;
        Clock::time_point at;
    };
    // How a reply of `replyBytes` reaches the program when its byte i is
    // complete on the wire at start + sensor.replyDelay(i): every full packet
    // of ADAPTER_PACKET_BYTES when its last byte is complete, and what is
    // left at the next tick after the whole reply is complete. The reply is
    // taken whole, as the line hands it over: a tick while it is still on the
    // wire passes nothing on.
    std::vector<Part> handOver(const VirtualSensor& sensor, std::size_t replyBytes,
                               Clock::time_point start) const;

private:
    std::chrono::nanoseconds period_;
    std::chrono::nanoseconds phase_;
};

class SimulatedLine : public Modbus::SerialLine {
public:
    // Throws std::invalid_argument for an adapter latency below 0, or above 0
    // with the Instant clock (a hold with no time makes no sense there).
    SimulatedLine(std::shared_ptr<VirtualSensor> sensor, ClockMode clock, std::string portName,
                  AdapterModel adapter = {});
    SimulatedLine(std::shared_ptr<const Bus> bus, ClockMode clock, std::string portName,
                  AdapterModel adapter = {});

    void open() override;
    bool isOpen() const override;
    // Records the settings that the sensor compares with its own. Throws
    // PortError on a closed line or settings no UART takes (stop bits other
    // than 1 or 2, a baud rate below 1).
    void configure(const Modbus::LineSettings& settings) override;
    void write(std::span<const std::uint8_t> bytes) override;
    std::size_t read(std::span<std::uint8_t> buf, Clock::time_point deadline) override;
    // Drops what the program has received. Bytes the adapter still holds are
    // in its chip, out of a flush's reach: they arrive later.
    void discardInput() override;
    void close() override;
    // AdapterModel::reported while open.
    std::optional<Modbus::AdapterLatency> adapterLatency() const override;

    const Modbus::LineSettings& settings() const { return settings_; }
    // The adapter's timer, with the phase this line drew; nullopt without an adapter.
    const std::optional<LatencyTimer>& adapterTimer() const { return timer_; }

private:
    struct Chunk {
        Clock::time_point readyAt;
        std::vector<std::uint8_t> bytes;
    };
    void requireOpen(const char* what) const;

    std::shared_ptr<const Bus> bus_;
    ClockMode clock_;
    std::string portName_;
    std::optional<LatencyTimer> timer_;
    std::optional<Modbus::AdapterLatency> reported_;
    bool open_ = false;
    Modbus::LineSettings settings_{};
    std::deque<Chunk> pending_;  // in the order of the wire; readyAt never decreases
    Clock::time_point lineQuietFrom_{};
};

// For Modbus::registerVirtualPort("SIM", Sim::lineFactory(sensor, clock)):
// every line made shares the sensor, which lives as long as any of them, and
// stands behind an adapter of the same model (each with a phase of its own
// when the model leaves it random). Throws std::invalid_argument at once for
// an adapter model SimulatedLine refuses.
Modbus::LineFactory lineFactory(std::shared_ptr<VirtualSensor> sensor, ClockMode clock,
                                AdapterModel adapter = {});
// The same for several sensors on one bus.
Modbus::LineFactory lineFactory(std::shared_ptr<const Bus> bus, ClockMode clock, AdapterModel adapter = {});

}  // namespace Sim
