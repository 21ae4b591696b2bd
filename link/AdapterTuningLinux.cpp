#include <sys/ioctl.h>

#include <cctype>
#include <charconv>
#include <fstream>
#include <system_error>

#include "link/AdapterLatency.h"
#include "link/LowLatencyLinux.h"
#include "text/Utf8Path.h"

namespace Modbus {

namespace {

bool lowLatency(const serial_struct& s) { return (s.flags & ASYNC_LOW_LATENCY) != 0; }

// Follows symlinks such as /dev/serial/by-id/usb-…-if00-port0 to the device
// whose name sysfs uses (ttyUSB0).
std::optional<AdapterLatency> driverLatency(const std::string& portName, bool lowLatencySet,
                                            const TtyAccess& tty) {
    std::error_code ec;
    const auto device = std::filesystem::canonical(Utf8Path::toPath(portName), ec);
    if (ec || !device.has_filename()) return std::nullopt;
    const auto file = tty.sysfsTty / device.filename() / "device" / "latency_timer";
    const auto text = tty.readText(file);
    if (!text) return std::nullopt;
    const auto ms = parseLatencyTimer(*text);
    if (!ms) return std::nullopt;
    return AdapterLatency{std::chrono::milliseconds(*ms), LatencySource::Driver, Utf8Path::toText(file),
                          lowLatencySet};
}

}  // namespace

std::optional<int> parseLatencyTimer(std::string_view text) {
    const auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    // from_chars takes no sign and no base prefix; a minus is refused below.
    if (text.empty() || text.front() == '-') return std::nullopt;
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || value > 255) return std::nullopt;
    return value;
}

TtyAccess systemTty() {
    TtyAccess tty;
    tty.getSerial = [](int fd, serial_struct& out) { return ::ioctl(fd, TIOCGSERIAL, &out) == 0; };
    tty.setSerial = [](int fd, const serial_struct& in) {
        serial_struct copy = in;
        return ::ioctl(fd, TIOCSSERIAL, &copy) == 0;
    };
    tty.readText = [](const std::filesystem::path& path) -> std::optional<std::string> {
        std::ifstream in(path, std::ios::binary);
        if (!in) return std::nullopt;
        // sysfs attributes are at most a page; ours holds a few digits.
        std::string text(64, '\0');
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        if (in.bad()) return std::nullopt;
        text.resize(static_cast<std::size_t>(in.gcount()));
        return text;
    };
    return tty;
}

AdapterTuning tuneAdapter(int fd, const std::string& portName, const TtyAccess& tty) {
    AdapterTuning tuning;
    bool lowLatencySet = false;
    // A terminal without a serial_struct (a pseudo-terminal: ENOTTY) is left
    // exactly as it is.
    serial_struct before{};
    if (tty.getSerial(fd, before)) {
        if (lowLatency(before)) {
            lowLatencySet = true;
        } else {
            serial_struct wanted = before;
            wanted.flags |= ASYNC_LOW_LATENCY;
            if (tty.setSerial(fd, wanted)) {
                // The usb-serial core accepts the call for drivers that do not
                // implement it and keeps nothing: only the read-back tells.
                serial_struct after{};
                const bool readBack = tty.getSerial(fd, after);
                lowLatencySet = readBack && lowLatency(after);
                // The flag outlives this process: give it back, unless it
                // visibly never took.
                if (lowLatencySet || !readBack) {
                    tuning.restore = [fd, tty]() noexcept {
                        try {
                            // Only our bit, against the flags as they are now:
                            // someone may have changed others since.
                            serial_struct now{};
                            if (!tty.getSerial(fd, now) || !lowLatency(now)) return;
                            now.flags &= ~static_cast<int>(ASYNC_LOW_LATENCY);
                            tty.setSerial(fd, now);
                        } catch (...) {
                            // The port may be gone; there is nothing left to give back.
                        }
                    };
                }
            }
        }
    }
    try {
        tuning.latency = driverLatency(portName, lowLatencySet, tty);
    } catch (...) {
        // The latency is a hint for the timeouts; without it the link uses
        // the settings' own.
    }
    return tuning;
}

AdapterTuning tuneAdapter(int fd, const std::string& portName) {
    return tuneAdapter(fd, portName, systemTty());
}

}  // namespace Modbus
