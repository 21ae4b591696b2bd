/*
 * Builds the shared fixtures for the window tests: a temporary folder seeded with the example DDs,
 * simulated ports held in one process-wide map, and redirection of port listing and QSettings away
 * from the real system. addSimPort creates each SimPort with the instant clock, its matching
 * example DD when asked, and an optional read gate. forgetPorts closes every connection before it
 * drops those ports, so it belongs after scans end.
 */
#include "GuiTestSupport.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>
#include <cstdlib>
#include <map>
#include <random>
#include <stdexcept>

#include "SimPort.h"
#include "link/Modbus.h"
#include "link/PortList.h"
#include "sim/ExampleDDs.h"
#include "ui/DeviceScannerApp.h"

namespace GuiTest {

DDWorkingFolder::DDWorkingFolder() {
    // A short name: the result message shows the DD's full path, and a label
    // wraps a word wider than itself inside the word.
    std::string pattern = (std::filesystem::temp_directory_path() / "dsg.XXXXXX").string();
    // mkdtemp replaces the six X's in place, so the buffer then holds the real folder name; on
    // failure it throws before any DD is written.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    folder_ = pattern;
    Sim::writeExampleDDs(folder_);
}

DDWorkingFolder::~DDWorkingFolder() {
    // The error_code overload keeps remove_all from throwing out of the destructor; a folder that
    // cannot be removed is left behind silently.
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
}

SupportFunctions::DDSearchFolders DDWorkingFolder::folders() const {
    SupportFunctions::DDSearchFolders f;
    f.workingDir = folder_;
    return f;
}

namespace {

std::string ddFileName(const Sim::SensorSettings& s) {
    // For example, type KRV-D1 with firmware V2.03.00 gives ModbusEngine.KRV-D1_V2.03.00.xml.
    return "ModbusEngine." + s.deviceType + "_" + s.firmwareVersion + ".xml";
}

// The ports addSimPort has made, until forgetPorts. Only the test's thread
// touches it. Never destroyed: nothing is unregistered behind a running
// worker at exit.
std::map<std::string, std::unique_ptr<SimPort>>& madePorts() {
    static auto* const ports = new std::map<std::string, std::unique_ptr<SimPort>>;
    return *ports;
}

}  // namespace

PortHandle addSimPort(const std::string& name, const Sim::SensorSettings& settings, bool loadDD,
                      std::shared_ptr<HoldGate> gate, HoldWhen when) {
    SimPort::Options options{{}, Sim::ClockMode::Instant, name, {}};
    if (loadDD) {
        const auto text = Sim::exampleDD(ddFileName(settings));
        if (!text) throw std::runtime_error("no example DD " + ddFileName(settings));
        options.dd = std::string(*text);
    }
    if (gate) options.wrap = GatedLine::wrap(std::move(gate), GatedLine::At::Read, std::move(when));
    auto& ports = madePorts();
    // Any earlier port of the same name is destroyed before the new SimPort is constructed, not
    // after.
    ports.erase(name);
    const auto& made = ports[name] = std::make_unique<SimPort>(settings, std::move(options));
    return {made->name, made->sensor};
}

void useNoRealPorts() {
    Modbus::setPortEnumerator([] { return std::vector<std::string>{}; });
    Modbus::setPortInfoEnumerator([] { return std::vector<Modbus::PortInfo>{}; });
}

void forgetPorts(const std::vector<std::string>& names) {
    Modbus::closeAllConnections();
    for (const auto& n : names) {
        // A name this map never held is taken as registered by other means, such as a direct
        // registerVirtualPort, and is unregistered directly.
        if (madePorts().erase(n) == 0) Modbus::unregisterVirtualPort(n);
    }
}

QString comboText(const GUI::DeviceScannerApp& app) { return app.comport_combo->currentText(); }

void keepSettingsIn(const QString& folder) {
    // Test mode points QStandardPaths at test locations, so paths derived from it stay out of the
    // user's own folders.
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
    QCoreApplication::setOrganizationName(QStringLiteral("Corvana Sensors AG"));
    QCoreApplication::setApplicationName(QStringLiteral("Device Scanner"));
}

}  // namespace GuiTest
