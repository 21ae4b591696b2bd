/*
 * Turns numbers into log text: whole numbers by std::to_string, doubles by taking their shortest
 * round-trip digits in scientific form and laying them out again as fixed or exponent notation.
 */
#include "log/Format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace Format {

std::string number(std::int64_t value) { return std::to_string(value); }

std::string number(double value) {
    // NaN and the infinities have no digits to lay out, so they get fixed words before to_chars.
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";

    // Shortest round-trip digits, then laid out like a repr: fixed notation
    // for exponents -4..15, scientific beyond, always with a fractional part.
    char buf[64];
    // The scientific form has one digit before the point, so the exponent alone says where the
    // point goes: 0.12999999523162842 comes out as 1.2999999523162842e-01.
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    const auto ePos = sci.find('e');
    std::string mantissa = sci.substr(0, ePos);
    const int exponent = std::atoi(sci.c_str() + ePos + 1);

    std::string sign;
    if (!mantissa.empty() && mantissa[0] == '-') {
        sign = "-";
        mantissa.erase(0, 1);
    }
    std::string digits;
    for (char c : mantissa)
        if (c != '.') digits.push_back(c);

    if (exponent >= -4 && exponent < 16) {
        std::string out;
        if (exponent < 0) {
            // Exponent -1 adds no zeros after "0.", giving 0.12999999523162842.
            out = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
        } else {
            const auto intLen = static_cast<std::size_t>(exponent) + 1;
            if (digits.size() <= intLen) {
                // Too few digits for the whole part: 1e+06 gives "1", padded to seven digits plus
                // ".0".
                out = digits + std::string(intLen - digits.size(), '0') + ".0";
            } else {
                // 2.5e+00 splits after one digit: "2.5".
                out = digits.substr(0, intLen) + "." + digits.substr(intLen);
            }
        }
        return sign + out;
    }
    std::string out = digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    char exp[16];
    // The sign is always written and the exponent has at least two digits: 1.5e-05 keeps its
    // leading zero.
    std::snprintf(exp, sizeof exp, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    return sign + out + exp;
}

}  // namespace Format
