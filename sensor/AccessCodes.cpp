// Access codes of the sensor's Service and Maintenance levels.
//
// The codes are secrets of the maker's service organisation, so none is
// built into the program: each comes from an environment variable of the
// machine that runs the tool. Failure texts name the variable, never its
// content, because they may end up in a log.

#include "sensor/AccessCodes.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "text/Parsing.h"

namespace AccessCodes {

int getAccessCode(const Sensor& /*sensor*/, const std::string& level) {
    const char* variable = nullptr;
    if (level == "Service")
        variable = "DEVICESCANNER_SERVICE_CODE";
    else if (level == "Maintenace")
        variable = "DEVICESCANNER_MAINTENANCE_CODE";
    else
        throw std::runtime_error("no access code is defined for the level '" + level + "'");

    const char* value = std::getenv(variable);
    if (value == nullptr)
        throw std::runtime_error(std::string("the access code for ") + level + " is not configured: set " +
                                 variable);
    if (auto code = Text::parseStrictWholeNumber(value)) return *code;
    throw std::runtime_error(std::string(variable) + " does not hold a whole number");
}

}  // namespace AccessCodes
