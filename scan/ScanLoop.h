#pragma once
// The candidate sweep. Runs on the scan worker (scan/ScanWorker.h).

#include "scan/Candidates.h"
#include "scan/DDSearchFolders.h"
#include "scan/FoundDevices.h"
#include "scan/ScanResult.h"

class Sensor;

namespace SupportFunctions {

// The body of the scan worker: tries the candidates in their order. Returns
// how the run ended: the branch it took, and the first port failure it met
// (logged once as "Port lost: {reason}").
//
// With `bus`, the sweep of the whole bus: a device found (after its DD match
// and framing step) is added to `bus` and the sweep goes on, each device
// once; replies that stay garbled at a candidate are added as a suspected
// address conflict. StopSearch is then only the stop request: the end
// (Found once any device is listed) is the returned ScanEnd, and the
// sensor's result fields are those of the last device found.
ScanEnd findMBSettings(Sensor& sensor, const DDSearchFolders& folders = {},
                       const CandidateSet& candidates = CandidateSet::all(), FoundDevices* bus = nullptr);

}  // namespace SupportFunctions
