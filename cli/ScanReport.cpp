#include "cli/ScanReport.h"

#include <cstdio>
#include <variant>

namespace Cli {

namespace {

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

// Register texts are bytes: valid UTF-8 passes (the result message's own
// German text), and any other byte is the character of the same number, as
// the window shows a text that is not UTF-8 (Latin-1).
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

std::string renderText(const ScanResult& r) {
    if (r.outcome == ScanOutcome::PortLost)
        return "Error - the port was lost: " + displayText(r.portFailure) + "\n";
    if (r.outcome == ScanOutcome::Failed) return "Error - the scan failed\n";
    if (!r.hasSettings()) return std::string(SupportFunctions::NOT_FOUND_TEXT) + "\n";
    const auto& t = r.texts;
    std::string out;
    for (const std::string* line : {&t.device, &t.comport, &t.address, &t.baudrate, &t.parity, &t.stopbits,
                                    &t.byteorder, &t.stringByteOrder})
        out += displayText(*line) + "\n";
    out += displayText(r.message);
    if (!r.message.empty() && r.message.back() != '\n') out += '\n';
    return out;
}

std::string renderJson(const ScanResult& r) {
    std::string out = "{\"outcome\":\"";
    out += SupportFunctions::outcomeName(r.outcome);
    out += "\",\"candidates\":" + std::to_string(r.candidates);
    if (!r.hasSettings()) {
        // A lost port names its failure as the message.
        const std::string message = r.outcome == ScanOutcome::PortLost ? jsonString(r.portFailure) : "null";
        out += ",\"device\":null,\"comport\":" + jsonString(r.comport) +
               ",\"address\":null,\"baudrate\":null,\"parity\":null,\"stopbits\":null,\"byteorder\":null,"
               "\"string_byteorder\":null,\"dd\":null,\"message\":" +
               message + "}\n";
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
    out += ",\"dd\":" + (r.outcome == ScanOutcome::Found ? jsonString(r.ddLocation) : std::string("null"));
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

int exitStatus(ScanOutcome outcome) {
    switch (outcome) {
        case ScanOutcome::Found:
            return 0;
        case ScanOutcome::NoDD:
            return 3;
        case ScanOutcome::NotFound:
            return 1;
        case ScanOutcome::Failed:
            return 1;
        case ScanOutcome::PortLost:
            return 4;
        case ScanOutcome::Stopped:
            return 130;
    }
    return 1;
}

}  // namespace Cli
