// devicescanner-cli: the window's scan without a window.
//
//   devicescanner-cli ports
//   devicescanner-cli scan PORT [--json]
//   devicescanner-cli scan --demo [--json]
//
// The log goes to standard error, the result to standard output.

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
#include "cli/LogEscaping.h"
#include "cli/ScanReport.h"
#ifdef DEVICESCANNER_SENSOR_COMMANDS
#include "cli/SensorCli.h"
#endif
#include "link/AsioSerialLine.h"
#include "link/Modbus.h"
#include "log/DebugLogger.h"
#include "log/Log.h"
#include "scan/DDSearchFolders.h"
#include "scan/ScanResult.h"
#include "scan/ScanWorker.h"
#include "sensor/ClassDefinition.h"
#include "sim/Demo.h"

namespace {

constexpr int EXIT_NOT_FOUND = 1;
constexpr int EXIT_USAGE = 2;
constexpr int EXIT_INTERRUPTED = 130;

using SupportFunctions::DDSearchFolders;

// How long an interrupted scan may take to reach its next poll: one candidate
// at 1200 baud plus DD matching and framing reads.
constexpr std::chrono::seconds STOP_BOUND{30};
constexpr std::chrono::milliseconds POLL_PERIOD{100};

const char* const USAGE =
    "Usage:\n"
    "  devicescanner-cli ports\n"
    "      List the serial ports, one device name per line.\n"
    "  devicescanner-cli scan PORT [--json]\n"
    "      Find the Modbus RTU settings of the sensor on PORT: 8 baud rates x 3 parities x\n"
    "      addresses 1-247, one stop bit, then the DD (ModbusEngine.{type}_{version}.xml from\n"
    "      the DD folder or the directory the program was started in), numeric byte order\n"
    "      and framing.\n"
    "  devicescanner-cli scan --demo [--json]\n"
    "      The same scan against the built-in virtual sensor (about 10-15 s).\n"
    "  devicescanner-cli read|write|backup|review|restore|service|maintenance ...\n"
    "      Sensor operations on the sensor a scan found; 'devicescanner-cli COMMAND --help'.\n"
    "  devicescanner-cli --help\n"
    "      This text.\n"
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
    "\n"
    "Exit status: 0 found with a DD, 3 the sensor answered but no DD matched,\n"
    "1 not found, 2 bad arguments or a port that cannot be opened,\n"
    "4 the port was lost during the scan and the sensor was not found,\n"
    "130 interrupted (Ctrl-C stops the scan before its next candidate).\n";

std::atomic<bool> interrupted{false};

int usageError(const std::string& why) {
    std::cerr << "devicescanner-cli: " << why << "\n\n" << USAGE;
    return EXIT_USAGE;
}

struct ScanArgs {
    std::optional<std::string> port;
    bool demo = false;
    bool json = false;
};

// Returns the reason when the arguments do not make a scan.
std::optional<std::string> parseScanArgs(const std::vector<std::string>& args, ScanArgs& parsed) {
    for (const auto& a : args) {
        if (a == "--json") {
            if (parsed.json) return "--json given twice";
            parsed.json = true;
        } else if (a == "--demo") {
            if (parsed.demo) return "--demo given twice";
            parsed.demo = true;
        } else if (!a.empty() && a[0] == '-') {
            return "unknown option '" + a + "'";
        } else if (parsed.port) {
            return "more than one port given";
        } else if (a.empty()) {
            return "the port name is empty";
        } else {
            parsed.port = a;
        }
    }
    if (parsed.demo && parsed.port) return "give either PORT or --demo, not both";
    if (!parsed.demo && !parsed.port) return "scan needs a PORT or --demo";
    return std::nullopt;
}

int listPorts() {
    try {
        for (const auto& port : Modbus::getComport()) std::cout << port << '\n';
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
    std::filesystem::remove_all(demo.ddFolder, ec);
}

int runScan(const ScanArgs& args, DDSearchFolders folders) {
    std::string port;
    Sim::DemoSession demo;
    if (args.demo) {
        try {
            demo = Sim::startDemo();
            port = demo.port;
            // The demo's example DDs stand in for the working directory's.
            folders.workingDir = demo.ddFolder;
        } catch (const std::exception& e) {
            std::cerr << "Error starting the demo: " << e.what() << '\n';
            return EXIT_USAGE;
        }
    } else {
        port = *args.port;
        if (auto error = checkPortOpens(port)) {
            std::cerr << "Error: " << *error << '\n';
            return EXIT_USAGE;
        }
    }

    // The result goes to the real standard output; every log line to stderr,
    // control characters escaped. Never destroyed: std::cout keeps it to the end.
    std::streambuf* stdoutBuffer = nullptr;
    auto* logBuffer = new Cli::ControlEscapingBuffer(std::cerr.rdbuf());
    Log::withLock([&] { stdoutBuffer = std::cout.rdbuf(logBuffer); });
    std::ostream result(stdoutBuffer);

    DebugLogger::DEBUG.store(true);
    auto sensor = std::make_shared<Sensor>("not yet defined", "not yet definded", 247);

    Cli::installInterruptHandler(interrupted);
    ScanWorker worker;
    if (!worker.start(sensor, port, std::move(folders))) {
        std::cerr << "Error: the scan worker could not be started\n";
        removeDemoFolder(demo);
        return EXIT_NOT_FOUND;
    }

    while (!worker.waitUntilEnded(POLL_PERIOD)) {
        if (interrupted.load(std::memory_order_relaxed)) {
            // Held until the worker has seen it: nothing releases it.
            worker.requestStop();
            const bool ended = worker.waitUntilEnded(STOP_BOUND);
            std::cerr << "Scan interrupted\n";
            std::cerr.flush();
            if (!ended) {
                // The worker is still inside a transaction; do not tear down
                // what it uses under it.
                std::_Exit(EXIT_INTERRUPTED);
            }
            removeDemoFolder(demo);
            return EXIT_INTERRUPTED;
        }
    }

    removeDemoFolder(demo);
    const auto end = worker.ended();
    const SupportFunctions::ScanResult report =
        SupportFunctions::readScanResult(*sensor, end.value_or(SupportFunctions::ScanEnd{}));
    result << (args.json ? Cli::renderJson(report) : Cli::renderText(report));
    result.flush();
    return Cli::exitStatus(report.outcome);
}

}  // namespace

int main(int argc, char** argv) {
    Cli::prepareConsoleOutput();
    // DD files are looked for in the directory the program was started in.
    const DDSearchFolders folders = DDSearchFolders::atStart();
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usageError("no command given");
#ifdef DEVICESCANNER_SENSOR_COMMANDS
    if (Cli::isSensorCommand(args.front())) return Cli::runSensorProgram(args);
#else
    for (const char* word : {"read", "write", "backup", "review", "restore", "service", "maintenance"})
        if (args.front() == word) return usageError("'" + args.front() + "' is not in this build (scan and ports only)");
#endif
    for (const auto& a : args) {
        if (a == "--help" || a == "-h") {
            std::cout << USAGE;
            return 0;
        }
    }
    const std::string command = args.front();
    args.erase(args.begin());
    if (command == "ports") {
        if (!args.empty()) return usageError("ports takes no arguments");
        return listPorts();
    }
    if (command == "scan") {
        ScanArgs parsed;
        if (auto error = parseScanArgs(args, parsed)) return usageError(*error);
        return runScan(parsed, folders);
    }
    return usageError("unknown command '" + command + "'");
}
