/*
 * Turns the three raw identity texts into the sensor's identity. The version text decides the byte
 * order, and the serial number and name are then read with the same reordering. decodeIdentity
 * first tests the version as read against the dd.dd.dd pattern, then each source/target reordering
 * in turn. The first reordering that matches is kept in textConversion and applied to the serial
 * and the name. The name has the version removed, and debug lines reach the caller's callback in
 * the order of the steps.
 */
#include "scan/IdentityDecoding.h"

#include <optional>
#include <utility>

#include "log/Format.h"
#include "log/RegisterText.h"
#include "scan/SupportFunctions.h"

namespace SupportFunctions {
namespace {

using Format::registerText;

// The byte-order hint used when the version reads right without reordering, and when no reordering
// makes it read right.
constexpr int AS_READ = 3;
const std::string RULE(80, '=');

// NULs and every capital "V" out, white space trimmed.
std::string cleanVersion(const std::string& text) {
    std::string kept;
    for (const char c : text)
        if (c != '\0' && c != 'V') kept += c;
    return trimWhiteSpace(kept);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Only codes 1 and 2 give "0-1"; every other code, AS_READ included, gives "1-0".
std::string stringByteOrderLabel(int code) { return (code == 1 || code == 2) ? "0-1" : "1-0"; }

// Every occurrence of the version (without its "V") out of the name, so that
// "PXT-I1 15.02.00" names the type "PXT-I1".
std::string removeVersion(const std::string& name, const std::string& qkVersion) {
    // The first character is dropped because decodeIdentity puts a "V" in front of every
    // QKVERSION; an empty version leaves the name as it is.
    const std::string version = qkVersion.empty() ? std::string() : qkVersion.substr(1);
    if (version.empty() || name.find(version) == std::string::npos) return name;
    std::string kept;
    for (std::size_t pos = 0; pos < name.size();) {
        // Example: name "PXT-I1 15.02.00" and version "V15.02.00" leave "PXT-I1 ", which trimming
        // turns into "PXT-I1".
        if (name.compare(pos, version.size(), version) == 0) {
            pos += version.size();
        } else {
            kept += name[pos++];
        }
    }
    return trimWhiteSpace(kept);
}

// Seven registers: three groups of four characters and one register on its
// own, which firmware that swaps the characters of every register swaps too.
std::string convertSerial(const std::string& serial, int source, int target) {
    // Only the first SERIAL_CHARS characters are reordered, so a longer read is cut first.
    return convert_register_text(serial.substr(0, SERIAL_CHARS), source, target);
}

}  // namespace

bool matchesVersionPattern(const std::string& text) {
    // Dots must be at positions 2 and 5 and digits everywhere else, so "15.02.00" matches but
    // "15-02-00" does not.
    if (text.size() != 8) return false;
    for (std::size_t i = 0; i < 8; ++i) {
        const bool dot = (i == 2 || i == 5);
        if (dot ? text[i] != '.' : !isDigit(text[i])) return false;
    }
    return true;
}

Identity decodeIdentity(const RawIdentity& raw, const IdentityLog& debug) {
    const auto log = [&](const std::string& text) {
        if (debug) debug(text);
    };
    log("Name:" + registerText(raw.name));
    log("Verison: " + registerText(raw.version));
    log("Seriennummer: " + registerText(raw.serial));

    Identity id;
    std::optional<std::pair<int, int>> conversion;
    // NULs and any "V" are stripped before the test, so they cannot spoil a match.
    const std::string cleanedRaw = cleanVersion(raw.version);
    log(RULE);
    log("Testing raw data (no conversion): " + registerText(cleanedRaw));
    if (matchesVersionPattern(cleanedRaw)) {
        log("matched! (raw data is already correct)");
        id.QKVERSION = "V" + cleanedRaw;
        id.byteorder = AS_READ;
    } else {
        log("didnt match, trying conversions...");
        // Pairs are tried as (0,1), (0,2), (0,3), (1,0) and so on up to (3,2). The break ends the
        // inner loop at a match and !conversion ends the outer one, so the first matching pair
        // wins.
        for (int source = 0; source <= 3 && !conversion; ++source) {
            for (int target = 0; target <= 3; ++target) {
                if (source == target) continue;
                const std::string cleaned =
                    cleanVersion(convert_modbus_string(raw.version, source, target, VERSION_CHARS));
                log(RULE);
                log("Testing conversion from byteorder " + Format::number(source) + " to " +
                    Format::number(target) + ": " + registerText(cleaned));
                if (matchesVersionPattern(cleaned)) {
                    log("matched!");
                    conversion = std::make_pair(source, target);
                    id.QKVERSION = "V" + cleaned;
                    id.byteorder = target;
                    break;
                }
                log("didnt match");
            }
        }
        // With no match, the version falls back to the text as read, with hint AS_READ.
        if (!conversion) {
            log("WARNING: No byteorder matched! Using raw version.");
            id.QKVERSION = "V" + cleanedRaw;
            id.byteorder = AS_READ;
        }
    }

    if (conversion) {
        const auto [source, target] = *conversion;
        // The same pair reorders the serial and the name, since all texts of the sensor share one
        // byte order.
        id.textConversion = conversion;
        id.Device = clean_string(convertSerial(raw.serial, source, target), SERIAL_CHARS);
        log("Converted device from byteorder " + Format::number(source) + " to " + Format::number(target) +
            ": " + registerText(id.Device));
        id.QKNAME = removeVersion(
            clean_string(convert_modbus_string(raw.name, source, target, NAME_CHARS), NAME_CHARS),
            id.QKVERSION);
        log("Converted name from byteorder " + Format::number(source) + " to " + Format::number(target) +
            ": " + registerText(id.QKNAME));
        // The label follows the conversion's target. Without a conversion it follows byteorder,
        // which is AS_READ there and so gives "1-0".
        id.StringByteOrder = stringByteOrderLabel(target);
    } else {
        id.Device = clean_string(raw.serial, SERIAL_CHARS);
        id.QKNAME = removeVersion(clean_string(raw.name, NAME_CHARS), id.QKVERSION);
        log("No conversion needed. Device: " + registerText(id.Device) +
            ", Name: " + registerText(id.QKNAME));
        id.StringByteOrder = stringByteOrderLabel(id.byteorder);
    }

    // Any name that contains "PXT-I1" is cut to exactly that type.
    if (id.QKNAME.find("PXT-I1") != std::string::npos) id.QKNAME = "PXT-I1";
    return id;
}

}  // namespace SupportFunctions
