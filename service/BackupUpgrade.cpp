/*
 * Brings a backup parsed from a format-1 file to meant values, and blanks every parameter that
 * holds an access code. toMeantValues first asks textReordering which register reordering, if any,
 * turns one of the file's texts into its recorded serial number. It then byte-swaps one-register
 * whole numbers when the recorded byte order is 1 or 2, applies the reordering to every text, and
 * raises the format. Both functions skip parameters already withheld, so a value withheld
 * beforehand is never converted.
 */
#include "service/BackupUpgrade.h"

#include <optional>
#include <utility>
#include <variant>

#include "scan/ByteOrderConversions.h"
#include "service/DDParameters.h"
#include "service/ValueText.h"

namespace Service {

namespace {

// Whole kinds other than int32 and uint32 count as one register; only these are swapped.
bool isOneRegisterNumber(const BackupParameter& p) {
    return kindOf(p.type) == ValueKind::Whole && p.type != "int32" && p.type != "uint32";
}

// The reordering of texts that the file's own serial number shows: nullopt
// for none needed, or when none fits.
std::optional<std::pair<int, int>> textReordering(const Backup& b) {
    const std::string& serial = b.identity.serialNumber;
    // With no recorded serial there is nothing to test a reordering against, so texts stay as they
    // lay.
    if (serial.empty()) return std::nullopt;
    const auto holdsSerial = [&](const std::string& text) {
        return SupportFunctions::clean_string(text, text.size()) == serial;
    };
    for (const auto& p : b.parameters) {
        const auto* text = std::get_if<std::string>(&p.value);
        if (p.withheld || text == nullptr || !holdsSerial(*text)) continue;
        return std::nullopt;  // a text reads right as it lay
    }
    // Tries each ordered pair of distinct orders 0 to 3 (twelve pairs), from before to. The first
    // pair that turns any text into the serial wins.
    for (int from = 0; from <= 3; ++from)
        for (int to = 0; to <= 3; ++to) {
            if (from == to) continue;
            for (const auto& p : b.parameters) {
                const auto* text = std::get_if<std::string>(&p.value);
                if (p.withheld || text == nullptr) continue;
                if (holdsSerial(SupportFunctions::convert_register_text(*text, from, to)))
                    return std::make_pair(from, to);
            }
        }
    return std::nullopt;
}

}  // namespace

void toMeantValues(Backup& b) {
    if (b.format >= 2) return;
    const bool swapsRegisters = b.link.byteorder == 1 || b.link.byteorder == 2;
    const auto reordering = textReordering(b);
    for (auto& p : b.parameters) {
        if (p.withheld) continue;
        // Example: 0x1234 (4660) becomes 0x3412 (13330). The cast to 16 bits drops sign and higher
        // bits first, so -2 becomes 0xFFFE and then 0xFEFF (65279).
        if (auto* n = std::get_if<std::int64_t>(&p.value); n && swapsRegisters && isOneRegisterNumber(p)) {
            const auto r = static_cast<std::uint16_t>(*n);
            *n = static_cast<std::uint16_t>((r << 8) | (r >> 8));
        }
        if (auto* text = std::get_if<std::string>(&p.value); text && reordering)
            *text = SupportFunctions::convert_register_text(*text, reordering->first, reordering->second);
    }
    // Raising the format makes a second call return at once, so values are never swapped twice.
    b.format = BACKUP_FORMAT;
}

void withholdAccessCodes(Backup& b) {
    for (auto& p : b.parameters)
        if (!p.withheld && meansAccessCode(p.identifier, p.name)) {
            // The value is reset too, so the secret is not kept alongside the flag.
            p.withheld = true;
            p.value = ParamValue{};
        }
}

}  // namespace Service
