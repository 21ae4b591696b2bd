#include "sim/Demo.h"

#include <random>
#include <stdexcept>
#include <system_error>

#include "link/Modbus.h"
#include "sim/ExampleDDs.h"
#include "sim/SimulatedLine.h"
#include "sim/VirtualSensor.h"

namespace Sim {

namespace {

std::filesystem::path freshFolder() {
    std::error_code ec;
    const auto base = std::filesystem::temp_directory_path(ec);
    if (ec) throw std::runtime_error("cannot find a temporary folder: " + ec.message());
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto folder = base / ("devicescanner-demo-" + std::to_string(random() % 100'000'000));
        // create_directory is false (without error) when the name is taken.
        if (std::filesystem::create_directory(folder, ec)) return folder;
        if (ec) throw std::runtime_error("cannot make " + folder.string() + ": " + ec.message());
    }
    throw std::runtime_error("cannot make a fresh folder in " + base.string());
}

}  // namespace

DemoSession startDemo() {
    SensorSettings s;
    s.address = 50;
    s.line = {19200, Modbus::Parity::None, 2};
    s.serialNumber = "DM240513000742";
    s.deviceType = "KRV-D1";
    s.firmwareVersion = "V2.03.00";
    s.stringOrder = 3;
    s.numericOrder = 0;
    const std::string ddName = "ModbusEngine.KRV-D1_V2.03.00.xml";
    const auto ddText = exampleDD(ddName);
    if (!ddText) throw std::runtime_error("the demo DD " + ddName + " is not built in");

    auto sensor = std::make_shared<VirtualSensor>(s);
    sensor->loadDDText(*ddText);

    DemoSession session;
    session.ddFolder = freshFolder();
    writeExampleDDs(session.ddFolder);

    Modbus::registerVirtualPort(DEMO_PORT, lineFactory(sensor, ClockMode::Real));
    session.port = DEMO_PORT;
    session.sensor = std::move(sensor);
    return session;
}

}  // namespace Sim
