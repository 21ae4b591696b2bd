#pragma once
// The Linux adapter tuning with its system calls passed in, so that every
// branch (a driver that takes the flag, one that ignores it, a terminal that
// has no serial_struct, the sysfs file present, missing or garbled) runs in a
// unit test without an adapter. tuneAdapter(fd, portName) is
// tuneAdapter(fd, portName, systemTty()).
//
// Thread safety: as tuneAdapter (link/AdapterLatency.h). The restore keeps a
// copy of the TtyAccess, so whatever its functions hold must outlive it.

#include <linux/serial.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "link/AdapterLatency.h"

namespace Modbus {

struct TtyAccess {
    // TIOCGSERIAL and TIOCSSERIAL on an open terminal; false when it failed.
    std::function<bool(int fd, serial_struct& out)> getSerial;
    std::function<bool(int fd, const serial_struct& in)> setSerial;
    // The text of a small file (sysfs), nullopt when it cannot be read.
    std::function<std::optional<std::string>(const std::filesystem::path&)> readText;
    // Where the kernel shows each terminal: <root>/<name>/device/latency_timer.
    std::filesystem::path sysfsTty = "/sys/class/tty";
};

// The real calls: ioctl(2) and the file system.
TtyAccess systemTty();

AdapterTuning tuneAdapter(int fd, const std::string& portName, const TtyAccess& tty);

// The latency_timer file's text as milliseconds: a whole number 0..255 (the
// chip's timer is one byte), surrounding white space allowed.
std::optional<int> parseLatencyTimer(std::string_view text);

}  // namespace Modbus
