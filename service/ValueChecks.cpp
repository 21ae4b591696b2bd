/*
 * Checks values meant for DD parameters before they are written, and compares what a sensor holds
 * with what was written. parseValue turns user text into a value, an option's name first and
 * otherwise parseUserValue by type. It hands that value to refusal, which returns the first
 * objection found and whether force may lift it. asHeld pads text to the registers the parameter
 * occupies. holdsWritten accepts a read-back that differs from the written value only by float
 * rounding or trailing NULs.
 */
#include "service/ValueChecks.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <variant>

#include "service/ValueText.h"

namespace Service {

namespace {

// Min and Max are parsed as text in the same form as user values; a bound that does not parse or
// is not finite counts as no bound.
std::optional<double> number(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    if (auto v = fromTextForm("float", *text); v && std::isfinite(std::get<double>(*v)))
        return std::get<double>(*v);
    return std::nullopt;
}

std::optional<int> wholeNumber(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    if (auto v = fromTextForm("int32", *text)) return static_cast<int>(std::get<std::int64_t>(*v));
    return std::nullopt;
}

}  // namespace

std::string typeLabel(const DDParameter& p) { return p.type.empty() ? std::string("register") : p.type; }

// Only integer values get an option name appended, so 2 with an option 2 named "even" shows as "2
// (even)". The first option with that value and a name is used.
std::string displayWithOption(const DDParameter& p, const ParamValue& value) {
    if (const auto* n = std::get_if<std::int64_t>(&value); n && p.options)
        for (const auto& o : *p.options)
            if (o.value == *n && o.name) return displayValue(value) + " (" + *o.name + ")";
    return displayValue(value);
}

std::optional<Refusal> refusal(const DDParameter& p, const ParamValue& value, const std::string& shown) {
    if (!fitsKind(p.type, value))
        return Refusal{p.identifier + ": " + shown + " is no value of type " + typeLabel(p)};
    const auto length = wholeNumber(p.length);
    // The length counts bytes. With length 5, "abcde\0" uses 5 and passes, while "abcdef" uses 6
    // and is refused; a negative length skips this test.
    if (const auto* s = std::get_if<std::string>(&value); s && length && *length >= 0) {
        // The NUL bytes that fill the last register are no part of the text.
        const auto last = s->find_last_not_of('\0');
        const std::size_t used = last == std::string::npos ? 0 : last + 1;
        if (used > static_cast<std::size_t>(*length))
            return Refusal{p.identifier + ": the text has " + std::to_string(used) +
                           " bytes, the parameter holds " + std::to_string(*length)};
    }
    if (const auto* run = std::get_if<std::vector<std::uint16_t>>(&value); run && length) {
        // (length + 1) / 2 rounds up to whole registers, so length 5 needs 3 register values.
        const auto registers = static_cast<std::size_t>((*length + 1) / 2);
        if (run->size() != registers)
            return Refusal{p.identifier + ": give " + std::to_string(registers) + " register values, not " +
                           std::to_string(run->size())};
    }
    // A nonzero double that becomes 0 as a float, such as 1e-50, is refused rather than written as
    // 0.
    if (const auto* d = std::get_if<double>(&value);
        d && std::isfinite(*d) && *d != 0 && static_cast<float>(*d) == 0.0f)
        return Refusal{p.identifier + ": " + shown + " is too small for a float (it would become 0)"};
    // NaN compares false with any Min/Max, and no float register takes an
    // infinity from this program: neither is ever written.
    if (const auto* d = std::get_if<double>(&value); d && !std::isfinite(*d))
        return Refusal{p.identifier + ": " + shown + " is no finite number, and only those are written"};
    double numeric = 0;
    if (const auto* d = std::get_if<double>(&value))
        numeric = *d;
    else if (const auto* n = std::get_if<std::int64_t>(&value))
        numeric = static_cast<double>(*n);
    else
        return std::nullopt;
    // 0 is the broadcast address and 248-255 are reserved: a sensor sent
    // there can never be asked anything again, so no force lifts this.
    const bool noSlaveAddress = p.link == LinkRole::Address && (numeric < 1 || numeric > 247);
    // The range refusal is forceable only while the value is still a valid slave address. With Min
    // 0 and Max 255, a value of 0 passes this test and reaches the slave-address refusal below.
    const auto lo = number(p.min), hi = number(p.max);
    if ((lo && numeric < *lo) || (hi && numeric > *hi))
        return Refusal{p.identifier + ": " + shown + " is outside " + (p.min ? *p.min : "-") + " to " +
                           (p.max ? *p.max : "-"),
                       !noSlaveAddress};
    if (noSlaveAddress) return Refusal{p.identifier + ": " + shown + " is no slave address (1 to 247)"};
    if (const auto* n = std::get_if<std::int64_t>(&value)) {
        // Option membership is checked only for integers and can be forced; option names were
        // already turned into values by parseValue.
        if (p.options && std::none_of(p.options->begin(), p.options->end(),
                                      [&](const ChooseOption& o) { return o.value == *n; }))
            return Refusal{p.identifier + ": " + shown + " is none of the parameter's options", true};
    }
    return std::nullopt;
}

ParamValue parseValue(const DDParameter& p, const std::string& text, bool force) {
    if (!p.writable()) throw std::invalid_argument(p.identifier + " is read-only (write level \"false\")");
    std::optional<ParamValue> value;
    // An option's name wins over parsing, so a name that is also a number maps to its option's
    // value. The loop does not stop, so the last matching name decides.
    if (p.options)
        for (const auto& o : *p.options)
            if (o.name && *o.name == text) value = o.value;
    if (!value) {
        try {
            value = parseUserValue(p.type, text);
        } catch (const std::invalid_argument& e) {
            throw std::invalid_argument(p.identifier + ": " + e.what());
        }
    }
    // Under force a forceable refusal is skipped. Otherwise a forceable one becomes
    // ForceableRefusal, so the caller can offer force, and any other becomes invalid_argument.
    if (const auto r = refusal(p, *value, text); r && !(force && r->forceable)) {
        if (r->forceable) throw ForceableRefusal(r->reason);
        throw std::invalid_argument(r->reason);
    }
    return *value;
}

ParamValue asHeld(const DDParameter& p, ParamValue value) {
    auto* s = std::get_if<std::string>(&value);
    const auto length = wholeNumber(p.length);
    if (s == nullptr || !length || *length <= 0) return value;
    // room is the length rounded up to whole registers, in bytes: length 5 gives 6, so "abc"
    // becomes "abc\0\0\0". Longer text is cut to room only when everything past room is NUL;
    // otherwise it is left as it is.
    const auto room = 2 * ((static_cast<std::size_t>(*length) + 1) / 2);
    if (s->size() < room || s->find_first_not_of('\0', room) == std::string::npos) s->resize(room, '\0');
    return value;
}

bool holdsWritten(const ParamValue& readBack, const ParamValue& written) {
    // A double is compared after rounding to float, as the register holds it, so writing 0.1
    // matches a read-back of (double)0.1f.
    if (const auto* d = std::get_if<double>(&written))
        return sameValue(readBack, ParamValue{static_cast<double>(static_cast<float>(*d))});
    if (const auto* s = std::get_if<std::string>(&written);
        s && std::holds_alternative<std::string>(readBack)) {
        const auto& r = std::get<std::string>(readBack);
        // The read-back text must start with the written text and hold only NULs after it, so "ab"
        // matches "ab\0\0" but not "abc".
        return r.size() >= s->size() && r.compare(0, s->size(), *s) == 0 &&
               r.find_first_not_of('\0', s->size()) == std::string::npos;
    }
    return sameValue(readBack, written);
}

}  // namespace Service
