#pragma once
// What `devicescanner-cli ports` prints, rendered from the port list. Pure:
// no I/O.

#include <string>
#include <vector>

#include "link/PortList.h"

namespace Cli {

// One port a line, in the list's order: the bare device name first (what
// `scan` takes), then its description in a column of its own, two spaces
// after the longest name. A port without a description is its name alone,
// with nothing after it, so `cut -d' ' -f1` and whole-line matches both work.
std::string renderPortsText(const std::vector<Modbus::PortInfo>& ports);

// One JSON array on one line and LF: per port {"name", "description",
// "manufacturer", "serial_number", "by_id"}, each a string, empty where
// unknown. Bytes that are not UTF-8 become U+FFFD.
std::string renderPortsJson(const std::vector<Modbus::PortInfo>& ports);

}  // namespace Cli
