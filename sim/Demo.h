#pragma once
// The demo: an in-process virtual sensor with real timing on a virtual port,
// and the example DDs in a temporary folder that the program passes to the
// scan as its working directory for DDs (the process's own stays as it is),
// so that a scan finds the sensor and its DD in about 10-15 s.
//
// The demo sensor: a KRV-D1 with firmware V2.03.00 at slave address 50,
// 19200 baud, no parity, 2 stop bits (its parity-and-stop-bits setting reads
// 0), numeric byte order 0 ("3210"), strings as read. The sweep reaches it
// after 247 + 49 silent candidates of 40 ms.

#include <filesystem>
#include <memory>
#include <string>

namespace Sim {

class VirtualSensor;

inline constexpr const char* DEMO_PORT = "VIRTUAL-SENSOR";

struct DemoSession {
    std::string port;                       // DEMO_PORT, registered with Modbus::registerVirtualPort
    std::filesystem::path ddFolder;         // temporary folder holding the example DDs
    std::shared_ptr<VirtualSensor> sensor;  // the model behind the port (lives as long as the port)
};

// Registers the demo sensor's port and prepares the DD folder. Throws
// std::runtime_error when the folder cannot be made.
DemoSession startDemo();

}  // namespace Sim
