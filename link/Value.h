#pragma once
// The values that travel between the link, the sensor record and the log.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

// A parameter value as a typed read returns it and a write takes it:
// "float" -> double, "int32"/"uint32"/one-register types -> whole number,
// "string" -> text (one char per byte, 0-255), "rawdata" -> register run.
using ParamValue = std::variant<double, std::int64_t, std::string, std::vector<std::uint16_t>>;

// Text form used in log lines: 1.0, 0.12999999523162842, 42, text as is, [1, 2].
std::string toText(const ParamValue& value);

// Equal in kind and value: whole numbers by value, floats by their bits
// (-0.0 differs from +0.0, a NaN equals the same NaN), texts character by
// character, register runs member by member. A double and a whole number
// never compare equal.
bool sameValue(const ParamValue& a, const ParamValue& b);

// Stop bits as the sensor record holds them: 1 or 2, or a text such as
// "Not valid!" or "N/A (DD fehlt)" left by a scan. Pushing a text to the link
// makes the next operation fail.
using StopBitsValue = std::variant<int, std::string>;

std::string toText(const StopBitsValue& value);
