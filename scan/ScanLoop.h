#pragma once
// The candidate sweep. Runs on the scan worker (scan/ScanWorker.h).

#include "scan/Candidates.h"
#include "scan/DDSearchFolders.h"
#include "scan/ScanResult.h"

class Sensor;

namespace SupportFunctions {

// The body of the scan worker: tries the candidates in their order. Returns
// how the run ended: the branch it took, and the first port failure it met
// (logged once as "Port lost: {reason}").
ScanEnd findMBSettings(Sensor& sensor, const DDSearchFolders& folders = {},
                       const CandidateSet& candidates = CandidateSet::all());

}  // namespace SupportFunctions
