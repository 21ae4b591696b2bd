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

// The parameter by which the scan tells a numeric byte order (it reads as a
// number within the range) for the current DD, whose type and firmware
// version ("V2.03.00") are given, and that range from the DD (or the scan's
// wide default when the DD gives none). DD queries only.
struct ReferenceParameter {
    std::string identifier;
    double min = 0;
    double max = 0;
};
ReferenceParameter referenceParameter(const std::string& type, const std::string& version);

// 0: a DD matched and passed verification; 1: none did. Searches the
// folders given (by default the fixed folder and the current directory).
int MatchDDtoDevice(Sensor& sensor, const DDSearchFolders& folders = {});

}  // namespace SupportFunctions
