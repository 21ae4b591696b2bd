// Finding a COM port's FTDI latency timer in the registry, over a fake
// registry with the driver's layout: the search is pure, so every platform
// checks it.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "link/AdapterLatency.h"
#include "link/FtdiRegistry.h"

namespace {

using Modbus::AdapterLatency;
using Modbus::LatencySource;
using std::chrono::milliseconds;

// Absent, REG_SZ or REG_DWORD.
using Value = std::variant<std::monostate, std::string, std::uint32_t>;

// Written out rather than taken from the header, so that a wrong key there shows.
const std::string bus = "SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS";

// One instance key of one device, as the driver writes it.
struct Instance {
    // Device and instance are the two key levels under FTDIBUS. A portName or latencyTimer left as
    // monostate is not written at all, which is how a case leaves a value out.
    std::string device, instance;
    Value portName, latencyTimer;
};

// An in-memory RegistryView. keys_ holds every key path together with all its ancestors, and
// values_ maps a (key, value name) pair to a typed value. The readers return nullopt both when a
// value is absent and when it has the other type, so a case can plant a REG_SZ where a REG_DWORD
// is read.
class FakeRegistry final : public Modbus::RegistryView {
public:
    // Each instance gets its Device Parameters key even when both values are absent, so the search
    // can meet a key that holds nothing.
    explicit FakeRegistry(const std::vector<Instance>& instances) {
        for (const auto& i : instances) {
            const std::string parameters = bus + "\\" + i.device + "\\" + i.instance + "\\Device Parameters";
            addKey(parameters);
            // Only present values are stored; an absent one makes both readers return nullopt.
            if (!std::holds_alternative<std::monostate>(i.portName))
                values_[{parameters, "PortName"}] = i.portName;
            if (!std::holds_alternative<std::monostate>(i.latencyTimer)) {
                values_[{parameters, "LatencyTimer"}] = i.latencyTimer;
            }
        }
    }

    // Returns only direct children: a stored key must start with key plus a backslash and have no
    // further backslash after that prefix. For the FTDIBUS key this yields the device names but
    // not "device\\0000". Because keys_ is a std::set, the names come back sorted, not in the
    // order the case listed them.
    std::vector<std::string> subkeys(const std::string& key) const override {
        std::vector<std::string> names;
        const std::string prefix = key + "\\";
        for (const auto& k : keys_) {
            // rfind(prefix, 0) == 0 is a starts-with test.
            if (k.rfind(prefix, 0) == 0 && k.find('\\', prefix.size()) == std::string::npos) {
                names.push_back(k.substr(prefix.size()));
            }
        }
        return names;
    }
    std::optional<std::string> readString(const std::string& key, const std::string& value) const override {
        return read<std::string>(key, value);
    }
    std::optional<std::uint32_t> readDword(const std::string& key, const std::string& value) const override {
        return read<std::uint32_t>(key, value);
    }

private:
    // Inserts every prefix that ends before a backslash, then the key itself. This makes parents
    // such as "SYSTEM" and "SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS" exist, so subkeys can walk
    // down to the instance from any level.
    void addKey(const std::string& key) {
        for (std::size_t at = key.find('\\'); at != std::string::npos; at = key.find('\\', at + 1)) {
            keys_.insert(key.substr(0, at));
        }
        keys_.insert(key);
    }
    template <typename T>
    std::optional<T> read(const std::string& key, const std::string& value) const {
        const auto it = values_.find({key, value});
        // A type mismatch reads as absent. For example, a LatencyTimer stored as the string "2"
        // makes readDword return nullopt, as "LatencyTimer of the wrong type" expects.
        if (it == values_.end() || !std::holds_alternative<T>(it->second)) return std::nullopt;
        return std::get<T>(it->second);
    }

    std::set<std::string> keys_;
    std::map<std::pair<std::string, std::string>, Value> values_;
};

// The expected where of a found timer: HKLM, the full instance key, and the value name
// LatencyTimer.
std::string timerPath(const std::string& device, const std::string& instance) {
    return "HKLM\\" + bus + "\\" + device + "\\" + instance + "\\Device Parameters\\LatencyTimer";
}

const std::string devA = "VID_0403+PID_6001+A10KD3QE";
const std::string devB = "VID_0403+PID_6015+DQ00ABCD";

TEST(FtdiRegistry, FindsTheInstanceThatNamesThePort) {
    // What is found: the timer, and the device and instance it was read in.
    struct Found {
        int ms;
        std::string device, instance;
    };
    struct Case {
        const char* name;
        std::string port;
        Found found;
        std::vector<Instance> registry;
    };
    // COM3 in devA with 16 ms and COM5 in devB with 2 ms, so each port's timer and key are told
    // apart.
    const std::vector<Instance> twoDevices{{devA, "0000", "COM3", 16u}, {devB, "0000", "COM5", 2u}};
    const Case cases[] = {
        {"in the second device", "COM5", {2, devB, "0000"}, twoDevices},
        {"in the first device", "COM3", {16, devA, "0000"}, twoDevices},
        {"the user's name in lower case", "com5", {4, devA, "0000"}, {{devA, "0000", "COM5", 4u}}},
        {"the driver's name in lower case", "COM5", {4, devA, "0000"}, {{devA, "0000", "com5", 4u}}},
        {"the device namespace prefix", "\\\\.\\COM12", {1, devA, "0000"}, {{devA, "0000", "COM12", 1u}}},
        {"the prefix and lower case", "\\\\.\\com12", {1, devA, "0000"}, {{devA, "0000", "COM12", 1u}}},
        // A name that begins like the port is another port.
        {"COM1 is not COM12",
         "COM1",
         {16, devB, "0000"},
         {{devA, "0000", "COM12", 1u}, {devB, "0000", "COM1", 16u}}},
        {"COM12 is not COM1",
         "COM12",
         {1, devA, "0000"},
         {{devB, "0000", "COM1", 16u}, {devA, "0000", "COM12", 1u}}},
        // A reinstalled driver adds an instance; each names its own port.
        {"the second instance",
         "COM5",
         {8, devA, "0001"},
         {{devA, "0000", "COM3", 16u}, {devA, "0001", "COM5", 8u}}},
        // A stale instance of an unplugged adapter with the same name: the
        // larger timer is the safe one, in either order.
        {"two instances name the port, larger second",
         "COM5",
         {16, devA, "0001"},
         {{devA, "0000", "COM5", 2u}, {devA, "0001", "COM5", 16u}}},
        {"two instances name the port, larger first",
         "COM5",
         {16, devA, "0000"},
         {{devA, "0000", "COM5", 16u}, {devB, "0000", "COM5", 2u}}},
        {"a PortName of the wrong type is skipped",
         "COM5",
         {2, devB, "0000"},
         {{devA, "0000", 5u, 16u}, {devB, "0000", "COM5", 2u}}},
        {"the timer's limits: 0", "COM5", {0, devA, "0000"}, {{devA, "0000", "COM5", 0u}}},
        {"the timer's limits: 255", "COM5", {255, devA, "0000"}, {{devA, "0000", "COM5", 255u}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The FakeRegistry temporary lives until the end of the full expression, so it outlasts
        // the call.
        const auto latency = Modbus::ftdiRegistryLatency(FakeRegistry(c.registry), c.port);
        ASSERT_TRUE(latency);
        // A timer found in the registry never reports the low-latency flag as set by the tuning,
        // so the last field is false in every case.
        EXPECT_EQ(*latency, (AdapterLatency{milliseconds(c.found.ms), LatencySource::Registry,
                                            timerPath(c.found.device, c.found.instance), false}));
    }
}

TEST(FtdiRegistry, NothingWhereNoInstanceGivesAUsableTimerForThePort) {
    struct Case {
        const char* name;
        std::vector<Instance> registry;
        std::string port;
    };
    const Case cases[] = {
        {"no FTDIBUS key (no FTDI driver)", {}, "COM5"},
        {"no instance names the port", {{devA, "0000", "COM3", 16u}, {devB, "0000", "COM50", 16u}}, "COM5"},
        {"PortName of the wrong type", {{devA, "0000", 5u, 16u}}, "COM5"},
        {"no PortName", {{devA, "0000", {}, 16u}}, "COM5"},
        {"LatencyTimer of the wrong type", {{devA, "0000", "COM5", "2"}}, "COM5"},
        {"no LatencyTimer", {{devA, "0000", "COM5", {}}}, "COM5"},
        {"LatencyTimer out of range", {{devA, "0000", "COM5", 256u}}, "COM5"},
        {"LatencyTimer far out of range", {{devA, "0000", "COM5", 0xFFFFFFFFu}}, "COM5"},
        {"an empty port name", {{devA, "0000", "", 16u}}, ""},
        {"only the prefix", {{devA, "0000", "", 16u}}, "\\\\.\\"},
        // The prefix belongs in front only.
        {"the prefix elsewhere", {{devA, "0000", "COM5", 16u}}, "COM5\\\\.\\"},
        {"a Linux device", {{devA, "0000", "COM5", 16u}}, "/dev/ttyUSB0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // nullopt, not a zero timer: 0 ms is a valid result in the limits case above.
        EXPECT_EQ(Modbus::ftdiRegistryLatency(FakeRegistry(c.registry), c.port), std::nullopt);
    }
}

}  // namespace
