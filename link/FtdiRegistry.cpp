/*
 * Walks the view's FTDIBUS keys, device by device and instance by instance, and keeps the largest
 * valid LatencyTimer of any instance whose PortName names this port, along with the full path of
 * that value.
 */
#include "link/FtdiRegistry.h"

#include <string_view>

namespace Modbus {

namespace {

// Folds ASCII letters only, without consulting the locale; every other byte is compared as it is.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The driver writes the bare name; the user may give the device-namespace
// path that CreateFile needs for COM10 and above (link/PortNames.h).
std::string_view bareComName(std::string_view name) {
    constexpr std::string_view deviceNamespace = "\\\\.\\";
    if (name.substr(0, deviceNamespace.size()) == deviceNamespace) name.remove_prefix(deviceNamespace.size());
    return name;
}

}  // namespace

std::optional<AdapterLatency> ftdiRegistryLatency(const RegistryView& registry, const std::string& portName) {
    const std::string_view wanted = bareComName(portName);
    // A name that is only the prefix stops here rather than matching an empty PortName.
    if (wanted.empty()) return std::nullopt;
    const std::string bus = ftdiBusKey;
    std::optional<AdapterLatency> found;
    for (const auto& device : registry.subkeys(bus)) {
        for (const auto& instance : registry.subkeys(bus + "\\" + device)) {
            const std::string parameters = bus + "\\" + device + "\\" + instance + "\\Device Parameters";
            const auto name = registry.readString(parameters, "PortName");
            if (!name || !equalNoCase(bareComName(*name), wanted)) continue;
            const auto ms = registry.readDword(parameters, "LatencyTimer");
            // An out-of-range timer is skipped, so it cannot hide a valid one on another instance.
            if (!ms || *ms > 255) continue;
            const std::chrono::milliseconds value(*ms);
            // Ties keep the first found: timers 16 then 16 keep the first path.
            if (found && found->value >= value) continue;
            found = AdapterLatency{value, LatencySource::Registry, "HKLM\\" + parameters + "\\LatencyTimer"};
        }
    }
    return found;
}

}  // namespace Modbus
