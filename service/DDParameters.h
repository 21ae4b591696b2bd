#pragma once
// What the service operations need to know about a DD's parameters, in the
// order in which the sensor's backup holds them (the DD's identifiers in
// document order). DD queries only; nothing touches the line.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace Service {

// A parameter that sets how the sensor is reached on the bus. Writing one
// moves the sensor away from the settings this program talks to it with.
enum class LinkRole { None, Address, Baudrate, Parity, StopBits };

struct ChooseOption {
    std::optional<std::string> name;
    std::int64_t value;
};

struct DDParameter {
    std::string identifier;
    std::string name;  // "" when the DD gives none
    std::string type;  // "" when the DD gives none: one register
    // By position, as the backup operations pair them with identifiers.
    std::optional<std::string> writeLevel;
    std::optional<std::string> unit, min, max, length;
    // A choose parameter's options; nullopt when the DD lists none. An option
    // whose Value is no whole number cannot be chosen and is left out.
    std::optional<std::vector<ChooseOption>> options;
    // The register that takes an access code: whatever it reads back is a
    // secret, so its value is never read out, shown, stored or written back.
    bool accessCode = false;
    // The register that tells the access level the sensor is in.
    bool accessLevel = false;
    LinkRole link = LinkRole::None;
    bool writable() const { return !(writeLevel && *writeLevel == "false"); }
};

// Whether an identifier or Name means an access code, an access level or a
// link setting. The families' DDs name them differently (MB_CFG_ENTERACCESSCODE,
// "Access Code", CFG_ACCESS_CODE, "Enter Service PIN", ...), so the words are
// matched, not one name, case-insensitive. A PIN counts only where it is a
// person's (after a word such as Enter, Service or Access, or before Code),
// never a connector's ("Pin Diameter").
bool meansAccessCode(const std::string& identifier, const std::string& name);
bool meansAccessLevel(const std::string& identifier, const std::string& name);
LinkRole linkRoleOf(const std::string& identifier, const std::string& name);

// Makes `dd` the current DD. Throws DDError, or std::runtime_error for a
// parameter without identifier.
std::vector<DDParameter> listDDParameters(const std::filesystem::path& dd);

// The parameter with this identifier, or else with this Name; nullptr if none.
const DDParameter* findParameter(const std::vector<DDParameter>& params, const std::string& identifierOrName);

// The first parameter with this property; nullptr if none.
const DDParameter* accessCodeParameter(const std::vector<DDParameter>& params);
const DDParameter* accessLevelParameter(const std::vector<DDParameter>& params);

}  // namespace Service
