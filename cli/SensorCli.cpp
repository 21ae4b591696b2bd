/*
 * Parses the sensor commands' arguments with CLI11 and runs the one chosen. runSensorCommand
 * builds one subcommand per command and binds every sensor command's link options to a single
 * LinkArgs. After parsing, it turns the options that were actually given, plus an optional
 * settings file, into a SensorSetup and a Sensor, then dispatches to the command functions of
 * SensorCommands. compare skips the sensor and returns straight after parsing. runSensorProgram
 * wraps this for a real process: the log goes to standard error through an escaping buffer, a stop
 * handler sets the flag the commands poll, and the first signal decides the exit status.
 */
#include "cli/SensorCli.h"

#include <CLI/CLI.hpp>
#include <array>
#include <chrono>
#include <exception>
#include <filesystem>
#include <iostream>
#include <ostream>

#include "cli/Console.h"
#include "cli/LogEscaping.h"
#include "cli/SensorCommands.h"
#include "link/Modbus.h"
#include "log/Log.h"
#include "text/Utf8Path.h"
#include "sensor/ClassDefinition.h"
#include "service/SensorAccess.h"

namespace Cli {

using Service::LinkOptions;
using Service::ScanSettings;
using Service::SensorSetup;
using Service::SetupError;

namespace {

// isSensorCommand answers from this list alone, not from the subcommands built in
// runSensorCommand, so the two must name the same words.
constexpr std::array<std::string_view, 9> COMMANDS{"read",    "write",       "backup",  "review", "restore",
                                                   "service", "maintenance", "compare", "report"};

// Footer under the help of every command that reaches a sensor, set by addLinkOptions; compare
// takes no link options and has its own footer.
const char* const REACH =
    "The sensor: --settings FILE (what 'devicescanner-cli scan PORT --json' printed) and/or\n"
    "--port, --address, --baud, --parity, --stopbits, --byteorder, --dd; explicit options win.\n"
    "--adapter-latency MS for a USB-serial adapter whose latency timer the system does not show.\n"
    "Exit status: 0 done, 1 the sensor or link failed (nothing written), 2 usage,\n"
    "4 backup file or sensor refused (nothing written), 5 (review, restore without --yes)\n"
    "values differ from the backup, 6 writes were sent but not all as asked (the written,\n"
    "not written and unknown ones are listed on standard error), 130 stopped by Ctrl-C\n"
    "(143 by SIGTERM, 129 by SIGHUP; the write on the line finishes first).\n"
    "write and restore journal each write as it happens (old -> new value, outcome): a line\n"
    "before it is sent and one with its outcome (DEVICESCANNER_JOURNAL, else the user's data\n"
    "folder: devicescanner/journal.jsonl); a journal that cannot be written sends nothing\n"
    "(--no-journal writes without it).";

// CLI11's own file check reads the name in the ANSI code page on Windows;
// the arguments are UTF-8 (Cli::utf8Arguments), so they become paths here.
class ExistingFileValidator : public CLI::Validator {
public:
    // func_ accepts a name by returning an empty string; any other string is the message CLI11
    // reports as the usage error.
    ExistingFileValidator() : CLI::Validator("FILE") {
        func_ = [](std::string& name) -> std::string {
            std::error_code ec;
            std::filesystem::file_status status;
            try {
                // The status call takes an error_code, so file-system failures land in ec; the
                // catch turns a name that Utf8Path::toPath rejects into a message instead of an
                // exception escaping the parse.
                status = std::filesystem::status(Utf8Path::toPath(name), ec);
            } catch (const std::exception&) {
                return "File name is not UTF-8: " + name;
            }
            // A failed status (ec set) counts as missing, so a path that cannot be examined also
            // reads "does not exist".
            if (ec || !std::filesystem::exists(status)) return "File does not exist: " + name;
            // A directory exists but is refused here; only other kinds of files pass.
            if (std::filesystem::is_directory(status)) return "File is actually a directory: " + name;
            return {};
        };
    }
};
// One instance, attached to --settings, --dd and every backup-file argument below.
const ExistingFileValidator EXISTING_FILE;

// Raw values of the link options. Their zero and empty defaults are never used as settings,
// because setupFrom copies only the options the command counted as given.
struct LinkArgs {
    std::string settings;
    std::string port;
    int address = 0;
    int baud = 0;
    std::string parity;
    int stopbits = 0;
    int byteorder = 0;
    std::string dd;
    // Not passed through setupFrom: runSensorCommand hands it to Modbus itself, and only when
    // given.
    int adapterLatency = 0;
};

// Every command has its own copies of the options, bound to the one LinkArgs
// (only one command runs); whether an option was given is asked of the
// command that ran.
void addLinkOptions(CLI::App& cmd, LinkArgs& a) {
    // Each command gets the footer here, so the text is kept in one place.
    cmd.footer(REACH);
    const char* group = "Sensor";
    cmd.add_option("--settings", a.settings, "JSON of a scan")->check(EXISTING_FILE)->group(group);
    cmd.add_option("--port", a.port, "serial port")->group(group);
    // 1 to 247 are the Modbus unicast slave addresses.
    cmd.add_option("--address", a.address, "slave address")->check(CLI::Range(1, 247))->group(group);
    cmd.add_option("--baud", a.baud, "baud rate")->check(CLI::PositiveNumber)->group(group);
    // As a transform, IsMember with ignore_case rewrites the value to the listed spelling, so "e"
    // is stored as "E".
    cmd.add_option("--parity", a.parity, "E, N or O")
        ->transform(CLI::IsMember({"E", "N", "O"}, CLI::ignore_case))
        ->group(group);
    cmd.add_option("--stopbits", a.stopbits, "1 or 2")->check(CLI::IsMember({1, 2}))->group(group);
    // Only the range 0 to 3 is checked here; what each code means is left to the setup.
    cmd.add_option("--byteorder", a.byteorder, "numeric byte-order code 0-3")
        ->check(CLI::Range(0, 3))
        ->group(group);
    cmd.add_option("--dd", a.dd, "DD file of the sensor")->check(EXISTING_FILE)->group(group);
    // Capped at 1000 ms; "MS" is the name shown for the value in the help.
    cmd.add_option("--adapter-latency", a.adapterLatency,
                   "the USB-serial adapter's latency timer in ms, added to every reply timeout")
        ->check(CLI::Range(0, 1000))
        ->type_name("MS")
        ->group(group);
}

// Reads the settings file first, if given, then lets every option the command counted override it:
// explicit options win, and resolveSetup merges the two. Called inside runSensorCommand's
// SetupError handler.
SensorSetup setupFrom(const CLI::App& cmd, const LinkArgs& a) {
    // Counted on the chosen subcommand, not the app, because each command owns its own copies of
    // the options.
    const auto given = [&](const char* option) { return cmd.count(option) > 0; };
    std::optional<ScanSettings> file;
    // Each option set below is one the user typed; an unset field in LinkOptions leaves the file's
    // value, or whatever resolveSetup chooses, in place.
    if (given("--settings")) file = Service::readScanSettings(Utf8Path::toPath(a.settings));
    LinkOptions options;
    if (given("--port")) options.port = a.port;
    if (given("--address")) options.address = a.address;
    if (given("--baud")) options.baud = a.baud;
    if (given("--parity")) options.parity = a.parity;
    if (given("--stopbits")) options.stopbits = a.stopbits;
    if (given("--byteorder")) options.byteorder = a.byteorder;
    if (given("--dd")) options.dd = Utf8Path::toPath(a.dd);
    return Service::resolveSetup(file, options);
}

}  // namespace

// Exact, case-sensitive match against the nine words.
bool isSensorCommand(std::string_view word) {
    for (const auto c : COMMANDS)
        if (c == word) return true;
    return false;
}

// Builds a fresh parser on every call, so the bound variables below start empty each time.
int runSensorCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                     const std::atomic<bool>* stop) {
    CLI::App app{"Sensor operations", "devicescanner-cli"};
    // After a successful parse exactly one subcommand ran, which makes get_subcommands().front()
    // below well defined.
    app.require_subcommand(1);
    LinkArgs link;
    // Flags are shared between subcommands; since only one command runs, each flag belongs to that
    // command alone.
    bool json = false, force = false, yes = false, writeLevel = false, otherSensor = false,
         linkSettings = false, noJournal = false;
    // items serves read and write; file serves backup, report, compare, review and restore.
    std::vector<std::string> items;
    std::string file;

    auto* read = app.add_subcommand("read", "Read parameters by identifier or name and print their values");
    read->add_option("PARAMETER", items, "identifier or name")->required();
    read->add_flag("--json", json, "one JSON object instead of lines");

    auto* write =
        app.add_subcommand("write",
                           "Write parameters, then read each back and print what the sensor holds.\n"
                           "Refused before anything is sent when a value does not fit its type or the DD's\n"
                           "Min/Max or options, or the parameter's write level is \"false\"");
    write->add_option("ASSIGNMENT", items, "ID=VALUE (a choose parameter also takes an option's name)")
        ->required();
    write->add_flag("--force", force, "write values outside the DD's Min/Max or options");
    write->add_flag("--no-journal", noJournal, "write without keeping the writes in the journal");

    auto* backup = app.add_subcommand("backup", "Read every parameter of the DD into a backup file");
    backup->add_option("-o,--output", file, "backup file (JSON)")->required();
    backup->add_flag("--force", force, "replace an existing file");

    // Set only by report.
    std::string format, backupFile;
    auto* report = app.add_subcommand(
        "report",
        "Write a commissioning report: the sensor's identity, link settings, DD and every parameter's\n"
        "value (access codes withheld), and the differences from BACKUP when one is given.\n"
        "A parameter that cannot be read shows why in the report and on standard error (exit 1)");
    report->add_option("-o,--output", file, "report file (.csv or .html)")->required();
    report->add_option("--format", format, "csv or html (else from the file's extension)")
        ->transform(CLI::IsMember({"csv", "html"}, CLI::ignore_case));
    report->add_option("--backup", backupFile, "compare with this backup file")->check(EXISTING_FILE);
    report->add_flag("--force", force, "replace an existing file");

    std::string secondFile;
    auto* compare = app.add_subcommand(
        "compare", "List the parameters whose value differs between two backup files (no sensor needed)");
    compare->add_option("FILE", file, "backup file")->required()->check(EXISTING_FILE);
    compare->add_option("OTHER", secondFile, "the other backup file")->required()->check(EXISTING_FILE);
    compare->add_flag("--json", json, "one JSON object instead of the table");
    compare->footer("Exit status: 0 no difference, 4 a file refused, 5 values differ.");

    auto* review = app.add_subcommand("review", "List the parameters whose value differs from a backup file");
    review->add_option("FILE", file, "backup file")->required()->check(EXISTING_FILE);
    review->add_flag("--write-level", writeLevel, "skip parameters whose write level is \"false\"");
    review->add_flag("--json", json, "one JSON object instead of the table");
    review->add_flag("--other-sensor", otherSensor, "accept a backup of another sensor of the same type");

    auto* restore = app.add_subcommand(
        "restore", "Write back what differs from a backup file (shows it and writes nothing without --yes)");
    restore->add_option("FILE", file, "backup file")->required()->check(EXISTING_FILE);
    restore->add_flag("--yes", yes, "write");
    restore->add_flag("--other-sensor", otherSensor,
                      "restore a backup of another sensor of the same type (cloning)");
    restore->add_flag("--include-link-settings", linkSettings,
                      "write the sensor's address, baud rate, parity and stop bits too (last), as the "
                      "backup holds them");
    restore->add_flag("--no-journal", noJournal, "write without keeping the writes in the journal");

    auto* service = app.add_subcommand(
        "service", "Enter the Service access level with the code from DEVICESCANNER_SERVICE_CODE");
    auto* maintenance = app.add_subcommand(
        "maintenance",
        "Enter the Maintenance access level with the code from DEVICESCANNER_MAINTENANCE_CODE");

    // compare is left out: it reads two files and never reaches a sensor.
    for (auto* cmd : {read, write, backup, review, restore, report, service, maintenance})
        addLinkOptions(*cmd, link);

    // CLI11 wants the arguments last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp& e) {
        // Help goes to out, and app.exit supplies the status.
        return app.exit(e, out, err);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e, out, err);
    } catch (const CLI::ParseError& e) {
        // args.front() is still the command word, e.g. {"read", "--baud", "x"} gives
        // "devicescanner-cli read: ..."; with no arguments no command word is named.
        const std::string command = args.empty() ? std::string() : " " + args.front();
        err << "devicescanner-cli" << command << ": " << e.what() << " (see devicescanner-cli" << command
            << " --help)\n";
        return EXIT_USAGE;
    }

    // The subcommand pointers kept above identify the command by address.
    const auto* chosen = app.get_subcommands().front();
    // compare returns before the adapter latency, the sensor setup and the closing of connections.
    if (chosen == compare)
        return compareBackupFiles(Utf8Path::toPath(file), Utf8Path::toPath(secondFile), json, out, err);
    // Set through Modbus directly rather than through the setup, and only when the option was
    // counted.
    if (chosen->count("--adapter-latency") > 0)
        Modbus::setAdapterLatency(std::chrono::milliseconds(link.adapterLatency));
    std::unique_ptr<Sensor> sensor;
    CommandContext context;
    context.stop = stop;
    // Journaling is on unless --no-journal; only write and restore open a journal.
    context.journal = !noJournal;
    try {
        const SensorSetup setup = setupFrom(*chosen, link);
        // Kept for checkSession and enterAccessLevel, which compare it with the sensor's own
        // serial number.
        context.serialNumber = setup.serialNumber;
        sensor = Service::makeSensor(setup);
    } catch (const SetupError& e) {
        err << "devicescanner-cli " << chosen->get_name() << ": " << e.what() << '\n';
        return EXIT_USAGE;
    }

    // Each branch compares the chosen pointer; exactly one matches, and its status replaces this
    // default.
    int status = EXIT_FAILED;
    try {
        // Built for every command, even service and maintenance, which leave file empty and do not
        // use it.
        const std::filesystem::path filePath = Utf8Path::toPath(file);
        if (chosen == read) status = readParameters(*sensor, items, json, out, err, context);
        if (chosen == write) status = writeParameters(*sensor, items, force, out, err, context);
        if (chosen == backup) status = backupSensor(*sensor, {filePath, force}, out, err, context);
        if (chosen == review)
            status = reviewBackup(*sensor, {filePath, writeLevel, json, otherSensor}, out, err, context);
        if (chosen == restore)
            status = restoreBackup(*sensor, {filePath, yes, otherSensor, linkSettings}, out, err, context);
        if (chosen == report) {
            // Format and backup start unset; reportSensor takes the format from the file's
            // extension when none is given.
            ReportOptions options{filePath, std::nullopt, std::nullopt, force, {}};
            // The transform above already normalised the text, so only "csv" or "html" can arrive
            // here.
            if (!format.empty())
                options.format = format == "csv" ? ReportFormat::Csv : ReportFormat::Html;
            if (!backupFile.empty()) options.backup = Utf8Path::toPath(backupFile);
            // Records in the report how the sensor was reached: from the named settings file or
            // from the options.
            options.foundBy = chosen->count("--settings") > 0 ? "settings file " + link.settings
                                                               : "options given on the command line";
            status = reportSensor(*sensor, options, out, err, context);
        }
        if (chosen == service) status = enterAccessLevel(*sensor, AccessLevel::Service, out, err, context);
        if (chosen == maintenance)
            status = enterAccessLevel(*sensor, AccessLevel::Maintenance, out, err, context);
    } catch (const std::exception& e) {
        // An exception escaping a command is reported with the command's name and counts as a
        // failure.
        err << "devicescanner-cli " << chosen->get_name() << ": " << e.what() << '\n';
        status = EXIT_FAILED;
    }
    // Reached after every command other than compare, whether it returned or threw, so connections
    // are closed in both cases.
    out.flush();
    Modbus::closeAllConnections();
    return status;
}

int runSensorProgram(const std::vector<std::string>& args) {
    // Standard output carries only the result; every log line goes to
    // standard error, control characters escaped.
    ControlEscapingBuffer escaping(std::cerr.rdbuf());
    std::ostream logStream(&escaping);
    const Log::ScopedSink logSink(Log::streamSink(logStream));
    // Ctrl-C (each one), SIGTERM and SIGHUP stop a command between two
    // transactions, so that it can say what it has written and the journal
    // holds every write.
    static std::atomic<bool> interrupted{false};
    static std::atomic<int> firstSignal{0};
    installStopHandler(interrupted, firstSignal);
    int status = runSensorCommand(args, std::cout, std::cerr, &interrupted);
    std::cout.flush();
    std::cerr.flush();
    // The first signal overrides the command's own status, even a success: SIGINT 2 gives 130,
    // SIGTERM 15 gives 143 and SIGHUP 1 gives 129, as the help says.
    if (const int signal = firstSignal.load(); signal != 0) status = 128 + signal;
    commandFinished();
    return status;
}

}  // namespace Cli
