#pragma once
// The candidate sweep. Runs on the scan worker (scan/ScanWorker.h).

class Sensor;

namespace SupportFunctions {

// The body of the scan worker.
void findMBSettings(Sensor& sensor);

}  // namespace SupportFunctions
