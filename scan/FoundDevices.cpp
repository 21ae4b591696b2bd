/*
 * Collects what the scan finds, devices and suspected address conflicts, behind one mutex that
 * every method takes, so several threads may add and read at once. Readers get copies, and each
 * conflict notes how many devices had been added before it.
 */
#include "scan/FoundDevices.h"

#include <algorithm>
#include <utility>

namespace SupportFunctions {

std::string conflictText(const AddressConflict& c) {
    std::string text = "Suspected address conflict: address " + std::to_string(c.address) + ", " +
                       std::to_string(c.baudrate) + " baud, parity " + parityLabel(c.parity) +
                       ": the replies there came garbled, as when two devices answer at once";
    if (!c.reason.empty()) text += " (" + c.reason + ")";
    return text;
}

void FoundDevices::add(ScanResult device) {
    std::lock_guard lock(mutex_);
    devices_.push_back(std::move(device));
}

void FoundDevices::addConflict(AddressConflict conflict) {
    std::lock_guard lock(mutex_);
    // Taken under the same lock as the push, so no device added concurrently can fall between the
    // count and the conflict.
    conflict.afterDevices = devices_.size();
    conflicts_.push_back(std::move(conflict));
}

bool FoundDevices::has(const std::string& device, int address) const {
    std::lock_guard lock(mutex_);
    return std::any_of(devices_.begin(), devices_.end(),
                       [&](const ScanResult& d) { return d.device == device && d.address == address; });
}

std::vector<ScanResult> FoundDevices::devices() const {
    std::lock_guard lock(mutex_);
    // A copy made under the lock; the caller iterates it without holding mutex_.
    return devices_;
}

std::vector<AddressConflict> FoundDevices::conflicts() const {
    std::lock_guard lock(mutex_);
    return conflicts_;
}

std::size_t FoundDevices::deviceCount() const {
    std::lock_guard lock(mutex_);
    return devices_.size();
}

}  // namespace SupportFunctions
