#pragma once
// Framing and numeric byte order of a sensor whose DD has matched. Runs on
// the scan worker.

#include <vector>

class Sensor;

namespace SupportFunctions {

void findDeviceSetting(Sensor& sensor, const std::vector<int>& list_StopBits);

}  // namespace SupportFunctions
