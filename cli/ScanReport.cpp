#include "cli/ScanReport.h"

#include <atomic>
#include <cstdio>
#include <variant>

#include "link/ByteOrderCode.h"
#include "log/RegisterText.h"
#include "sensor/ClassDefinition.h"

namespace Cli {

namespace {

// StopBits text that only the no-DD outcome leaves; a found outcome always
// holds 1, 2 or "Not valid!".
constexpr const char* NO_DD_STOPBITS = "N/A (DD fehlt)";

// Length of a valid UTF-8 sequence at text[i], or 0 when the byte there does
// not start one.
std::size_t utf8SequenceLength(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b0 = byte(i);
    std::size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        if (b0 == 0xE0) lo = 0xA0;  // overlong
        if (b0 == 0xED) hi = 0x9F;  // surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        if (b0 == 0xF0) lo = 0x90;  // overlong
        if (b0 == 0xF4) hi = 0x8F;  // above U+10FFFF
    } else {
        return 0;
    }
    if (i + len > text.size()) return 0;
    if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
    for (std::size_t k = 2; k < len; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    return len;
}

void appendU00(std::string& out, unsigned char c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
    out += buf;
}

// Texts of the report are UTF-8 and pass unchanged; a stray byte that is not
// part of a UTF-8 sequence reads as the character of the same number rather
// than reaching the terminal on its own.
std::string displayText(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        const std::size_t len = c < 0x80 ? 1 : utf8SequenceLength(bytes, i);
        if (len > 0) {
            out.append(bytes.substr(i, len));
            i += len;
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
            ++i;
        }
    }
    return out;
}

}  // namespace

ScanReport makeReport(const Sensor& sensor, bool stopSearchRaised) {
    ScanReport r;
    r.candidates = sensor.Counter.load(std::memory_order_acquire);
    r.comport = sensor.Comport;
    if (!stopSearchRaised) {
        r.outcome = Outcome::NotFound;
        return r;
    }
    const auto* stopText = std::get_if<std::string>(&sensor.StopBits);
    r.outcome = (stopText != nullptr && *stopText == NO_DD_STOPBITS) ? Outcome::NoDD : Outcome::Found;
    // The serial number is register bytes, one character each; every other
    // text of the record is already UTF-8.
    r.device = Format::registerText(sensor.Device);
    r.address = sensor.Address;
    r.baudrate = sensor.Baudrate;
    r.parity = sensor.Parity;
    r.stopbits = sensor.StopBits;
    r.byteorder = sensor.ByteOrder;
    r.stringByteOrder = sensor.StringByteOrder;
    r.ddLocation = sensor.DDLocation;
    r.message = sensor.Exceptionmessage.get();
    return r;
}

std::string byteOrderLabel(int code) {
    return ByteOrderCode::isValid(code) ? std::string(ByteOrderCode::label(code)) : "Not valid!";
}

std::string parityLabel(const std::string& parity) {
    if (parity == "O") return "Odd";
    if (parity == "E") return "Even";
    if (parity == "N") return "None";
    return "Not valid!";
}

std::string renderText(const ScanReport& r) {
    if (r.outcome == Outcome::NotFound) return "Error - the device was not found\n";
    std::string out;
    out += "Found Device: " + displayText(r.device) + "\n";
    out += "Comport: " + displayText(r.comport) + "\n";
    out += "Address: " + std::to_string(r.address) + "\n";
    out += "Baudrate: " + std::to_string(r.baudrate) + "\n";
    out += "Parity: " + parityLabel(r.parity) + "\n";
    out += "StopBits: " + displayText(toText(r.stopbits)) + "\n";
    out += "ByteOrder: " + byteOrderLabel(r.byteorder) + "\n";
    out += "String ByteOrder: " + displayText(r.stringByteOrder) + "\n";
    out += displayText(r.message);
    if (!r.message.empty() && r.message.back() != '\n') out += '\n';
    return out;
}

std::string renderJson(const ScanReport& r) {
    const char* outcome = r.outcome == Outcome::Found ? "found" : r.outcome == Outcome::NoDD ? "no_dd" : "not_found";
    std::string out = "{\"outcome\":\"";
    out += outcome;
    out += "\",\"candidates\":" + std::to_string(r.candidates);
    if (r.outcome == Outcome::NotFound) {
        out += ",\"device\":null,\"comport\":" + jsonString(r.comport) +
               ",\"address\":null,\"baudrate\":null,\"parity\":null,\"stopbits\":null,\"byteorder\":null,"
               "\"string_byteorder\":null,\"dd\":null,\"message\":null}\n";
        return out;
    }
    out += ",\"device\":" + jsonString(r.device);
    out += ",\"comport\":" + jsonString(r.comport);
    out += ",\"address\":" + std::to_string(r.address);
    out += ",\"baudrate\":" + std::to_string(r.baudrate);
    out += ",\"parity\":" + jsonString(r.parity);
    if (const int* n = std::get_if<int>(&r.stopbits))
        out += ",\"stopbits\":" + std::to_string(*n);
    else
        out += ",\"stopbits\":" + jsonString(std::get<std::string>(r.stopbits));
    out += ",\"byteorder\":" + std::to_string(r.byteorder);
    out += ",\"string_byteorder\":" + jsonString(r.stringByteOrder);
    out += ",\"dd\":" + (r.outcome == Outcome::Found ? jsonString(r.ddLocation) : std::string("null"));
    out += ",\"message\":" + jsonString(r.message);
    out += "}\n";
    return out;
}

std::string jsonString(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            switch (c) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '\b': out += "\\b"; break;
                case '\f': out += "\\f"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                default:
                    if (c < 0x20)
                        appendU00(out, c);
                    else
                        out += static_cast<char>(c);
            }
            ++i;
            continue;
        }
        if (const std::size_t len = utf8SequenceLength(text, i)) {
            out.append(text.substr(i, len));
            i += len;
        } else {
            // Register texts are bytes; a stray one is shown as the code point
            // of the same number rather than breaking the document.
            appendU00(out, c);
            ++i;
        }
    }
    out += '"';
    return out;
}

int exitStatus(Outcome outcome) {
    switch (outcome) {
        case Outcome::Found: return 0;
        case Outcome::NoDD: return 3;
        case Outcome::NotFound: return 1;
    }
    return 1;
}

}  // namespace Cli
