#pragma once
// What a sweep of the whole bus has found so far: every device that answered
// (each once, with the fields of a single scan's result) and every place
// where replies came garbled as from two devices at one address. The worker
// adds while it sweeps; the controller reads copies at any time, so the
// window can list devices as they are found and a stopped sweep can report
// what it has.
//
// Thread safety: every member function may be called from any thread.

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "scan/ScanResult.h"

namespace SupportFunctions {

// Replies at one address and setting that never came clean.
struct AddressConflict {
    int address = 0;
    int baudrate = 0;
    std::string parity;  // "E", "N", "O"
    std::string reason;  // the last failure, e.g. the link's CRC message
    // Devices listed before it (set by FoundDevices::addConflict): where it
    // falls among them in the order of the sweep.
    std::size_t afterDevices = 0;
};

// "Suspected address conflict: address 5, 19200 baud, parity Even (...)"
std::string conflictText(const AddressConflict& conflict);

class FoundDevices {
public:
    // Each device is one found at a candidate (outcome Found or NoDD).
    void add(ScanResult device);
    void addConflict(AddressConflict conflict);

    // True when a device of this serial number (as the result shows it) at
    // this address is in the list: the same device answering again at
    // another candidate of the sweep.
    bool has(const std::string& device, int address) const;

    std::vector<ScanResult> devices() const;
    std::vector<AddressConflict> conflicts() const;
    std::size_t deviceCount() const;

private:
    mutable std::mutex mutex_;
    std::vector<ScanResult> devices_;
    std::vector<AddressConflict> conflicts_;
};

}  // namespace SupportFunctions
