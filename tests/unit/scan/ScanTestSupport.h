#pragma once
// Fixtures for the scan tests: inline DD files, with the virtual sensor on a
// port, the shared temporary folder, the guard of process-wide state and the
// bounded wait.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ProcessStateGuard.h"
#include "SimPort.h"
#include "TempDir.h"
#include "WaitFor.h"
#include "link/Modbus.h"
#include "sim/VirtualSensor.h"

namespace scantest {

inline const std::string RULE(80, '=');

// One DD parameter for an inline DD file.
struct Param {
    std::string name;
    std::string type;
    std::string quarn;  // empty: no QuarnName attribute
    int address = 0;
    std::string properties;  // attributes of <Properties>, e.g. R"(Min="-5" Max="5")"
};

inline std::string ddXml(const std::vector<Param>& params) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DDEngine>\n";
    for (const auto& p : params) {
        xml += "  <DDEngineParameter Name=\"" + p.name + "\" Type=\"" + p.type + "\">\n";
        xml += "    <ModbusOptions";
        if (!p.quarn.empty()) xml += " QuarnName=\"" + p.quarn + "\"";
        xml += " Address=\"" + std::to_string(p.address) + "\"/>\n";
        xml += "    <Properties " + p.properties + "/>\n";
        xml += "  </DDEngineParameter>\n";
    }
    xml += "</DDEngine>\n";
    return xml;
}

// The parameters that DD matching and framing detection read, per family.
inline std::vector<Param> krvNewParams(const std::string& range = R"(Min="-1000" Max="1000")") {
    return {{"Serial Number", "string", "MB_INFO_SERIALNUMBER", 101, R"(Length="14" Size="14")"},
            {"Float0", "float", "MB_NATT_FLOAT0", 600, range},
            {"Parity", "uint16", "MB_CFG_PARITY", 202, ""}};
}
inline std::vector<Param> krvOldParams() {
    // Older firmware: no catalog identifiers; found by Name, range by "Float0".
    return {{"Serial Number", "string", "INFO_SERIAL", 101, R"(Length="14" Size="14")"},
            {"Float0", "float", "Float0", 600, R"(Min="-1000" Max="1000")"},
            {"Parity", "uint16", "CFG_PARITY_STOPBITS", 202, ""}};
}
inline std::vector<Param> pxtNewParams() {
    return {{"Serial Number", "string", "MB_INFO_SERIAL_NUMBER", 101, R"(Length="14" Size="14")"},
            {"Float0", "float", "MB_NOTATTACHED_FLOAT0", 600, R"(Min="-500" Max="500")"},
            {"Stop Bits", "uint16", "MB_CONFIG_STOP_BITS", 203, ""},
            {"Float0 Range", "float", "Float0", 606, R"(Min="-500" Max="500")"}};
}
inline std::vector<Param> pxtOldParams() {
    return {{"Serial Number", "string", "Serial Number", 101, R"(Length="14" Size="14")"},
            {"Float0", "float", "Float0", 600, R"(Min="-500" Max="500")"},
            {"Stop Bits", "uint16", "Stop Bits", 203, ""}};
}

// A virtual sensor with an instant clock on a virtual port of its own.
using ::SimPort;

inline Sim::SensorSettings simAt(int address, int baudrate, Modbus::Parity parity) {
    Sim::SensorSettings s;
    s.address = address;
    s.line.baudrate = baudrate;
    s.line.parity = parity;
    return s;
}

inline std::string parityLetter(Modbus::Parity p) {
    return p == Modbus::Parity::Even ? "E" : p == Modbus::Parity::None ? "N" : "O";
}

// True when `wanted` occurs in `lines` in this order (other lines may lie between).
inline ::testing::AssertionResult containsInOrder(const std::vector<std::string>& lines,
                                                  const std::vector<std::string>& wanted) {
    std::size_t at = 0;
    for (const auto& w : wanted) {
        while (at < lines.size() && lines[at] != w) ++at;
        if (at == lines.size()) {
            std::string all;
            for (const auto& l : lines) all += "  | " + l + "\n";
            return ::testing::AssertionFailure() << "missing (in order): \"" << w << "\"\nlog:\n" << all;
        }
        ++at;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace scantest
