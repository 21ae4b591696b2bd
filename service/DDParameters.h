#pragma once
// What the service operations need to know about a DD's parameters, in the
// order in which the sensor's backup holds them (the DD's identifiers in
// document order). DD queries only; nothing touches the line.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Service {

// A parameter that sets how the sensor is reached on the bus or how it lays
// out the rest of its values. Writing one moves the sensor away from the
// settings this program talks to it with (the byte order changes how every
// 32-bit value after it is read; the termination can cut the bus).
enum class LinkRole { None, Address, Baudrate, Parity, StopBits, ByteOrder, Termination };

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
    std::optional<std::string> address;  // ModbusOptions' Address, as the DD gives it
    std::optional<std::string> size;     // Properties' Size: a text's or run's bytes on the line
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

// A text that names more than one parameter: the identifier of one and the
// Name of another, or the Name of several.
class AmbiguousName : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// The parameter with this identifier or this Name; nullptr if none. Throws
// AmbiguousName (naming each candidate by identifier and Name) rather than
// choosing for the user.
const DDParameter* findParameter(const std::vector<DDParameter>& params, const std::string& identifierOrName);

// The first parameter with this property; nullptr if none.
const DDParameter* accessCodeParameter(const std::vector<DDParameter>& params);
const DDParameter* accessLevelParameter(const std::vector<DDParameter>& params);

}  // namespace Service
