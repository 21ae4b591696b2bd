#pragma once
// The platform's serial ports: by device name, in its order of enumeration
// ("COM8" on Windows, "/dev/ttyUSB0" on Linux), and with what the system
// knows of each, so that a user can tell two adapters apart. Linux
// pseudo-terminals are not listed.
//
// Thread safety: every function may run on any thread, also while a port is
// open and in use; the seams below are guarded.

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Modbus {

// What is known of one port; empty strings where nothing is.
struct PortInfo {
    std::string name{};          // as the scan opens it: "COM5", "/dev/ttyUSB0"
    std::string description{};   // what it is: "USB Serial Port", "FTDI FT232R USB UART"
    std::string manufacturer{};  // the maker the device or its driver names: "FTDI"
    std::string serialNumber{};  // the USB device's serial number: "A10K3XYZ"
    std::string byIdPath{};      // Linux: the /dev/serial/by-id/ link to the device
    bool operator==(const PortInfo&) const = default;
};

// Names only. Throws PortError when the enumeration fails.
std::vector<std::string> platformPorts();

// The same ports in the same order, each with what the system knows of it
// (Linux: libserialport and /dev/serial/by-id; Windows: the device manager's
// Ports class). Throws PortError when the names cannot be listed; facts that
// cannot be read stay empty.
std::vector<PortInfo> platformPortInfos();

// `names` (getComport's list, in its order) with what is known of each: the
// port enumeration's facts, or a virtual port's description, or the name
// alone. Never throws: a failing description enumeration leaves the
// descriptions empty, since the names are what a scan needs.
std::vector<PortInfo> describePorts(const std::vector<std::string>& names);

// ---- Seams -------------------------------------------------------------

// What a virtual port (Modbus::registerVirtualPort) is, for describePorts:
// "virtual sensor". An empty description forgets the port.
void describeVirtualPort(const std::string& name, const std::string& description);

// Replaces the description enumeration that describePorts uses (nullptr
// restores platformPortInfos), as Modbus::setPortEnumerator replaces the
// names.
using PortInfoEnumerator = std::function<std::vector<PortInfo>()>;
void setPortInfoEnumerator(PortInfoEnumerator enumerator);

// ---- Parts, pure or with their folder given, for tests -------------------

// The links in `folder` (udev's /dev/serial/by-id) by the device each
// resolves to, canonical ("/dev/ttyUSB0" -> "/dev/serial/by-id/usb-FTDI_...").
// A missing folder and dangling links give nothing; of two links to one
// device the first by name wins.
std::map<std::string, std::string> serialLinksByDevice(const std::filesystem::path& folder);

// Linux: what libserialport reports of a port, and the description made of
// it. (Its own description is the USB product, with the serial number
// appended, or else the tty's name: the product is the part worth showing.)
enum class PortTransport { Native, Usb, Bluetooth };
struct PortFacts {
    PortTransport transport = PortTransport::Native;
    std::string manufacturer;  // sp_get_port_usb_manufacturer
    std::string product;       // sp_get_port_usb_product
};
std::string describePortFacts(const PortFacts& facts);

// Windows: the device manager's friendly name without its trailing
// " (COM5)" for `port` ("USB Serial Port (COM5)" -> "USB Serial Port").
std::string friendlyNameWithoutPort(const std::string& friendlyName, const std::string& port);

// Windows: the serial number in a USB device's instance ID
// ("USB\VID_0403&PID_6001\A10K3XYZ" -> "A10K3XYZ"); empty for other buses,
// for an interface of a composite device, and for an ID that Windows made up
// because the device has no serial number ("5&2f3a1b&0&2").
std::string usbSerialFromInstanceId(const std::string& instanceId);

}  // namespace Modbus
