#pragma once
// How a sensor command reaches its sensor: the settings that a scan printed
// (`scan ... --json`, given as --settings FILE), explicit options, or both,
// the explicit ones winning. A scan that did not settle a setting (no DD
// matched, framing not determined, nothing found) leaves that setting to be
// given explicitly; nothing is guessed.

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "scan/IdentityDecoding.h"
#include "scan/ScanResult.h"

class Sensor;

namespace Service {

// The pieces of a link, each possibly missing.
struct LinkOptions {
    std::optional<std::string> port;
    std::optional<int> address;
    std::optional<int> baud;
    std::optional<std::string> parity;  // "E", "N" or "O"
    std::optional<int> stopbits;
    std::optional<int> byteorder;
    std::optional<std::filesystem::path> dd;
};

// What a scan's JSON says, reduced to the settings it did settle.
struct ScanSettings {
    std::string outcome;  // "found", "no_dd" or "not_found"
    LinkOptions link;
    std::optional<std::string> serialNumber;  // the scan's "device"
    // Where the scan's DD was looked for when it is not there (empty when
    // found or not named).
    std::vector<std::filesystem::path> ddLookedFor;
};

// A setting that is missing, contradictory or out of range: a usage error.
class SetupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct SensorSetup {
    std::string port;
    int address = 0;
    int baud = 0;
    std::string parity;
    int stopbits = 1;
    int byteorder = 3;
    std::filesystem::path dd;
    // The sensor the settings file was made with; commands that write or
    // back up refuse another one.
    std::optional<std::string> serialNumber;
};

// Parses the scan's JSON. The DD path is taken as given, else beside the
// settings file (settingsFolder) as given and by its file name. Throws
// SetupError.
ScanSettings parseScanSettings(std::string_view json, const std::filesystem::path& settingsFolder);
ScanSettings readScanSettings(const std::filesystem::path& file);
// The same settings from a scan's result in this process (the window's).
ScanSettings settingsFromScan(const SupportFunctions::ScanResult& result);

// Explicit options over the file's settings; every piece must end up set
// and in range, and the DD file must exist. Throws SetupError naming what to
// give.
SensorSetup resolveSetup(const std::optional<ScanSettings>& file, const LinkOptions& given);

// Long enough for the longest reply (125 registers) at the baud rate plus
// the sensor's turnaround.
double replyTimeout(int baud);

// A sensor record holding these settings, pushed to the link (no I/O).
std::unique_ptr<Sensor> makeSensor(const SensorSetup& setup);

// The identity as the scan reads it: registers 101, 7262 and 7276, decoded.
// Throws the link's failure.
SupportFunctions::Identity readIdentity(Sensor& sensor);

}  // namespace Service
