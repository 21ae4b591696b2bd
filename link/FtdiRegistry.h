#pragma once
// Where the FTDI driver on Windows keeps a port's latency timer, found over a
// small view of the registry, so that the search runs (and is tested) on
// every platform. The driver writes one key per device and instance:
//   HKLM\SYSTEM\CurrentControlSet\Enum\FTDIBUS\<VID+PID+serial>\<instance>\Device Parameters
// with the values PortName (REG_SZ, "COM5") and LatencyTimer (REG_DWORD, ms).
//
// Pure over the view; safe from any thread as far as the view is.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "link/AdapterLatency.h"

namespace Modbus {

// Read-only access to HKEY_LOCAL_MACHINE. Key paths are below it, in UTF-8,
// separated by backslashes. No call throws: whatever is missing, unreadable or
// of another type reads as absent.
class RegistryView {
public:
    virtual ~RegistryView() = default;
    // The names of the key's subkeys; empty when the key is missing.
    virtual std::vector<std::string> subkeys(const std::string& key) const = 0;
    // A REG_SZ value.
    virtual std::optional<std::string> readString(const std::string& key, const std::string& value) const = 0;
    // A REG_DWORD value.
    virtual std::optional<std::uint32_t> readDword(const std::string& key,
                                                   const std::string& value) const = 0;
};

// The key below HKEY_LOCAL_MACHINE that holds one subkey per FTDI device.
inline constexpr const char* ftdiBusKey = "SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS";

// The LatencyTimer of the FTDI instance whose PortName is this port: the
// name compared without case and without a "\\.\" device-namespace prefix.
// nullopt when no instance names the port or its timer is not a REG_DWORD in
// 0..255. `where` is the value's full path, "HKLM\...\LatencyTimer".
// Windows keeps the keys of adapters that are unplugged; should more than one
// instance name the port, the largest timer wins: a reply timeout too long
// costs time, one too short loses the sensor.
std::optional<AdapterLatency> ftdiRegistryLatency(const RegistryView& registry, const std::string& portName);

}  // namespace Modbus
