/*
 * Simulates a serial line inside the process. A written frame goes to the bus at once, and any
 * reply is queued as timed chunks that read hands back. With the real clock, write first waits out
 * the silent interval after the line's last activity. Each reply then becomes readable only after
 * its transmission time or, with a latency timer, in the packets and at the ticks an adapter's
 * chip would pass it on. The instant clock ignores all timing. lineFactory builds the same setup
 * so that each opened port gets its own line over a shared bus.
 */
#include "sim/SimulatedLine.h"

#include <algorithm>
#include <random>
#include <stdexcept>
#include <thread>

#include "link/Errors.h"

namespace Sim {

namespace {

// Seeds from the steady clock mixed with two random_device draws when an entropy source exists.
// The draw is uniform over [0, period-1], so the caller must pass a positive period.
std::chrono::nanoseconds randomPhase(std::chrono::nanoseconds period) {
    const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    std::uint64_t seed = now;
    try {
        std::random_device device;
        seed ^= (static_cast<std::uint64_t>(device()) << 32) | device();
    } catch (const std::exception&) {
        // No entropy source: the clock alone still keeps no step with requests.
    }
    std::mt19937_64 generator(seed);
    std::uniform_int_distribution<std::int64_t> draw(0, period.count() - 1);
    return std::chrono::nanoseconds(draw(generator));
}

// The instant clock never sleeps, so a held chip part would have no time to wait for; this pairing
// is refused before any line is built.
void checkAdapter(ClockMode clock, const AdapterModel& adapter) {
    if (adapter.latency < std::chrono::nanoseconds::zero())
        throw std::invalid_argument("adapter latency must not be negative, not " +
                                    std::to_string(adapter.latency.count()) + " ns");
    if (adapter.latency > std::chrono::nanoseconds::zero() && clock == ClockMode::Instant)
        throw std::invalid_argument("an adapter latency needs the real clock: the instant clock never waits");
}

}  // namespace

// The period check runs before randomPhase, which needs a positive period for its range.
LatencyTimer::LatencyTimer(std::chrono::nanoseconds period, std::optional<std::chrono::nanoseconds> phase)
    : period_(period) {
    if (period <= std::chrono::nanoseconds::zero())
        throw std::invalid_argument("a latency timer needs a positive period, not " +
                                    std::to_string(period.count()) + " ns");
    const auto p = phase ? *phase : randomPhase(period);
    // Brings any given phase into [0, period). For example, -3 with a period of 10 gives (-3 + 10)
    // % 10 = 7.
    phase_ = std::chrono::nanoseconds(((p.count() % period.count()) + period.count()) % period.count());
}

// Returns the first tick strictly after t. With phase 2 and period 10, t = 25 gives since = 23, k
// = 2 and a tick at 32, while t = 32 gives 42.
LatencyTimer::Clock::time_point LatencyTimer::nextTick(Clock::time_point t) const {
    const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()) - phase_;
    // Floor division: the tick at or before t, then one on.
    std::int64_t k = since.count() / period_.count();
    // C++ division truncates toward zero, so a negative offset needs k lowered. With t = 0 and
    // phase 2, since = -2 gives k = -1 and the tick at 2.
    if (since.count() % period_.count() < 0) --k;
    const auto tick = phase_ + period_ * (k + 1);
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(tick));
}

// Each full ADAPTER_PACKET_BYTES packet is passed on as soon as the sensor has sent its last byte.
// A shorter remainder waits for the next latency tick after the whole reply has been sent. For a
// reply of two packets plus 3 bytes, this gives three parts, the last of 3 bytes at a tick. A
// reply that is an exact multiple of the packet size never waits for a tick.
std::vector<LatencyTimer::Part> LatencyTimer::handOver(const VirtualSensor& sensor, std::size_t replyBytes,
                                                       Clock::time_point start) const {
    std::vector<Part> parts;
    std::size_t passed = 0;
    for (; replyBytes - passed >= ADAPTER_PACKET_BYTES; passed += ADAPTER_PACKET_BYTES)
        parts.push_back({ADAPTER_PACKET_BYTES, start + sensor.replyDelay(passed + ADAPTER_PACKET_BYTES)});
    if (passed < replyBytes)
        parts.push_back({replyBytes - passed, nextTick(start + sensor.replyDelay(replyBytes))});
    return parts;
}

SimulatedLine::SimulatedLine(std::shared_ptr<VirtualSensor> sensor, ClockMode clock, std::string portName,
                             AdapterModel adapter)
    : SimulatedLine(std::make_shared<const Bus>(std::vector<std::shared_ptr<VirtualSensor>>{std::move(sensor)}),
                    clock, std::move(portName), std::move(adapter)) {}

// reported_ is only what adapterLatency() reports to the link. The timer exists only for a
// positive latency, and it is what actually delays replies.
SimulatedLine::SimulatedLine(std::shared_ptr<const Bus> bus, ClockMode clock, std::string portName,
                             AdapterModel adapter)
    : bus_(std::move(bus)), clock_(clock), portName_(std::move(portName)), reported_(adapter.reported) {
    checkAdapter(clock, adapter);
    if (adapter.latency > std::chrono::nanoseconds::zero()) timer_.emplace(adapter.latency, adapter.phase);
}

void SimulatedLine::requireOpen(const char* what) const {
    if (!open_)
        throw Modbus::PortError(std::string("cannot ") + what + " " + portName_ + ": port is not open");
}

void SimulatedLine::open() { open_ = true; }

bool SimulatedLine::isOpen() const { return open_; }

// Only the stop bits and a positive baud rate are checked. The parity is passed on to the bus
// unchecked.
void SimulatedLine::configure(const Modbus::LineSettings& settings) {
    requireOpen("configure");
    if (settings.stopbits != 1 && settings.stopbits != 2)
        throw Modbus::PortError("cannot configure " + portName_ + ": " + std::to_string(settings.stopbits) +
                                " stop bits");
    if (settings.baudrate < 1)
        throw Modbus::PortError("cannot configure " + portName_ + ": baud rate " +
                                std::to_string(settings.baudrate));
    settings_ = settings;
}

// With the real clock, lineQuietFrom_ marks when the line last fell silent. The request starts at
// least one silent interval after it, and the reply's end moves it forward.
void SimulatedLine::write(std::span<const std::uint8_t> bytes) {
    requireOpen("write to");
    auto now = Clock::now();
    if (clock_ == ClockMode::Real) {
        // The link's silent interval before a frame, as on the wire.
        const auto gap = Modbus::silentInterval(settings_.baudrate);
        if (now < lineQuietFrom_ + gap) {
            Modbus::sleepUntil(lineQuietFrom_ + gap);
            now = Clock::now();
        }
        lineQuietFrom_ = now;
    }
    auto answer = bus_->handleFrame(settings_, bytes);
    // A frame that no sensor answers queues nothing, so the next read simply times out.
    if (!answer) return;
    auto* reply = &answer->bytes;
    const VirtualSensor& timing = *answer->timing;
    if (timer_) {
        // A timer only exists with the real clock (checkAdapter), so now is a real time here.
        const auto parts = timer_->handOver(timing, reply->size(), now);
        lineQuietFrom_ = now + timing.replyDelay(reply->size());
        auto from = reply->begin();
        for (const auto& part : parts) {
            // The chip is first in, first out: a part never overtakes bytes it holds.
            const auto readyAt = pending_.empty() ? part.at : std::max(part.at, pending_.back().readyAt);
            const auto to = from + static_cast<std::ptrdiff_t>(part.bytes);
            pending_.push_back(Chunk{readyAt, std::vector<std::uint8_t>(from, to)});
            from = to;
        }
        return;
    }
    // On the instant clock readyAt stays at now and is never consulted: read returns the bytes at
    // once.
    Chunk chunk{now, std::move(*reply)};
    if (clock_ == ClockMode::Real) {
        chunk.readyAt = now + timing.replyDelay(chunk.bytes.size());
        lineQuietFrom_ = chunk.readyAt;
    }
    pending_.push_back(std::move(chunk));
}

std::size_t SimulatedLine::read(std::span<std::uint8_t> buf, Clock::time_point deadline) {
    requireOpen("read from");
    if (buf.empty()) return 0;
    // If nothing will be ready by the deadline, the real clock sleeps to the deadline and returns
    // 0, as a timed-out port read would.
    if (pending_.empty() || (clock_ == ClockMode::Real && pending_.front().readyAt > deadline)) {
        if (clock_ == ClockMode::Real) Modbus::sleepUntil(deadline);
        return 0;
    }
    Chunk& chunk = pending_.front();
    if (clock_ == ClockMode::Real) Modbus::sleepUntil(chunk.readyAt);
    // One call never crosses into the next chunk, so each adapter part arrives as its own read. A
    // short buffer takes a chunk's bytes over several calls.
    const std::size_t n = std::min(buf.size(), chunk.bytes.size());
    std::copy_n(chunk.bytes.begin(), n, buf.begin());
    chunk.bytes.erase(chunk.bytes.begin(), chunk.bytes.begin() + static_cast<std::ptrdiff_t>(n));
    if (chunk.bytes.empty()) pending_.pop_front();
    return n;
}

void SimulatedLine::discardInput() {
    if (clock_ == ClockMode::Instant) {
        pending_.clear();
        return;
    }
    // Only what has arrived can be dropped; a reply still on its way, or held
    // in the adapter's chip, arrives later.
    const auto now = Clock::now();
    while (!pending_.empty() && pending_.front().readyAt <= now) pending_.pop_front();
}

// Replies still queued are dropped, but settings_ and lineQuietFrom_ stay for a later open.
void SimulatedLine::close() {
    open_ = false;
    pending_.clear();
}

std::optional<Modbus::AdapterLatency> SimulatedLine::adapterLatency() const {
    return open_ ? reported_ : std::nullopt;
}

// Checking here makes a bad adapter fail when the factory is built rather than at the first port
// opened. Each port name the factory receives gets a new line over the same shared bus.
Modbus::LineFactory lineFactory(std::shared_ptr<VirtualSensor> sensor, ClockMode clock,
                                AdapterModel adapter) {
    checkAdapter(clock, adapter);
    return lineFactory(std::make_shared<const Bus>(std::vector<std::shared_ptr<VirtualSensor>>{std::move(sensor)}),
                       clock, std::move(adapter));
}

Modbus::LineFactory lineFactory(std::shared_ptr<const Bus> bus, ClockMode clock, AdapterModel adapter) {
    checkAdapter(clock, adapter);
    return [bus = std::move(bus), clock, adapter = std::move(adapter)](
               const std::string& portName) -> std::unique_ptr<Modbus::SerialLine> {
        return std::make_unique<SimulatedLine>(bus, clock, portName, adapter);
    };
}

}  // namespace Sim
