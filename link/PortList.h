#pragma once
// The platform's serial ports by device name, in its order of enumeration
// ("COM8" on Windows, "/dev/ttyUSB0" on Linux). Linux pseudo-terminals are
// not listed. Throws PortError when the enumeration fails.
//
// Thread safety: may run on any thread, also while a port is open and in use.

#include <string>
#include <vector>

namespace Modbus {

std::vector<std::string> platformPorts();

}  // namespace Modbus
