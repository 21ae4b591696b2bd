#pragma once
// The journal: every write and restore that reached a sensor, from either
// program, kept in the user's data folder, so that what was changed on which
// sensor can be looked up afterwards. JSON Lines, UTF-8. It is written as the
// writes happen: one line just before a write is sent, with the outcome
// "sending", and one when its outcome is known; both carry the same "write"
// key (unique to that write) and are on the disk (flushed and synced) before
// the operation goes on:
//
//   {"time":"2026-12-17T13:20:05Z","device":"VS000000000001","parameter":"GAIN",
//    "name":"Gain","type":"float","old":7.0,"new":2.5,"outcome":"sending",
//    "operation":"write","write":"5f0c1d2e3a4b5c6d-1"}
//   {"time":"2026-12-17T13:20:05Z","device":"VS000000000001","parameter":"GAIN",
//    "name":"Gain","type":"float","old":7.0,"new":2.5,"outcome":"written",
//    "operation":"write","write":"5f0c1d2e3a4b5c6d-1"}
//
// A write that was never sent (the operation stopped or failed before it) is
// one line with its outcome "not written" and no "write" key, as every line
// was before the journal was written as things happen: such lines are read
// as they stand.
//
// "old" is null where the value before was not read; "reason" stands beside
// the outcomes "not written" and "unknown"; values are in the backup file's
// JSON form (valueJson). An access code's values are never written (null,
// with "withheld": true).
//
// Each line is appended with one write of its own, so that two programs
// appending at once never mix their lines; a line cut short by a crash or a
// full disk is ended (a newline) before the next append, and skipped when the
// journal is read.
//
// Thread contract: none of its own; the file system orders appends. A
// JournalKeeper is used by the one thread that runs its operation.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "link/Value.h"
#include "service/Operations.h"

namespace Service {

struct JournalEntry {
    std::string time, device, parameter, name, operation, outcome, reason;
    std::optional<ParamValue> oldValue;
    ParamValue newValue;
    std::string type;       // the DD type the values are of
    bool withheld = false;  // an access code: no value was journalled
};

// DEVICESCANNER_JOURNAL (a file path) when it is set; else
// $XDG_DATA_HOME/devicescanner/journal.jsonl, else
// ~/.local/share/devicescanner/journal.jsonl; on Windows
// %LOCALAPPDATA%\devicescanner\journal.jsonl. Empty when no folder can be
// named (no HOME, no LOCALAPPDATA). Never throws.
std::filesystem::path defaultJournalPath();

// Keeps one operation's writes in the journal as they happen, through the
// hooks of a Service::Control.
class JournalKeeper {
public:
    // `device` is the serial number as the sensor holds it, `operation`
    // "write" or "restore".
    JournalKeeper(std::filesystem::path file, std::string device, std::string operation);

    // Whether the journal can be appended to (its folder made, the file
    // opened for appending; nothing written). Throws std::runtime_error
    // naming the file when it cannot: then nothing may be sent.
    void check() const;

    // Sets control's beforeWrite and afterWrite; this keeper must outlive
    // the operation. Each hook throws std::runtime_error when its line
    // cannot be written, which stops the operation.
    void attachTo(Control& control);

    // After the operation: the writes that were never sent (no line before
    // them), one line each. Throws std::runtime_error.
    void finish(const WriteReport& report);

private:
    std::filesystem::path file_;
    std::string device_, operation_, runKey_;
    std::size_t count_ = 0;
    std::string pending_;                   // the "write" key of the write on its way
    std::vector<const DDParameter*> sent_;  // every write with a line before it
};

// One entry per result of the report, appended in order; `device` is the
// serial number as the sensor holds it (register bytes, written in their
// Latin-1 reading like the backup's), `operation` "write" or "restore".
// Creates the folder. Throws std::runtime_error naming the file on failure.
void appendToJournal(const std::filesystem::path& file, const std::string& device,
                     const std::string& operation, const WriteReport& report);

inline constexpr const char* UNFINISHED_WRITE = "the program ended before the outcome was known";

struct JournalRead {
    std::vector<JournalEntry> entries;
    std::size_t skipped = 0;  // lines that are no journal entry
};

// The entries of one serial number (as appendToJournal takes it; "" = all),
// oldest first. A write's two lines are one entry, where the first one
// stands; a "sending" line without its outcome (the program ended between
// them) is the outcome "unknown" with the reason UNFINISHED_WRITE. A missing file holds none. Throws
// std::runtime_error naming the file when it exists and cannot be read.
JournalRead readJournal(const std::filesystem::path& file, const std::string& device);

}  // namespace Service
