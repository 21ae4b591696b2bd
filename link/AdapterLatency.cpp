/*
 * Builds the scan's one-line report of an adapter's latency, its source and, where it can be
 * lowered, how to do so.
 */
#include "link/AdapterLatency.h"

namespace Modbus {

std::string latencyLogLine(const AdapterLatency& latency) {
    const std::string ms = std::to_string(latency.value.count()) + " ms";
    const std::string added = ", added to every reply timeout";
    // A 1 ms timer is as low as the chips go: no advice then.
    const bool lowerable = latency.value.count() > 1;
    switch (latency.source) {
        case LatencySource::Given:
            return "Adapter latency: " + ms + " (given by hand)" + added;
        case LatencySource::Driver:
            // With low-latency mode already on, the Linux line gives no udev advice, whatever the
            // timer value.
            if (latency.lowLatencySet)
                return "Adapter latency: " + ms + " (low-latency mode set; " + latency.where + ")" + added;
            // For example, a 16 ms sysfs timer ends with the udev advice, while 1 ms ends after
            // "reply timeout".
            return "Adapter latency: " + ms + " (" + latency.where + ")" + added +
                   (lowerable ? ". To lower it, set the timer to 1 ms with a udev rule, e.g. ACTION==\"add\", "
                                "SUBSYSTEM==\"usb-serial\", DRIVER==\"ftdi_sio\", ATTR{latency_timer}=\"1\""
                              : "");
        case LatencySource::Registry:
            return "Adapter latency: " + ms + " (" + latency.where + ")" + added +
                   (lowerable ? ". To lower it: Device Manager, the port's Properties, Port Settings, "
                                "Advanced, Latency Timer (msec) 1"
                              : "");
    }
    // Reached only for a source value outside the three enumerators; it names no source.
    return "Adapter latency: " + ms + added;
}

}  // namespace Modbus
