#pragma once
// Access codes of the sensor's Service and Maintenance levels.

#include <cstdint>
#include <map>
#include <string>

class Sensor;

namespace AccessCodes {

// Code for "Service" or "Maintenace", from DEVICESCANNER_SERVICE_CODE /
// DEVICESCANNER_MAINTENANCE_CODE. Throws std::runtime_error (without the
// code's value) when unset or not a whole number, or for another level word.
int getAccessCode(const Sensor& sensor, const std::string& level);

// The same code, any whole number that fits in 64 bits: a sensor's access-code
// register may be wider than an int (a uint32 takes 3000000000).
std::int64_t getAccessCodeValue(const std::string& level);

// The codes this machine has, by level in plain words ("Service",
// "Maintenance"); a level whose variable is unset or no whole number is left
// out. For the demo's sensor, which takes the codes the program sends.
std::map<std::string, std::int64_t> configuredAccessCodes();

}  // namespace AccessCodes
