#pragma once
// The journal: one line for every write and restore that reached a sensor,
// from either program, kept in the user's data folder, so that what was
// changed on which sensor can be looked up afterwards. JSON Lines, UTF-8:
//
//   {"time":"2026-12-17T13:20:05Z","device":"VS000000000001","parameter":"GAIN",
//    "name":"Gain","type":"float","old":7.0,"new":2.5,"outcome":"written","operation":"write"}
//
// "old" is null where the value before was not read; "reason" stands beside
// the outcomes "not written" and "unknown"; values are in the backup file's
// JSON form (valueJson). An access code's values are never written (null,
// with "withheld": true).
//
// Each line is appended with one write of its own, so that two programs
// appending at once never mix their lines; a line cut short by a crash is
// skipped when the journal is read.
//
// Thread contract: none of its own; the file system orders appends.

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

// One entry per result of the report, appended in order; `device` is the
// serial number as the sensor holds it (register bytes, written in their
// Latin-1 reading like the backup's), `operation` "write" or "restore".
// Creates the folder. Throws std::runtime_error naming the file on failure.
void appendToJournal(const std::filesystem::path& file, const std::string& device,
                     const std::string& operation, const WriteReport& report);

struct JournalRead {
    std::vector<JournalEntry> entries;
    std::size_t skipped = 0;  // lines that are no journal entry
};

// The entries of one serial number (as appendToJournal takes it; "" = all),
// oldest first. A missing file holds none. Throws std::runtime_error naming
// the file when it exists and cannot be read.
JournalRead readJournal(const std::filesystem::path& file, const std::string& device);

}  // namespace Service
