#pragma once
// DD matching: the DD file whose name carries the device's type and firmware
// version, the parameters that framing detection reads, the reference range,
// and the verification against the live sensor. Runs on the scan worker.

#include <array>
#include <string>

class Sensor;

namespace SupportFunctions {

// The DD folder of the maker's sibling tool.
inline constexpr const char* DD_FOLDER = "C:\\Program Files (x86)\\Corvana Sensors AG\\CVN Praxon\\DDs\\";

std::array<int, 3> parse_krv_version(const std::string& version_str);

// 0: a DD matched and passed verification; 1: none did.
// ddFolder and workingDir are seams for tests.
int MatchDDtoDevice(Sensor& sensor, const std::string& ddFolder = DD_FOLDER,
                    const std::string& workingDir = ".");

}  // namespace SupportFunctions
