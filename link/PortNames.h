#pragma once
// Port names as a user reads them and as the operating system opens them.
// Pure functions, so that the Windows rules are tested on every platform.

#include <string>
#include <vector>

namespace Modbus {

// Orders port names as a user expects: runs of digits by their value, so
// "COM2" comes before "COM10" and "/dev/ttyUSB2" before "/dev/ttyUSB10".
// Letters compare without case first.
bool naturalPortLess(const std::string& a, const std::string& b);
void sortPortsNaturally(std::vector<std::string>& names);

// The name CreateFile needs for a port the user calls portName. Win32 opens
// "COM1".."COM9" under their bare names but "COM10" and above only in the
// device namespace ("\\.\COM10"), which works for every port; so a bare
// device name (no folder separator, no drive colon) always gets the prefix.
// Anything else (a path, a name already prefixed) stays as given.
std::string win32DevicePath(const std::string& portName);

}  // namespace Modbus
