// devicescanner-cli: the window's scan without a window, and the sensor
// operations on the sensor a scan found.
//
//   devicescanner-cli ports [--json]
//   devicescanner-cli scan PORT|--demo [--json] [--quiet] [--baud ..] [--parity ..] [--address ..]
//   devicescanner-cli read|write|backup|review|restore|report|service|maintenance ...
//
// The log goes to standard error, the result to standard output.

#include <CLI/CLI.hpp>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/Console.h"
#include "cli/ExitStatus.h"
#include "cli/LogEscaping.h"
#include "cli/PortsReport.h"
#include "cli/ScanOptions.h"
#include "cli/ScanReport.h"
#include "cli/SensorCli.h"
#include "cli/StatusLine.h"
#include "link/AsioSerialLine.h"
#include "link/Modbus.h"
#include "link/PortList.h"
#include "log/DebugLogger.h"
#include "log/Log.h"
#include "text/Utf8Path.h"
#include "scan/DDSearchFolders.h"
#include "scan/FoundDevices.h"
#include "scan/ScanResult.h"
#include "scan/ScanWorker.h"
#include "sensor/AccessCodes.h"
#include "sensor/ClassDefinition.h"
#include "service/LastFound.h"
#include "sim/Demo.h"

namespace {

using Cli::EXIT_INTERRUPTED;
using Cli::EXIT_NOT_FOUND;
using Cli::EXIT_USAGE;

using SupportFunctions::DDSearchFolders;

// How long an interrupted scan may take to reach its next poll: one candidate
// at 1200 baud plus DD matching and framing reads.
constexpr std::chrono::seconds STOP_BOUND{30};
// How often the main thread wakes while the worker runs, to check for Ctrl-C and to redraw the
// progress line, which is about ten times a second.
constexpr std::chrono::milliseconds POLL_PERIOD{100};

// Printed for --help and after every argument error. The scan's --help footer reuses the text from
// "Output:" on, so that heading has to stay in this text.
const char* const USAGE =
    "Usage:\n"
    "  devicescanner-cli ports [--json]\n"
    "      List the serial ports, one a line: the device name (what scan takes), then what\n"
    "      the port is (\"USB Serial Port\", \"FTDI FT232R USB UART\") where that is known.\n"
    "      --json prints one JSON array instead: per port {\"name\",\"description\",\n"
    "      \"manufacturer\",\"serial_number\",\"by_id\"}, empty strings where unknown.\n"
    "  devicescanner-cli scan PORT [--all] [--json] [--quiet] [--baud B] [--parity P] [--address A]\n"
    "                         [--adapter-latency MS] [--try-first last|FILE]\n"
    "      Find the Modbus RTU settings of the sensor on PORT: 8 baud rates x 3 parities x\n"
    "      addresses 1-247, one stop bit, then the DD (ModbusEngine.{type}_{version}.xml from\n"
    "      the DD folder or the directory the program was started in), numeric byte order\n"
    "      and framing.\n"
    "      --baud, --parity and --address try only part of the sweep, in the same order and\n"
    "      with the same timeouts: a value, a list (9600,19200) or, for baud rates and\n"
    "      addresses, a range (1-10). Baud rates: 19200, 115200, 38400, 57600, 9600, 4800,\n"
    "      2400, 1200; parities: E, N, O.\n"
    "      At a terminal a progress line stays below the log; --quiet shows only it and the\n"
    "      result.\n"
    "      --adapter-latency MS: a USB-serial adapter holds a reply for up to its latency\n"
    "      timer (16 ms by default on the common chips). Where the system shows it (Linux\n"
    "      sysfs, the Windows driver's registry value) it is found and added to every reply\n"
    "      timeout; give it here for adapters whose latency cannot be read.\n"
    "      --try-first last|FILE: before the sweep, try the settings last found on PORT\n"
    "      (every scan that finds a sensor remembers them: DEVICESCANNER_LAST_FOUND, else\n"
    "      devicescanner/last-found.json in $XDG_CONFIG_HOME, ~/.config or %APPDATA%), or those\n"
    "      of a saved 'scan --json' FILE (of 'scan --all --json': each device's); one candidate\n"
    "      each, counted with the rest.\n"
    "      --all: every device on the bus (RS-485 multi-drop). After each find the sweep\n"
    "      goes on to its last candidate; each device is listed once, in a block of its own\n"
    "      (\"Device 1 of 2\"), and replies that stay garbled at one address and setting\n"
    "      are listed as a suspected address conflict. Ctrl-C stops the sweep and the\n"
    "      devices found so far are listed.\n"
    "  devicescanner-cli scan --demo [--all] [--json]\n"
    "      The same scan against the built-in virtual sensor (about 10-15 s); with --all\n"
    "      against the built-in virtual bus (three devices and an address conflict, answering\n"
    "      without line delays, so the whole sweep takes a moment).\n"
    "  devicescanner-cli read|write|backup|review|restore|service|maintenance ...\n"
    "      Sensor operations on the sensor a scan found; 'devicescanner-cli COMMAND --help'.\n"
    "      write and restore journal each write as it happens (JSON Lines): the file\n"
    "      DEVICESCANNER_JOURNAL names, else devicescanner/journal.jsonl in the user's data\n"
    "      folder ($XDG_DATA_HOME or ~/.local/share; %LOCALAPPDATA% on Windows).\n"
    "  devicescanner-cli report (--settings FILE | --port ...) -o FILE [--format csv|html]\n"
    "                           [--backup BACKUP] [--force]\n"
    "      A commissioning report of the sensor: identity, link settings, DD, every\n"
    "      parameter's value (access codes withheld) and the differences from BACKUP.\n"
    "  devicescanner-cli compare FILE OTHER [--json]\n"
    "      The parameters whose values differ between two backup files (no sensor needed).\n"
    "  devicescanner-cli --help\n"
    "      This text; 'devicescanner-cli scan --help' for the scan's options alone.\n"
    "\n"
    "Output: the scan log on standard error; on standard output the result lines\n"
    "(Found Device, Comport, Address, Baudrate, Parity, StopBits, ByteOrder,\n"
    "String ByteOrder) and the result message, or \"Error - the device was not found\",\n"
    "or \"Error - the port was lost: REASON\" when the port failed during the scan\n"
    "(unplugged) and the sensor was not found.\n"
    "--json prints one JSON object on one line instead:\n"
    "  {\"outcome\":\"found\"|\"no_dd\"|\"not_found\"|\"port_lost\",\"candidates\":N,\n"
    "   \"device\":...,\"comport\":...,\"address\":...,\"baudrate\":...,\n"
    "   \"parity\":\"E\"|\"N\"|\"O\",\"stopbits\":1|2|text,"
    "\"byteorder\":0-3,\"string_byteorder\":...,\n"
    "   \"dd\":path|null,\"message\":...}\n"
    "  (for not_found only outcome, candidates and comport are set, the rest is null;\n"
    "  port_lost is the same with the port's failure as message).\n"
    "With --all: {\"outcome\":\"found\"|\"not_found\"|\"port_lost\"|\"stopped\",\"candidates\":N,\n"
    "  \"comport\":...,\"message\":null|failure,\"devices\":[one object as above per device],\n"
    "  \"conflicts\":[{\"address\",\"baudrate\",\"parity\",\"reason\"}]}.\n"
    "\n"
    "Exit status: 0 found with a DD, 3 the sensor answered but no DD matched,\n"
    "1 not found, 2 bad arguments or a port that cannot be opened,\n"
    "4 the port was lost during the scan and the sensor was not found,\n"
    "130 interrupted (Ctrl-C stops the scan before its next candidate).\n"
    "With --all: 0 when at least one device was found (also when stopped), otherwise as above.\n";

// Handed to the interrupt handler in runScan. Only the poll loop reads it, and nothing sets it
// back to false.
std::atomic<bool> interrupted{false};

// Prints the reason and then the full usage text on standard error, and always returns EXIT_USAGE,
// so every argument problem ends with the same status.
int usageError(const std::string& why) {
    std::cerr << "devicescanner-cli: " << why << "\n\n" << USAGE;
    return EXIT_USAGE;
}

// Filled by parseArguments and read by runScan. candidates starts as the whole sweep; --baud,
// --parity and --address narrow it, and the --try-first settings are appended to its first list.
struct ScanArgs {
    std::string port;
    bool demo = false;
    bool json = false;
    bool quiet = false;
    bool all = false;  // every device on the bus
    std::optional<int> adapterLatencyMs;
    SupportFunctions::CandidateSet candidates = SupportFunctions::CandidateSet::all();
};

// An exception from listing or describing the ports is printed and returns EXIT_NOT_FOUND, not the
// usage status; when nothing throws, the result is 0 whatever the list holds.
int listPorts(bool json) {
    try {
        const auto ports = Modbus::describePorts(Modbus::getComport());
        std::cout << (json ? Cli::renderPortsJson(ports) : Cli::renderPortsText(ports));
        std::cout.flush();
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "Error getting comports: " << e.what() << '\n';
        return EXIT_NOT_FOUND;
    }
}

// Opens and closes the port once, so that a port that cannot be opened is an
// argument error rather than 5928 silent candidates.
std::optional<std::string> checkPortOpens(const std::string& port) {
    // Only the exception's message is kept. nullopt means the port opened and closed again, which
    // tells nothing about a sensor on it.
    try {
        auto line = Modbus::makeAsioSerialLine(port);
        line->open();
        line->close();
        return std::nullopt;
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
}

// The demo's DD folder goes once the worker that reads from it has ended.
void removeDemoFolder(const Sim::DemoSession& demo) {
    if (demo.ddFolder.empty()) return;
    std::error_code ec;
    // With the error_code overload a failed removal does not throw; the folder is just left in
    // place.
    std::filesystem::remove_all(demo.ddFolder, ec);
}

// Prints what a sweep of the whole bus found, remembers the first device for
// the next scan of the port, and returns the exit status.
int reportBus(const ScanArgs& args, const SupportFunctions::FoundDevices& found, const SupportFunctions::ScanEnd& end,
              const Sensor& sensor) {
    Cli::BusReport report;
    report.outcome = end.outcome;
    report.portFailure = end.portFailure;
    // Read from the counter of the sensor shared with the worker, after the worker has ended or
    // has been asked to stop.
    report.candidates = sensor.Counter.load(std::memory_order_acquire);
    report.comport = sensor.Comport;
    report.devices = found.devices();
    report.conflicts = found.conflicts();
    std::cout << (args.json ? Cli::renderJson(report) : Cli::renderText(report));
    std::cout.flush();
    // Only the first device is remembered, and never for the demo, whose port is new each run. A
    // failed save is only a warning and leaves the exit status as it is.
    if (!report.devices.empty() && !args.demo) {
        try {
            Service::rememberFound(Service::lastFoundPath(), report.devices.front());
        } catch (const std::exception& e) {
            std::cerr << "warning: the settings found are not remembered: " << e.what() << '\n';
        }
    }
    return Cli::exitStatus(report);
}

// Opens the real port once or starts the demo, sets up the log sink and starts the worker. It then
// polls the worker every POLL_PERIOD, handling Ctrl-C and the progress line, and at the end prints
// the single-device or bus report. folders is taken by value because the demo overrides
// workingDir, and it is then moved into the worker.
int runScan(const ScanArgs& args, DDSearchFolders folders) {
    std::string port;
    Sim::DemoSession demo;
    if (args.demo) {
        try {
            demo = Sim::startDemo(AccessCodes::configuredAccessCodes());
            // The whole bus of the demo with --all, its one sensor otherwise.
            port = args.all ? demo.busPort : demo.port;
            // The demo's example DDs stand in for the working directory's.
            folders.workingDir = demo.ddFolder;
        } catch (const std::exception& e) {
            std::cerr << "Error starting the demo: " << e.what() << '\n';
            // A demo that cannot start ends as a usage error before any log sink or worker exists,
            // so nothing needs tearing down.
            return EXIT_USAGE;
        }
    } else {
        port = args.port;
        // Checked before the worker starts, so a port that cannot be opened costs one open attempt
        // and gives EXIT_USAGE.
        if (auto error = checkPortOpens(port)) {
            std::cerr << "Error: " << *error << '\n';
            return EXIT_USAGE;
        }
    }

    // The result goes to standard output; every log line to standard error,
    // control characters escaped, with the progress line kept below them at a
    // terminal.
    std::unique_ptr<Cli::StatusLineBuffer> status;
    // Only a terminal gets the status line. When standard error is redirected, log lines go
    // straight to its buffer, with no wiping or redrawing.
    if (Cli::standardErrorIsTerminal()) status = std::make_unique<Cli::StatusLineBuffer>(std::cerr.rdbuf());
    // The escaping buffer sits in front of the status buffer, so control characters in log text
    // are escaped before the status buffer adds its own carriage returns.
    Cli::ControlEscapingBuffer escaping(status ? static_cast<std::streambuf*>(status.get())
                                               : std::cerr.rdbuf());
    std::ostream logStream(&escaping);
    // Every return below comes after the worker has ended (or ends the
    // process at once), so no log line outlives this sink.
    const Log::ScopedSink logSink(args.quiet ? Log::Sink([](std::string_view) {})
                                             : Log::streamSink(logStream));
    // What the program itself says on stderr starts on a line of its own.
    const auto endProgress = [&] {
        // Wipes the status under the log lock, so no log line can come in between; after this,
        // direct writes to std::cerr start on an empty line.
        if (status) Log::withLock([&] { status->clear(); });
    };

    DebugLogger::DEBUG.store(true);
    // Before the worker starts: its first step logs the latency in force.
    if (args.adapterLatencyMs) Modbus::setAdapterLatency(std::chrono::milliseconds(*args.adapterLatencyMs));
    // Shared with the worker, which updates it and its Counter while this thread reads them for
    // progress and for the final report.
    auto sensor = std::make_shared<Sensor>("not yet defined", "not yet definded", 247);

    // The handler gets interrupted, which the loop below checks every POLL_PERIOD.
    Cli::installInterruptHandler(interrupted);
    ScanWorker worker;
    // Only --all collects devices. For a single-device scan found stays null, and that null
    // chooses readScanResult over reportBus at the end.
    const auto found = args.all ? std::make_shared<SupportFunctions::FoundDevices>() : nullptr;
    const auto started = std::chrono::steady_clock::now();
    // folders is moved into the worker here and is not used again.
    if (!worker.start(sensor, port, std::move(folders), args.candidates, found)) {
        std::cerr << "Error: the scan worker could not be started\n";
        removeDemoFolder(demo);
        // The demo folder goes here as well, because no worker will ever read it.
        return EXIT_NOT_FOUND;
    }

    const int columns = status ? Cli::terminalColumns() : 0;
    // waitUntilEnded returns false after POLL_PERIOD while the worker still runs, so the loop body
    // runs about every 100 ms until the worker ends.
    while (!worker.waitUntilEnded(POLL_PERIOD)) {
        if (interrupted.load(std::memory_order_relaxed)) {
            // Held until the worker has seen it: nothing releases it.
            worker.requestStop();
            // Waits up to STOP_BOUND for the worker to reach its next poll; ended tells whether it
            // did.
            const bool ended = worker.waitUntilEnded(STOP_BOUND);
            endProgress();
            std::cerr << "Scan interrupted\n";
            std::cerr.flush();
            // A stopped sweep of the bus still reports what it found.
            int exitCode = EXIT_INTERRUPTED;
            if (found) {
                // Used when the worker has not ended, or has ended without recording an end, so
                // the bus report still reads as stopped.
                const SupportFunctions::ScanEnd stopped{SupportFunctions::ScanOutcome::Stopped, {}};
                // With --all the exit status comes from reportBus, so a stopped sweep that found
                // at least one device exits 0 and not 130.
                exitCode = reportBus(args, *found, ended ? worker.ended().value_or(stopped) : stopped, *sensor);
            }
            // _Exit skips destructors and atexit handlers, so the worker, the sensor and the log
            // sink are never destroyed while a transaction is still using them; in this case the
            // demo folder stays in place.
            if (!ended) {
                // The worker is still inside a transaction; do not tear down
                // what it uses under it.
                std::_Exit(exitCode);
            }
            removeDemoFolder(demo);
            return exitCode;
        }
        if (status) {
            // Elapsed time and the latency known for the port go into scanProgress; an unknown
            // latency counts as 0 seconds.
            const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
            const auto latency = Modbus::knownAdapterLatency(port);
            const double latencySeconds =
                latency ? std::chrono::duration<double>(latency->value).count() : 0.0;
            auto progress = Cli::scanProgress(args.candidates, sensor->Counter.load(std::memory_order_relaxed),
                                              elapsed.count(), latencySeconds);
            // With --all the line also shows how many devices have been found so far.
            if (found) progress.devicesFound = static_cast<int>(found->deviceCount());
            // Drawn under the log lock, so it never lands in the middle of a log line the worker
            // is writing.
            Log::withLock([&] { status->show(Cli::progressLine(progress, columns)); });
        }
    }
    endProgress();

    removeDemoFolder(demo);
    // ended() may be empty; both report paths then fall back to a default ScanEnd.
    const auto end = worker.ended();
    if (found) return reportBus(args, *found, end.value_or(SupportFunctions::ScanEnd{}), *sensor);
    const SupportFunctions::ScanResult report =
        SupportFunctions::readScanResult(*sensor, end.value_or(SupportFunctions::ScanEnd{}));
    std::cout << (args.json ? Cli::renderJson(report) : Cli::renderText(report));
    std::cout.flush();
    // For the next scan of this port (--try-first last); the demo's port is
    // new each time.
    if (report.hasSettings() && !args.demo) {
        try {
            Service::rememberFound(Service::lastFoundPath(), report);
        } catch (const std::exception& e) {
            std::cerr << "warning: the settings found are not remembered: " << e.what() << '\n';
        }
    }
    // The status depends only on the outcome: for example 3 when the sensor answered but no DD
    // matched.
    return Cli::exitStatus(report.outcome);
}

// HelpShown means CLI11 has already printed help, and main returns 0 for it.
enum class Command { Ports, Scan, HelpShown };

// Reads the ports or scan command line; returns the reason when it does not
// make one.
std::optional<std::string> parseArguments(const std::vector<std::string>& args, Command& command,
                                          ScanArgs& parsed) {
    // Built fresh on each call. Both subcommands write into the same ScanArgs, so ports and scan
    // share its json field.
    CLI::App app{"devicescanner-cli: find the Modbus RTU settings of the sensor on a serial port",
                 "devicescanner-cli"};
    // Exactly one subcommand is required; main has already made sure the first argument is ports
    // or scan.
    app.require_subcommand(1);
    auto* ports = app.add_subcommand("ports", "List the serial ports: device name, then what the port is");
    // With the Throw policy a repeated flag is a parse error rather than being counted or ignored.
    ports->add_flag("--json", parsed.json, "print the ports as one JSON array")
        ->multi_option_policy(CLI::MultiOptionPolicy::Throw);
    auto* scan = app.add_subcommand("scan", "Find the Modbus RTU settings of the sensor on PORT");
    std::vector<std::string> bauds, parities, addresses;
    scan->add_option("PORT", parsed.port, "serial port (COM5, /dev/ttyUSB0)");
    scan->add_flag("--demo", parsed.demo, "scan the built-in virtual sensor instead (about 10-15 s)")
        ->multi_option_policy(CLI::MultiOptionPolicy::Throw);
    scan->add_flag("--json", parsed.json, "print the result as one JSON object")
        ->multi_option_policy(CLI::MultiOptionPolicy::Throw);
    scan->add_flag("--all", parsed.all,
                   "find every device on the bus: the sweep goes on after each find to the last candidate")
        ->multi_option_policy(CLI::MultiOptionPolicy::Throw);
    scan->add_flag("--quiet", parsed.quiet, "no log: only the progress line (at a terminal) and the result")
        ->multi_option_policy(CLI::MultiOptionPolicy::Throw);
    // One value per occurrence (a list is comma-separated), so that the port
    // after an option is not taken for a second value.
    const char* group = "Restrict the sweep (a value, a list a,b or a range LOW-HIGH)";
    // With extra arguments turned off, in "--baud 9600 COM5" the COM5 stays for PORT. A list such
    // as 9600,19200 splits into two strings, which restrictCandidates checks later.
    scan->add_option("--baud", bauds, "baud rates: 19200 115200 38400 57600 9600 4800 2400 1200")
        ->delimiter(',')
        ->allow_extra_args(false)
        ->type_name("B")
        ->group(group);
    scan->add_option("--parity", parities, "parities: E N O")
        ->delimiter(',')
        ->allow_extra_args(false)
        ->type_name("P")
        ->group(group);
    scan->add_option("--address", addresses, "slave addresses 1-247")
        ->delimiter(',')
        ->allow_extra_args(false)
        ->type_name("A")
        ->group(group);
    std::vector<std::string> tryFirst;
    scan->add_option("--try-first", tryFirst,
                     "before the sweep, try 'last' (the settings last found on this port) or the settings "
                     "of a saved scan (FILE: the JSON of 'scan --json'); may be given more than once")
        ->allow_extra_args(false)
        ->type_name("last|FILE");
    // Values outside 0 to 1000 ms are rejected while parsing and come back as the reason for
    // usageError.
    scan->add_option("--adapter-latency", parsed.adapterLatencyMs,
                     "the USB-serial adapter's latency timer, added to every reply timeout, for adapters "
                     "whose latency the system does not show")
        ->check(CLI::Range(0, 1000))
        ->type_name("MS");
    // The footer is the USAGE text from "Output:" to the end; this relies on USAGE containing that
    // heading.
    scan->footer(std::string(USAGE).substr(std::string(USAGE).find("Output:")));

    // CLI11 wants the arguments last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        // The vector overload takes arguments from the back. args still starts with the subcommand
        // name, which CLI11 matches as the subcommand.
        app.parse(reversed);
    } catch (const CLI::CallForHelp& e) {
        // app.exit prints the help; its return value is dropped and the caller exits 0.
        app.exit(e, std::cout, std::cerr);
        command = Command::HelpShown;
        return std::nullopt;
    } catch (const CLI::ParseError& e) {
        // Every other parse error, such as an unknown option or a missing subcommand, comes back
        // as the reason text for usageError.
        return std::string(e.what());
    }
    // ports needs no further checks; everything below applies only to scan.
    if (ports->parsed()) {
        command = Command::Ports;
        return std::nullopt;
    }
    command = Command::Scan;
    // PORT is counted, not tested for emptiness, so an explicitly empty PORT given with --demo is
    // still rejected; an empty PORT on its own is caught two lines down.
    if (parsed.demo && scan->count("PORT") > 0) return "give either PORT or --demo, not both";
    if (!parsed.demo && scan->count("PORT") == 0) return "scan needs a PORT or --demo";
    if (!parsed.demo && parsed.port.empty()) return "the port name is empty";
    try {
        // Bad baud, parity or address values come back as the message of CandidateOptionError.
        parsed.candidates = Cli::restrictCandidates(bauds, parities, addresses);
    } catch (const Cli::CandidateOptionError& e) {
        return std::string(e.what());
    }
    // Each --try-first item adds its candidates in the order given. The items are read only after
    // PORT is known, because 'last' is looked up by port.
    for (const auto& item : tryFirst) {
        try {
            if (item == "last") {
                if (parsed.demo) return "--try-first last needs a PORT: the demo's port is new each time";
                const auto file = Service::lastFoundPath();
                // The file only ever saves time: a damaged one costs the
                // sweep, never the scan, and the next find replaces it.
                std::optional<SupportFunctions::KnownSetting> known;
                try {
                    known = Service::lastFoundOn(file, parsed.port);
                } catch (const std::exception& e) {
                    std::cerr << "devicescanner-cli: --try-first last: " << e.what()
                              << "; the sweep runs without it\n";
                    // Skips only this item; later --try-first values are still read.
                    continue;
                }
                if (known)
                    parsed.candidates.first.push_back(*known);
                else
                    std::cerr << "devicescanner-cli: nothing found on " << parsed.port
                              << " before; --try-first last adds no candidate\n";
            } else {
                // One FILE can give several settings, since a 'scan --all --json' holds one per
                // device. A read or format error ends parsing, and the message names the item.
                for (const auto& known : Service::knownSettingsOf(Utf8Path::toPath(item)))
                    parsed.candidates.first.push_back(known);
            }
        } catch (const std::exception& e) {
            return std::string("--try-first ") + item + ": " + e.what();
        }
    }
    return std::nullopt;
}

}  // namespace

// Sends sensor commands to runSensorProgram before any ports/scan parsing, prints USAGE for --help
// or -h, and lets only ports and scan reach parseArguments.
int main(int argc, char** argv) {
    Cli::prepareConsoleOutput();
    // DD files are looked for in the directory the program was started in.
    const DDSearchFolders folders = DDSearchFolders::atStart();
    // The command line as UTF-8 without the program name, so args.front() is the command.
    const std::vector<std::string> args = Cli::utf8Arguments(argc, argv);
    if (args.empty()) return usageError("no command given");
    if (Cli::isSensorCommand(args.front())) return Cli::runSensorProgram(args);
    if (args.front() == "--help" || args.front() == "-h") {
        std::cout << USAGE;
        return 0;
    }
    if (args.front() != "ports" && args.front() != "scan")
        return usageError("unknown command '" + args.front() + "'");
    Command command = Command::HelpShown;
    ScanArgs parsed;
    if (auto error = parseArguments(args, command, parsed)) return usageError(*error);
    switch (command) {
        case Command::HelpShown:
            return 0;
        case Command::Ports:
            return listPorts(parsed.json);
        case Command::Scan:
            return runScan(parsed, folders);
    }
    // Reached only if command held a value outside the enum, since every case above returns.
    return EXIT_USAGE;
}
