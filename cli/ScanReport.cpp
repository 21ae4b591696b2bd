/*
 * Renders a single scan result or a whole-bus report as text or JSON, and maps outcomes to exit
 * statuses. Every sensor text passes through displayText first, which keeps valid UTF-8 and reads
 * any other byte as Latin-1, so only valid UTF-8 reaches the output. The bus renderers reuse the
 * single-result ones: renderText for each device's text and resultJson for each device object.
 */
#include "cli/ScanReport.h"

#include <nlohmann/json.hpp>
#include <variant>

#include "cli/ExitStatus.h"

namespace Cli {

namespace {

// Length of a valid UTF-8 sequence at text[i], or 0 when the byte there does
// not start one.
std::size_t utf8SequenceLength(std::string_view text, std::size_t i) {
    // byte(i + 1) and the later bytes are read only after the length check below has passed.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b0 = byte(i);
    std::size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    // C0 and C1 are not accepted as lead bytes, because they could only start overlong two-byte
    // forms; F5 to FF never start a sequence.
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
    // A sequence cut off by the end of the text counts as invalid, so its lead byte is converted
    // as Latin-1 instead.
    if (i + len > text.size()) return 0;
    if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
    for (std::size_t k = 2; k < len; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    return len;
}

// Register texts are bytes: valid UTF-8 passes (the result message's own
// German text), and any other byte is the character of the same number, as
// the window shows a text that is not UTF-8 (Latin-1).
std::string displayText(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        // Example: "Gerät" in UTF-8 (C3 A4 for ä) passes unchanged, while a lone E4 becomes C0|3 =
        // C3 and 80|24 = A4, the same ä.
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
    // A lost port or a failed scan prints only an error line, even if settings are present.
    if (r.outcome == ScanOutcome::PortLost)
        return "Error - the port was lost: " + displayText(r.portFailure) + "\n";
    if (r.outcome == ScanOutcome::Failed) return "Error - the scan failed\n";
    // Any other outcome without settings prints NOT_FOUND_TEXT.
    if (!r.hasSettings()) return std::string(SupportFunctions::NOT_FOUND_TEXT) + "\n";
    const auto& t = r.texts;
    std::string out;
    // Eight lines in this fixed order, then the message, with an LF added only when the message
    // does not already end in one.
    for (const std::string* line : {&t.device, &t.comport, &t.address, &t.baudrate, &t.parity, &t.stopbits,
                                    &t.byteorder, &t.stringByteOrder})
        out += displayText(*line) + "\n";
    out += displayText(r.message);
    if (!r.message.empty() && r.message.back() != '\n') out += '\n';
    return out;
}

namespace {

using Json = nlohmann::ordered_json;

// Every text is valid UTF-8 by now (displayText), so the strict handler
// never throws.
std::string dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::strict); }

Json text(std::string_view bytes) { return displayText(bytes); }

}  // namespace

namespace {

Json resultJson(const ScanResult& r) {
    Json j;
    j["outcome"] = SupportFunctions::outcomeName(r.outcome);
    j["candidates"] = r.candidates;
    // Without settings every key still appears, as null. Only comport carries text, plus message
    // for a lost port.
    if (!r.hasSettings()) {
        j["device"] = nullptr;
        j["comport"] = text(r.comport);
        for (const char* key :
             {"address", "baudrate", "parity", "stopbits", "byteorder", "string_byteorder", "dd"})
            j[key] = nullptr;
        // A lost port names its failure as the message.
        j["message"] = r.outcome == ScanOutcome::PortLost ? text(r.portFailure) : Json(nullptr);
        return j;
    }
    j["device"] = text(r.device);
    j["comport"] = text(r.comport);
    j["address"] = r.address;
    j["baudrate"] = r.baudrate;
    j["parity"] = text(r.parity);
    // stopbits is a variant: an int is written as a JSON number and a text as a JSON string.
    if (const int* n = std::get_if<int>(&r.stopbits))
        j["stopbits"] = *n;
    else
        j["stopbits"] = text(std::get<std::string>(r.stopbits));
    j["byteorder"] = r.byteorder;
    j["string_byteorder"] = text(r.stringByteOrder);
    // dd names a file only for Found; any other outcome with settings, such as NoDD, gives null.
    j["dd"] = r.outcome == ScanOutcome::Found ? text(r.ddLocation) : Json(nullptr);
    j["message"] = text(r.message);
    return j;
}

}  // namespace

std::string renderJson(const ScanResult& r) { return dump(resultJson(r)) + "\n"; }

std::string renderText(const BusReport& report) {
    std::string out;
    const std::size_t n = report.devices.size();
    // A stopped sweep starts with a count, and when devices were found it adds a blank line before
    // the first one.
    if (report.outcome == ScanOutcome::Stopped)
        out += n == 0 ? "Scan stopped: no device found so far\n"
                      : "Scan stopped: " + std::to_string(n) + (n == 1 ? " device" : " devices") +
                            " found so far\n\n";
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) out += "\n";
        out += "Device " + std::to_string(i + 1) + " of " + std::to_string(n) + "\n";
        out += renderText(report.devices[i]);
    }
    // A report without devices that did not stop reuses the single-result text, built from an
    // empty ScanResult that carries only the outcome and the port failure.
    if (n == 0 && report.outcome != ScanOutcome::Stopped) {
        ScanResult none;
        none.outcome = report.outcome;
        none.portFailure = report.portFailure;
        out += renderText(none);
    }
    // Conflicts are separated from the devices by a blank line, unless nothing was printed before
    // them.
    if (!report.conflicts.empty() && !out.empty()) out += "\n";
    for (const auto& c : report.conflicts) out += displayText(SupportFunctions::conflictText(c)) + "\n";
    return out;
}

std::string renderJson(const BusReport& report) {
    Json j;
    j["outcome"] = SupportFunctions::outcomeName(report.outcome);
    j["candidates"] = report.candidates;
    j["comport"] = text(report.comport);
    // An empty portFailure gives a null message.
    j["message"] = report.portFailure.empty() ? Json(nullptr) : text(report.portFailure);
    j["devices"] = Json::array();
    for (const auto& d : report.devices) j["devices"].push_back(resultJson(d));
    j["conflicts"] = Json::array();
    for (const auto& c : report.conflicts)
        j["conflicts"].push_back(
            Json{{"address", c.address}, {"baudrate", c.baudrate}, {"parity", text(c.parity)}, {"reason", text(c.reason)}});
    return dump(j) + "\n";
}

std::string jsonString(std::string_view bytes) { return dump(text(bytes)); }

int exitStatus(ScanOutcome outcome) {
    switch (outcome) {
        case ScanOutcome::Found:
            return EXIT_OK;
        case ScanOutcome::NoDD:
            return EXIT_NO_DD;
        case ScanOutcome::NotFound:
        case ScanOutcome::Failed:
            // Failed exits with the same status as NotFound.
            return EXIT_NOT_FOUND;
        case ScanOutcome::PortLost:
            return EXIT_PORT_LOST;
        case ScanOutcome::Stopped:
            return EXIT_INTERRUPTED;
    }
    // Reached only for a value outside the listed cases.
    return EXIT_NOT_FOUND;
}

int exitStatus(const BusReport& report) {
    // A report with at least one device exits 0 whatever its outcome, including a stopped sweep or
    // a lost port.
    return report.devices.empty() ? exitStatus(report.outcome) : EXIT_OK;
}

}  // namespace Cli
