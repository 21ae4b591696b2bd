#pragma once
// Access codes of the sensor's Service and Maintenance levels.

#include <string>

class Sensor;

namespace AccessCodes {

// Code for "Service" or "Maintenace", from DEVICESCANNER_SERVICE_CODE /
// DEVICESCANNER_MAINTENANCE_CODE. Throws std::runtime_error (without the
// code's value) when unset or not a whole number, or for another level word.
int getAccessCode(const Sensor& sensor, const std::string& level);

}  // namespace AccessCodes
