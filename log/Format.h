#pragma once
// Number formatting for log lines and result texts: whole numbers in decimal,
// doubles in the shortest form that reads back to the same value with at
// least one digit after the point (1000000.0, 0.12999999523162842), and
// sequences as [2, 0, 1, 3].

#include <cstdint>
#include <type_traits>
#include <string>
#include <vector>

namespace Format {

std::string number(double value);
std::string number(std::int64_t value);
inline std::string number(int value) { return number(static_cast<std::int64_t>(value)); }

template <typename T>
std::string list(const std::vector<T>& values) {
    std::string out = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) out += ", ";
        out += number(static_cast<std::conditional_t<std::is_floating_point_v<T>, double, std::int64_t>>(values[i]));
    }
    out += "]";
    return out;
}

}  // namespace Format
