#pragma once
// What the commands need to know about a DD's parameters, in the order in
// which the sensor's backup holds them (the DD's identifiers in document
// order). DD queries only; nothing touches the line.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace Cli {

struct DDParameter {
    std::string identifier;
    std::string name;  // "" when the DD gives none
    std::string type;  // "" when the DD gives none: one register
    // By position, as the backup operations pair them with identifiers.
    std::optional<std::string> writeLevel;
    std::optional<std::string> unit, min, max, length;
    // The register that takes an access code: whatever it reads back is a
    // secret, so its value is never shown, stored or written back.
    bool accessCode = false;
    bool writable() const { return !(writeLevel && *writeLevel == "false"); }
};

// Makes `dd` the current DD. Throws DDError, or std::runtime_error for a
// parameter without identifier.
std::vector<DDParameter> listDDParameters(const std::filesystem::path& dd);

// The parameter with this identifier, or else with this Name; nullptr if none.
const DDParameter* findParameter(const std::vector<DDParameter>& params, const std::string& identifierOrName);

}  // namespace Cli
