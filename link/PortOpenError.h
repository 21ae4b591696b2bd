#pragma once
// Why a port cannot be opened, in words a user can act on: the message
// starts as every open failure does, "cannot open PORT: " and the system's
// reason, and adds what to do where the cause is known ("cannot open
// /dev/ttyUSB0: Permission denied. The port belongs to the group dialout: ...").
//
// Pure except openFailureMessage, which looks at the device; any thread.

#include <string>

namespace Modbus {

// Win32 error codes (winerror.h), here so that the Windows rules are tested
// on every platform.
inline constexpr unsigned long WIN32_FILE_NOT_FOUND = 2;
inline constexpr unsigned long WIN32_PATH_NOT_FOUND = 3;
inline constexpr unsigned long WIN32_ACCESS_DENIED = 5;

// Linux: `error` is the errno of the failed open and `reason` its text;
// `deviceGroup` is the group that may read and write the device, "" when no
// group may or it is not known (only asked for EACCES and EPERM).
std::string posixOpenFailure(const std::string& port, int error, const std::string& reason,
                             const std::string& deviceGroup);

// Windows: `error` is GetLastError's code of the failed CreateFile and
// `reason` its text.
std::string windowsOpenFailure(const std::string& port, unsigned long error, const std::string& reason);

// The running system's message for an open of `port` that failed with the
// system's error code `error` (reason: its text). On Linux a permission
// failure looks up the device's group.
std::string openFailureMessage(const std::string& port, int error, const std::string& reason);

}  // namespace Modbus
