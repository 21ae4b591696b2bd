#pragma once
// The demo: an in-process virtual sensor with real timing on a virtual port,
// and the example DDs in a temporary folder that becomes the working
// directory, so that a scan finds the sensor and its DD in about 10-15 s.

#include <filesystem>
#include <string>

namespace Sim {

inline constexpr const char* DEMO_PORT = "VIRTUAL-SENSOR";

struct DemoSession {
    std::string port;               // DEMO_PORT, registered with Modbus::registerVirtualPort
    std::filesystem::path ddFolder;  // temporary folder holding the example DDs (now the cwd)
};

// Registers the demo sensor's port and prepares the DD folder. Throws
// std::runtime_error when the folder cannot be made.
DemoSession startDemo();

}  // namespace Sim
