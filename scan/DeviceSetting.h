#pragma once
// Framing and numeric byte order of a sensor whose DD has matched. Runs on
// the scan worker.

#include <optional>
#include <string>
#include <vector>

class Sensor;

namespace SupportFunctions {

// Returns, besides what it sets in the record, a line for the result message
// when the sensor's parity setting differs from the parity it answered at.
std::optional<std::string> findDeviceSetting(Sensor& sensor, const std::vector<int>& list_StopBits);

}  // namespace SupportFunctions
