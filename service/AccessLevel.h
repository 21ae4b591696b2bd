#pragma once
// Entering the sensor's Service or Maintenance access level, and finding out
// whether it took. The code comes from the machine's setting
// (sensor/AccessCodes.h) and goes to the DD's access-code parameter and
// nowhere else: no result here carries it.
//
// Thread contract: as every Sensor operation.

#include <cstdint>
#include <string>

#include "service/SensorCheck.h"

namespace Service {

enum class AccessLevel { Service, Maintenance };

struct AccessResult {
    enum class Kind {
        NotSent,        // nothing was sent: no code set, no access-code parameter, a code that does not fit
        Refused,        // the sensor refused the write
        Unknown,        // sent, no valid reply (or the level could not be read back)
        Confirmed,      // the sensor's access-level parameter shows the level
        NotConfirmed,   // taken, but the access-level parameter shows another level
        Unconfirmable,  // taken; the DD has no access-level parameter that names the level
    };
    Kind kind = Kind::NotSent;
    std::string detail;  // why, for every kind but Confirmed; the level read where there is one
    bool succeeded() const { return kind == Kind::Confirmed || kind == Kind::Unconfirmable; }
};

// Whatever can be found out without the line comes first (NotSent); then
// the sensor is checked (checkSensor: throws SensorMismatch or the link's
// failure), the code written and the level read back.
AccessResult enterAccessLevel(Session& session, AccessLevel level, const CheckOptions& check);

// The same with a code a person typed (the window's password field) instead
// of the machine's setting. The code is only written to the access-code
// register.
AccessResult enterAccessLevel(Session& session, AccessLevel level, const CheckOptions& check, std::int64_t code);

}  // namespace Service
