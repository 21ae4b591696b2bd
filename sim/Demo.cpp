/*
 * Sets up the demo. It makes a fresh temporary folder, writes the built-in example DDs into it,
 * and registers two virtual ports. One port is backed by a single sensor on the real clock, the
 * other by a five-sensor bus on the instant clock. Every sensor is built from the built-in DD text
 * chosen by its type and version, with numbers in byte order 0. The returned DemoSession holds the
 * port names, the folder and the single sensor.
 */
#include "sim/Demo.h"

#include <random>
#include <stdexcept>
#include <system_error>

#include "link/Modbus.h"
#include "sim/Bus.h"
#include "sim/ExampleDDs.h"
#include "sim/SimulatedLine.h"
#include "sim/VirtualSensor.h"

namespace Sim {

namespace {

// The folder gets a random name of up to eight digits under the temporary directory. A taken name
// is retried, up to 100 times; any other error throws at once.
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

// A sensor answering by its built-in example DD, numbers in byte order 0
// ("3210"), strings as read.
std::shared_ptr<VirtualSensor> exampleSensor(int address, Modbus::LineSettings line,
                                             const std::string& serial, const std::string& type,
                                             const std::string& version,
                                             const std::map<std::string, std::int64_t>& accessCodes = {}) {
    SensorSettings s;
    s.accessCodes = accessCodes;
    s.address = address;
    s.line = line;
    s.serialNumber = serial;
    s.deviceType = type;
    s.firmwareVersion = version;
    s.numericOrder = 0;
    // A version of eight characters leaves no room for the "V" of the DD's name.
    const std::string ddName =
        "ModbusEngine." + type + "_" + (version.rfind('V', 0) == 0 ? "" : "V") + version + ".xml";
    const auto ddText = exampleDD(ddName);
    // A name with no built-in DD throws before any sensor is made.
    if (!ddText) throw std::runtime_error("the demo DD " + ddName + " is not built in");
    auto sensor = std::make_shared<VirtualSensor>(s);
    sensor->loadDDText(*ddText);
    return sensor;
}

// The two sensors at address 9 share their line settings, so both answer the same frames and their
// replies overlap. None of the bus sensors is given access codes.
std::shared_ptr<const Bus> demoBus() {
    using Modbus::Parity;
    return std::make_shared<const Bus>(std::vector<std::shared_ptr<VirtualSensor>>{
        exampleSensor(3, {19200, Parity::Even, 1}, "DM240513000803", "KRV-D1", "V2.03.00"),
        exampleSensor(9, {19200, Parity::Even, 1}, "DM24051300809A", "KRV-D1", "V2.03.00"),
        exampleSensor(9, {19200, Parity::Even, 1}, "DM24051300809B", "KRV-D1", "V2.03.00"),
        exampleSensor(21, {9600, Parity::Odd, 1}, "DM230211000021", "PXT-I1", "15.02.00"),
        exampleSensor(50, {19200, Parity::None, 2}, "DM220817000050", "MDX-4", "03.10.00")});
}

}  // namespace

// Only this sensor gets the access codes. The folder is made and filled before any port is
// registered, so a failure there leaves no port registered.
DemoSession startDemo(const std::map<std::string, std::int64_t>& accessCodes) {
    auto sensor = exampleSensor(50, {19200, Modbus::Parity::None, 2}, "DM240513000742", "KRV-D1", "V2.03.00",
                                accessCodes);

    DemoSession session;
    session.ddFolder = freshFolder();
    writeExampleDDs(session.ddFolder);

    // DEMO_PORT is registered before DEMO_BUS_PORT.
    Modbus::registerVirtualPort(DEMO_PORT, lineFactory(sensor, ClockMode::Real));
    session.port = DEMO_PORT;
    Modbus::registerVirtualPort(DEMO_BUS_PORT, lineFactory(demoBus(), ClockMode::Instant));
    session.busPort = DEMO_BUS_PORT;
    session.sensor = std::move(sensor);
    return session;
}

}  // namespace Sim
