#include "sim/SimulatedLine.h"

#include <algorithm>
#include <thread>

#include "link/Errors.h"

namespace Sim {

SimulatedLine::SimulatedLine(std::shared_ptr<VirtualSensor> sensor, ClockMode clock, std::string portName)
    : sensor_(std::move(sensor)), clock_(clock), portName_(std::move(portName)) {}

void SimulatedLine::requireOpen(const char* what) const {
    if (!open_)
        throw Modbus::PortError(std::string("cannot ") + what + " " + portName_ + ": port is not open");
}

void SimulatedLine::open() { open_ = true; }

bool SimulatedLine::isOpen() const { return open_; }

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
    auto reply = sensor_->handleFrame(settings_, bytes);
    if (!reply) return;
    Chunk chunk{now, std::move(*reply)};
    if (clock_ == ClockMode::Real) {
        chunk.readyAt = now + sensor_->replyDelay(chunk.bytes.size());
        lineQuietFrom_ = chunk.readyAt;
    }
    pending_.push_back(std::move(chunk));
}

std::size_t SimulatedLine::read(std::span<std::uint8_t> buf, Clock::time_point deadline) {
    requireOpen("read from");
    if (buf.empty()) return 0;
    if (pending_.empty() || (clock_ == ClockMode::Real && pending_.front().readyAt > deadline)) {
        if (clock_ == ClockMode::Real) Modbus::sleepUntil(deadline);
        return 0;
    }
    Chunk& chunk = pending_.front();
    if (clock_ == ClockMode::Real) Modbus::sleepUntil(chunk.readyAt);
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
    // Only what has arrived can be dropped; a reply still on its way arrives later.
    const auto now = Clock::now();
    while (!pending_.empty() && pending_.front().readyAt <= now) pending_.pop_front();
}

void SimulatedLine::close() {
    open_ = false;
    pending_.clear();
}

Modbus::LineFactory lineFactory(std::shared_ptr<VirtualSensor> sensor, ClockMode clock) {
    return [sensor = std::move(sensor),
            clock](const std::string& portName) -> std::unique_ptr<Modbus::SerialLine> {
        return std::make_unique<SimulatedLine>(sensor, clock, portName);
    };
}

}  // namespace Sim
