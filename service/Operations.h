#pragma once
// What a service engineer does with a found sensor: read its parameters,
// write some, back it up, compare it with a backup, restore one. Each
// operation takes values and returns values (a table, the differences, a
// plan, each write's outcome); the programs render them. Nothing here
// writes to a terminal or reads the log.
//
// Every write is checked before it is sent (service/ValueChecks.h), and the
// sensor is checked (service/SensorCheck.h) before the first write or backup.
// A write has one of three outcomes: written (the sensor acknowledged it),
// not written (refused by the sensor, or never sent), unknown (sent, and no
// valid reply came: the sensor may or may not hold it).
//
// Thread contract: one operation at a time on one thread, no scan on the
// port. Control's callbacks are called on that thread.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "link/Value.h"
#include "service/BackupFile.h"
#include "service/SensorCheck.h"

namespace Service {

struct PlannedWrite;
struct WriteResult;

// Progress and stop of a long operation, and what is kept of its writes, all
// optional. `stopRequested` is asked before each transaction: a transaction
// on the line always finishes.
//
// `beforeWrite` is called just before a write is sent (with the value the
// sensor held before, where it was read) and `afterWrite` once its outcome is
// known, both before anything more is sent: a journal kept as it happens
// (service/Journal.h). A hook that throws sends nothing more: when
// `beforeWrite` throws, that write is not sent either; WriteReport::
// recordError says why.
struct Control {
    std::function<void(std::size_t done, std::size_t total)> progress;
    std::function<bool()> stopRequested;
    std::function<void(const PlannedWrite& write, const std::optional<ParamValue>& previous)> beforeWrite;
    std::function<void(const WriteResult& result)> afterWrite;
    bool stopped() const { return stopRequested && stopRequested(); }
};

// ---- Reading ------------------------------------------------------------------

struct Reading {
    const DDParameter* param = nullptr;
    std::optional<ParamValue> value;  // nullopt: the read failed (error says why)
    std::string error;
};

// Reads the parameters (all of the DD's when `which` is empty), never an
// access code. Each failure is kept in its row; a stop leaves the rest out.
// Throws std::invalid_argument for a name the DD does not have, or an access
// code asked for by name.
std::vector<Reading> readParameters(Session& session, const std::vector<std::string>& which,
                                    const Control& control = {});

// ---- Writing ------------------------------------------------------------------

struct PlannedWrite {
    const DDParameter* param = nullptr;
    ParamValue value;
};

enum class Outcome { Written, NotWritten, Unknown };
const char* outcomeWord(Outcome outcome);  // "written", "not written", "unknown"

struct WriteResult {
    const DDParameter* param = nullptr;
    ParamValue value;
    Outcome outcome = Outcome::NotWritten;
    std::string reason;  // why not written or unknown
    // After a written one, when the read-back worked; for a link setting,
    // which is never read back (the sensor may answer at its new setting
    // already), the value written.
    std::optional<ParamValue> readBack;
    // What the sensor held before (as meant, like `value`), for the journal;
    // nullopt where it was not read.
    std::optional<ParamValue> previous;
    bool holds() const;  // the read-back shows the value
};

struct WriteReport {
    std::vector<WriteResult> results;  // one per planned write, in order
    bool stopped = false;              // a stop request ended it early
    // A Control hook (the journal) failed; nothing was sent after it.
    std::string recordError;
    bool complete() const;  // every one written and read back as written
    std::vector<std::string> identifiers(Outcome outcome) const;
};

// "ID=VALUE" assignments (ID may be a Name) checked against the DD, all of
// them before anything is sent. Throws std::invalid_argument with the
// reason. force lifts range and option refusals only.
std::vector<PlannedWrite> planWrites(const Session& session, const std::vector<std::string>& assignments,
                                     bool force);

// Writes in order and reads each written one back. Each parameter's value is
// read just before its write (WriteResult::previous): a sensor that refuses
// that read is still written, while a read the line left without a valid
// reply sends nothing more (that write and the rest: not written). After a
// write that did not come back as written, nothing more is sent either.
WriteReport writeParameters(Session& session, const std::vector<PlannedWrite>& plan,
                            const Control& control = {});

// ---- Backup -------------------------------------------------------------------

// Every parameter read into a backup (access codes withheld). Throws the
// link failure with the parameter named; a stop throws OperationStopped.
Backup backupSensor(Session& session, const std::string& toolVersion, const Control& control = {});

class OperationStopped : public std::runtime_error {
public:
    OperationStopped() : std::runtime_error("stopped") {}
};

// ---- Comparing and restoring ------------------------------------------------

// A backup that cannot be used with this sensor's DD (another DD, another
// parameter list, a value the DD does not take). Nothing was sent.
class BackupRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct LoadOptions {
    bool otherSensor = false;  // accept another serial number and another DD of the same type
    bool forRestore = false;   // check every value that a restore would write
};

// The backup's values, checked against the session's DD; texts as the
// sensor holds them. Throws BackupRefused.
Backup checkBackup(const Session& session, Backup backup, const LoadOptions& options);

struct Difference {
    const DDParameter* param = nullptr;
    ParamValue backup;
    ParamValue sensor;
};

struct CompareOptions {
    bool writableOnly = false;  // leave out parameters whose write level is "false"
};

// The parameters whose sensor value differs from the backup's (compared by
// bits), access codes never. Throws the link failure; a stop throws
// OperationStopped.
std::vector<Difference> compareWithSensor(Session& session, const Backup& backup,
                                          const CompareOptions& options, const Control& control = {});

// Two backup files side by side, without a sensor: the parameters (by
// identifier) whose values differ, or that only one of them holds. Access
// codes never.
struct FileDifference {
    std::string identifier;
    std::string name;
    std::string type;
    std::optional<ParamValue> first, second;  // nullopt: not in that file
};
std::vector<FileDifference> compareBackups(const Backup& first, const Backup& second);

struct RestoreOptions {
    // Write the sensor's own address, baud rate, parity and stop bits too.
    bool includeLinkSettings = false;
};

struct RestorePlan {
    std::vector<Difference> differences;  // every difference the restore looked at
    std::vector<PlannedWrite> writes;     // what it would write: link settings last
    std::vector<Difference> leftOut;      // link settings left out
    std::vector<Difference> readOnly;     // read-only differences, never written
    // Differences whose backup value no register takes (a float's NaN or
    // infinity, which a sensor may hold for "unset"): never written.
    std::vector<Difference> unwritable;
};

// Compares the sensor with a checked backup and plans the writes. Throws as
// compareWithSensor.
RestorePlan planRestore(Session& session, const Backup& backup, const RestoreOptions& options,
                        const Control& control = {});

// Writes the plan: the values other than link settings, then once more what
// still differs among them (a sensor may change one value when another is
// written), then the link settings. One result per planned write (its last
// attempt), with the value the plan's comparison found as `previous`.
WriteReport runRestore(Session& session, const RestorePlan& plan, const Control& control = {});

// The time now in UTC, as backups and the journal write it:
// "2026-12-17T13:20:05Z".
std::string utcTimeNow();

// Whether a report wrote a link setting (then the sensor answers at the new
// settings, not at those of the session).
bool changedLinkSettings(const WriteReport& report);

}  // namespace Service
