#pragma once
// Decoding of the three identity strings that a sensor answers to the probe:
// the firmware version tells in which byte order the sensor sends strings,
// and the serial number and device type name are converted accordingly.
// Pure apart from the optional debug lines; no I/O.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace SupportFunctions {

inline constexpr std::size_t SERIAL_CHARS = 14;
inline constexpr std::size_t NAME_CHARS = 16;
inline constexpr std::size_t VERSION_CHARS = 8;

// The texts as read from registers 101, 7262 and 7276 (one char per byte).
struct RawIdentity {
    std::string serial;
    std::string name;
    std::string version;
};

// Device, QKNAME and QKVERSION stay register bytes: DD file names are
// matched against them byte for byte (Format::registerText makes them text).
struct Identity {
    std::string QKVERSION;        // "V" + cleaned version
    int byteorder = 3;            // string byte-order hint
    std::string Device;           // cleaned serial number
    std::string QKNAME;           // cleaned type name, version removed
    std::string StringByteOrder;  // "1-0" or "0-1"
    // The reordering (from, to) of convert_modbus_string that made the
    // version read right, which every text of the sensor needs; nullopt
    // when its texts read right as they come.
    std::optional<std::pair<int, int>> textConversion;
};

// Receives the scan's verbose lines in order; empty: no lines.
using IdentityLog = std::function<void(const std::string&)>;

Identity decodeIdentity(const RawIdentity& raw, const IdentityLog& debug = {});

// Exactly dd.dd.dd with ASCII digits.
bool matchesVersionPattern(const std::string& text);

}  // namespace SupportFunctions
