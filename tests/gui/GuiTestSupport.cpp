#include "GuiTestSupport.h"

#include <QComboBox>
#include <cstdlib>
#include <stdexcept>

#include "ForwardingLine.h"
#include "link/Modbus.h"
#include "sim/ExampleDDs.h"
#include "ui/DeviceScannerApp.h"

namespace GuiTest {

DDWorkingFolder::DDWorkingFolder() {
    // A short name: the result message shows the DD's full path, and a label
    // wraps a word wider than itself inside the word.
    std::string pattern = (std::filesystem::temp_directory_path() / "dsg.XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    folder_ = pattern;
    Sim::writeExampleDDs(folder_);
}

DDWorkingFolder::~DDWorkingFolder() {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
}

SupportFunctions::DDSearchFolders DDWorkingFolder::folders() const {
    SupportFunctions::DDSearchFolders f;
    f.workingDir = folder_;
    return f;
}

void Gate::open() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
    }
    opened_.notify_all();
}

bool Gate::isOpen() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return open_;
}

void Gate::hold() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (open_) return;
    entered.store(true);
    opened_.wait_for(lock, std::chrono::minutes(1), [this] { return open_; });
}

namespace {

class GatedLine : public ForwardingLine {
public:
    GatedLine(std::unique_ptr<Modbus::SerialLine> inner, std::shared_ptr<Gate> gate, HoldWhen when)
        : ForwardingLine(std::move(inner)), gate_(std::move(gate)), when_(std::move(when)) {}

    void configure(const Modbus::LineSettings& settings) override {
        settings_ = settings;
        ForwardingLine::configure(settings);
    }
    void write(std::span<const std::uint8_t> bytes) override {
        if (!bytes.empty()) slave_ = bytes[0];
        ForwardingLine::write(bytes);
    }
    std::size_t read(std::span<std::uint8_t> buf, Clock::time_point deadline) override {
        if (!gate_->isOpen() && when_(settings_, slave_)) gate_->hold();
        return ForwardingLine::read(buf, deadline);
    }

private:
    std::shared_ptr<Gate> gate_;
    HoldWhen when_;
    Modbus::LineSettings settings_{};
    int slave_ = -1;
};

std::string ddFileName(const Sim::SensorSettings& s) {
    return "ModbusEngine." + s.deviceType + "_" + s.firmwareVersion + ".xml";
}

}  // namespace

SimPort addSimPort(const std::string& name, const Sim::SensorSettings& settings, bool loadDD,
                   std::shared_ptr<Gate> gate, HoldWhen when) {
    auto sensor = std::make_shared<Sim::VirtualSensor>(settings);
    if (loadDD) {
        const auto text = Sim::exampleDD(ddFileName(settings));
        if (!text) throw std::runtime_error("no example DD " + ddFileName(settings));
        sensor->loadDDText(*text);
    }
    Modbus::LineFactory factory = Sim::lineFactory(sensor, Sim::ClockMode::Instant);
    if (gate) {
        factory = [inner = std::move(factory), gate,
                   when](const std::string& port) -> std::unique_ptr<Modbus::SerialLine> {
            return std::make_unique<GatedLine>(inner(port), gate, when);
        };
    }
    Modbus::registerVirtualPort(name, std::move(factory));
    return {name, sensor};
}

void useNoRealPorts() {
    Modbus::setPortEnumerator([] { return std::vector<std::string>{}; });
}

void forgetPorts(const std::vector<std::string>& names) {
    Modbus::closeAllConnections();
    for (const auto& n : names) Modbus::unregisterVirtualPort(n);
}

QString comboText(const GUI::DeviceScannerApp& app) { return app.comport_combo->currentText(); }

}  // namespace GuiTest
