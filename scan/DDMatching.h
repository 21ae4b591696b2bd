#pragma once
// DD matching: the DD file whose name carries the device's type and firmware
// version, the parameters that framing detection reads, the reference range,
// and the verification against the live sensor. Runs on the scan worker.

#include <array>
#include <string>

#include "scan/DDSearchFolders.h"

class Sensor;

namespace SupportFunctions {

std::array<int, 3> parse_krv_version(const std::string& version_str);

// 0: a DD matched and passed verification; 1: none did. Searches the
// folders given (by default the fixed folder and the current directory).
int MatchDDtoDevice(Sensor& sensor, const DDSearchFolders& folders = {});

}  // namespace SupportFunctions
