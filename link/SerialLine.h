#pragma once
// The seam between the Modbus link and a physical (or simulated) serial line.
//
// Thread safety: a SerialLine is used by one thread at a time (the thread
// that runs the current link operation). It is never shared concurrently.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>

#include "link/AdapterLatency.h"

namespace Modbus {

enum class Parity { Even, None, Odd };

struct LineSettings {
    int baudrate = 19200;
    Parity parity = Parity::Even;
    int stopbits = 1;  // 1 or 2; data bits are always 8
    bool operator==(const LineSettings&) const = default;
};

class SerialLine {
public:
    using Clock = std::chrono::steady_clock;

    virtual ~SerialLine() = default;

    // Opens the device. Throws PortError ("cannot open /dev/ttyUSB0: Permission denied").
    virtual void open() = 0;
    virtual bool isOpen() const = 0;
    // Applies settings to the open line without closing it. Throws PortError.
    virtual void configure(const LineSettings& settings) = 0;
    // Sends the bytes and returns once they have left (drained). Keeps the
    // silent interval of 3.5 character times since the last traffic first.
    // Throws PortError.
    virtual void write(std::span<const std::uint8_t> bytes) = 0;
    // Returns as soon as at least one byte is available (up to buf.size()),
    // or 0 once the deadline has passed. Throws PortError.
    virtual std::size_t read(std::span<std::uint8_t> buf, Clock::time_point deadline) = 0;
    // Drops whatever has arrived and not been read.
    virtual void discardInput() = 0;
    virtual void close() = 0;
    // The adapter's latency that remains on the open line, when the line can
    // tell (a real USB-serial adapter whose driver shows it); nullopt when
    // nothing is known, and for lines without an adapter.
    virtual std::optional<AdapterLatency> adapterLatency() const { return std::nullopt; }
};

// The Modbus RTU silent interval between frames: 3.5 character times of 11
// bits, fixed at 1.75 ms above 19200 baud (the standard's rule for fast lines).
inline std::chrono::nanoseconds silentInterval(int baudrate) {
    if (baudrate > 19200 || baudrate <= 0) return std::chrono::microseconds(1750);
    return std::chrono::nanoseconds(38'500'000'000LL / baudrate);  // 3.5 * 11 bits in ns
}

// Sleeps until the steady clock has reached `until`. std::this_thread::
// sleep_until sleeps once for the difference, and with mingw's libstdc++
// that sleep can end a fraction of a millisecond early by the steady clock,
// which would shorten a silent interval or deliver a reply too soon.
inline void sleepUntil(std::chrono::steady_clock::time_point until) {
    for (auto now = std::chrono::steady_clock::now(); now < until; now = std::chrono::steady_clock::now())
        std::this_thread::sleep_for(until - now);
}

// Creates a (closed) line for a port name.
using LineFactory = std::function<std::unique_ptr<SerialLine>(const std::string& portName)>;

}  // namespace Modbus
