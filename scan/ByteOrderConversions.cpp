// Reordering of register texts between byte-order codes, cleaning of register
// texts, and the small numeric helpers that go with them. Pure: no state, no log.

#include "scan/ByteOrderConversions.h"

#include <array>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <system_error>
#include <type_traits>
#include <variant>

#include "link/ByteOrderCode.h"
#include "log/Format.h"

namespace SupportFunctions {

namespace {

void requireValidOrders(int input_order, int output_order) {
    if (!ByteOrderCode::isValid(input_order) || !ByteOrderCode::isValid(output_order))
        throw std::invalid_argument("Ungültige Byteorder");
}

// Reorders every full group of four units (a unit is unitSize characters)
// from one code to another; a short last group keeps its place and order.
std::string reorderGroups(const std::string& data, int input_order, int output_order, std::size_t unitSize) {
    const auto in = ByteOrderCode::order(input_order);
    const auto out = ByteOrderCode::order(output_order);
    const std::size_t groupSize = 4 * unitSize;

    std::string result;
    result.reserve(data.size());
    std::size_t start = 0;
    for (; start + groupSize <= data.size(); start += groupSize) {
        // Each row is its own inverse, so position in[p] holds byte number p.
        std::array<std::size_t, 4> normalised{};
        for (std::size_t p = 0; p < 4; ++p) normalised[p] = start + in[p] * unitSize;
        for (std::size_t p = 0; p < 4; ++p) result.append(data, normalised[out[p]], unitSize);
    }
    result.append(data, start, std::string::npos);
    return result;
}

}  // namespace

std::string convert_modbus_string(const std::string& data, int input_order, int output_order, std::size_t length) {
    // Equal codes come first and are not validated: the text passes untouched, uncut.
    if (input_order == output_order) return data;
    requireValidOrders(input_order, output_order);
    return reorderGroups(data.substr(0, length), input_order, output_order, 1);
}

std::string convert_byteorder(const std::string& data, int input_order, int output_order) {
    if (input_order == output_order) return data;
    requireValidOrders(input_order, output_order);
    return reorderGroups(data, input_order, output_order, 1);
}

std::string convert_register_text(const std::string& data, int input_order, int output_order) {
    if (input_order == output_order) return data;
    requireValidOrders(input_order, output_order);
    std::string converted = reorderGroups(data, input_order, output_order, 1);
    const std::string probe = reorderGroups("0123", input_order, output_order, 1);
    if (converted.size() % 4 == 2 && probe[0] > probe[1]) {
        const std::size_t lone = converted.size() - converted.size() % 4;
        std::swap(converted[lone], converted[lone + 1]);
    }
    return converted;
}

std::string convert_byteorder_pairs(const std::string& data, int input_order, int output_order) {
    if (input_order == output_order) return data;
    requireValidOrders(input_order, output_order);
    if (data.size() % 2 == 0) return reorderGroups(data, input_order, output_order, 2);
    return reorderGroups(data.substr(0, data.size() - 1), input_order, output_order, 2) + data.back();
}

std::string clean_string(const std::string& data, std::size_t length) {
    // The cut comes first, so NUL padding counts toward the length.
    std::string kept;
    for (const char c : data.substr(0, length))
        if (c != '\0') kept += c;
    return Text::trimScanWhiteSpace(kept);
}

ParamValue UseByteOrderOnData(const ParamValue& Data, int ByteOrder) {
    if (ByteOrder == 0 || ByteOrder == 3) return Data;
    if (const auto* text = std::get_if<std::string>(&Data)) {
        std::string swapped = *text;
        for (std::size_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
        return swapped;
    }
    if (ByteOrder == 1 || ByteOrder == 2) {
        if (const auto* whole = std::get_if<std::int64_t>(&Data)) return *whole >> 8;  // floor division by 256
        throw std::invalid_argument("UseByteOrderOnData: byte order " + std::to_string(ByteOrder) +
                                    " needs a text or a whole number, not " +
                                    (std::holds_alternative<double>(Data) ? "a real number" : "a register run"));
    }
    return Data;
}

std::int64_t swapBytes(std::int64_t value) { return ((value & 0xFF) << 8) + (value >> 8); }

double SmartRounding(double ExampleNumber, double Number) {
    const std::string example = Format::number(ExampleNumber);
    const std::size_t dot = example.find('.');
    if (dot == std::string::npos || !std::isfinite(Number)) return Number;
    const std::size_t next = example.find('.', dot + 1);
    const auto places = static_cast<int>((next == std::string::npos ? example.size() : next) - dot - 1);

    // Rounding the exact binary value in decimal (half to even on exact ties),
    // as printf does: 2.55 is stored just below 2.55 and rounds to 2.5.
    char buf[512];
    const auto written = std::to_chars(buf, buf + sizeof buf, Number, std::chars_format::fixed, places);
    if (written.ec != std::errc{}) return Number;
    double rounded = Number;
    const auto parsed = std::from_chars(buf, written.ptr, rounded);
    if (parsed.ec != std::errc{}) return Number;
    return rounded;
}

}  // namespace SupportFunctions
