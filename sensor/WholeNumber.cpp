/*
 * Checks the text in three stages (sign, then digits only, then range) and returns an empty
 * optional at the first stage that fails, so from_chars only ever sees a run of ASCII digits.
 */
#include "sensor/WholeNumber.h"

#include <charconv>

namespace SensorText {

std::optional<int> parseWholeNumber(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;

    // Parse the magnitude as unsigned so that INT_MIN converts as well.
    unsigned long long magnitude = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    constexpr unsigned long long maxPositive = 2147483647ULL;
    // The negative side holds one more value: "-2147483648" passes with magnitude 2147483648,
    // while "+2147483648" is refused.
    if (magnitude > maxPositive + (negative ? 1 : 0)) return std::nullopt;
    const long long signedValue =
        negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
    return static_cast<int>(signedValue);
}

}  // namespace SensorText
