#pragma once
// The parts of the sweep a user restricts a scan to (--baud, --parity,
// --address), and the progress line of a scan at a terminal. Pure: no I/O.

#include <stdexcept>
#include <string>
#include <vector>

#include "scan/Candidates.h"

namespace Cli {

using SupportFunctions::CandidateSet;

// A value the restriction options cannot use; the text says which and why.
struct CandidateOptionError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

// The sweep restricted to what each option allows; an empty list leaves that
// part whole. Each item is a value or, for baud rates and addresses, a range
// "LOW-HIGH" (both included); parities are E, N or O in either case. Items
// may repeat or overlap. Order and timeouts stay the sweep's. Throws
// CandidateOptionError for a value outside the sweep or a range that holds
// none of it.
CandidateSet restrictCandidates(const std::vector<std::string>& bauds, const std::vector<std::string>& parities,
                                const std::vector<std::string>& addresses);

// Where a scan stands, from the candidates begun (the worker's Counter) and
// the time since it started.
struct ScanProgress {
    int done = 0;
    int total = 0;
    int baudrate = 0;          // of the candidate being tried
    const char* parity = "";   // likewise
    double elapsedSeconds = 0;
    double leftSeconds = 0;    // estimate
    int devicesFound = -1;     // a sweep of the whole bus: devices so far; -1 otherwise
};

// Time left: each candidate still to come costs its baud rate's reply timeout
// (what a silent candidate takes); once a second of that model has passed,
// the estimate is scaled by how the real pace compares with it (a slow
// adapter, a busy machine). `addedSeconds` is what the link adds to every
// timeout (the adapter's latency).
ScanProgress scanProgress(const CandidateSet& candidates, int done, double elapsedSeconds,
                          double addedSeconds = 0);

// "Scanning 1234/5928 | 38400 baud, parity N | 2:03 elapsed, about 4:56 left"
// (a sweep of the bus adds " | 2 devices found" after the parity),
// ASCII only, cut to `columns - 1` characters so it never wraps.
std::string progressLine(const ScanProgress& progress, int columns);

}  // namespace Cli
