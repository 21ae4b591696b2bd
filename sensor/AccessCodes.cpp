// Access codes of the sensor's Service and Maintenance levels.
//
// The codes are secrets of the maker's service organisation, so none is
// built into the program: each comes from an environment variable of the
// machine that runs the tool. Failure texts name the variable, never its
// content, because they may end up in a log.

#include "sensor/AccessCodes.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>

#include "text/Parsing.h"

namespace AccessCodes {

namespace {

const char* variableOf(const std::string& level) {
    if (level == "Service") return "DEVICESCANNER_SERVICE_CODE";
    if (level == "Maintenace") return "DEVICESCANNER_MAINTENANCE_CODE";
    throw std::runtime_error("no access code is defined for the level '" + level + "'");
}

}  // namespace

std::int64_t getAccessCodeValue(const std::string& level) {
    const char* variable = variableOf(level);
    const char* value = std::getenv(variable);
    if (value == nullptr)
        throw std::runtime_error(std::string("the access code for ") + level + " is not configured: set " +
                                 variable);
    if (auto code = Text::parseStrictWholeNumber64(value)) return *code;
    throw std::runtime_error(std::string(variable) + " does not hold a whole number");
}

std::map<std::string, std::int64_t> configuredAccessCodes() {
    std::map<std::string, std::int64_t> codes;
    for (const auto& [word, level] :
         {std::pair{"Service", "Service"}, std::pair{"Maintenace", "Maintenance"}}) {
        try {
            codes[level] = getAccessCodeValue(word);
        } catch (const std::runtime_error&) {
            // Not set here: that level has no code.
        }
    }
    return codes;
}

int getAccessCode(const Sensor& /*sensor*/, const std::string& level) {
    const std::int64_t code = getAccessCodeValue(level);
    if (code < INT_MIN || code > INT_MAX)
        throw std::runtime_error(std::string(variableOf(level)) +
                                 " holds a code that does not fit in an int");
    return static_cast<int>(code);
}

}  // namespace AccessCodes
