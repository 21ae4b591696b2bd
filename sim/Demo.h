#pragma once
// The demo: an in-process virtual sensor with real timing on a virtual port,
// and the example DDs in a temporary folder that the program passes to the
// scan as its working directory for DDs (the process's own stays as it is),
// so that a scan finds the sensor and its DD in about 10-15 s.
//
// The demo sensor: a KRV-D1 with firmware V2.03.00 at slave address 50,
// 19200 baud, no parity, 2 stop bits (its parity-and-stop-bits setting reads
// 0), numeric byte order 0 ("3210"), strings as read. The sweep reaches it
// after 247 + 49 silent candidates of 40 ms. It has the access levels of
// the codes it is given (SensorSettings::accessCodes): the programs give it
// the codes they send themselves (AccessCodes::configuredAccessCodes), so
// that the sensor page's Service and Maintenance work on it as on a sensor
// and its protected parameters are refused until a level is entered.
//
// The demo bus, a second port: three devices and two more that share one
// address, for the sweep of a whole bus. It answers without line delays (the
// instant clock), so that its whole sweep of 5928 candidates takes a moment
// instead of nine minutes:
//   - KRV-D1 V2.03.00 at address 3, 19200 baud, even parity;
//   - PXT-I1 V15.02.00 at address 21, 9600 baud, odd parity;
//   - MDX-4 V03.10.00 at address 50, 19200 baud, no parity, 2 stop bits;
//   - two KRV-D1 at address 9, 19200 baud, even parity: an address conflict.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace Sim {

class VirtualSensor;

inline constexpr const char* DEMO_PORT = "VIRTUAL-SENSOR";
// Registered after DEMO_PORT, which stays the first port; short enough for
// the window's Comport label.
inline constexpr const char* DEMO_BUS_PORT = "VIRTUAL-BUS";

struct DemoSession {
    std::string port;                       // DEMO_PORT, registered with Modbus::registerVirtualPort
    std::filesystem::path ddFolder;         // temporary folder holding the example DDs
    std::shared_ptr<VirtualSensor> sensor;  // the model behind the port (lives as long as the port)
    std::string busPort;                    // DEMO_BUS_PORT
};

// Registers the demo sensor's port and the demo bus, and prepares the DD folder. Throws
// std::runtime_error when the folder cannot be made, std::invalid_argument for
// an access code of a level other than Service and Maintenance.
DemoSession startDemo(const std::map<std::string, std::int64_t>& accessCodes = {});

}  // namespace Sim
