#pragma once
// The rules by which texts become numbers, and the scan's white-space set.
// Each function is named for its rule; a caller picks the rule that fits the
// text's origin. Pure: no state, no log, no exceptions.
//
// - Strict whole number: XML attributes that address registers, access codes
//   from the environment. A lenient parse would turn a typo into a
//   transaction with a wrong address.
// - Lenient number: a DD's range bounds and version pieces, and the texts of
//   values to be written. Surrounding ASCII white space (space, \t \n \v \f
//   \r) and one leading '+' are allowed, since people type them.
// - The scan's white-space set: how register texts are trimmed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace Text {

// ASCII digits with an optional leading '+' or '-', nothing else around them
// ("12 ", " 12", "1.0", "0x10", "" do not convert), and it must fit in an int.
std::optional<int> parseStrictWholeNumber(std::string_view text);
// The same rule for a number that fits in 64 bits.
std::optional<std::int64_t> parseStrictWholeNumber64(std::string_view text);

// A lenient parse: the value, or why there is none.
template <typename T>
struct Parsed {
    T value{};
    // std::errc{} when parsed; result_out_of_range for a number that does not
    // fit T; invalid_argument for a text that is not one number.
    std::errc error = std::errc::invalid_argument;

    explicit operator bool() const { return error == std::errc{}; }
    const T& operator*() const { return value; }
};

// A decimal whole number (T: int or std::int64_t) under the lenient rule.
template <typename T>
Parsed<T> parseLenientWholeNumber(std::string_view text);

// A decimal number ("0.13", "-1e6", "inf") under the lenient rule.
Parsed<double> parseLenientDecimal(std::string_view text);

// The scan's white space: codes 9-13, 28-32, 133 and 160 (a byte is one
// character of Latin-1).
bool isScanWhiteSpace(unsigned char c);
std::string trimScanWhiteSpace(const std::string& text);

}  // namespace Text
