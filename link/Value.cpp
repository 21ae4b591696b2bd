#include "link/Value.h"

#include <bit>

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
    // Floats by their bits: -0.0 and +0.0 are different register contents
    // (== says equal), and a register that holds NaN reads back the same NaN
    // every time (== says unequal), so it has not changed and a restore must
    // not write it. A double here holds a float register exactly (the
    // widening keeps sign and NaN payload), so equal double bits are equal
    // register bits.
    const double* x = std::get_if<double>(&a);
    const double* y = std::get_if<double>(&b);
    if (x && y) return std::bit_cast<std::uint64_t>(*x) == std::bit_cast<std::uint64_t>(*y);
    return a == b;
}

std::string toText(const StopBitsValue& value) {
    if (const int* n = std::get_if<int>(&value)) return std::to_string(*n);
    return std::get<std::string>(value);
}
