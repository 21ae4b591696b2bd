#include "link/Value.h"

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

bool sameValue(const ParamValue& a, const ParamValue& b) { return a == b; }

std::string toText(const StopBitsValue& value) {
    if (const int* n = std::get_if<int>(&value)) return std::to_string(*n);
    return std::get<std::string>(value);
}
