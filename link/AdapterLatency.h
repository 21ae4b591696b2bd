#pragma once
// USB-serial adapters hold received bytes in their chip until a packet fills
// (62 bytes on the most common chips) or a latency timer runs out (16 ms by
// default), so a reply reaches the program up to that long after it was
// complete on the wire. The link adds the latency that remains to every reply
// timeout, so that the timeouts measure the sensor and not the adapter.
//
// Thread safety: tuneAdapter runs on the thread that opens the port; the
// restore it returns on the thread that closes it. Both are pure values
// otherwise.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace Modbus {

enum class LatencySource {
    Driver,    // the adapter driver's timer as Linux shows it (sysfs)
    Registry,  // the adapter driver's timer in the Windows registry
    Given,     // by the user (--adapter-latency, the window's setting)
};

struct AdapterLatency {
    std::chrono::milliseconds value{0};
    LatencySource source = LatencySource::Given;
    std::string where;           // the file or registry value it was read from; empty when given
    bool lowLatencySet = false;  // Linux: the low-latency flag is on (set by us or before)
    bool operator==(const AdapterLatency&) const = default;
};

// What opening a real port did to its adapter, and what it found out.
struct AdapterTuning {
    // The latency that remains after tuning, when the system shows it.
    std::optional<AdapterLatency> latency;
    // Gives back what tuning changed; must not throw. Empty: nothing changed.
    std::function<void()> restore;
};

// The scan's log line: the latency, where it came from, and how to lower it
// where that can be done.
std::string latencyLogLine(const AdapterLatency& latency);

#if defined(_WIN32)
// Reads the FTDI driver's LatencyTimer of this COM port from the registry
// (read-only: changing it needs administrator rights).
AdapterTuning tuneAdapter(const std::string& portName);
#else
// Asks the driver for low latency (TIOCSSERIAL with ASYNC_LOW_LATENCY, no
// privilege needed), keeping the old flags for restore, then reads the
// adapter's timer from sysfs where the driver shows one. `fd` is the open port.
AdapterTuning tuneAdapter(int fd, const std::string& portName);
#endif

}  // namespace Modbus
