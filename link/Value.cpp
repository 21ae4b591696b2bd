#include "link/Value.h"

#include <cmath>

#include "log/Format.h"

namespace {
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;
}  // namespace

std::string toText(const ParamValue& value) {
    return std::visit(Overloaded{
                          [](double d) { return Format::number(d); },
                          [](std::int64_t i) { return Format::number(i); },
                          [](const std::string& s) { return s; },
                          [](const std::vector<std::uint16_t>& regs) { return Format::list(regs); },
                      },
                      value);
}

bool sameValue(const ParamValue& a, const ParamValue& b) {
    // A float register that holds NaN (unused, or all bits set) reads as NaN
    // every time; it has not changed, and restoring it must not try to write it.
    const double* x = std::get_if<double>(&a);
    const double* y = std::get_if<double>(&b);
    if (x && y && std::isnan(*x) && std::isnan(*y)) return true;
    return a == b;
}

std::string toText(const StopBitsValue& value) {
    if (const int* n = std::get_if<int>(&value)) return std::to_string(*n);
    return std::get<std::string>(value);
}
