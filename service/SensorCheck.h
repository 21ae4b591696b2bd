#pragma once
// A command's sensor: the DD it is set up with and, before anything is
// written or backed up, the proof that the sensor on the line is the one the
// DD and the settings describe. One identity read per command.
//
// Thread contract: as every Sensor operation, one thread at a time and no
// scan running on the port.

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "scan/IdentityDecoding.h"
#include "service/DDParameters.h"

class Sensor;

namespace Service {

struct Session {
    explicit Session(Sensor& s) : sensor(s) {}
    Sensor& sensor;
    std::vector<DDParameter> params;  // of the sensor's DD, in DD order
    std::string ddFile;               // its file name
    std::string ddSha256;
    // Set by checkSensor.
    std::optional<SupportFunctions::Identity> identity;
    // How the sensor reorders its texts (ValueModel.h), once known: from
    // the checked identity, or from an identity read for texts alone.
    std::optional<std::optional<std::pair<int, int>>> textConversion;
};

// The sensor is not the one the settings describe (another type, firmware
// or serial number, or a byte order it does not use). Nothing was sent but
// the reads that found it out.
class SensorMismatch : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the sensor's DD (no I/O on the line). Throws DDError or
// std::runtime_error for a DD that cannot be used.
Session openSession(Sensor& sensor);

struct CheckOptions {
    // The serial number the sensor must have ("" or nullopt: any), as text.
    std::optional<std::string> serialNumber;
};

// Reads the identity as the scan does and refuses (SensorMismatch) a sensor
// whose type and firmware version are not the DD's (as its file name tells
// them, the way the scan matches DDs), whose serial number is not the
// expected one, or for which the numeric byte order in force reads the
// scan's reference parameter outside its range. Link failures pass through.
void checkSensor(Session& session, const CheckOptions& options);

}  // namespace Service
