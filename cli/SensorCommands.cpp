/*
 * Carries out each sensor command on top of the Service layer. A command opens the sensor's DD as
 * a Session and checks output files, backup files and the sensor's identity before anything is
 * sent. It then runs the service operation with a Control that polls the stop flag, prints results
 * to out and complaints to err, and chooses the exit status. write and restore open a
 * JournalKeeper before the first write and journal the unsent writes afterwards; reportUnfinished
 * explains any write that did not end as asked. A backup file is checked against the DD, then the
 * sensor is checked, then the file is checked again.
 */
#include "cli/SensorCommands.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <variant>

#include "link/Errors.h"
#include "text/Utf8Path.h"
#include "sensor/ClassDefinition.h"
#include "service/AccessLevel.h"
#include "service/BackupFile.h"
#include "service/Journal.h"
#include "service/Operations.h"
#include "service/Report.h"
#include "service/SensorCheck.h"
#include "service/ValueChecks.h"
#include "service/ValueText.h"

#ifndef DEVICESCANNER_VERSION
// The version text written into backups and reports when the build defines none.
#define DEVICESCANNER_VERSION "unknown"
#endif

namespace Cli {

namespace {

using Json = nlohmann::ordered_json;
using namespace Service;

// ---- Rendering ------------------------------------------------------------------

std::string withUnit(const ParamValue& value, const DDParameter& p) {
    // The unit follows after one space, and only when the DD gives a non-empty one.
    std::string text = displayValue(value);
    if (p.unit && !p.unit->empty()) text += " " + *p.unit;
    return text;
}

// "1 parameter", "3 parameters".
std::string count(std::size_t n, const std::string& word) {
    // Zero takes the plural: count(0, "parameter") gives "0 parameters".
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

// Display width of a UTF-8 text: one column per character.
std::size_t columns(const std::string& text) {
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx); "é", two bytes, counts
    // as 1.
    std::size_t n = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

// Each column is as wide as its widest cell. Every cell but a row's last is padded to that width
// plus two spaces, so lines have no trailing blanks. Rows of different lengths are allowed.
void printTable(std::ostream& out, const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::size_t> width;
    for (const auto& row : rows)
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (width.size() <= c) width.push_back(0);
            width[c] = std::max(width[c], columns(row[c]));
        }
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            line += row[c];
            // E.g. a column 10 wide and the cell "abc" (3 columns) gives 9 spaces after the cell.
            if (c + 1 < row.size()) line += std::string(width[c] - columns(row[c]) + 2, ' ');
        }
        out << line << '\n';
    }
}

// {"a", "b"} gives "a, b"; an empty list gives "none".
std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + items[i];
    return items.empty() ? std::string("none") : out;
}

void printDifferences(std::ostream& out, const std::vector<Difference>& diffs) {
    std::vector<std::vector<std::string>> rows{{"Identifier", "Name", "Backup", "Sensor"}};
    for (const auto& d : diffs)
        rows.push_back({d.param->identifier, d.param->name, displayValue(d.backup), displayValue(d.sensor)});
    printTable(out, rows);
}

// Values go through valueJson with the parameter's type, so each is written as that type requires.
Json differencesJson(const std::vector<Difference>& diffs) {
    Json list = Json::array();
    for (const auto& d : diffs) {
        Json entry;
        entry["identifier"] = d.param->identifier;
        entry["name"] = d.param->name;
        entry["type"] = d.param->type;
        entry["backup"] = valueJson(d.param->type, d.backup);
        entry["sensor"] = valueJson(d.param->type, d.sensor);
        list.push_back(std::move(entry));
    }
    return list;
}


// The settings a sensor answers at after its link settings were written:
// the rest of its settings are those in use.
void printNewLinkSettings(std::ostream& out, const WriteReport& report) {
    out << "The sensor's link settings were written; it answers at them once it applies them:\n";
    for (const auto& r : report.results)
        if (r.param->link != LinkRole::None && r.outcome != Outcome::NotWritten)
            out << "  " << (r.param->name.empty() ? r.param->identifier : r.param->name) << ": "
                << displayWithOption(*r.param, r.value) << (r.outcome == Outcome::Unknown ? " (unknown)" : "")
                << '\n';
}

Service::Control controlOf(const CommandContext& context) {
    Service::Control c;
    // The lambda copies the pointer, so the flag must outlive the Control; without a flag,
    // stopRequested is left as the Control default-constructs it.
    if (context.stop) c.stopRequested = [stop = context.stop] { return stop->load(); };
    return c;
}

// Every write of a command that did not end as asked, on standard error, so
// that a redirected standard output cannot swallow it.
int reportUnfinished(const WriteReport& report, std::ostream& err) {
    for (const auto& r : report.results) {
        if (r.outcome == Outcome::Written && r.readBack && !r.holds())
            err << r.param->identifier << " was written with " << displayValue(r.value) << " but holds "
                << displayValue(*r.readBack) << '\n';
        else if (r.outcome == Outcome::Written && !r.readBack)
            err << r.param->identifier << " was written, but " << r.reason << '\n';
        else if (r.outcome != Outcome::Written && r.reason.rfind("not sent", 0) != 0 &&
                 r.reason.rfind("stopped", 0) != 0)
            err << "writing " << r.param->identifier << " failed: " << r.reason << '\n';
    }
    if (!report.recordError.empty())
        err << "the journal cannot be written: " << report.recordError << "; nothing more was sent\n";
    if (report.stopped) err << "stopped (Ctrl-C) before every write was sent\n";
    const auto unknown = report.identifiers(Outcome::Unknown);
    err << "written: " << joined(report.identifiers(Outcome::Written)) << '\n';
    err << "not written: " << joined(report.identifiers(Outcome::NotWritten)) << '\n';
    err << "unknown: " << joined(unknown) << '\n';
    // A link setting sent without a reply gets the more specific hint, because the sensor may no
    // longer answer at the settings in use.
    const bool linkUnknown = std::any_of(report.results.begin(), report.results.end(), [](const WriteResult& r) {
        return r.outcome == Outcome::Unknown && r.param->link != LinkRole::None;
    });
    if (linkUnknown)
        err << "(sent without a valid reply: the sensor may already answer at the new settings above, where "
               "a 'review' at the old ones cannot reach it; a scan restricted to them finds it, e.g. "
               "'scan PORT --baud B --parity P --address A')\n";
    else if (!unknown.empty())
        err << "(sent without a valid reply: the sensor may hold the old or the new value; a 'review' with "
               "the backup or a 'read' settles it)\n";
    if (report.stopped) return EXIT_INTERRUPTED;
    const bool sentAny = !report.identifiers(Outcome::Written).empty() || !unknown.empty();
    return sentAny ? EXIT_PARTIAL : EXIT_FAILED;
}

// A write whose journal entry failed is also unfinished, even when every write was sent.
bool finished(const WriteReport& report) { return report.complete() && report.recordError.empty(); }

// The journal of a command that writes, kept as the writes happen (unless
// --no-journal) through control's hooks, which hold on to `keeper`; false
// after saying why it cannot be written: then nothing may be sent.
bool openJournal(const Session& session, const char* operation, const CommandContext& context,
                 std::optional<JournalKeeper>& keeper, Service::Control& control, std::ostream& err) {
    // With --no-journal there is no keeper, and control gets no journal hooks.
    if (!context.journal) return true;
    // Keyed by the identity's Device, or by an empty string when the session has no identity.
    keeper.emplace(defaultJournalPath(), session.identity ? session.identity->Device : std::string(),
                   operation);
    try {
        // Checked before attaching: on failure control gets no hooks and the caller returns before
        // sending.
        keeper->check();
    } catch (const std::exception& e) {
        err << "the journal cannot be written: " << e.what()
            << "; nothing written (--no-journal writes without it)\n";
        return false;
    }
    keeper->attachTo(control);
    return true;
}

// The writes a command never sent go to the journal too, after it; a
// journal that fails now must not hide the writes' own report.
void journalNotSent(std::optional<JournalKeeper>& keeper, const WriteReport& report, std::ostream& err) {
    // Skipped without a keeper, or when the journal already failed during the writes, since the
    // report says so.
    if (!keeper || !report.recordError.empty()) return;
    try {
        keeper->finish(report);
    } catch (const std::exception& e) {
        err << "warning: the writes not sent are not in the journal: " << e.what() << '\n';
    }
}

// What an output file's name says, before the sensor is asked anything; the
// exit status after saying why not, else EXIT_OK.
int checkTarget(const std::filesystem::path& file, bool force, const char* what, std::ostream& err) {
    // Checks folder, dangling link, existing file and then missing parent. An existing file gives
    // EXIT_REFUSED; the other problems give EXIT_USAGE.
    std::error_code ec;
    // symlink_status examines the link itself, while is_directory and exists on the path follow
    // it.
    const auto linkStatus = std::filesystem::symlink_status(file, ec);
    if (std::filesystem::is_directory(file, ec)) {
        err << Utf8Path::toText(file) << " is a folder; name the " << what << " file\n";
        return EXIT_USAGE;
    }
    if (std::filesystem::is_symlink(linkStatus) && !std::filesystem::exists(file, ec)) {
        err << Utf8Path::toText(file) << " is a link to nothing; name another file\n";
        return EXIT_USAGE;
    }
    // With --force an existing file passes and is replaced later.
    if (!force && std::filesystem::exists(linkStatus)) {
        err << Utf8Path::toText(file) << " exists already (--force replaces it)\n";
        return EXIT_REFUSED;
    }
    // "out/b.json" needs the folder "out"; a bare "b.json" has an empty parent and passes.
    if (const auto folder = file.parent_path();
        !folder.empty() && !std::filesystem::is_directory(folder, ec)) {
        err << "the folder " << Utf8Path::toText(folder) << " does not exist\n";
        return EXIT_USAGE;
    }
    return EXIT_OK;
}

// The sensor's DD; nullopt after saying why not.
std::optional<Session> openDD(Sensor& sensor, std::ostream& err) {
    try {
        // Any exception becomes a message naming the DD's location.
        return openSession(sensor);
    } catch (const std::exception& e) {
        err << "cannot read the DD " << sensor.DDLocation << ": " << e.what() << '\n';
        return std::nullopt;
    }
}

// Whether the sensor is the one the DD and the settings describe; the exit
// status after saying why not, else EXIT_OK.
int checkSession(Session& session, const CommandContext& context, std::ostream& err) {
    try {
        // Compared with the serial number the setup carried; a mismatch is a refusal, any other
        // error a failure.
        checkSensor(session, {context.serialNumber});
    } catch (const SensorMismatch& e) {
        err << "refused, nothing written: " << e.what() << '\n';
        return EXIT_REFUSED;
    } catch (const std::exception& e) {
        err << "cannot check the sensor: " << e.what() << "; nothing written\n";
        return EXIT_FAILED;
    }
    return EXIT_OK;
}

// The backup file as it stands; nullopt after saying why not. Read before
// the sensor is asked anything.
std::optional<Backup> readBackup(const std::filesystem::path& file, std::ostream& err) {
    try {
        return readBackupFile(file);
    } catch (const BackupFileError& e) {
        // The line is added when the error has one, e.g. "b.json:12: ...".
        err << Utf8Path::toText(file) << (e.line() ? ":" + std::to_string(e.line()) : std::string()) << ": "
            << e.what() << '\n';
        return std::nullopt;
    }
}

// The backup checked against the sensor; nullopt after saying why not.
std::optional<Backup> checkedBackup(const Session& session, Backup backup, const std::filesystem::path& file,
                                    const LoadOptions& options, std::ostream& err) {
    try {
        // Takes the backup by value and moves it on, so callers pass a copy when they still need
        // theirs.
        return checkBackup(session, std::move(backup), options);
    } catch (const BackupRefused& e) {
        err << Utf8Path::toText(file) << ": " << e.what() << '\n';
        return std::nullopt;
    }
}

}  // namespace

// ---- Commands ------------------------------------------------------------------

int readParameters(Sensor& sensor, const std::vector<std::string>& names, bool json, std::ostream& out,
                   std::ostream& err, const CommandContext& context) {
    // No DD, no command: EXIT_FAILED before the sensor is read.
    auto session = openDD(sensor, err);
    if (!session) return EXIT_FAILED;
    int status = EXIT_OK;
    std::vector<Reading> readings;
    try {
        // An std::invalid_argument thrown by the service while resolving the names is a usage
        // error.
        readings = Service::readParameters(*session, names, controlOf(context));
    } catch (const std::invalid_argument& e) {
        err << e.what() << '\n';
        return EXIT_USAGE;
    }
    Json list = Json::array();
    // A failed read still gives an entry with its error, and later parameters are still listed;
    // the status becomes EXIT_FAILED.
    for (const auto& r : readings) {
        const DDParameter& p = *r.param;
        Json entry;
        entry["identifier"] = p.identifier;
        entry["name"] = p.name;
        entry["type"] = p.type;
        if (p.unit) entry["unit"] = *p.unit;
        if (r.value) {
            entry["value"] = valueJson(p.type, *r.value);
            // Only double values get "bits", from floatBits.
            if (std::holds_alternative<double>(*r.value))
                entry["bits"] = floatBits(std::get<double>(*r.value));
            // Text lines are printed as each reading is handled; JSON is printed once, after the
            // loop.
            if (!json) out << p.identifier << " = " << withUnit(*r.value, p) << " (" << typeLabel(p) << ")\n";
        } else {
            entry["error"] = r.error;
            err << "cannot read " << p.identifier << ": " << r.error << '\n';
            status = EXIT_FAILED;
        }
        list.push_back(std::move(entry));
    }
    if (json)
        out << Json{{"parameters", std::move(list)}}.dump(-1, ' ', false, Json::error_handler_t::replace)
            << '\n';
    // Checked after the output, so what was read is still printed; a stop outranks a failed read.
    if (context.stop && context.stop->load()) {
        err << "stopped (Ctrl-C)\n";
        return EXIT_INTERRUPTED;
    }
    return status;
}

int writeParameters(Sensor& sensor, const std::vector<std::string>& assignments, bool force,
                    std::ostream& out, std::ostream& err, const CommandContext& context) {
    auto session = openDD(sensor, err);
    if (!session) return EXIT_FAILED;
    // Every value is checked before the sensor is asked anything.
    std::vector<PlannedWrite> plan;
    try {
        // ForceableRefusal is caught first, so it gets the hint about --force.
        plan = planWrites(*session, assignments, force);
    } catch (const ForceableRefusal& e) {
        err << e.what() << " (--force writes it anyway)\n";
        return EXIT_USAGE;
    } catch (const std::invalid_argument& e) {
        err << e.what() << '\n';
        return EXIT_USAGE;
    }
    // Bad values and a wrong sensor both return before the journal is opened or anything is sent.
    if (const int status = checkSession(*session, context, err); status != EXIT_OK) return status;
    Service::Control control = controlOf(context);
    std::optional<JournalKeeper> journal;
    if (!openJournal(*session, "write", context, journal, control, err)) return EXIT_FAILED;
    const WriteReport report = Service::writeParameters(*session, plan, control);
    // Unsent writes are journaled before anything is printed.
    journalNotSent(journal, report, err);
    // Prints what the sensor holds after each write, from its read-back, not the value asked for.
    for (const auto& r : report.results)
        if (r.outcome == Outcome::Written && r.readBack)
            out << r.param->identifier << " = " << withUnit(*r.readBack, *r.param) << '\n';
    if (changedLinkSettings(report)) printNewLinkSettings(out, report);
    return finished(report) ? EXIT_OK : reportUnfinished(report, err);
}

int backupSensor(Sensor& sensor, const BackupOptions& options, std::ostream& out, std::ostream& err,
                 const CommandContext& context) {
    // Everything about the target is found out before the sensor is read.
    if (const int status = checkTarget(options.file, options.force, "backup", err); status != EXIT_OK)
        return status;
    auto session = openDD(sensor, err);
    if (!session) return EXIT_FAILED;
    if (const int status = checkSession(*session, context, err); status != EXIT_OK) return status;
    Backup b;
    try {
        // The stop is caught before the general case so that it keeps its own status.
        b = Service::backupSensor(*session, DEVICESCANNER_VERSION, controlOf(context));
    } catch (const OperationStopped&) {
        err << "stopped (Ctrl-C); no file written\n";
        return EXIT_INTERRUPTED;
    } catch (const std::exception& e) {
        err << "the backup failed " << e.what() << "; no file written\n";
        return EXIT_FAILED;
    }
    try {
        // The file is written only after every parameter was read, and in one step.
        writeFileAtomically(options.file, renderBackup(b), options.force);
    } catch (const std::exception& e) {
        err << "cannot write the backup: " << e.what() << '\n';
        return EXIT_FAILED;
    }
    out << "Backup of " << count(b.parameters.size(), "parameter") << " of sensor "
        << displayValue(b.identity.serialNumber) << " (" << displayValue(b.identity.type) << " "
        << displayValue(b.identity.firmwareVersion) << ") written to " << Utf8Path::toText(options.file)
        << '\n';
    return EXIT_OK;
}

int reviewBackup(Sensor& sensor, const ReviewOptions& options, std::ostream& out, std::ostream& err,
                 const CommandContext& context) {
    // An unreadable backup file is EXIT_REFUSED, before the DD is opened.
    auto file = readBackup(options.file, err);
    if (!file) return EXIT_REFUSED;
    auto session = openDD(sensor, err);
    if (!session) return EXIT_FAILED;
    // The file against the DD before the sensor is asked anything, then
    // against the sensor.
    const LoadOptions load{options.otherSensor, false};
    // This first check works on a copy of the file and keeps only whether it was refused.
    if (!checkedBackup(*session, *file, options.file, load, err)) return EXIT_REFUSED;
    if (const int status = checkSession(*session, context, err); status != EXIT_OK) return status;
    // The second check, now after the sensor's identity was checked, moves the file and keeps the
    // result.
    const auto backup = checkedBackup(*session, std::move(*file), options.file, load, err);
    if (!backup) return EXIT_REFUSED;
    std::vector<Difference> diffs;
    try {
        // With --write-level, parameters whose write level is "false" are skipped.
        diffs = compareWithSensor(*session, *backup, {options.writeLevel}, controlOf(context));
    } catch (const OperationStopped&) {
        err << "stopped (Ctrl-C)\n";
        return EXIT_INTERRUPTED;
    } catch (const std::exception& e) {
        err << "the review failed: " << e.what() << '\n';
        return EXIT_FAILED;
    }
    if (options.json) {
        Json doc{{"differences", differencesJson(diffs)}};
        out << doc.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
    } else if (diffs.empty()) {
        out << "No difference: the sensor holds every value of the backup\n";
    } else {
        printDifferences(out, diffs);
    }
    // Differences give EXIT_DIFFERENCES in JSON as well as in text.
    return diffs.empty() ? EXIT_OK : EXIT_DIFFERENCES;
}

int restoreBackup(Sensor& sensor, const RestoreOptions& options, std::ostream& out, std::ostream& err,
                  const CommandContext& context) {
    auto file = readBackup(options.file, err);
    if (!file) return EXIT_REFUSED;
    auto session = openDD(sensor, err);
    if (!session) return EXIT_FAILED;
    // The file against the DD before the sensor is asked anything, then
    // against the sensor.
    const LoadOptions load{options.otherSensor, true};
    if (!checkedBackup(*session, *file, options.file, load, err)) return EXIT_REFUSED;
    if (const int status = checkSession(*session, context, err); status != EXIT_OK) return status;
    const auto backup = checkedBackup(*session, std::move(*file), options.file, load, err);
    if (!backup) return EXIT_REFUSED;
    Service::Control control = controlOf(context);
    // Before the sensor is read for the plan: no restore without its journal.
    std::optional<JournalKeeper> journal;
    // Opened only with --yes, since without it nothing is written, and before planRestore reads
    // the sensor.
    if (options.yes && !openJournal(*session, "restore", context, journal, control, err)) return EXIT_FAILED;
    RestorePlan plan;
    try {
        plan = planRestore(*session, *backup, {options.includeLinkSettings}, control);
    } catch (const OperationStopped&) {
        err << "stopped (Ctrl-C); nothing written\n";
        return EXIT_INTERRUPTED;
    } catch (const std::exception& e) {
        err << "the review before the restore failed: " << e.what() << "; nothing written\n";
        return EXIT_FAILED;
    }
    // Each group that is never written is shown with its values before the list of writes.
    if (!plan.leftOut.empty()) {
        out << "Left out (the sensor's link settings; --include-link-settings writes them):\n";
        printDifferences(out, plan.leftOut);
    }
    if (!plan.readOnly.empty()) {
        out << "Read-only, never written:\n";
        printDifferences(out, plan.readOnly);
    }
    if (!plan.unwritable.empty()) {
        out << "No finite number, which no register takes, never written:\n";
        printDifferences(out, plan.unwritable);
    }
    if (plan.writes.empty()) {
        out << (plan.differences.empty()
                    ? "Nothing to restore: the sensor holds every value of the backup\n"
                    : "Nothing to write: the sensor holds every value of the backup that a "
                      "restore writes\n");
        // Settings left out still differ, as 'review' says with its status.
        return plan.leftOut.empty() && plan.unwritable.empty() ? EXIT_OK : EXIT_DIFFERENCES;
    }
    out << "To restore:\n";
    {
        // The differences of the planned writes, in the order of plan.writes, matched by the
        // parameter's address.
        std::vector<Difference> toWrite;
        for (const auto& w : plan.writes)
            for (const auto& d : plan.differences)
                if (d.param == w.param) toWrite.push_back(d);
        printDifferences(out, toWrite);
    }
    // A dry run: the list is shown and EXIT_DIFFERENCES says the sensor still differs.
    if (!options.yes) {
        out << "Nothing written; --yes writes "
            << (plan.writes.size() == 1 ? "this parameter"
                                        : "these " + count(plan.writes.size(), "parameter"))
            << '\n';
        return EXIT_DIFFERENCES;
    }

    const WriteReport report = runRestore(*session, plan, control);
    journalNotSent(journal, report, err);
    for (const auto& r : report.results)
        if (r.outcome == Outcome::Written)
            out << "Written " << r.param->identifier << ": " << displayWithOption(*r.param, r.value) << '\n';
    // On an unfinished restore, new link settings are printed before the list of failures.
    if (!finished(report)) {
        if (changedLinkSettings(report)) printNewLinkSettings(out, report);
        return reportUnfinished(report, err);
    }

    // No review afterwards, since the session's settings may no longer reach the sensor.
    if (changedLinkSettings(report)) {
        printNewLinkSettings(out, report);
        out << "Restored " << count(report.results.size(), "parameter")
            << "; not reviewed, since the sensor may no longer answer at the settings used\n";
        return EXIT_OK;
    }
    std::vector<Difference> left;
    try {
        // Compared with the write-level filter set, as review's --write-level; link settings count
        // only when they were included.
        for (auto& d : compareWithSensor(*session, *backup, {true}, control))
            if (options.includeLinkSettings || d.param->link == LinkRole::None) left.push_back(std::move(d));
    } catch (const std::exception& e) {
        // EXIT_PARTIAL, not EXIT_FAILED: the writes were sent and acknowledged.
        err << "every write was acknowledged, but the review after the restore failed: " << e.what() << '\n';
        return EXIT_PARTIAL;
    }
    if (!left.empty()) {
        // "1 parameter still differs", "2 parameters still differ".
        err << "after the restore " << count(left.size(), "parameter") << " still differ"
            << (left.size() == 1 ? "s" : "") << " from the backup:\n";
        printDifferences(err, left);
        return EXIT_PARTIAL;
    }
    // E.g. "Restored 3 parameters; the sensor holds every value of the backup but the link
    // settings left out and 2 values no register takes".
    out << "Restored " << count(report.results.size(), "parameter")
        << "; the sensor holds every value of the backup"
        << (plan.leftOut.empty() ? "" : " but the link settings left out")
        << (plan.unwritable.empty() ? "" : (plan.leftOut.empty() ? " but " : " and ") +
                                               count(plan.unwritable.size(), "value") + " no register takes")
        << '\n';
    return EXIT_OK;
}

int reportSensor(Sensor& sensor, const ReportOptions& options, std::ostream& out, std::ostream& err,
                 const CommandContext& context) {
    std::optional<ReportFormat> format = options.format;
    if (!format) {
        // Lower-cased first, so ".CSV" and ".Htm" are recognised too.
        std::string ext = Utf8Path::toText(options.file.extension());
        std::transform(ext.begin(), ext.end(), ext.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (ext == ".csv") format = ReportFormat::Csv;
        if (ext == ".html" || ext == ".htm") format = ReportFormat::Html;
        if (!format) {
            err << "cannot tell the format from the name " << Utf8Path::toText(options.file)
                << ": give --format csv or --format html, or a name ending in .csv or .html\n";
            return EXIT_USAGE;
        }
    }
    // The target and the backup are looked at before the sensor is asked
    // anything.
    if (const int status = checkTarget(options.file, options.force, "report", err); status != EXIT_OK)
        return status;
    std::optional<Backup> file;
    if (options.backup) {
        file = readBackup(*options.backup, err);
        if (!file) return EXIT_REFUSED;
    }
    auto session = openDD(sensor, err);
    if (!session) return EXIT_FAILED;
    // A backup of another sensor is not accepted for the report.
    const LoadOptions load{false, false};
    if (file && !checkedBackup(*session, *file, *options.backup, load, err)) return EXIT_REFUSED;
    if (const int status = checkSession(*session, context, err); status != EXIT_OK) return status;
    std::optional<Backup> backup;
    if (file) {
        backup = checkedBackup(*session, std::move(*file), *options.backup, load, err);
        if (!backup) return EXIT_REFUSED;
    }

    const Service::Control control = controlOf(context);
    // Called with no names; whatever readings come back are what the report lists.
    const auto readings = Service::readParameters(*session, {}, control);
    // Checked after reading; unreadable parameters do not stop the report but make its status
    // EXIT_FAILED.
    if (control.stopped()) {
        err << "stopped (Ctrl-C); no report written\n";
        return EXIT_INTERRUPTED;
    }
    int status = EXIT_OK;
    for (const auto& r : readings)
        if (!r.value) {
            err << "cannot read " << r.param->identifier << ": " << r.error << '\n';
            status = EXIT_FAILED;
        }
    std::vector<Difference> diffs;
    if (backup) {
        try {
            diffs = compareWithSensor(*session, *backup, {}, control);
        } catch (const OperationStopped&) {
            err << "stopped (Ctrl-C); no report written\n";
            return EXIT_INTERRUPTED;
        } catch (const std::exception& e) {
            err << "the comparison with the backup failed: " << e.what() << "; no report written\n";
            return EXIT_FAILED;
        }
    }

    // Built from the session and the readings; time, version, origin and backup are added to it.
    ReportData data = makeReportData(*session, readings);
    data.time = utcTimeNow();
    data.toolVersion = DEVICESCANNER_VERSION;
    data.foundBy = options.foundBy;
    if (options.backup) data.backupName = Utf8Path::toText(options.backup->filename());
    data.differences = std::move(diffs);
    try {
        writeFileAtomically(options.file, *format == ReportFormat::Csv ? reportCsv(data) : reportHtml(data),
                            options.force);
    } catch (const std::exception& e) {
        err << "cannot write the report: " << e.what() << '\n';
        return EXIT_FAILED;
    }
    std::string compared;
    // E.g. ", 3 differences from b.json".
    if (data.backupName)
        compared = ", " + count(data.differences.size(), "difference") + " from " + *data.backupName;
    out << "Report of sensor " << displayValue(data.identity ? data.identity->Device : std::string()) << " ("
        << count(readings.size(), "parameter") << " read" << compared
        << (status == EXIT_OK ? "" : ", some not read") << ") written to " << Utf8Path::toText(options.file)
        << '\n';
    // The report is written even when some parameters could not be read; the status still says so.
    return status;
}

int compareBackupFiles(const std::filesystem::path& first, const std::filesystem::path& second, bool json,
                       std::ostream& out, std::ostream& err) {
    // Both files are read before anything is compared; the first one that fails ends the command.
    const auto a = readBackup(first, err);
    if (!a) return EXIT_REFUSED;
    const auto b = readBackup(second, err);
    if (!b) return EXIT_REFUSED;
    const auto diffs = compareBackups(*a, *b);
    // Parameters of two types pair only by chance: say so before the rows.
    const bool typesDiffer = a->identity.type != b->identity.type;
    if (typesDiffer && !json)
        out << "The files are of different sensor types (" << displayValue(a->identity.type) << " and "
            << displayValue(b->identity.type) << "): their parameters are compared by identifier\n";
    // A parameter found in only one of the files shows "(not in the file)" for the other.
    const auto shown = [](const std::optional<ParamValue>& v) {
        return v ? displayValue(*v) : std::string("(not in the file)");
    };
    if (json) {
        Json list = Json::array();
        for (const auto& d : diffs) {
            Json entry;
            entry["identifier"] = d.identifier;
            entry["name"] = d.name;
            entry["type"] = d.type;
            entry["first"] = d.first ? valueJson(d.type, *d.first) : Json();
            entry["second"] = d.second ? valueJson(d.type, *d.second) : Json();
            list.push_back(std::move(entry));
        }
        Json doc{{"differences", std::move(list)}};
        // "types" is present only when the types differ; the text output says the same on a line
        // of its own.
        if (typesDiffer)
            doc["types"] = Json::array({latin1ToUtf8(a->identity.type), latin1ToUtf8(b->identity.type)});
        out << doc.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
    } else if (diffs.empty()) {
        out << "No difference: both files hold the same values\n";
    } else {
        std::vector<std::vector<std::string>> rows{
            {"Identifier", "Name", Utf8Path::toText(first.filename()), Utf8Path::toText(second.filename())}};
        for (const auto& d : diffs) rows.push_back({d.identifier, d.name, shown(d.first), shown(d.second)});
        printTable(out, rows);
    }
    return diffs.empty() ? EXIT_OK : EXIT_DIFFERENCES;
}

int enterAccessLevel(Sensor& sensor, AccessLevel level, std::ostream& out, std::ostream& err,
                     const CommandContext& context) {
    auto session = openDD(sensor, err);
    if (!session) return EXIT_FAILED;
    AccessResult result;
    try {
        // The serial number is checked inside, hence the SensorMismatch handler.
        result = Service::enterAccessLevel(
            *session,
            level == AccessLevel::Service ? Service::AccessLevel::Service : Service::AccessLevel::Maintenance,
            {context.serialNumber});
    } catch (const SensorMismatch& e) {
        err << "refused, nothing written: " << e.what() << '\n';
        return EXIT_REFUSED;
    } catch (const std::exception& e) {
        err << "cannot check the sensor: " << e.what() << "; nothing written\n";
        return EXIT_FAILED;
    }
    const std::string label = level == AccessLevel::Service ? "Service" : "Maintenance";
    using Kind = AccessResult::Kind;
    // Confirmed and Unconfirmable give EXIT_OK, NotSent gives EXIT_USAGE, and the rest give
    // EXIT_FAILED.
    switch (result.kind) {
        case Kind::Confirmed:
            out << label << " level entered (" << result.detail << ")\n";
            return EXIT_OK;
        case Kind::Unconfirmable:
            out << "The " << label << " access code was sent: " << result.detail << '\n';
            return EXIT_OK;
        case Kind::NotSent:
            err << result.detail << '\n';
            return EXIT_USAGE;
        case Kind::Refused:
        case Kind::NotConfirmed:
            err << "the sensor did not take the " << label << " access code: " << result.detail << '\n';
            return EXIT_FAILED;
        case Kind::Unknown:
            err << result.detail << '\n';
            return EXIT_FAILED;
    }
    // Reached only by a kind outside the cases above.
    return EXIT_FAILED;
}

}  // namespace Cli
