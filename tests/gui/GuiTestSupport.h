#pragma once
// What the window tests share: a working folder with the example DDs, virtual
// sensors on virtual ports (instant clock), and a gate that holds the scan
// worker inside a read until the test lets it go.

#include <QString>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "GatedLine.h"
#include "HoldGate.h"
#include "link/SerialLine.h"
#include "scan/DDSearchFolders.h"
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

// Which read a gate holds: the line settings and the slave address of the
// request that the read waits for.
using HoldWhen = GatedLine::Filter;

inline HoldWhen firstRead() {
    return [](const Modbus::LineSettings&, int) { return true; };
}
inline HoldWhen lastCandidate() {
    return [](const Modbus::LineSettings& s, int slave) {
        return s.baudrate == 1200 && s.parity == Modbus::Parity::Odd && slave == 247;
    };
}

// A gate that holds the worker at the first read `when` picks, until the test
// releases it (at most one minute).
inline std::shared_ptr<HoldGate> makeGate() {
    auto gate = std::make_shared<HoldGate>(std::chrono::minutes(1));
    gate->holdAt(1);
    return gate;
}

// What a test keeps of a port that addSimPort made.
struct PortHandle {
    std::string name;
    std::shared_ptr<Sim::VirtualSensor> sensor;
};

// A virtual sensor (with the example DD of its type and firmware when
// loadDD) on a virtual port with the instant clock, until forgetPorts; with a
// gate, reads are held as `when` says until the gate is released.
PortHandle addSimPort(const std::string& name, const Sim::SensorSettings& settings, bool loadDD,
                      std::shared_ptr<HoldGate> gate = nullptr, HoldWhen when = firstRead());

// Real ports (and what the system knows of them) never show up in these tests.
void useNoRealPorts();

// Closes every connection and forgets the registered ports. Only once no
// scan worker runs any more.
void forgetPorts(const std::vector<std::string>& names);

QString comboText(const GUI::DeviceScannerApp& app);

// The window's settings (QSettings) go to `folder` instead of the user's,
// under the names the program itself uses.
void keepSettingsIn(const QString& folder);

inline constexpr int SCAN_BOUND_MS = 120'000;  // a whole instant sweep, also under sanitizers

}  // namespace GuiTest
