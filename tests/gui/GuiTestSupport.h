#pragma once
// What the window tests share: a working folder with the example DDs, virtual
// sensors on virtual ports (instant clock), and a line that holds the scan
// worker inside a read until the test lets it go.

#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "link/SerialLine.h"
#include "scan/DDSearchFolders.h"
#include "sim/SimulatedLine.h"
#include "sim/VirtualSensor.h"

namespace GUI {
class DeviceScannerApp;
}

namespace GuiTest {

// A temporary folder holding the example DDs, which the window's scans take
// for the working directory's DD files, for the object's lifetime.
class DDWorkingFolder {
public:
    DDWorkingFolder();
    ~DDWorkingFolder();
    DDWorkingFolder(const DDWorkingFolder&) = delete;
    DDWorkingFolder& operator=(const DDWorkingFolder&) = delete;

    // What to pass to DeviceScannerApp and GUI::Start.
    SupportFunctions::DDSearchFolders folders() const;

private:
    std::filesystem::path folder_;
};

// Holds a worker inside SerialLine::read until opened. Opened by the
// destructor as well, so no worker stays stuck when a test fails early.
class Gate {
public:
    ~Gate() { open(); }
    void open();
    bool isOpen() const;
    // Set once a read has been held.
    std::atomic<bool> entered{false};
    // Blocks the calling (worker) thread until opened, at most one minute.
    void hold();

private:
    mutable std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

// Which read the gate holds: the line settings and the slave address of the
// request that the read waits for.
using HoldWhen = std::function<bool(const Modbus::LineSettings&, int slave)>;

inline HoldWhen firstRead() {
    return [](const Modbus::LineSettings&, int) { return true; };
}
inline HoldWhen lastCandidate() {
    return [](const Modbus::LineSettings& s, int slave) {
        return s.baudrate == 1200 && s.parity == Modbus::Parity::Odd && slave == 247;
    };
}

struct SimPort {
    std::string name;
    std::shared_ptr<Sim::VirtualSensor> sensor;
};

// A virtual sensor (with the example DD of its type and firmware when
// loadDD) on a registered virtual port with the instant clock; with a gate,
// reads are held as `when` says until the gate opens.
SimPort addSimPort(const std::string& name, const Sim::SensorSettings& settings, bool loadDD,
                   std::shared_ptr<Gate> gate = nullptr, HoldWhen when = firstRead());

// Real ports never show up in these tests.
void useNoRealPorts();

// Closes every connection and forgets the registered ports. Only once no
// scan worker runs any more.
void forgetPorts(const std::vector<std::string>& names);

QString comboText(const GUI::DeviceScannerApp& app);

inline constexpr int SCAN_BOUND_MS = 120'000;  // a whole instant sweep, also under sanitizers

}  // namespace GuiTest
