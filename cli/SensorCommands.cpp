#include "cli/SensorCommands.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <exception>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <variant>

#include "cli/BackupFile.h"
#include "cli/DDParameters.h"
#include "cli/LogTap.h"
#include "cli/SensorAccess.h"
#include "cli/Sha256.h"
#include "cli/ValueText.h"
#include "dd/XMLReadDD.h"
#include "link/RegisterValues.h"
#include "log/Utf8Path.h"
#include "scan/SupportFunctions.h"
#include "sensor/ClassDefinition.h"

#ifndef DEVICESCANNER_VERSION
#define DEVICESCANNER_VERSION "unknown"
#endif

namespace Cli {

namespace {

using Json = nlohmann::ordered_json;

// ---- Small helpers ----------------------------------------------------------

std::string withUnit(const ParamValue& value, const DDParameter& p) {
    std::string text = displayValue(value);
    if (p.unit && !p.unit->empty()) text += " " + *p.unit;
    return text;
}

std::string typeLabel(const DDParameter& p) { return p.type.empty() ? std::string("register") : p.type; }

std::optional<double> number(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    if (auto v = fromTextForm("float", *text); v && std::isfinite(std::get<double>(*v)))
        return std::get<double>(*v);
    return std::nullopt;
}

std::optional<int> wholeNumber(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    if (auto v = fromTextForm("int32", *text)) return static_cast<int>(std::get<std::int64_t>(*v));
    return std::nullopt;
}

// Display width of a UTF-8 text: one column per character.
std::size_t columns(const std::string& text) {
    std::size_t n = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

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
            if (c + 1 < row.size()) line += std::string(width[c] - columns(row[c]) + 2, ' ');
        }
        out << line << '\n';
    }
}

std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + items[i];
    return items.empty() ? std::string("none") : out;
}

std::string nowUtc() {
    const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
#ifdef _WIN32
    gmtime_s(&tm, &t);
#else
    gmtime_r(&t, &tm);
#endif
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

// ---- Review through ReviewSensorValues ---------------------------------------

struct Difference {
    std::size_t index;  // into the DD's parameters
    ParamValue backup;
    std::optional<ParamValue> sensor;  // from the log line's text form
    std::string sensorText;
};

// The sensor's identity, or nullopt after saying why it could not be read.
std::optional<SupportFunctions::Identity> readIdentityOrSay(Sensor& sensor, std::ostream& err) {
    try {
        return readIdentity(sensor);
    } catch (const std::exception& e) {
        err << "cannot read the sensor's identity: " << e.what() << '\n';
        return std::nullopt;
    }
}

// Runs ReviewSensorValues and reads its findings back from its log lines:
// "Value from {identifier} changed from: {backup} to: {current}". The
// identifiers and backup values are known, so each line is matched exactly
// from its start, in the order in which the review walks the DD.
std::vector<Difference> runReview(Sensor& sensor, bool useWriteLevel,
                                  const std::vector<DDParameter>& params) {
    LogTap tap;
    sensor.ReviewSensorValues(useWriteLevel);
    std::vector<Difference> found;
    std::size_t next = 0;
    for (const std::string& line : tap.takeLines()) {
        for (std::size_t i = next; i < params.size() && i < sensor.StartingValue.size(); ++i) {
            // The review writes register texts as UTF-8, one character per byte.
            const std::string prefix = "Value from " + params[i].identifier +
                                       " changed from: " + latin1ToUtf8(toText(sensor.StartingValue[i])) +
                                       " to: ";
            if (line.compare(0, prefix.size(), prefix) != 0) continue;
            const std::string shown = line.substr(prefix.size());
            Difference d{i, sensor.StartingValue[i], std::nullopt, utf8ToLatin1(shown).value_or(shown)};
            d.sensor = fromTextForm(params[i].type, d.sensorText);
            found.push_back(std::move(d));
            next = i + 1;
            break;
        }
    }
    return found;
}

std::string sensorDisplay(const Difference& d) {
    return d.sensor ? displayValue(*d.sensor) : latin1ToUtf8(d.sensorText);
}

void printDifferences(std::ostream& out, const std::vector<Difference>& diffs,
                      const std::vector<DDParameter>& params) {
    std::vector<std::vector<std::string>> rows{{"Identifier", "Name", "Backup", "Sensor"}};
    for (const auto& d : diffs) {
        const DDParameter& p = params[d.index];
        rows.push_back({p.identifier, p.name, displayValue(d.backup), sensorDisplay(d)});
    }
    printTable(out, rows);
}

Json differencesJson(const std::vector<Difference>& diffs, const std::vector<DDParameter>& params) {
    Json list = Json::array();
    for (const auto& d : diffs) {
        const DDParameter& p = params[d.index];
        Json entry;
        entry["identifier"] = p.identifier;
        entry["name"] = p.name;
        entry["type"] = p.type;
        entry["backup"] = valueJson(p.type, d.backup);
        entry["sensor"] = d.sensor ? valueJson(p.type, *d.sensor) : Json(latin1ToUtf8(d.sensorText));
        list.push_back(std::move(entry));
    }
    return list;
}

// ---- Value checks: what the DD lets be written -------------------------------

// The options of a choose parameter; nullopt when the DD lists none. An
// option whose Value is no number cannot be chosen and is left out.
struct ChooseOption {
    std::optional<std::string> name;
    std::int64_t value;
};
std::optional<std::vector<ChooseOption>> chooseOptions(const DDParameter& p) {
    if (kindOf(p.type) != ValueKind::Whole) return std::nullopt;
    std::optional<XMLReadDD::OptTextList> names, values;
    try {
        names = XMLReadDD::getChooseOptionsQuarn(p.identifier, "ChooseOptions", "Name");
        values = XMLReadDD::getChooseOptionsQuarn(p.identifier, "ChooseOptions", "Value");
    } catch (const XMLReadDD::DDError&) {
        // A choose parameter without its options: any number of its type.
        return std::nullopt;
    }
    if (!names || !values || values->empty()) return std::nullopt;
    std::vector<ChooseOption> out;
    for (std::size_t k = 0; k < values->size(); ++k) {
        const auto v = (*values)[k] ? fromTextForm("int32", *(*values)[k]) : std::nullopt;
        if (v) out.push_back({k < names->size() ? (*names)[k] : std::nullopt, std::get<std::int64_t>(*v)});
    }
    return out;
}

// Why the DD does not take a value. write --force lifts a refusal of the
// range or the options (forceable), nothing else; restore lifts none.
struct Refusal {
    std::string reason;
    bool forceable = false;
};

// The one check of a value against the DD, for write and restore alike:
// type, text length, register count, Min/Max, choose options. `shown` is the
// value as its messages quote it. Whether the parameter may be written at
// all is the caller's: restore never writes a read-only one. `rawRegister`:
// the value is a register as it came off the wire, not the number the DD's
// range and options describe, so only its type is checked.
std::optional<Refusal> refusal(const DDParameter& p, const ParamValue& value, const std::string& shown,
                               bool rawRegister = false) {
    if (!fitsKind(p.type, value))
        return Refusal{p.identifier + ": " + shown + " is no value of type " + typeLabel(p)};
    const auto length = wholeNumber(p.length);
    if (const auto* s = std::get_if<std::string>(&value); s && length && *length >= 0) {
        // The NUL bytes that fill the last register are no part of the text.
        const auto last = s->find_last_not_of('\0');
        const std::size_t used = last == std::string::npos ? 0 : last + 1;
        if (used > static_cast<std::size_t>(*length))
            return Refusal{p.identifier + ": the text has " + std::to_string(used) +
                           " bytes, the parameter holds " + std::to_string(*length)};
    }
    if (const auto* run = std::get_if<std::vector<std::uint16_t>>(&value); run && length) {
        const auto registers = static_cast<std::size_t>((*length + 1) / 2);
        if (run->size() != registers)
            return Refusal{p.identifier + ": give " + std::to_string(registers) + " register values, not " +
                           std::to_string(run->size())};
    }
    if (rawRegister) return std::nullopt;
    double numeric = 0;
    if (const auto* d = std::get_if<double>(&value))
        numeric = *d;
    else if (const auto* n = std::get_if<std::int64_t>(&value))
        numeric = static_cast<double>(*n);
    else
        return std::nullopt;
    const auto lo = number(p.min), hi = number(p.max);
    if ((lo && numeric < *lo) || (hi && numeric > *hi))
        return Refusal{p.identifier + ": " + shown + " is outside " + (p.min ? *p.min : "-") + " to " +
                           (p.max ? *p.max : "-"),
                       true};
    if (const auto* n = std::get_if<std::int64_t>(&value)) {
        if (const auto options = chooseOptions(p);
            options && std::none_of(options->begin(), options->end(),
                                    [&](const ChooseOption& o) { return o.value == *n; }))
            return Refusal{p.identifier + ": " + shown + " is none of the parameter's options", true};
    }
    return std::nullopt;
}

// A text as the sensor holds it: a write fills its registers with NUL bytes
// and a read returns them all, so a shorter text from a file is compared and
// written in that form (or it would differ again after every restore).
ParamValue asHeld(const DDParameter& p, ParamValue value) {
    auto* s = std::get_if<std::string>(&value);
    const auto length = wholeNumber(p.length);
    if (s == nullptr || !length || *length <= 0) return value;
    const auto room = 2 * ((static_cast<std::size_t>(*length) + 1) / 2);
    if (s->size() < room || s->find_first_not_of('\0', room) == std::string::npos) s->resize(room, '\0');
    return value;
}

// ---- Loading a backup for review and restore ---------------------------------

struct Loaded {
    Backup backup;
    std::vector<DDParameter> params;
};

std::string shortHash(const std::string& sha) { return sha.substr(0, 12); }

// Everything that can refuse the file, in an order that sends nothing until
// the file itself has passed: parse, then the DD, then (for a restore) every
// value it would write, then the sensor's identity. Returns an exit status,
// or EXIT_OK with `loaded` filled and the backup, texts as the sensor holds
// them, in the sensor's StartingValue.
int loadForSensor(Sensor& sensor, const std::filesystem::path& file, bool otherSensor, bool forRestore,
                  Loaded& loaded, std::ostream& err) {
    try {
        loaded.backup = readBackupFile(file);
    } catch (const BackupFileError& e) {
        err << Utf8Path::toText(file) << (e.line() ? ":" + std::to_string(e.line()) : std::string()) << ": "
            << e.what() << '\n';
        return EXIT_REFUSED;
    }
    const Backup& b = loaded.backup;
    std::string ddSha;
    try {
        loaded.params = listDDParameters(Utf8Path::toPath(sensor.DDLocation));
        ddSha = fileSha256(Utf8Path::toPath(sensor.DDLocation));
    } catch (const std::exception& e) {
        err << "cannot read the DD " << sensor.DDLocation << ": " << e.what() << '\n';
        return EXIT_FAILED;
    }
    const std::string ddName = Utf8Path::toText(Utf8Path::toPath(sensor.DDLocation).filename());
    if (!otherSensor && ddSha != b.ddSha256) {
        err << Utf8Path::toText(file) << ": the backup was read with the DD " << b.ddFile << " (SHA-256 "
            << shortHash(b.ddSha256) << "...), the sensor is set up with " << ddName << " (SHA-256 "
            << shortHash(ddSha) << "...); --other-sensor uses it anyway\n";
        return EXIT_REFUSED;
    }
    // Values pair with the DD by position, so the lists must line up exactly,
    // whatever --other-sensor says.
    if (b.parameters.size() != loaded.params.size()) {
        err << Utf8Path::toText(file) << ": the backup holds " << b.parameters.size()
            << " parameters, the DD " << ddName << " has " << loaded.params.size() << '\n';
        return EXIT_REFUSED;
    }
    for (std::size_t i = 0; i < b.parameters.size(); ++i) {
        const auto& fp = b.parameters[i];
        const auto& dp = loaded.params[i];
        if (fp.identifier != dp.identifier || fp.type != dp.type) {
            err << Utf8Path::toText(file) << ": parameter " << (i + 1) << " is " << fp.identifier << " ("
                << fp.type << ") in the backup but " << dp.identifier << " (" << dp.type << ") in the DD "
                << ddName << '\n';
            return EXIT_REFUSED;
        }
    }

    // A restore writes what write would take, or nothing: no --force here.
    // A sensor in byte order 1 or 2 holds a one-register number byte-swapped,
    // and read and backup take that register as it comes: such a value in
    // the file is the raw register, which the DD's range does not describe.
    // It goes back as it came; its type is still checked.
    const bool swappedRegisters = sensor.ByteOrder == 1 || sensor.ByteOrder == 2;
    for (std::size_t i = 0; forRestore && i < b.parameters.size(); ++i) {
        const auto& dp = loaded.params[i];
        if (!dp.writable() || dp.accessCode) continue;  // never written back
        const ParamValue& value = b.parameters[i].value;
        const bool rawRegister = swappedRegisters && std::holds_alternative<std::int64_t>(value) &&
                                 Modbus::readQuantity(dp.type, 1) == 1;
        if (const auto r = refusal(dp, value, displayValue(value), rawRegister)) {
            err << Utf8Path::toText(file) << ": " << r->reason << '\n';
            return EXIT_REFUSED;
        }
    }

    const auto read = readIdentityOrSay(sensor, err);
    if (!read) return EXIT_FAILED;
    const SupportFunctions::Identity& identity = *read;
    if (!otherSensor && identity.Device != b.identity.serialNumber) {
        err << Utf8Path::toText(file) << ": the backup is of sensor " << displayValue(b.identity.serialNumber)
            << ", the connected sensor is " << displayValue(identity.Device)
            << "; --other-sensor uses it anyway\n";
        return EXIT_REFUSED;
    }
    if (identity.QKNAME != b.identity.type) {
        err << Utf8Path::toText(file) << ": the backup is of a " << displayValue(b.identity.type)
            << " sensor, the connected sensor is a " << displayValue(identity.QKNAME) << '\n';
        return EXIT_REFUSED;
    }

    sensor.StartingValue.clear();
    for (std::size_t i = 0; i < b.parameters.size(); ++i) {
        if (!loaded.params[i].accessCode) {
            sensor.StartingValue.push_back(asHeld(loaded.params[i], b.parameters[i].value));
            continue;
        }
        // An access code is never taken from a file: the sensor's own value
        // stands in, so the review finds no difference and nothing is written.
        try {
            sensor.StartingValue.push_back(sensor.ReadMB(loaded.params[i].identifier));
        } catch (const std::exception& e) {
            err << "cannot read " << loaded.params[i].identifier << ": " << e.what() << '\n';
            return EXIT_FAILED;
        }
    }
    return EXIT_OK;
}

// ---- write --------------------------------------------------------------------

struct PlannedWrite {
    const DDParameter* param;
    ParamValue value;
};

// Throws std::invalid_argument with the reason for a refusal.
ParamValue planValue(const DDParameter& p, const std::string& text, bool force) {
    if (!p.writable()) throw std::invalid_argument(p.identifier + " is read-only (write level \"false\")");
    std::optional<ParamValue> value;
    // A choose parameter also takes the Name of one of its options.
    if (const auto options = chooseOptions(p))
        for (const auto& o : *options)
            if (o.name && *o.name == text) value = o.value;
    if (!value) {
        try {
            value = parseUserValue(p.type, text);
        } catch (const std::invalid_argument& e) {
            throw std::invalid_argument(p.identifier + ": " + e.what());
        }
    }
    if (const auto r = refusal(p, *value, text); r && !(force && r->forceable))
        throw std::invalid_argument(r->reason + (r->forceable ? " (--force writes it anyway)" : ""));
    return *value;
}

// What a read-back of a written value must show: a float as single
// precision, a text padded with NUL bytes to its registers.
bool holdsWritten(const ParamValue& readBack, const ParamValue& written) {
    if (const auto* d = std::get_if<double>(&written))
        return sameValue(readBack, ParamValue{static_cast<double>(static_cast<float>(*d))});
    if (const auto* s = std::get_if<std::string>(&written);
        s && std::holds_alternative<std::string>(readBack)) {
        const auto& r = std::get<std::string>(readBack);
        return r.size() >= s->size() && r.compare(0, s->size(), *s) == 0 &&
               r.find_first_not_of('\0', s->size()) == std::string::npos;
    }
    return sameValue(readBack, written);
}

}  // namespace

// ---- Commands ------------------------------------------------------------------

int readParameters(Sensor& sensor, const std::vector<std::string>& names, bool json, std::ostream& out,
                   std::ostream& err) {
    std::vector<DDParameter> params;
    try {
        params = listDDParameters(Utf8Path::toPath(sensor.DDLocation));
    } catch (const std::exception& e) {
        err << "cannot read the DD " << sensor.DDLocation << ": " << e.what() << '\n';
        return EXIT_FAILED;
    }
    std::vector<const DDParameter*> wanted;
    for (const auto& n : names) {
        const DDParameter* p = findParameter(params, n);
        if (p == nullptr) {
            err << "the DD has no parameter \"" << n << "\"\n";
            return EXIT_USAGE;
        }
        if (p->accessCode) {
            err << p->identifier << " holds an access code, which is never shown\n";
            return EXIT_USAGE;
        }
        wanted.push_back(p);
    }
    int status = EXIT_OK;
    Json list = Json::array();
    for (const DDParameter* p : wanted) {
        Json entry;
        entry["identifier"] = p->identifier;
        entry["name"] = p->name;
        entry["type"] = p->type;
        if (p->unit) entry["unit"] = *p->unit;
        try {
            const ParamValue v = sensor.ReadMB(p->identifier);
            entry["value"] = valueJson(p->type, v);
            if (std::holds_alternative<double>(v)) entry["bits"] = floatBits(std::get<double>(v));
            if (!json) out << p->identifier << " = " << withUnit(v, *p) << " (" << typeLabel(*p) << ")\n";
        } catch (const std::exception& e) {
            entry["error"] = e.what();
            err << "cannot read " << p->identifier << ": " << e.what() << '\n';
            status = EXIT_FAILED;
        }
        list.push_back(std::move(entry));
    }
    if (json)
        out << Json{{"parameters", std::move(list)}}.dump(-1, ' ', false, Json::error_handler_t::replace)
            << '\n';
    return status;
}

int writeParameters(Sensor& sensor, const std::vector<std::string>& assignments, bool force,
                    std::ostream& out, std::ostream& err) {
    std::vector<DDParameter> params;
    try {
        params = listDDParameters(Utf8Path::toPath(sensor.DDLocation));
    } catch (const std::exception& e) {
        err << "cannot read the DD " << sensor.DDLocation << ": " << e.what() << '\n';
        return EXIT_FAILED;
    }
    // Every value is checked before the first one is sent.
    std::vector<PlannedWrite> plan;
    for (const auto& a : assignments) {
        const auto eq = a.find('=');
        if (eq == std::string::npos || eq == 0) {
            err << "\"" << a << "\" is no ID=VALUE\n";
            return EXIT_USAGE;
        }
        const std::string key = a.substr(0, eq);
        const DDParameter* p = findParameter(params, key);
        if (p == nullptr) {
            err << "the DD has no parameter \"" << key << "\"\n";
            return EXIT_USAGE;
        }
        // A code on the command line would stay in the shell's history.
        if (p->accessCode) {
            err << p->identifier << " takes an access code: use 'service' or 'maintenance', which read it from "
                                    "the environment\n";
            return EXIT_USAGE;
        }
        try {
            plan.push_back({p, planValue(*p, a.substr(eq + 1), force)});
        } catch (const std::exception& e) {
            err << e.what() << '\n';
            return EXIT_USAGE;
        }
    }

    std::vector<std::string> written;
    for (std::size_t k = 0; k < plan.size(); ++k) {
        const DDParameter& p = *plan[k].param;
        try {
            sensor.WriteMB(p.identifier, plan[k].value);
        } catch (const std::exception& e) {
            std::vector<std::string> notWritten;
            for (std::size_t j = k; j < plan.size(); ++j) notWritten.push_back(plan[j].param->identifier);
            err << "writing " << p.identifier << " failed: " << e.what() << "; written: " << joined(written)
                << "; not written: " << joined(notWritten) << '\n';
            return EXIT_FAILED;
        }
        written.push_back(p.identifier);
        try {
            const ParamValue now = sensor.ReadMB(p.identifier);
            out << p.identifier << " = " << withUnit(now, p) << '\n';
            if (!holdsWritten(now, plan[k].value)) {
                err << p.identifier << " was written with " << displayValue(plan[k].value) << " but holds "
                    << displayValue(now) << '\n';
                return EXIT_FAILED;
            }
        } catch (const std::exception& e) {
            err << p.identifier << " was written, but reading it back failed: " << e.what() << '\n';
            return EXIT_FAILED;
        }
    }
    return EXIT_OK;
}

int backupSensor(Sensor& sensor, const BackupOptions& options, std::ostream& out, std::ostream& err) {
    std::error_code ec;
    if (!options.force && std::filesystem::exists(options.file, ec)) {
        err << Utf8Path::toText(options.file) << " exists already (--force replaces it)\n";
        return EXIT_REFUSED;
    }
    // Found out before the sensor is read, not after.
    if (const auto folder = options.file.parent_path();
        !folder.empty() && !std::filesystem::is_directory(folder, ec)) {
        err << "the folder " << Utf8Path::toText(folder) << " does not exist\n";
        return EXIT_USAGE;
    }
    std::vector<DDParameter> params;
    std::string ddSha;
    try {
        params = listDDParameters(Utf8Path::toPath(sensor.DDLocation));
        ddSha = fileSha256(Utf8Path::toPath(sensor.DDLocation));
    } catch (const std::exception& e) {
        err << "cannot read the DD " << sensor.DDLocation << ": " << e.what() << '\n';
        return EXIT_FAILED;
    }
    const auto read = readIdentityOrSay(sensor, err);
    if (!read) return EXIT_FAILED;
    const SupportFunctions::Identity& identity = *read;

    sensor.CreateBackup();
    if (sensor.StartingValue.size() != params.size()) {
        // CreateBackup reports only "Backup failed"; ask once more for the
        // reason of the parameter where it stopped.
        const std::size_t at = sensor.StartingValue.size();
        std::string reason = "unknown reason";
        if (at < params.size()) {
            try {
                sensor.ReadMB(params[at].identifier);
                reason = "it answered when asked again";
            } catch (const std::exception& e) {
                reason = e.what();
            }
        }
        err << "the backup failed after " << at << " of " << params.size() << " parameters, at "
            << (at < params.size() ? params[at].identifier : std::string("?")) << ": " << reason
            << "; no file written\n";
        return EXIT_FAILED;
    }

    Backup b;
    b.created = nowUtc();
    b.toolVersion = DEVICESCANNER_VERSION;
    b.identity = {identity.Device, identity.QKNAME, identity.QKVERSION};
    b.ddFile = Utf8Path::toText(Utf8Path::toPath(sensor.DDLocation).filename());
    b.ddSha256 = ddSha;
    b.link = {sensor.Comport,  sensor.Address, sensor.Baudrate, sensor.Parity, std::get<int>(sensor.StopBits),
              sensor.ByteOrder};
    for (std::size_t i = 0; i < params.size(); ++i)
        b.parameters.push_back({params[i].identifier, params[i].name, params[i].type, params[i].writeLevel,
                                params[i].accessCode ? ParamValue{} : sensor.StartingValue[i],
                                params[i].accessCode});
    try {
        writeFileAtomically(options.file, renderBackup(b), options.force);
    } catch (const std::exception& e) {
        err << "cannot write the backup: " << e.what() << '\n';
        return EXIT_FAILED;
    }
    out << "Backup of " << params.size() << " parameters of sensor " << displayValue(identity.Device) << " ("
        << displayValue(identity.QKNAME) << " " << displayValue(identity.QKVERSION) << ") written to "
        << Utf8Path::toText(options.file) << '\n';
    return EXIT_OK;
}

int reviewBackup(Sensor& sensor, const ReviewOptions& options, std::ostream& out, std::ostream& err) {
    Loaded loaded;
    if (const int status = loadForSensor(sensor, options.file, options.otherSensor, false, loaded, err);
        status != EXIT_OK)
        return status;
    std::vector<Difference> diffs;
    try {
        diffs = runReview(sensor, options.writeLevel, loaded.params);
    } catch (const std::exception& e) {
        err << "the review failed: " << e.what() << '\n';
        return EXIT_FAILED;
    }
    if (options.json) {
        Json doc{{"differences", differencesJson(diffs, loaded.params)}};
        out << doc.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
    } else if (diffs.empty()) {
        out << "No difference: the sensor holds every value of the backup\n";
    } else {
        printDifferences(out, diffs, loaded.params);
    }
    return diffs.empty() ? EXIT_OK : EXIT_DIFFERENCES;
}

int restoreBackup(Sensor& sensor, const RestoreOptions& options, std::ostream& out, std::ostream& err) {
    Loaded loaded;
    if (const int status = loadForSensor(sensor, options.file, options.otherSensor, true, loaded, err);
        status != EXIT_OK)
        return status;
    const auto& params = loaded.params;
    std::vector<Difference> diffs;
    try {
        // The restore writes only parameters whose write level allows it,
        // so that is what it shows.
        diffs = runReview(sensor, true, params);
    } catch (const std::exception& e) {
        err << "the review before the restore failed: " << e.what() << "; nothing written\n";
        return EXIT_FAILED;
    }
    if (diffs.empty()) {
        out << "Nothing to restore: the sensor holds every value of the backup\n";
        return EXIT_OK;
    }
    out << "To restore:\n";
    printDifferences(out, diffs, params);
    if (!options.yes) {
        out << "Nothing written; --yes writes these " << diffs.size() << " parameters\n";
        return EXIT_DIFFERENCES;
    }

    try {
        sensor.LoadBackup();
    } catch (const std::exception& e) {
        // Which of them made it: read each back and compare with the backup.
        std::vector<std::string> done, notDone, unknown;
        for (const auto& d : diffs) {
            const std::string& id = params[d.index].identifier;
            try {
                (sameValue(sensor.ReadMB(id), d.backup) ? done : notDone).push_back(id);
            } catch (...) {
                unknown.push_back(id);
            }
        }
        err << "the restore failed: " << e.what() << '\n';
        err << "written: " << joined(done) << '\n';
        err << "not written: " << joined(notDone) << '\n';
        if (!unknown.empty()) err << "could not be read back: " << joined(unknown) << '\n';
        return EXIT_FAILED;
    }
    for (const auto& d : diffs)
        out << "Written " << params[d.index].identifier << ": " << displayValue(d.backup) << '\n';

    std::vector<Difference> left;
    try {
        left = runReview(sensor, true, params);
    } catch (const std::exception& e) {
        err << "the review after the restore failed: " << e.what() << '\n';
        return EXIT_FAILED;
    }
    if (!left.empty()) {
        err << "after the restore " << left.size() << " parameters still differ from the backup:\n";
        printDifferences(err, left, params);
        return EXIT_FAILED;
    }
    out << "Restored " << diffs.size() << " parameters; the sensor holds every value of the backup\n";
    return EXIT_OK;
}

int enterAccessLevel(Sensor& sensor, AccessLevel level, std::ostream& out, std::ostream& err) {
    const std::string word = level == AccessLevel::Service ? "Service" : "Maintenace";
    try {
        // Only to tell a missing setting apart from a refusing sensor; the
        // message names the variable, never its content.
        (void)SupportFunctions::getAccessCode(sensor, word);
    } catch (const std::exception& e) {
        err << e.what() << '\n';
        return EXIT_USAGE;
    }
    bool entered = false;
    {
        LogTap tap;
        if (level == AccessLevel::Service)
            sensor.SetToService();
        else
            sensor.SetToMaintenance();
        for (const auto& line : tap.takeLines()) entered = entered || line == "Set to " + word;
    }
    const std::string label = level == AccessLevel::Service ? "Service" : "Maintenance";
    if (!entered) {
        err << "the sensor did not take the " << label << " access code\n";
        return EXIT_FAILED;
    }
    out << label << " level entered\n";
    return EXIT_OK;
}

}  // namespace Cli
