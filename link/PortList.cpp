/*
 * Lists the serial ports that libserialport finds. listPorts takes the library's port list, turns
 * a failed enumeration into PortError, and hands the list to an owner that frees it. platformPorts
 * keeps only the names. platformPortInfos adds to each name a description built from the port's
 * transport and USB facts, its USB maker and serial number, and the /dev/serial/by-id link for its
 * device. Both walk the list in the library's order up to its null terminator.
 */
#include "link/PortList.h"

#include <libserialport.h>

#include <memory>
#include <system_error>

#include "link/Errors.h"

namespace Modbus {

namespace {

using PortListOwner = std::unique_ptr<sp_port*, void (*)(sp_port**)>;

// sp_list_ports fills a null-terminated array. On SP_ERR_FAIL the library's own message becomes
// the reason, and it is freed once copied; other codes give their number, or "out of memory".
PortListOwner listPorts() {
    sp_port** list = nullptr;
    const sp_return rc = sp_list_ports(&list);
    if (rc != SP_OK) {
        std::string reason = "error " + std::to_string(static_cast<int>(rc));
        if (rc == SP_ERR_FAIL) {
            if (char* message = sp_last_error_message()) {
                reason = message;
                sp_free_error_message(message);
            }
        } else if (rc == SP_ERR_MEM) {
            reason = "out of memory";
        }
        throw PortError("cannot list serial ports: " + reason);
    }
    // The owner passes the list to sp_free_port_list when it leaves scope, so a throw later in a
    // caller does not leak it.
    return PortListOwner(list, sp_free_port_list);
}

// The library gives null for a fact it lacks; an empty string keeps PortInfo's rule of empty where
// nothing is known.
std::string text(const char* s) { return s ? std::string(s) : std::string(); }

// Any transport other than USB or Bluetooth, including a value not named here, counts as native.
PortTransport transportOf(sp_port* port) {
    switch (sp_get_port_transport(port)) {
        case SP_TRANSPORT_USB:
            return PortTransport::Usb;
        case SP_TRANSPORT_BLUETOOTH:
            return PortTransport::Bluetooth;
        case SP_TRANSPORT_NATIVE:
            break;
    }
    return PortTransport::Native;
}

// udev names each USB serial device there by maker, product and serial
// number: a name that stays when the adapter comes back as another ttyUSBn.
const char* const SERIAL_BY_ID = "/dev/serial/by-id";

}  // namespace

std::vector<std::string> platformPorts() {
    const PortListOwner list = listPorts();
    std::vector<std::string> names;
    for (sp_port** port = list.get(); port && *port; ++port)
        if (const char* name = sp_get_port_name(*port)) names.emplace_back(name);
    return names;
}

std::vector<PortInfo> platformPortInfos() {
    const PortListOwner list = listPorts();
    // Read once for all ports; a missing folder gives an empty map, so no port gets a by-id path.
    const auto links = serialLinksByDevice(SERIAL_BY_ID);
    std::vector<PortInfo> ports;
    for (sp_port** port = list.get(); port && *port; ++port) {
        const char* name = sp_get_port_name(*port);
        if (!name) continue;
        PortInfo info;
        info.name = name;
        PortFacts facts;
        facts.transport = transportOf(*port);
        // Only USB ports get maker, product and serial; the others keep them empty, so
        // describePortFacts goes by transport alone.
        if (facts.transport == PortTransport::Usb) {
            facts.manufacturer = text(sp_get_port_usb_manufacturer(*port));
            facts.product = text(sp_get_port_usb_product(*port));
            info.manufacturer = facts.manufacturer;
            info.serialNumber = text(sp_get_port_usb_serial(*port));
        }
        info.description = describePortFacts(facts);
        std::error_code ec;
        // The links are keyed by canonical device, so a name that is itself a link still matches.
        // When canonical fails, the raw name is looked up instead.
        const auto device = std::filesystem::canonical(info.name, ec);
        if (const auto link = links.find(ec ? info.name : device.string()); link != links.end())
            info.byIdPath = link->second;
        ports.push_back(std::move(info));
    }
    return ports;
}

}  // namespace Modbus
