#pragma once
// Whole-number conversion of DD attributes and settings.
//
// Only a whole decimal number converts: ASCII digits with an optional leading
// '+' or '-', nothing else around them ("12 ", " 12", "1.0", "0x10", "" and
// an absent value do not), and it must fit in an int. Register addresses and
// counts come from XML attributes and access codes from the environment; a
// lenient parse would turn a typo into a transaction with a wrong address.

#include <optional>
#include <string_view>

namespace SensorText {

std::optional<int> parseWholeNumber(std::string_view text);

}  // namespace SensorText
