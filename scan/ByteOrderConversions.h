#pragma once
// Byte-order conversions of the scan: reordering register texts between
// byte-order codes, cleaning register texts, and adjusting a framing value to
// a numeric byte order. Pure: no state, no log.
//
// Texts here are byte strings: one char per byte, codes 0-255.

#include <cstddef>
#include <cstdint>
#include <string>

#include "link/Value.h"
#include "text/Parsing.h"

namespace SupportFunctions {

// Fails with std::invalid_argument("Ungültige Byteorder") for a code outside
// 0-3, unless the two codes are equal (then data comes back untouched).
std::string convert_modbus_string(const std::string& data, int input_order, int output_order,
                                  std::size_t length);
std::string convert_byteorder(const std::string& data, int input_order, int output_order);
// A whole register text from one code to another: each group of four
// characters as convert_modbus_string reorders it, and a lone last register
// with its two characters swapped when the conversion swaps the characters
// within registers (firmware that does so swaps every register). Its own
// inverse, since each code's order is.
std::string convert_register_text(const std::string& data, int input_order, int output_order);
std::string convert_byteorder_pairs(const std::string& data, int input_order, int output_order);

// First `length` chars, NULs removed, white space trimmed at both ends.
std::string clean_string(const std::string& data, std::size_t length);

// The scan's white-space set (text/Parsing.h), by the names the scan uses.
inline bool isWhiteSpace(unsigned char c) { return Text::isScanWhiteSpace(c); }
inline std::string trimWhiteSpace(const std::string& text) { return Text::trimScanWhiteSpace(text); }

// Adjusts a framing value (text or whole number) to a numeric byte order.
// Throws std::invalid_argument for a real number or register run under 1 or 2.
ParamValue UseByteOrderOnData(const ParamValue& Data, int ByteOrder);
std::int64_t swapBytes(std::int64_t value);
double SmartRounding(double ExampleNumber, double Number);

}  // namespace SupportFunctions
