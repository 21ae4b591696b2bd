#pragma once
// The one way the tests put an in-process virtual sensor on a port: a
// VirtualSensor registered as a virtual port for the object's lifetime. The
// lines the port makes can be wrapped (a gate, a recorder, injected faults).
// Make and drop it on the test's thread while no scan worker uses the port.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "link/Modbus.h"
#include "sim/SimulatedLine.h"
#include "sim/VirtualSensor.h"

// Turns the port's line factory into one whose lines wrap the sensor's.
using LineWrap = std::function<Modbus::LineFactory(Modbus::LineFactory)>;

class SimPort {
public:
    struct Options {
        std::string dd;  // DD text the sensor answers by; empty: none
        Sim::ClockMode clock = Sim::ClockMode::Instant;
        std::string name;  // empty: a fresh name of its own
        LineWrap wrap;     // empty: the sensor's lines as they are
        // A USB-serial adapter in front of the sensor (needs the Real clock);
        // the default: none.
        Sim::AdapterModel adapter{};
    };

    explicit SimPort(Sim::SensorSettings settings, Options options)
        : sensor(std::make_shared<Sim::VirtualSensor>(std::move(settings))),
          name(options.name.empty() ? nextName() : std::move(options.name)) {
        if (!options.dd.empty()) sensor->loadDDText(options.dd);
        Modbus::LineFactory factory = Sim::lineFactory(sensor, options.clock, std::move(options.adapter));
        if (options.wrap) factory = options.wrap(std::move(factory));
        Modbus::registerVirtualPort(name, std::move(factory));
    }
    explicit SimPort(Sim::SensorSettings settings, const std::string& dd = {},
                     Sim::ClockMode clock = Sim::ClockMode::Instant)
        : SimPort(std::move(settings), Options{dd, clock, {}, {}}) {}

    // Closes every connection (one may be open on this port) and forgets the port.
    ~SimPort() {
        Modbus::closeAllConnections();
        Modbus::unregisterVirtualPort(name);
    }
    SimPort(const SimPort&) = delete;
    SimPort& operator=(const SimPort&) = delete;

    std::shared_ptr<Sim::VirtualSensor> sensor;
    const std::string name;

private:
    static std::string nextName() {
        static std::atomic<int> n{0};
        return "SIM-PORT-" + std::to_string(++n);
    }
};

// Several in-process virtual sensors on one bus (sim/Bus.h) behind one
// virtual port, for the sweep of a whole bus.
class SimBusPort {
public:
    struct Member {
        Sim::SensorSettings settings;
        std::string dd;  // DD text; empty: none
    };

    explicit SimBusPort(std::vector<Member> members, Sim::ClockMode clock = Sim::ClockMode::Instant)
        : name(nextName()) {
        for (auto& m : members) {
            auto sensor = std::make_shared<Sim::VirtualSensor>(std::move(m.settings));
            if (!m.dd.empty()) sensor->loadDDText(m.dd);
            sensors.push_back(std::move(sensor));
        }
        Modbus::registerVirtualPort(name, Sim::lineFactory(std::make_shared<const Sim::Bus>(sensors), clock));
    }
    ~SimBusPort() {
        Modbus::closeAllConnections();
        Modbus::unregisterVirtualPort(name);
    }
    SimBusPort(const SimBusPort&) = delete;
    SimBusPort& operator=(const SimBusPort&) = delete;

    std::vector<std::shared_ptr<Sim::VirtualSensor>> sensors;
    const std::string name;

private:
    static std::string nextName() {
        static std::atomic<int> n{0};
        return "SIM-BUS-" + std::to_string(++n);
    }
};
