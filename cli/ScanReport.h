#pragma once
// What devicescanner-cli prints about a finished scan, rendered from the scan
// result model: the window's eight result lines and the result message, or
// one JSON object on one line. Pure: no I/O.

#include <string>
#include <string_view>
#include <vector>

#include "scan/FoundDevices.h"
#include "scan/ScanResult.h"

namespace Cli {

using SupportFunctions::ScanOutcome;
using SupportFunctions::ScanResult;

// The eight result lines and the message, or the one line of a scan without
// a result; ends with LF. Always UTF-8: the serial number's register bytes
// are one character each (the result model converts them), and a stray byte
// that is not part of a UTF-8 sequence reads as the character of the same
// number.
std::string renderText(const ScanResult& result);

// One JSON object and LF.
std::string renderJson(const ScanResult& result);

// A sweep of the whole bus ('scan --all'): how it ended and what it found.
struct BusReport {
    ScanOutcome outcome = ScanOutcome::NotFound;  // Found once a device is listed
    int candidates = 0;
    std::string comport;
    std::string portFailure;
    std::vector<ScanResult> devices;  // in the order found
    std::vector<SupportFunctions::AddressConflict> conflicts;
};

// One block per device ("Device 1 of 2", then the eight result lines and the
// message), each suspected address conflict on a line of its own; a stopped
// sweep says so first. Without a device, the line of a single scan without a
// result. Ends with LF.
std::string renderText(const BusReport& report);

// One JSON object and LF: outcome, candidates, comport, message (the port's
// failure or null), devices (each as renderJson's object), conflicts.
std::string renderJson(const BusReport& report);

// A JSON string literal, quotes included. Valid UTF-8 passes through, control
// characters are escaped, and a byte that is not part of a UTF-8 sequence is
// the character of the same number (as in renderText).
std::string jsonString(std::string_view text);

// Exit status of a scan: 0 found, 3 no DD, 1 not found (or the scan failed),
// 4 the port was lost, 130 stopped.
int exitStatus(ScanOutcome outcome);
// Of a sweep of the whole bus: 0 once any device was found (also when the
// sweep was stopped), otherwise as exitStatus.
int exitStatus(const BusReport& report);

}  // namespace Cli
