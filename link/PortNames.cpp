#include "link/PortNames.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace Modbus {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// A digit run without its leading zeros ("007" and "7" are the same number).
std::string_view significant(std::string_view digits) {
    const std::size_t first = digits.find_first_not_of('0');
    return first == std::string_view::npos ? std::string_view{} : digits.substr(first);
}

// <0, 0, >0 as strcmp; equal means equal apart from case and leading zeros.
int compareNatural(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            std::size_t iEnd = i, jEnd = j;
            while (iEnd < a.size() && isDigit(a[iEnd])) ++iEnd;
            while (jEnd < b.size() && isDigit(b[jEnd])) ++jEnd;
            const std::string_view x = significant(a.substr(i, iEnd - i));
            const std::string_view y = significant(b.substr(j, jEnd - j));
            // Without leading zeros, the longer number is the larger.
            if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
            if (const int c = x.compare(y); c != 0) return c;
            i = iEnd;
            j = jEnd;
            continue;
        }
        const char x = lower(a[i]), y = lower(b[j]);
        if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y) ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

}  // namespace

bool naturalPortLess(const std::string& a, const std::string& b) {
    if (const int c = compareNatural(a, b); c != 0) return c < 0;
    // Same apart from case or leading zeros: a fixed order all the same.
    return a < b;
}

void sortPortsNaturally(std::vector<std::string>& names) {
    std::sort(names.begin(), names.end(), naturalPortLess);
}

std::string win32DevicePath(const std::string& portName) {
    if (portName.empty() || portName.find_first_of("\\/:") != std::string::npos) return portName;
    return "\\\\.\\" + portName;
}

}  // namespace Modbus
