/*
 * Turns texts into numbers under a strict and a lenient rule, and trims scan white space. Strict
 * parsing checks sign and digits itself, then narrows an unsigned magnitude; the int form goes
 * through the 64-bit one. Lenient parsing trims blanks and one '+' in lenientCore, then accepts a
 * std::from_chars result only if it consumed the whole core.
 */
#include "text/Parsing.h"

#include <charconv>
#include <climits>
#include <cstdint>

namespace Text {

namespace {

bool isAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The lenient rule around the number: blanks trimmed, one leading '+' taken
// off (from_chars refuses it). nullopt when the '+' is followed by a sign.
std::optional<std::string_view> lenientCore(std::string_view text) {
    while (!text.empty() && isAsciiSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isAsciiSpace(text.back())) text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        // A '-' with no '+' before it is left for from_chars; after a '+', "+-3" leaves "-3" and
        // is refused here, as is "++3".
        if (!text.empty() && (text.front() == '+' || text.front() == '-')) return std::nullopt;
    }
    return text;
}

template <typename T, typename... How>
Parsed<T> parseLenient(std::string_view text, How... how) {
    Parsed<T> parsed;
    const auto core = lenientCore(text);
    // Blank text or a lone '+' leaves the default: value 0, error invalid_argument.
    if (!core || core->empty()) return parsed;
    const char* last = core->data() + core->size();
    const auto [end, ec] = std::from_chars(core->data(), last, parsed.value, how...);
    // Out of range counts only when every character was used; "99999999999x" for an int stays
    // invalid_argument.
    if (ec == std::errc::result_out_of_range && end == last) {
        parsed.value = T{};
        parsed.error = ec;
    } else if (ec == std::errc{} && end == last) {
        parsed.error = std::errc{};
    } else {
        // A partial parse such as "12abc" stops at 'a': the prefix's value is dropped and the
        // error stays invalid_argument.
        parsed.value = T{};
    }
    return parsed;
}

}  // namespace

std::optional<std::int64_t> parseStrictWholeNumber64(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;

    // Parse the magnitude as unsigned so that the most negative value converts as well.
    unsigned long long magnitude = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    constexpr unsigned long long maxPositive = 9223372036854775807ULL;
    // Example: "-9223372036854775808" gives magnitude maxPositive + 1, allowed only with the
    // minus; the same digits without it are refused.
    if (magnitude > maxPositive + (negative ? 1 : 0)) return std::nullopt;
    // Negating maxPositive + 1 as int64 would overflow, so that case returns INT64_MIN directly.
    if (negative) return magnitude == maxPositive + 1 ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
    return static_cast<std::int64_t>(magnitude);
}

std::optional<int> parseStrictWholeNumber(std::string_view text) {
    const auto wide = parseStrictWholeNumber64(text);
    // "3000000000" passes the 64-bit rule but exceeds INT_MAX, so it is refused.
    if (!wide || *wide < INT_MIN || *wide > INT_MAX) return std::nullopt;
    return static_cast<int>(*wide);
}

template <typename T>
Parsed<T> parseLenientWholeNumber(std::string_view text) {
    return parseLenient<T>(text, 10);
}

template Parsed<int> parseLenientWholeNumber<int>(std::string_view);
template Parsed<std::int64_t> parseLenientWholeNumber<std::int64_t>(std::string_view);

Parsed<double> parseLenientDecimal(std::string_view text) {
    // general takes fixed and scientific forms; hexadecimal is not taken.
    return parseLenient<double>(text, std::chars_format::general);
}

bool isScanWhiteSpace(unsigned char c) {
    return (c >= 9 && c <= 13) || (c >= 28 && c <= 32) || c == 133 || c == 160;
}

std::string trimScanWhiteSpace(const std::string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isScanWhiteSpace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && isScanWhiteSpace(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

}  // namespace Text
