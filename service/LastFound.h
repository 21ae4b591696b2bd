#pragma once
// The settings last found on each port, remembered for the user by every
// scan of either program that found a sensor, so that the next scan of the
// same port can try them first (a rescan after a repair or at the next visit
// then takes one candidate instead of the sweep).
//
// The file (lastFoundPath()) is JSON: {"format":1,"ports":{PORT:{"address":…,
// "baudrate":…,"parity":"E"|"N"|"O","device":…,"time":…}}}, replaced
// atomically on each write.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "scan/Candidates.h"
#include "scan/ScanResult.h"

namespace Service {

// DEVICESCANNER_LAST_FOUND (a file path) when set; else last-found.json in
// the user's configuration folder ($XDG_CONFIG_HOME/devicescanner,
// ~/.config/devicescanner, %APPDATA%\devicescanner). Empty when none can be
// named.
std::filesystem::path lastFoundPath();

// Remembers a result that has settings (found, or answered without a DD) for
// its port. Throws std::runtime_error naming the file.
void rememberFound(const std::filesystem::path& file, const SupportFunctions::ScanResult& result);

// The setting remembered for this port; nullopt when there is none. Throws
// std::runtime_error for a file that cannot be read or is not one of these.
std::optional<SupportFunctions::KnownSetting> lastFoundOn(const std::filesystem::path& file,
                                                          const std::string& port);

// The settings a scan's JSON holds, as candidates: the one of 'scan --json',
// or every device of 'scan --all --json'. Throws SetupError (SensorAccess.h)
// for a file without settings.
std::vector<SupportFunctions::KnownSetting> knownSettingsOf(const std::filesystem::path& scanJson);

}  // namespace Service
