#pragma once
// The scan module: the candidate sweep, the byte-order conversions, DD
// matching, framing and numeric byte-order detection, and the access codes.
//
// Texts here are byte strings: one char per byte, codes 0-255.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "link/Value.h"

class Sensor;

namespace SupportFunctions {

// ---- Byte-order conversions (pure, no logging) ----------------------------

// Fails with std::invalid_argument("Ungültige Byteorder") for a code outside
// 0-3, unless the two codes are equal (then data comes back untouched).
std::string convert_modbus_string(const std::string& data, int input_order, int output_order,
                                  std::size_t length);
std::string convert_byteorder(const std::string& data, int input_order, int output_order);
std::string convert_byteorder_pairs(const std::string& data, int input_order, int output_order);

// First `length` chars, NULs removed, white space trimmed at both ends.
std::string clean_string(const std::string& data, std::size_t length);

// White space as the scan trims it: codes 9-13, 28-31, 32, 133, 160.
bool isWhiteSpace(unsigned char c);
std::string trimWhiteSpace(const std::string& text);

// Adjusts a framing value (text or whole number) to a numeric byte order.
// Throws std::invalid_argument for a real number or register run under 1 or 2.
ParamValue UseByteOrderOnData(const ParamValue& Data, int ByteOrder);
std::int64_t swapBytes(std::int64_t value);
double SmartRounding(double ExampleNumber, double Number);

// ---- DD matching -----------------------------------------------------------

// The DD folder of the maker's sibling tool.
inline constexpr const char* DD_FOLDER =
    "C:\\Program Files (x86)\\Corvana Sensors AG\\CVN Praxon\\DDs\\";

std::array<int, 3> parse_krv_version(const std::string& version_str);

// 0: a DD matched and passed verification; 1: none did.
// ddFolder and workingDir are seams for tests.
int MatchDDtoDevice(Sensor& sensor, const std::string& ddFolder = DD_FOLDER,
                    const std::string& workingDir = ".");

// ---- Framing and numeric byte order --------------------------------------

void findDeviceSetting(Sensor& sensor, const std::vector<int>& list_StopBits);

// ---- Scan loop -------------------------------------------------------------

// The body of the scan worker.
void findMBSettings(Sensor& sensor);

// ---- Access levels ---------------------------------------------------------

// Code for "Service" or "Maintenace", from DEVICESCANNER_SERVICE_CODE /
// DEVICESCANNER_MAINTENANCE_CODE. Throws std::runtime_error (without the
// code's value) when unset or not a whole number, or for another level word.
int getAccessCode(const Sensor& sensor, const std::string& level);

}  // namespace SupportFunctions
