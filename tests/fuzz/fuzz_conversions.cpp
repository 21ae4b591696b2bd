// The byte-order conversions of register texts and the numeric helpers of the
// scan, with any codes (invalid ones too), lengths and texts. Only
// std::invalid_argument may come out; a conversion keeps every byte, reorders
// only whole groups, and is undone by the conversion back.
//
// Input: input code, output code (both signed), length, ByteOrder for
// UseByteOrderOnData (signed), value kind, two 8-byte numbers, then the text.

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>
#include <string>
#include <variant>

#include "FuzzInput.h"
#include "scan/SupportFunctions.h"

namespace SF = SupportFunctions;

namespace {

// Codes 0 to 3 are the byte orders the conversions accept.
bool validOrder(int code) { return code >= 0 && code <= 3; }

// The strings are taken by value and sorted, so equality means the same bytes in any order.
bool sameBytes(std::string a, std::string b) {
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b;
}

using Convert = std::string (*)(const std::string&, int, int);

// unit: characters per reordered unit; the bytes past the last whole group of
// four units keep their place.
void checkConversion(Convert convert, const std::string& data, int in, int out, std::size_t unit) {
    std::string converted;
    try {
        converted = convert(data, in, out);
    } catch (const std::invalid_argument& e) {
        // An exception is allowed only when the codes differ and at least one lies outside 0..3.
        // Equal codes, even invalid ones, must never throw.
        FUZZ_CHECK(in != out && (!validOrder(in) || !validOrder(out)));
        FUZZ_CHECK(std::string(e.what()) == "Ungültige Byteorder");
        return;
    }
    // Equal codes, valid or not, must return the input unchanged.
    if (in == out) {
        FUZZ_CHECK(converted == data);
        return;
    }
    FUZZ_CHECK(validOrder(in) && validOrder(out));
    FUZZ_CHECK(converted.size() == data.size() && sameBytes(converted, data));
    // whole is the length rounded down to a multiple of 4*unit. For example, 11 characters with
    // unit 2 give whole 8, so the last 3 characters must stay in place.
    const std::size_t whole = data.size() / (4 * unit) * (4 * unit);
    FUZZ_CHECK(converted.compare(whole, std::string::npos, data, whole, std::string::npos) == 0);
    // Converting back with the codes exchanged must restore the input exactly.
    FUZZ_CHECK(convert(converted, out, in) == data);
}

std::string modbusString(const std::string& data, int in, int out, std::size_t length) {
    std::string converted;
    try {
        converted = SF::convert_modbus_string(data, in, out, length);
    } catch (const std::invalid_argument&) {
        FUZZ_CHECK(in != out && (!validOrder(in) || !validOrder(out)));
        return {};
    }
    if (in == out) {
        FUZZ_CHECK(converted == data);  // untouched and uncut
        return converted;
    }
    // With different codes, only the first length characters are reordered. The result must
    // therefore match convert_byteorder applied to that cut prefix.
    const std::string cut = data.substr(0, length);
    FUZZ_CHECK(converted.size() == cut.size() && sameBytes(converted, cut));
    FUZZ_CHECK(SF::convert_modbus_string(converted, out, in, length) == cut);
    FUZZ_CHECK(SF::convert_byteorder(cut, in, out) == converted);
    return converted;
}

void checkCleaning(const std::string& data, std::size_t length) {
    const std::string cleaned = SF::clean_string(data, length);
    // Cleaning never lengthens: the result has at most length characters and no more than data
    // has.
    FUZZ_CHECK(cleaned.size() <= std::min(length, data.size()));
    FUZZ_CHECK(cleaned.find('\0') == std::string::npos);
    if (!cleaned.empty()) {
        FUZZ_CHECK(!SF::isWhiteSpace(static_cast<unsigned char>(cleaned.front())));
        FUZZ_CHECK(!SF::isWhiteSpace(static_cast<unsigned char>(cleaned.back())));
    }
    const std::string trimmed = SF::trimWhiteSpace(data);
    FUZZ_CHECK(SF::trimWhiteSpace(trimmed) == trimmed);
    // The trimmed text must occur inside the original, so trimming only removes characters and
    // never alters the remaining ones.
    FUZZ_CHECK(data.find(trimmed) != std::string::npos);
}

void checkNumericHelpers(const ParamValue& value, int byteOrder, std::uint64_t a, std::uint64_t b) {
    try {
        const ParamValue adjusted = SF::UseByteOrderOnData(value, byteOrder);
        // Orders 0 and 3 must leave the value unchanged. NaN is exempt because it never compares
        // equal to itself.
        if (byteOrder == 0 || byteOrder == 3) FUZZ_CHECK(sameValue(adjusted, value) ||
                                                           (std::holds_alternative<double>(value) && std::isnan(std::get<double>(value))));
        if (const auto* text = std::get_if<std::string>(&value))
            FUZZ_CHECK(std::get<std::string>(adjusted).size() == text->size());
    } catch (const std::invalid_argument&) {
        // Only orders 1 and 2 may throw, and only for double or register-vector values.
        FUZZ_CHECK(byteOrder == 1 || byteOrder == 2);
        FUZZ_CHECK(std::holds_alternative<double>(value) || std::holds_alternative<std::vector<std::uint16_t>>(value));
    }

    const auto whole = static_cast<std::int64_t>(a);
    const std::int64_t swapped = SF::swapBytes(whole);
    // Swapping is checked to undo itself only for values 0..0xFFFF; outside that range only the
    // absence of a crash is tested.
    if (whole >= 0 && whole <= 0xFFFF) FUZZ_CHECK(SF::swapBytes(swapped) == whole);

    // bit_cast lets any bit pattern, including NaN, infinities and denormals, reach SmartRounding.
    const double example = std::bit_cast<double>(a);
    const double number = std::bit_cast<double>(b);
    const double rounded = SF::SmartRounding(example, number);
    // Rounding must keep a NaN as NaN, and a finite number finite and an infinite one infinite.
    FUZZ_CHECK(std::isnan(number) ? std::isnan(rounded) : std::isfinite(number) == std::isfinite(rounded));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    // Header fields are read in the order given in the file's input description. Missing bytes
    // read as 0, so a short input still yields defined values.
    const int inOrder = in.signedByte();
    const int outOrder = in.signedByte();
    const std::size_t length = in.byte();
    const int byteOrder = in.signedByte();
    const std::uint8_t kind = in.byte();
    const auto a = in.raw<std::uint64_t>();
    const auto b = in.raw<std::uint64_t>();
    const std::string text = in.restText();

    checkConversion(&SF::convert_byteorder, text, inOrder, outOrder, 1);
    checkConversion(&SF::convert_byteorder_pairs, text, inOrder, outOrder, 2);
    // The converted string, which is empty when the codes were rejected, is also put through the
    // cleaning checks.
    const std::string converted = modbusString(text, inOrder, outOrder, length);
    checkCleaning(text, length);
    checkCleaning(converted, length);

    ParamValue value;
    // kind % 4 picks the variant alternative; text is used directly or as one register element per
    // character.
    switch (kind % 4) {
        case 0: value = std::bit_cast<double>(a); break;
        case 1: value = static_cast<std::int64_t>(a); break;
        case 2: value = text; break;
        default: value = std::vector<std::uint16_t>(text.begin(), text.end()); break;
    }
    checkNumericHelpers(value, byteOrder, a, b);
    return 0;
}
