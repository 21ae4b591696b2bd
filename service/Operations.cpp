/*
 * Runs the sensor operations of a Session: reading parameters, planning and sending writes, taking
 * a backup, checking a backup against the DD and the sensor, comparing, and restoring. Every write
 * goes through sendOne, which calls the Control's beforeWrite hook, writes and reads back through
 * writeOne, then calls afterWrite, so a journal can hold each write before it is sent and its
 * outcome afterwards. A sequence of writes stops at the first one that did not surely take, and
 * every later planned write is reported as not written with a reason. The Control's stopped and
 * progress callbacks are consulted between steps.
 */
#include "service/Operations.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <exception>
#include <stdexcept>
#include <variant>

#include "dd/DDError.h"
#include "link/Errors.h"
#include "link/RegisterValues.h"
#include "sensor/ClassDefinition.h"
#include "service/ValueChecks.h"
#include "service/ValueModel.h"
#include "service/ValueText.h"

namespace Service {

namespace {

void report(const Control& control, std::size_t done, std::size_t total) {
    if (control.progress) control.progress(done, total);
}

// What a failed write means for the sensor, from the link's typed answer. A
// device exception is the sensor's refusal, a value that cannot be encoded
// never left, and neither did a request whose port would not open: all
// certainly not written. Anything else may have reached the sensor.
Outcome failedWriteOutcome(const std::exception& e) {
    // The casts are tried in this order; only a LinkError whose request left, or an exception of
    // none of these types, counts as Unknown.
    if (dynamic_cast<const Modbus::DeviceExceptionError*>(&e) != nullptr) return Outcome::NotWritten;
    if (dynamic_cast<const std::invalid_argument*>(&e) != nullptr) return Outcome::NotWritten;
    if (dynamic_cast<const XMLReadDD::DDError*>(&e) != nullptr) return Outcome::NotWritten;
    if (const auto* link = dynamic_cast<const Modbus::LinkError*>(&e); link && !link->requestSent)
        return Outcome::NotWritten;
    return Outcome::Unknown;
}

// One write and its read-back; values as meant.
WriteResult writeOne(Session& session, const PlannedWrite& w) {
    // Starts as NotWritten with no read-back and no previous value; the caller fills in previous.
    WriteResult r{w.param, w.value, Outcome::NotWritten, {}, std::nullopt, std::nullopt};
    try {
        writeValue(session, *w.param, w.value);
        r.outcome = Outcome::Written;
    } catch (const std::exception& e) {
        r.outcome = failedWriteOutcome(e);
        r.reason = e.what();
        // Certainly not sent, so no read-back is tried.
        if (r.outcome == Outcome::NotWritten) return r;
    }
    // A link setting cannot be read back: the sensor may answer at its new
    // setting already.
    if (w.param->link != LinkRole::None) {
        // A written link setting takes the value sent as its read-back, which holds() then
        // compares with itself; an Unknown one keeps no read-back.
        if (r.outcome == Outcome::Written) r.readBack = w.value;
        return r;
    }
    try {
        r.readBack = readValue(session, *w.param);
    } catch (const std::exception& e) {
        // An Unknown outcome keeps the write's error as its reason; a Written one whose read-back
        // failed ends without a read-back, so holds() is false and continuesAfter stops the
        // sequence.
        if (r.outcome == Outcome::Written) r.reason = std::string("reading it back failed: ") + e.what();
        return r;
    }
    // The request left and no valid reply came: what the sensor holds now
    // settles whether it took the value.
    if (r.outcome == Outcome::Unknown) {
        // Example: a timeout after sending 2.5 and a read-back of 2.5 turn Unknown into Written
        // with no reason; a read-back of 7.0 makes it NotWritten and drops the read-back.
        if (holdsWritten(*r.readBack, w.value)) {
            r.outcome = Outcome::Written;
            r.reason.clear();
        } else {
            r.outcome = Outcome::NotWritten;
            r.reason += "; reading it back shows " + displayValue(*r.readBack) + ", not the value sent";
            r.readBack.reset();
        }
    }
    return r;
}

// A sequence goes on only after a write that is Written and whose read-back holds the value sent.
bool continuesAfter(const WriteResult& r) { return r.outcome == Outcome::Written && r.holds(); }

// Every planned write from index `from` to the end, each NotWritten with the same reason.
std::vector<WriteResult> notSent(const std::vector<PlannedWrite>& plan, std::size_t from,
                                 const std::string& why) {
    std::vector<WriteResult> out;
    for (std::size_t k = from; k < plan.size(); ++k)
        out.push_back({plan[k].param, plan[k].value, Outcome::NotWritten, why, std::nullopt, std::nullopt});
    return out;
}

}  // namespace

std::string utcTimeNow() {
    // UTC at whole seconds in the form YYYY-MM-DDThh:mm:ssZ; gmtime_s and gmtime_r fill a local tm
    // instead of a shared static one.
    const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
#ifdef _WIN32
    gmtime_s(&tm, &t);
#else
    gmtime_r(&t, &tm);
#endif
    // The 20 characters and the terminator fit in 32.
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

const char* outcomeWord(Outcome outcome) {
    switch (outcome) {
        case Outcome::Written:
            return "written";
        case Outcome::NotWritten:
            return "not written";
        case Outcome::Unknown:
            return "unknown";
    }
    // Reached only for a value outside the enumerators.
    return "unknown";
}

bool WriteResult::holds() const { return readBack && holdsWritten(*readBack, value); }

// An empty report that was not stopped counts as complete.
bool WriteReport::complete() const {
    if (stopped) return false;
    for (const auto& r : results)
        if (r.outcome != Outcome::Written || !r.holds()) return false;
    return true;
}

std::vector<std::string> WriteReport::identifiers(Outcome outcome) const {
    std::vector<std::string> out;
    for (const auto& r : results)
        if (r.outcome == outcome) out.push_back(r.param->identifier);
    return out;
}

// ---- Reading ------------------------------------------------------------------

std::vector<Reading> readParameters(Session& session, const std::vector<std::string>& which,
                                    const Control& control) {
    // Every named parameter is checked before any read, so an unknown name or an access code
    // refuses the whole request without touching the link.
    std::vector<const DDParameter*> wanted;
    for (const auto& n : which) {
        const DDParameter* p = findParameter(session.params, n);
        if (p == nullptr) throw std::invalid_argument("the DD has no parameter \"" + n + "\"");
        if (p->accessCode)
            throw std::invalid_argument(p->identifier + " holds an access code, which is never shown");
        wanted.push_back(p);
    }
    // No names means every parameter that is not an access code, in DD order.
    if (which.empty())
        for (const auto& p : session.params)
            if (!p.accessCode) wanted.push_back(&p);
    std::vector<Reading> out;
    for (std::size_t k = 0; k < wanted.size(); ++k) {
        // A stop returns the readings taken so far; a read error is kept on its Reading and the
        // loop goes on.
        if (control.stopped()) break;
        report(control, k, wanted.size());
        Reading r{wanted[k], std::nullopt, {}};
        try {
            r.value = readValue(session, *wanted[k]);
        } catch (const std::exception& e) {
            r.error = e.what();
        }
        out.push_back(std::move(r));
    }
    // The last progress is the readings taken over those wanted, so a stop shows short of the
    // total.
    report(control, out.size(), wanted.size());
    return out;
}

// ---- Writing ------------------------------------------------------------------

std::vector<PlannedWrite> planWrites(const Session& session, const std::vector<std::string>& assignments,
                                     bool force) {
    std::vector<PlannedWrite> plan;
    for (const auto& a : assignments) {
        // The first '=' splits, so a value may itself hold '='; "GAIN=2.5" gives key GAIN and text
        // 2.5, while "=2.5" and "GAIN" are refused.
        const auto eq = a.find('=');
        if (eq == std::string::npos || eq == 0) throw std::invalid_argument("\"" + a + "\" is no ID=VALUE");
        const std::string key = a.substr(0, eq);
        const DDParameter* p = findParameter(session.params, key);
        if (p == nullptr) throw std::invalid_argument("the DD has no parameter \"" + key + "\"");
        // A code on a command line would stay in the shell's history.
        if (p->accessCode)
            throw std::invalid_argument(
                p->identifier +
                " takes an access code: use 'service' or 'maintenance', which read it "
                "from the environment");
        // parseValue may throw as well, and the whole plan is built before anything is sent.
        plan.push_back({p, parseValue(*p, a.substr(eq + 1), force)});
    }
    return plan;
}

namespace {

// writeOne between the control's hooks, so that what is kept of the write
// (the journal) is on the disk before it is sent and before anything more
// is. False when a hook failed: then nothing more may be sent, and
// `report.recordError` says why (when `beforeWrite` failed, `result` was not
// sent either).
bool sendOne(const Control& control, Session& session, const PlannedWrite& w,
             const std::optional<ParamValue>& previous, WriteResult& result, WriteReport& report) {
    // When beforeWrite throws, result is filled in as not sent, carrying previous, and writeOne is
    // never called.
    if (control.beforeWrite) {
        try {
            control.beforeWrite(w, previous);
        } catch (const std::exception& e) {
            report.recordError = e.what();
            result = {w.param,      w.value, Outcome::NotWritten, "not sent: " + report.recordError,
                      std::nullopt, previous};
            return false;
        }
    }
    result = writeOne(session, w);
    // Set after writeOne, which leaves it empty, so that afterWrite sees the value before the
    // write.
    result.previous = previous;
    if (control.afterWrite) {
        try {
            control.afterWrite(result);
        } catch (const std::exception& e) {
            report.recordError = e.what();
            // The write has already happened: result keeps its real outcome, and only further
            // sending stops.
            return false;
        }
    }
    return true;
}

std::string notSentAfter(const WriteReport& report, const DDParameter& p) {
    // A hook's error explains every later unsent write better than the failed parameter does.
    if (!report.recordError.empty()) return "not sent: " + report.recordError;
    return "not sent after the failure of " + p.identifier;
}

}  // namespace

// Reads each value just before writing it, for the report and the hooks, then sends it; progress
// is k of plan.size() before each write.
WriteReport writeParameters(Session& session, const std::vector<PlannedWrite>& plan, const Control& control) {
    WriteReport out;
    for (std::size_t k = 0; k < plan.size(); ++k) {
        report(control, k, plan.size());
        if (control.stopped()) {
            out.stopped = true;
            auto rest = notSent(plan, k, "stopped before it was sent");
            out.results.insert(out.results.end(), rest.begin(), rest.end());
            return out;
        }
        const DDParameter& p = *plan[k].param;
        std::optional<ParamValue> previous;
        try {
            // Of these handlers only the LinkError one stops the plan; the others leave previous
            // empty and let the write go ahead.
            previous = readValue(session, p);
        } catch (const Modbus::DeviceExceptionError&) {
            // The sensor answered: it does not show this one, which says
            // nothing about the write.
        } catch (const Modbus::LinkError& e) {
            // No valid reply: a write now would most likely end unknown.
            WriteResult r{plan[k].param, plan[k].value, Outcome::NotWritten,
                          std::string("reading its value before the write failed, so it was not sent: ") +
                              e.what(),
                          std::nullopt, std::nullopt};
            out.results.push_back(std::move(r));
            auto rest = notSent(plan, k + 1, "not sent after the failure of " + p.identifier);
            out.results.insert(out.results.end(), rest.begin(), rest.end());
            return out;
        } catch (const std::exception&) {
            // A value the link cannot take apart; the write finds out whether
            // it can be sent.
        }
        WriteResult sent;
        const bool kept = sendOne(control, session, plan[k], previous, sent, out);
        out.results.push_back(std::move(sent));
        // A failed hook and a write that did not surely take both end the plan; the remaining
        // writes get their reason from notSentAfter.
        if (!kept || !continuesAfter(out.results.back())) {
            auto rest = notSent(plan, k + 1, notSentAfter(out, p));
            out.results.insert(out.results.end(), rest.begin(), rest.end());
            return out;
        }
    }
    report(control, plan.size(), plan.size());
    return out;
}

// ---- Backup -------------------------------------------------------------------

Backup backupSensor(Session& session, const std::string& toolVersion, const Control& control) {
    if (!session.identity) throw std::logic_error("backupSensor needs a checked sensor");
    Sensor& sensor = session.sensor;
    Backup b;
    b.created = utcTimeNow();
    b.toolVersion = toolVersion;
    b.identity = {session.identity->Device, session.identity->QKNAME, session.identity->QKVERSION};
    b.ddFile = session.ddFile;
    b.ddSha256 = session.ddSha256;
    // StopBits must hold an int here, or std::get throws std::bad_variant_access.
    b.link = {sensor.Comport,  sensor.Address, sensor.Baudrate, sensor.Parity, std::get<int>(sensor.StopBits),
              sensor.ByteOrder};
    const auto& params = session.params;
    for (std::size_t i = 0; i < params.size(); ++i) {
        // A stop throws OperationStopped, so no partial backup is ever returned.
        if (control.stopped()) throw OperationStopped();
        report(control, i, params.size());
        const auto& p = params[i];
        if (p.accessCode) {
            // An access code keeps its place with an empty value and withheld set, so positions
            // still line up with the DD.
            b.parameters.push_back({p.identifier, p.name, p.type, p.writeLevel, ParamValue{}, true});
            continue;
        }
        try {
            b.parameters.push_back({p.identifier, p.name, p.type, p.writeLevel, readValue(session, p), false});
        } catch (const Modbus::LinkError& e) {
            // Rethrown with how far it got, e.g. "after 12 of 40 parameters, at GAIN: ..."; a
            // LinkError stays a LinkError, so callers can still tell a link failure apart.
            throw Modbus::LinkError("after " + std::to_string(i) + " of " + std::to_string(params.size()) +
                                    " parameters, at " + p.identifier + ": " + e.what());
        } catch (const std::exception& e) {
            throw std::runtime_error("after " + std::to_string(i) + " of " + std::to_string(params.size()) +
                                     " parameters, at " + p.identifier + ": " + e.what());
        }
    }
    report(control, params.size(), params.size());
    return b;
}

// ---- Comparing and restoring ------------------------------------------------

Backup checkBackup(const Session& session, Backup b, const LoadOptions& options) {
    // The first 12 hex characters are enough for the message.
    const auto shortHash = [](const std::string& sha) { return sha.substr(0, 12); };
    // The checks run in this order: DD hash, parameter count, each position's identifier and type,
    // serial number, sensor type, restore values; the first mismatch throws.
    if (!options.otherSensor && session.ddSha256 != b.ddSha256)
        throw BackupRefused("the backup was read with the DD " + b.ddFile + " (SHA-256 " +
                            shortHash(b.ddSha256) + "...), the sensor is set up with " + session.ddFile +
                            " (SHA-256 " + shortHash(session.ddSha256) +
                            "...); --other-sensor uses it anyway");
    // Values pair with the DD by position, so the lists must line up exactly,
    // whatever --other-sensor says.
    const auto& params = session.params;
    // Example: a backup of 40 parameters against a DD of 41 is refused even with --other-sensor.
    if (b.parameters.size() != params.size())
        throw BackupRefused("the backup holds " + std::to_string(b.parameters.size()) +
                            " parameters, the DD " + session.ddFile + " has " +
                            std::to_string(params.size()));
    for (std::size_t i = 0; i < params.size(); ++i) {
        const auto& fp = b.parameters[i];
        const auto& dp = params[i];
        if (fp.identifier != dp.identifier || fp.type != dp.type)
            throw BackupRefused("parameter " + std::to_string(i + 1) + " is " + fp.identifier + " (" +
                                fp.type + ") in the backup but " + dp.identifier + " (" + dp.type +
                                ") in the DD " + session.ddFile);
    }
    if (session.identity) {
        const auto& identity = *session.identity;
        if (!options.otherSensor && identity.Device != b.identity.serialNumber)
            throw BackupRefused("the backup is of sensor " + displayValue(b.identity.serialNumber) +
                                ", the connected sensor is " + displayValue(identity.Device) +
                                "; --other-sensor uses it anyway");
        // The sensor type is checked even with --other-sensor.
        if (identity.QKNAME != b.identity.type)
            throw BackupRefused("the backup is of a " + displayValue(b.identity.type) +
                                " sensor, the connected sensor is a " + displayValue(identity.QKNAME));
    }
    // A restore writes what a write would take, or nothing.
    for (std::size_t i = 0; options.forRestore && i < params.size(); ++i) {
        const auto& dp = params[i];
        // Only values a restore could write are checked; read-only parameters, access codes and
        // withheld values are passed over.
        if (!dp.writable() || dp.accessCode || b.parameters[i].withheld) continue;
        const ParamValue& value = b.parameters[i].value;
        // A sensor may hold NaN for "unset"; the restore plan says where such
        // a value would have to be written, and never writes it.
        if (const auto* d = std::get_if<double>(&value); d && !std::isfinite(*d)) continue;
        // refusal gives the same verdict a write of this value would get.
        if (const auto r = refusal(dp, value, displayValue(value))) throw BackupRefused(r->reason);
    }
    for (std::size_t i = 0; i < params.size(); ++i)
        if (!b.parameters[i].withheld) b.parameters[i].value = asHeld(params[i], b.parameters[i].value);
    return b;
}

std::vector<Difference> compareWithSensor(Session& session, const Backup& backup,
                                          const CompareOptions& options, const Control& control) {
    const auto& params = session.params;
    // Pairs by position, which checkBackup has checked; a size mismatch is refused.
    if (backup.parameters.size() != params.size())
        throw std::invalid_argument("the backup does not line up with the DD");
    std::vector<Difference> out;
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (control.stopped()) throw OperationStopped();
        report(control, i, params.size());
        const auto& p = params[i];
        if (p.accessCode || backup.parameters[i].withheld) continue;
        if (options.writableOnly && !p.writable()) continue;
        // A read error is not caught here: it ends the comparison.
        ParamValue current = readValue(session, p);
        // Only differing values are kept, each with the backup's value and the one just read.
        if (!sameValue(current, backup.parameters[i].value))
            out.push_back({&p, backup.parameters[i].value, std::move(current)});
    }
    report(control, params.size(), params.size());
    return out;
}

std::vector<FileDifference> compareBackups(const Backup& first, const Backup& second) {
    // Matches by identifier, not position, so backups of different DDs can still be compared.
    const auto find = [](const Backup& b, const std::string& identifier) -> const BackupParameter* {
        for (const auto& p : b.parameters)
            if (p.identifier == identifier) return &p;
        return nullptr;
    };
    std::vector<FileDifference> out;
    for (const auto& a : first.parameters) {
        const BackupParameter* b = find(second, a.identifier);
        // A withheld value on either side is never reported; a parameter missing from one side
        // shows with nullopt there, unless the side that has it is withheld.
        if (b != nullptr && (a.withheld || b->withheld)) continue;
        // The same identifier with another type counts as a difference even when sameValue would
        // agree.
        if (b != nullptr && a.type == b->type && sameValue(a.value, b->value)) continue;
        if (b == nullptr && a.withheld) continue;
        out.push_back({a.identifier, a.name, a.type, a.value,
                       b != nullptr ? std::optional<ParamValue>(b->value) : std::nullopt});
    }
    for (const auto& b : second.parameters)
        if (!b.withheld && find(first, b.identifier) == nullptr)
            out.push_back({b.identifier, b.name, b.type, std::nullopt, b.value});
    return out;
}

RestorePlan planRestore(Session& session, const Backup& backup, const RestoreOptions& options,
                        const Control& control) {
    RestorePlan plan;
    // Compared with default options, so read-only parameters are read as well and end up in
    // readOnly.
    plan.differences = compareWithSensor(session, backup, {}, control);
    std::vector<PlannedWrite> link;
    for (const auto& d : plan.differences) {
        // The checks go in this order: a read-only parameter is readOnly even with a non-finite
        // value, and a non-finite link setting is unwritable, not a link write.
        const auto* number = std::get_if<double>(&d.backup);
        if (!d.param->writable()) {
            plan.readOnly.push_back(d);
        } else if (number != nullptr && !std::isfinite(*number)) {
            plan.unwritable.push_back(d);
        } else if (d.param->link != LinkRole::None) {
            if (options.includeLinkSettings)
                link.push_back({d.param, d.backup});
            else
                plan.leftOut.push_back(d);
        } else {
            plan.writes.push_back({d.param, d.backup});
        }
    }
    // The byte order and the termination before the address, baud rate,
    // parity and stop bits, after which the sensor may no longer answer here.
    std::stable_partition(link.begin(), link.end(), [](const PlannedWrite& w) {
        return w.param->link == LinkRole::ByteOrder || w.param->link == LinkRole::Termination;
    });
    // The link writes come after all others; restoreWrites relies on that, since its first pass
    // ends at the first link parameter.
    plan.writes.insert(plan.writes.end(), link.begin(), link.end());
    return plan;
}

namespace {

// What the plan's comparison found the sensor to hold, as meant.
std::optional<ParamValue> previousIn(const RestorePlan& plan, const DDParameter* p) {
    // A search by parameter pointer; nullopt for a parameter the comparison did not list.
    for (const auto& d : plan.differences)
        if (d.param == p) return d.sensor;
    return std::nullopt;
}

WriteReport restoreWrites(Session& session, const RestorePlan& plan, const Control& control) {
    WriteReport out;
    const std::size_t total = plan.writes.size();
    std::size_t done = 0;
    // Adds NotWritten results only for indices from `from` that have no result yet, so after the
    // second pass only the link writes are filled in.
    const auto stopHere = [&](std::size_t from, const std::string& why) {
        for (std::size_t k = from; k < total; ++k)
            if (k >= out.results.size())
                out.results.push_back(
                    {plan.writes[k].param, plan.writes[k].value, Outcome::NotWritten, why, {}, {}});
    };
    // First pass: everything but the link settings.
    std::size_t k = 0;
    for (; k < total && plan.writes[k].param->link == LinkRole::None; ++k) {
        report(control, done++, total);
        if (control.stopped()) {
            out.stopped = true;
            stopHere(k, "stopped before it was sent");
            return out;
        }
        WriteResult sent;
        const bool kept = sendOne(control, session, plan.writes[k],
                                  previousIn(plan, plan.writes[k].param), sent, out);
        out.results.push_back(std::move(sent));
        if (!kept || !continuesAfter(out.results.back())) {
            stopHere(k + 1, notSentAfter(out, *plan.writes[k].param));
            return out;
        }
    }
    const std::size_t firstLink = k;
    // Second pass: a sensor may change a value again when another one is
    // written (units, ranges); what still differs is written once more.
    for (std::size_t j = 0; j < firstLink; ++j) {
        if (control.stopped()) {
            out.stopped = true;
            stopHere(firstLink, "stopped before it was sent");
            return out;
        }
        const PlannedWrite& w = plan.writes[j];
        std::optional<ParamValue> now;
        try {
            // A failed read marks the first-pass result, drops its read-back, and ends before any
            // link setting is sent.
            now = readValue(session, *w.param);
        } catch (const std::exception& e) {
            out.results[j].reason = std::string("reading it again failed: ") + e.what();
            out.results[j].readBack.reset();
            stopHere(firstLink, "not sent after the failure of " + w.param->identifier);
            return out;
        }
        // Unchanged since the first pass, so nothing is sent again.
        if (sameValue(*now, w.value)) continue;
        // The value before this second write is the one just read.
        WriteResult sent;
        const bool kept = sendOne(control, session, w, now, sent, out);
        // When a hook failed and the second write did not reach the sensor, the first result
        // stands; otherwise the second replaces it, so there is still one result per planned
        // write.
        if (kept || sent.outcome != Outcome::NotWritten) out.results[j] = std::move(sent);
        if (!kept || !continuesAfter(out.results[j])) {
            stopHere(firstLink, notSentAfter(out, *w.param));
            return out;
        }
    }
    // Last, the link settings: after them the sensor may no longer answer
    // at the settings in use.
    for (; k < total; ++k) {
        report(control, done++, total);
        if (control.stopped()) {
            out.stopped = true;
            stopHere(k, "stopped before it was sent");
            return out;
        }
        const PlannedWrite& w = plan.writes[k];
        WriteResult sent;
        const bool kept = sendOne(control, session, w, previousIn(plan, w.param), sent, out);
        out.results.push_back(std::move(sent));
        // A link write needs only Written to go on, since its read-back is the value sent and was
        // never read from the sensor.
        if (!kept || out.results.back().outcome != Outcome::Written) {
            stopHere(k + 1, notSentAfter(out, *w.param));
            return out;
        }
    }
    report(control, total, total);
    return out;
}

}  // namespace

WriteReport runRestore(Session& session, const RestorePlan& plan, const Control& control) {
    // Each result's previous is replaced by what the comparison found, so a value sent twice shows
    // the sensor's state before the restore, not the re-read value its hook saw.
    WriteReport out = restoreWrites(session, plan, control);
    for (auto& r : out.results)
        for (const auto& d : plan.differences)
            if (d.param == r.param) r.previous = d.sensor;
    return out;
}

bool changedLinkSettings(const WriteReport& report) {
    // An Unknown link write counts as changed too: the sensor may now answer only at its new
    // settings.
    for (const auto& r : report.results)
        if (r.param->link != LinkRole::None && r.outcome != Outcome::NotWritten) return true;
    return false;
}

}  // namespace Service
