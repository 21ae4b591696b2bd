// virtual-sensor: simulated sensors on a Linux pseudo-terminal, for tests,
// demos and bench work: one, or several sharing the terminal as they would
// share one RS-485 bus. Prints the terminal's path as its first line, then
// serves until SIGINT or SIGTERM.

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "sim/Bus.h"
#include "sim/ExampleDDs.h"
#include "sim/PtyServer.h"
#include "sim/VirtualSensor.h"

namespace {

// Printed by --help exactly as laid out, since it is a raw string; it ends on the "Built-in
// example DDs:" heading, and main prints the example file names after it.
constexpr const char* kUsage = R"(Usage: virtual-sensor [SENSOR OPTION]... [--next-sensor SENSOR OPTION...]...
                      [--adapter-latency MS]
Serves simulated Modbus RTU sensors on a pseudo-terminal. Prints the
terminal's path (/dev/pts/N) as the first line once it is ready, then answers
until SIGINT or SIGTERM. A sensor answers only at its own baud rate and parity
and at its own address; stop bits need not match.

Several sensors share the terminal as they would share one RS-485 bus: every
sensor hears every request. --next-sensor ends the options of one sensor and
starts the next, which begins from the defaults again, and needs at least one
sensor option of its own. Two sensors at the same address, baud rate and
parity are allowed: both answer, and their replies collide into one garbled
frame, as in an address conflict. For example, two sensors at different
settings:

  virtual-sensor --address 3 --serial VS0000000000A3 \
                 --next-sensor --address 9 --baud 9600 --parity N --serial VS0000000000B9

Sensor options (each applies to the sensor being described):
  --address N           slave address, 1-247 (default 1)
  --baud N              baud rate (default 19200)
  --parity E|N|O        parity (default E)
  --stopbits 1|2        stop bits (default 1)
  --type TEXT           device type name at register 7262, up to 16 characters
                        (default KRV-D1)
  --version TEXT        firmware version at register 7276, up to 8 characters
                        (default V2.03.00)
  --serial TEXT         serial number at register 101, up to 14 characters
                        (default VS000000000001)
  --dd FILE             DD whose parameters make up the register map; FILE may
                        also be the file name of a built-in example DD.
                        Default: the built-in example for the type and version
                        (ModbusEngine.{type}_{version}.xml), if there is one
  --string-order 0-3    how strings are packed: 3 as read, 2 characters of each
                        register swapped, 1 each group of four reversed,
                        0 the registers of each group exchanged (default 3)
  --numeric-order 0-3   byte-order code of 32-bit values: 0 "3210", 1 "0123",
                        2 "2301", 3 "1032" (default 3)
  --set ID=VALUE        sets a parameter, by identifier or name (repeatable)
  --access-code LEVEL=CODE
                        gives the sensor access levels: LEVEL is Service or
                        Maintenance, CODE a whole number (repeatable, once per
                        level). The sensor starts at User; writing a level's
                        code to the DD's access-code parameter enters that
                        level (its Access Level parameter shows it), a wrong
                        code is refused with exception 3 and changes nothing,
                        and the access-code parameter always reads 0. A write
                        to a parameter whose WriteLevel is Service or
                        Maintenance is refused with exception 1 unless the
                        sensor is in that level or a higher one (User, Service,
                        Maintenance). Without it, every write is taken.
                        devicescanner-cli's 'service' and 'maintenance' send the
                        codes of DEVICESCANNER_SERVICE_CODE and
                        DEVICESCANNER_MAINTENANCE_CODE
  --turnaround-ms N     delay before a reply, in milliseconds (default 2)
  --next-sensor         starts the next sensor on the same terminal

Options of the line (once, anywhere):
  --adapter-latency MS  answers as through a USB-serial adapter whose latency
                        timer runs out every MS milliseconds, 0-255, at a
                        random phase (default 0: no adapter). A reply shorter
                        than 62 bytes is held until the timer's next tick after
                        it is complete; a longer one passes on 62 bytes at a
                        time as they arrive, and the rest at the next tick
  --help                shows this text

Built-in example DDs:
)";

// Carries a message through what(); main catches it together with every other std::exception from
// parsing and building, so all of them exit with status 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The whole text must be one decimal number within [lo, hi]: "12ms" fails because from_chars stops
// at 'm' and end falls short of the text's end, a value beyond int fails with result_out_of_range,
// and "-3" parses but fails the lo check wherever lo is above it.
int wholeNumber(const std::string& option, const std::string& text, int lo, int hi) {
    int v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || v < lo || v > hi)
        throw UsageError(option + " takes a whole number from " + std::to_string(lo) + " to " +
                         std::to_string(hi) + ", not \"" + text + "\"");
    return v;
}

// Each byte goes through unsigned char first, because std::tolower on a negative char value is
// undefined.
std::string lowered(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// One sensor as the command line describes it.
struct SensorOptions {
    // Starts at the SensorSettings defaults and takes every sensor option given for this sensor,
    // in command-line order.
    Sim::SensorSettings settings;
    // Unset: build looks for a built-in example named after the device type and firmware version.
    std::optional<std::string> dd;
    // Identifier and value texts in command-line order, applied only after the DD is loaded.
    std::vector<std::pair<std::string, std::string>> values;
    bool described = false;  // at least one sensor option given
};

struct Options {
    // One sensor exists from the start so that options before any --next-sensor describe it.
    std::vector<SensorOptions> sensors = std::vector<SensorOptions>(1);  // the first one, at the defaults
    std::optional<std::chrono::milliseconds> adapterLatency;
    bool help = false;
};

// Sensor options go to the last sensor in the list; --help only sets the flag and parsing goes on,
// so a bad option after --help still ends in an error.
Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help") {
            o.help = true;
            continue;
        }
        // Takes the next argument as the value and advances i so the loop skips it; the value is
        // taken even when it starts with "--".
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw UsageError(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--adapter-latency") {
            // One adapter stands in front of the whole line.
            if (o.adapterLatency)
                throw UsageError("--adapter-latency is an option of the line: give it once");
            // The range the common adapters' timers take.
            o.adapterLatency = std::chrono::milliseconds(wholeNumber(arg, value(), 0, 255));
            continue;
        }
        // Only a second or later sensor must be described: "--next-sensor --address 3" leaves
        // sensor 1 at the defaults and is accepted.
        if (arg == "--next-sensor") {
            // An empty description is most likely a command line cut short; a
            // sensor at the defaults is still described by one of them (--address 1).
            if (!o.sensors.back().described && o.sensors.size() > 1)
                throw UsageError(
                    "--next-sensor follows a --next-sensor without options of the sensor it started");
            o.sensors.emplace_back();
            continue;
        }
        SensorOptions& sensor = o.sensors.back();
        Sim::SensorSettings& s = sensor.settings;
        // Set before the option is recognised; an unknown option throws below, so this never
        // leaves a sensor marked by mistake.
        sensor.described = true;
        if (arg == "--address") {
            s.address = wholeNumber(arg, value(), 1, 247);
        } else if (arg == "--baud") {
            // Only bounded here; whether the line can run at that rate is left to the code that
            // opens it.
            s.line.baudrate = wholeNumber(arg, value(), 1, 4'000'000);
        } else if (arg == "--parity") {
            const std::string p = value();
            if (p == "E")
                s.line.parity = Modbus::Parity::Even;
            else if (p == "N")
                s.line.parity = Modbus::Parity::None;
            else if (p == "O")
                s.line.parity = Modbus::Parity::Odd;
            else
                throw UsageError("--parity takes E, N or O, not \"" + p + "\"");
        } else if (arg == "--stopbits") {
            s.line.stopbits = wholeNumber(arg, value(), 1, 2);
        } else if (arg == "--type") {
            // Lengths are not checked here; the VirtualSensor constructor throws for a string
            // longer than its registers, and buildBus reports that with the sensor's prefix.
            s.deviceType = value();
        } else if (arg == "--version") {
            s.firmwareVersion = value();
        } else if (arg == "--serial") {
            s.serialNumber = value();
        } else if (arg == "--dd") {
            sensor.dd = value();
        } else if (arg == "--string-order") {
            s.stringOrder = wholeNumber(arg, value(), 0, 3);
        } else if (arg == "--numeric-order") {
            s.numericOrder = wholeNumber(arg, value(), 0, 3);
        } else if (arg == "--set") {
            const std::string assignment = value();
            const auto eq = assignment.find('=');
            // Refuses a missing '=' or an empty identifier; an empty value ("Gain=") passes and is
            // left to setValue to accept or refuse.
            if (eq == std::string::npos || eq == 0)
                throw UsageError("--set takes IDENTIFIER=VALUE, not \"" + assignment + "\"");
            sensor.values.emplace_back(assignment.substr(0, eq), assignment.substr(eq + 1));
        } else if (arg == "--access-code") {
            const std::string assignment = value();
            const auto eq = assignment.find('=');
            // With no '=', std::min makes substr take the whole text, which matches neither level
            // and is refused below; the match ignores case, so "SERVICE=1234" gives "Service".
            const std::string level = lowered(assignment.substr(0, std::min(eq, assignment.size())));
            const char* canonical = level == "service"       ? "Service"
                                    : level == "maintenance" ? "Maintenance"
                                                             : nullptr;
            std::int64_t code = 0;
            // Points just past '=', or at the end when there is none, so "Service=" gives first ==
            // last and is refused; from_chars also takes a negative code within int64.
            const char* first = assignment.data() + (eq == std::string::npos ? assignment.size() : eq + 1);
            const char* last = assignment.data() + assignment.size();
            const auto [end, ec] = std::from_chars(first, last, code);
            if (eq == std::string::npos || canonical == nullptr || first == last || ec != std::errc() ||
                end != last)
                throw UsageError(
                    "--access-code takes Service=CODE or Maintenance=CODE with a whole number, not \"" +
                    assignment + "\"");
            // emplace returns false only for a second code of the same level; two levels may still
            // share one code.
            if (!s.accessCodes.emplace(canonical, code).second)
                throw UsageError(std::string("--access-code gives ") + canonical + " a second code");
        } else if (arg == "--turnaround-ms") {
            // Up to 60 seconds, in whole milliseconds.
            s.turnaround = std::chrono::milliseconds(wholeNumber(arg, value(), 0, 60'000));
        } else {
            throw UsageError("unknown option \"" + arg + "\"");
        }
    }
    // A trailing --next-sensor would add a sensor at the defaults that nobody described.
    if (o.sensors.size() > 1 && !o.sensors.back().described)
        throw UsageError("the last --next-sensor is followed by no options of the sensor it starts");
    return o;
}

// A DD named on the command line: a file, or else a built-in example.
void loadNamedDD(const std::string& name, Sim::VirtualSensor& sensor) {
    // An existing path wins over a built-in example of the same name.
    if (std::filesystem::exists(name)) {
        sensor.loadDD(name);
        return;
    }
    if (const auto text = Sim::exampleDD(name)) {
        sensor.loadDDText(*text);
        return;
    }
    throw UsageError("no DD file \"" + name + "\" and no built-in example of that name");
}

// The order matters: the constructor checks the settings, loading a DD replaces the registers and
// drops any values set before, and only then are the --set values applied so that they survive.
std::shared_ptr<Sim::VirtualSensor> build(const SensorOptions& o, const std::string& who) {
    auto sensor = std::make_shared<Sim::VirtualSensor>(o.settings);
    if (o.dd) {
        loadNamedDD(*o.dd, *sensor);
    } else {
        const std::string& v = o.settings.firmwareVersion;
        const std::string base = "ModbusEngine." + o.settings.deviceType + "_";
        std::optional<std::string_view> text = Sim::exampleDD(base + v + ".xml");
        // Retries with a leading 'V': type KRV-D1 and version "02.03.00" try
        // "ModbusEngine.KRV-D1_02.03.00.xml" first, then "ModbusEngine.KRV-D1_V02.03.00.xml".
        if (!text && (v.empty() || v.front() != 'V')) text = Sim::exampleDD(base + "V" + v + ".xml");
        if (text)
            sensor->loadDDText(*text);
        else
            std::cerr << "virtual-sensor: " << who << "no built-in DD for " << o.settings.deviceType << " "
                      << v << "; serving the identity registers only\n";
    }
    // setValue finds by identifier, then name, parses the text as the parameter's type and throws
    // std::invalid_argument for an unknown parameter or a value that does not convert or fit;
    // without a DD only the identity registers are mapped.
    for (const auto& [key, text] : o.values) sensor->setValue(key, text);
    return sensor;
}

// All sensors on one bus. With several, each message names its sensor.
std::shared_ptr<const Sim::Bus> buildBus(const Options& o) {
    std::vector<std::shared_ptr<Sim::VirtualSensor>> sensors;
    for (std::size_t i = 0; i < o.sensors.size(); ++i) {
        // Empty for a single sensor, "sensor 2: " for the second of several, so each message names
        // its sensor only when there is a choice.
        const std::string who = o.sensors.size() > 1 ? "sensor " + std::to_string(i + 1) + ": " : "";
        try {
            sensors.push_back(build(o.sensors[i], who));
        } catch (const std::exception& e) {
            // Any failure while building, such as settings the constructor refuses or a DD that
            // cannot be read, becomes a usage error with the sensor's prefix.
            throw UsageError(who + e.what());
        }
    }
    // Built once and shared read-only with the server.
    return std::make_shared<const Sim::Bus>(std::move(sensors));
}

}  // namespace

// Exit status: 0 after --help or a stop signal, 2 for a bad command line or sensor, 1 when
// watching signals or serving fails.
int main(int argc, char** argv) {
    Options options;
    std::shared_ptr<const Sim::Bus> bus;
    try {
        // Parsing and building share one handler, so a bad DD also ends with the hint to try
        // --help.
        options = parse(argc, argv);
        if (options.help) {
            std::cout << kUsage;
            for (const auto& dd : Sim::exampleDDs()) std::cout << "  " << dd.fileName << "\n";
            return 0;
        }
        bus = buildBus(options);
    } catch (const std::exception& e) {
        std::cerr << "virtual-sensor: " << e.what() << "\nTry 'virtual-sensor --help'.\n";
        return 2;
    }

    // Signals arrive through a descriptor that serve() waits on, so a stop
    // request can never slip in between a check and the wait.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Blocked signals stay pending instead of taking their default action of ending the process,
    // and so become readable on the signalfd; threads started later inherit this mask.
    if (sigprocmask(SIG_BLOCK, &stopSignals, nullptr) != 0) {
        std::perror("virtual-sensor: cannot block SIGINT/SIGTERM");
        return 1;
    }
    // SFD_CLOEXEC keeps the descriptor from passing into programs started with exec.
    const int stopFd = signalfd(-1, &stopSignals, SFD_CLOEXEC);
    if (stopFd < 0) {
        std::perror("virtual-sensor: cannot watch SIGINT/SIGTERM");
        return 1;
    }

    try {
        // Without --adapter-latency the latency is 0 ms, which the usage text defines as no
        // adapter.
        Sim::PtyServer server(bus, options.adapterLatency.value_or(std::chrono::milliseconds(0)));
        // std::endl flushes, so a script reading the first line gets the path at once even when
        // stdout is a pipe.
        std::cout << server.path() << std::endl;
        // Returns once the stop descriptor shows SIGINT or SIGTERM.
        server.serve(stopFd);
    } catch (const std::exception& e) {
        // The descriptor is closed on this path as well as after a normal stop.
        std::cerr << "virtual-sensor: " << e.what() << "\n";
        ::close(stopFd);
        return 1;
    }
    ::close(stopFd);
    return 0;
}
