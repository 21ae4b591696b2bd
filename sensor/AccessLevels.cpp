// Service and Maintenance access levels. The access code is a secret: it
// goes to the sensor and nowhere else, so the failure lines carry no reason
// text (a link failure could describe the value it was sending).

#include <cstdint>
#include <string>

#include "dd/QuarnNames.h"
#include "log/Log.h"
#include "sensor/AccessCodes.h"
#include "sensor/ClassDefinition.h"

namespace {

bool enterAccessLevel(Sensor& sensor, const std::string& level) {
    try {
        const int code = AccessCodes::getAccessCode(sensor, level);
        sensor.WriteMB(std::string(PreDefQuarnNameKRV.ENTERACCESSCODE), ParamValue{std::int64_t{code}});
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

void Sensor::SetToService() {
    if (enterAccessLevel(*this, "Service")) {
        Log::line("Set to Service");
    } else {
        Log::line("Failed to set sensor to Service level");
        Log::line("Sensor is possible already in Service level");
    }
}

void Sensor::SetToMaintenance() {
    if (enterAccessLevel(*this, "Maintenace")) {
        Log::line("Set to Maintenace");
    } else {
        Log::line("Failed to set sensor to Maintenace");
    }
}
