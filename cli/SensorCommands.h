#pragma once
// The sensor commands of devicescanner-cli (read, write, backup, review,
// restore, report, service, maintenance): arguments in, the service layer's
// results rendered out. Results go to `out`, complaints and the outcome of
// every write that did not go as asked to `err`. write and restore keep
// every write in the journal (Service::defaultJournalPath) as it happens:
// a journal that cannot be written sends nothing (more), unless the
// context says to write without it.
//
// Thread contract: one command at a time on the calling thread, and no scan
// running (the operations drive the process-wide link and DD). `stop` may be
// raised from any thread (Ctrl-C); it is looked at between transactions.

#include <atomic>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "cli/ExitStatus.h"

class Sensor;

namespace Cli {

// What every command shares: where its sensor's settings came from and how
// it is stopped.
struct CommandContext {
    // The settings file's serial number: commands that write or back up
    // refuse another sensor.
    std::optional<std::string> serialNumber;
    const std::atomic<bool>* stop = nullptr;
    // write and restore keep the journal; false: --no-journal.
    bool journal = true;
};

int readParameters(Sensor& sensor, const std::vector<std::string>& parameters, bool json, std::ostream& out,
                   std::ostream& err, const CommandContext& context = {});

// Assignments "ID=VALUE" (ID may also be a parameter Name). force lifts the
// DD's Min/Max and choose-option checks, nothing else.
int writeParameters(Sensor& sensor, const std::vector<std::string>& assignments, bool force,
                    std::ostream& out, std::ostream& err, const CommandContext& context = {});

struct BackupOptions {
    std::filesystem::path file;
    bool force = false;  // replace an existing file
};
int backupSensor(Sensor& sensor, const BackupOptions& options, std::ostream& out, std::ostream& err,
                 const CommandContext& context = {});

struct ReviewOptions {
    std::filesystem::path file;
    bool writeLevel = false;  // skip parameters whose write level is "false"
    bool json = false;
    bool otherSensor = false;  // accept another serial number and DD of the same type
};
int reviewBackup(Sensor& sensor, const ReviewOptions& options, std::ostream& out, std::ostream& err,
                 const CommandContext& context = {});

struct RestoreOptions {
    std::filesystem::path file;
    bool yes = false;  // without it nothing is written
    bool otherSensor = false;
    // The sensor's own address, baud rate, parity and stop bits are left
    // out unless asked for: another sensor's address on a shared bus would
    // put two devices at one address.
    bool includeLinkSettings = false;
};
int restoreBackup(Sensor& sensor, const RestoreOptions& options, std::ostream& out, std::ostream& err,
                  const CommandContext& context = {});

enum class ReportFormat { Csv, Html };
struct ReportOptions {
    std::filesystem::path file;
    std::optional<ReportFormat> format;  // nullopt: from the file's extension
    std::optional<std::filesystem::path> backup;  // compare with this backup file
    bool force = false;                           // replace an existing file
    std::string foundBy;                          // how the sensor's settings were found
};
// The commissioning report: the sensor checked, every parameter read, the
// differences from the backup when one is given, written to one file.
int reportSensor(Sensor& sensor, const ReportOptions& options, std::ostream& out, std::ostream& err,
                 const CommandContext& context = {});

// Two backup files, no sensor.
int compareBackupFiles(const std::filesystem::path& first, const std::filesystem::path& second, bool json,
                       std::ostream& out, std::ostream& err);

enum class AccessLevel { Service, Maintenance };
int enterAccessLevel(Sensor& sensor, AccessLevel level, std::ostream& out, std::ostream& err,
                     const CommandContext& context = {});

}  // namespace Cli
