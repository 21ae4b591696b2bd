#pragma once
// Every exit status of devicescanner-cli, in one place. A value means one
// thing per family of commands; 1 and 4 differ between the scan and the
// sensor commands, as they are documented in each one's --help.

namespace Cli {

inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_USAGE = 2;          // the command line asks for something impossible
inline constexpr int EXIT_INTERRUPTED = 130;  // Ctrl-C

// scan
inline constexpr int EXIT_NOT_FOUND = 1;
inline constexpr int EXIT_NO_DD = 3;      // the sensor answered, no DD matched
inline constexpr int EXIT_PORT_LOST = 4;  // the port failed during the sweep, nothing found

// read, write, backup, review, restore, service, maintenance
inline constexpr int EXIT_FAILED = 1;       // the sensor or the link failed; nothing was written
inline constexpr int EXIT_REFUSED = 4;      // the backup file or the sensor is refused; nothing was sent
inline constexpr int EXIT_DIFFERENCES = 5;  // review, restore without --yes: values differ from the backup
// Writes were sent and the command did not end as asked: some were written
// or may have been (unknown); the lists of each outcome are on standard error.
inline constexpr int EXIT_PARTIAL = 6;

}  // namespace Cli
