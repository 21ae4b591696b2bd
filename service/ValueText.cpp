/*
 * Converts parameter values between the text people type or log lines print and the ParamValue
 * variant. kindOf maps a DD type name to one of four kinds, and wholeRange, fitsKind,
 * parseUserValue and fromTextForm all switch on that kind. Any unlisted type name therefore counts
 * as a whole number with the one-register range. parseUserValue is strict about range and
 * precision, while fromTextForm also accepts the log forms of non-finite floats. Register texts
 * cross to and from UTF-8 through latin1ToUtf8 and utf8ToLatin1.
 */
#include "service/ValueText.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <variant>
#include <vector>

#include "log/RegisterText.h"
#include "text/Parsing.h"

namespace Service {

namespace {

// Only spaces and tabs are removed, and only at the ends; an all-blank text becomes empty.
std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

std::optional<double> decimal(std::string_view text) {
    const auto parsed = Text::parseLenientDecimal(text);
    if (!parsed) return std::nullopt;
    return *parsed;
}

std::optional<std::int64_t> whole(std::string_view text) {
    const auto parsed = Text::parseLenientWholeNumber<std::int64_t>(text);
    if (!parsed) return std::nullopt;
    return *parsed;
}

// "1,2,3", "1, 2, 3" or the same in square brackets; "[]" is an empty run.
std::optional<std::vector<std::uint16_t>> registerList(std::string_view text) {
    text = trimmed(text);
    // Brackets are removed only as a matching pair at both ends.
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']')
        text = trimmed(text.substr(1, text.size() - 2));
    std::vector<std::uint16_t> out;
    // An empty text after trimming gives an empty run, for "" as well as "[]".
    if (text.empty()) return out;
    // Each item up to the next comma must parse as a whole number from 0 to 65535. One bad item
    // rejects the whole list, not just that item.
    for (;;) {
        const auto comma = text.find(',');
        const auto n = whole(text.substr(0, comma));
        if (!n || *n < 0 || *n > 0xFFFF) return std::nullopt;
        out.push_back(static_cast<std::uint16_t>(*n));
        if (comma == std::string_view::npos) return out;
        text.remove_prefix(comma + 1);
    }
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

// Every type name other than float, string and rawdata is Whole, including int32, uint32 and an
// empty name.
ValueKind kindOf(const std::string& ddType) {
    if (ddType == "float") return ValueKind::Float;
    if (ddType == "string") return ValueKind::Text;
    if (ddType == "rawdata") return ValueKind::Registers;
    return ValueKind::Whole;
}

// The ranges are -2147483648 to 2147483647 for int32, 0 to 4294967295 for uint32, and 0 to 65535
// otherwise. All of them fit in int64.
std::pair<std::int64_t, std::int64_t> wholeRange(const std::string& ddType) {
    if (ddType == "int32")
        return {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()};
    if (ddType == "uint32") return {0, std::numeric_limits<std::uint32_t>::max()};
    return {0, 0xFFFF};
}

// For whole types the range is checked as well: 70000 fails for a one-register type. A double
// never fits a whole type, even when it has no fraction.
bool fitsKind(const std::string& ddType, const ParamValue& value) {
    switch (kindOf(ddType)) {
        case ValueKind::Float:
            return std::holds_alternative<double>(value);
        case ValueKind::Text:
            return std::holds_alternative<std::string>(value);
        case ValueKind::Registers:
            return std::holds_alternative<std::vector<std::uint16_t>>(value);
        case ValueKind::Whole: {
            const auto* n = std::get_if<std::int64_t>(&value);
            const auto [lo, hi] = wholeRange(ddType);
            return n != nullptr && *n >= lo && *n <= hi;
        }
    }
    // Reached only for a ValueKind outside the four enumerators.
    return false;
}

std::string latin1ToUtf8(std::string_view bytes) { return Format::registerText(bytes); }

// ASCII bytes are copied as they are. A C2 or C3 lead byte followed by a continuation byte yields
// ((lead & 3) << 6) | (next & 0x3F). Any other lead byte, a stray continuation byte or a cut-off
// sequence gives nullopt.
std::optional<std::string> utf8ToLatin1(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        // Only two-byte sequences C2/C3 xx stay within U+0080 to U+00FF.
        if ((c != 0xC2 && c != 0xC3) || i + 1 >= utf8.size()) return std::nullopt;
        const auto next = static_cast<unsigned char>(utf8[i + 1]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        // Example: "é" is C3 A9, which gives (3 << 6) | 0x29 = 0xE9.
        out += static_cast<char>(((c & 0x03) << 6) | (next & 0x3F));
        ++i;
    }
    return out;
}

// Values that are not texts go to toText. A text is escaped one byte at a time, and each remaining
// byte goes through latin1ToUtf8 on its own. Example: the bytes 'A', 0x00, 0x85 show as "A\0\x85".
std::string displayValue(const ParamValue& value) {
    const auto* text = std::get_if<std::string>(&value);
    if (text == nullptr) return toText(value);
    std::string out = "\"";
    for (const char ch : *text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '\0':
                out += "\\0";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                // C0 controls without a named escape, DEL and the C1 range 0x80 to 0x9F are shown
                // as hex, since they have no printable character.
                if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned>(c));
                    out += buf;
                } else {
                    out += latin1ToUtf8(std::string_view(&ch, 1));
                }
        }
    }
    out += '"';
    return out;
}

ParamValue parseUserValue(const std::string& ddType, const std::string& text) {
    switch (kindOf(ddType)) {
        case ValueKind::Float: {
            const auto d = decimal(text);
            if (!d) throw std::invalid_argument(quoted(text) + " is not a decimal number");
            // The value returned is the double as typed, not rounded to float; only its magnitude
            // is checked against the float maximum.
            if (!std::isfinite(*d) || std::fabs(*d) > static_cast<double>(std::numeric_limits<float>::max()))
                throw std::invalid_argument(quoted(text) + " does not fit in a float");
            // The sensor would hold 0 (or a number far from the one typed),
            // not the value asked for.
            if (*d != 0 && static_cast<float>(*d) == 0.0f)
                throw std::invalid_argument(quoted(text) + " is too small for a float (it would become 0)");
            return *d;
        }
        case ValueKind::Whole: {
            const auto n = whole(text);
            // For an empty type name the message names "one register": "70000" reads as does not
            // fit in one register (0 to 65535).
            const auto [lo, hi] = wholeRange(ddType);
            if (!n) throw std::invalid_argument(quoted(text) + " is not a whole decimal number");
            if (*n < lo || *n > hi)
                throw std::invalid_argument(quoted(text) + " does not fit in " +
                                            (ddType.empty() ? std::string("one register") : ddType) + " (" +
                                            std::to_string(lo) + " to " + std::to_string(hi) + ")");
            return *n;
        }
        case ValueKind::Text: {
            // Only the characters are checked here; the text's length against the parameter's
            // registers is left to toRegisters.
            auto bytes = utf8ToLatin1(text);
            if (!bytes)
                throw std::invalid_argument(
                    quoted(text) + " has a character that is no register byte (only U+0000 to U+00FF)");
            return *bytes;
        }
        case ValueKind::Registers: {
            auto run = registerList(text);
            if (!run) throw std::invalid_argument(quoted(text) + " is no list of register values 0 to 65535");
            return *run;
        }
    }
    // Reached only for a ValueKind outside the four enumerators.
    throw std::invalid_argument("unknown type");
}

// Unlike parseUserValue, this accepts exactly "nan", "inf" and "-inf" for floats, does no range
// check on whole numbers, and returns a text as given, with no UTF-8 conversion.
std::optional<ParamValue> fromTextForm(const std::string& ddType, const std::string& text) {
    switch (kindOf(ddType)) {
        case ValueKind::Float:
            if (text == "nan") return std::numeric_limits<double>::quiet_NaN();
            if (text == "inf") return std::numeric_limits<double>::infinity();
            if (text == "-inf") return -std::numeric_limits<double>::infinity();
            if (auto d = decimal(text)) return *d;
            return std::nullopt;
        case ValueKind::Whole:
            if (auto n = whole(text)) return *n;
            return std::nullopt;
        case ValueKind::Text:
            return text;
        case ValueKind::Registers:
            if (auto run = registerList(text)) return *run;
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace Service
