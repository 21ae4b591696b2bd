#pragma once
// The sensor commands of devicescanner-cli (read, write, backup, review,
// restore, service, maintenance), built on the Sensor operations: values go
// through ReadMB and WriteMB, a backup is CreateBackup, a review is
// ReviewSensorValues, a restore is LoadBackup. Each takes a configured
// Sensor and writes its result to `out` and its complaints to `err`; the
// sensor operations' log lines go to the log (std::cout) as always.
//
// Everything that can be refused is refused before anything is sent.
//
// Thread contract: one command at a time on the calling thread, and no scan
// running (the Sensor operations drive the process-wide link and DD).

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

class Sensor;

namespace Cli {

inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_FAILED = 1;       // the sensor or the link failed
inline constexpr int EXIT_USAGE = 2;        // the command line asks for something impossible
inline constexpr int EXIT_REFUSED = 4;      // the backup file is refused
inline constexpr int EXIT_DIFFERENCES = 5;  // review: values differ from the backup

int readParameters(Sensor& sensor, const std::vector<std::string>& parameters, bool json, std::ostream& out,
                   std::ostream& err);

// Assignments "ID=VALUE" (ID may also be a parameter Name). force lifts the
// DD's Min/Max and choose-option checks, nothing else.
int writeParameters(Sensor& sensor, const std::vector<std::string>& assignments, bool force,
                    std::ostream& out, std::ostream& err);

struct BackupOptions {
    std::filesystem::path file;
    bool force = false;  // replace an existing file
};
int backupSensor(Sensor& sensor, const BackupOptions& options, std::ostream& out, std::ostream& err);

struct ReviewOptions {
    std::filesystem::path file;
    bool writeLevel = false;  // skip parameters whose write level is "false"
    bool json = false;
    bool otherSensor = false;  // accept another serial number and DD of the same type
};
int reviewBackup(Sensor& sensor, const ReviewOptions& options, std::ostream& out, std::ostream& err);

struct RestoreOptions {
    std::filesystem::path file;
    bool yes = false;  // without it nothing is written
    bool otherSensor = false;
};
int restoreBackup(Sensor& sensor, const RestoreOptions& options, std::ostream& out, std::ostream& err);

enum class AccessLevel { Service, Maintenance };
int enterAccessLevel(Sensor& sensor, AccessLevel level, std::ostream& out, std::ostream& err);

}  // namespace Cli
