// The candidate sweep: every baud rate, parity and slave address until the
// sensor answers the identity probe, then identity decoding, DD matching and
// framing detection. Runs on the scan worker; the window learns the outcome
// from StopSearch (raised once, after every result field is final) and the
// progress from Counter; the worker learns which branch ended the run from
// the returned ScanEnd.

#include <array>
#include <atomic>
#include <cctype>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "link/Errors.h"
#include "link/Modbus.h"
#include "log/DebugLogger.h"
#include "log/Format.h"
#include "log/Log.h"
#include "log/RegisterText.h"
#include "scan/Candidates.h"
#include "scan/FoundDevices.h"
#include "scan/IdentityDecoding.h"
#include "scan/SupportFunctions.h"
#include "sensor/ClassDefinition.h"

namespace SupportFunctions {

namespace {

constexpr int SWEEP_STOP_BITS = 1;
constexpr int SWEEP_BYTE_ORDER = 3;
const std::vector<int> LIST_STOP_BITS{1, 2};

constexpr int SERIAL_REGISTER = 101;
constexpr int NAME_REGISTER = 7262;
constexpr int VERSION_REGISTER = 7276;

const std::string RULE(80, '=');

bool debugOn() { return DebugLogger::DEBUG.load(std::memory_order_relaxed); }

void debugLine(const std::string& text) {
    if (debugOn()) Log::line(text);
}

std::string readString(int address, std::size_t chars) {
    const ParamValue value = Modbus::Read("string", address, static_cast<int>(chars));
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    return toText(value);
}

// The identity probe and its decoding. A read that fails throws (the
// candidate does not answer); fields already written keep their values.
void probeIdentity(Sensor& sensor) {
    RawIdentity raw;
    raw.serial = readString(SERIAL_REGISTER, SERIAL_CHARS);
    raw.name = readString(NAME_REGISTER, NAME_CHARS);
    raw.version = readString(VERSION_REGISTER, VERSION_CHARS);
    const Identity id = decodeIdentity(raw, debugOn() ? IdentityLog(debugLine) : IdentityLog());
    sensor.QKVERSION = id.QKVERSION;
    sensor.byteorder = id.byteorder;
    sensor.Device = id.Device;
    sensor.QKNAME = id.QKNAME;
    sensor.StringByteOrder = id.StringByteOrder;
}

// The latency the link adds to every timeout, once per scan, where one is
// known: a scan that takes longer than the candidates' timeouts should say
// why. A port that cannot be opened says so in the sweep, as before.
void logAdapterLatency(const std::string& comport) {
    try {
        if (const auto latency = Modbus::adapterLatency(comport)) Log::line(Modbus::latencyLogLine(*latency));
    } catch (const std::exception&) {
    }
}

enum class Outcome { NoAnswer, NoDD, DDFound, AlreadyFound, Conflict };

// The first failure of the port itself in this run. Candidates end silently,
// but a port that has gone (an unplugged adapter) would otherwise look like a
// sensor that does not answer, so it is logged once and reported.
class PortWatch {
public:
    void failed(const std::string& reason) {
        if (!first_.empty()) return;
        first_ = reason.empty() ? std::string("unknown port failure") : reason;
        Log::line("Port lost: " + first_);
    }
    const std::string& first() const { return first_; }

private:
    std::string first_;
};

// On a bus, a garbled reply is asked for again: one device answers cleanly
// at its own settings, two at one address collide every time. False when
// every try came garbled; `reason` then holds the last failure.
constexpr int CONFLICT_TRIES = 3;

bool probeOnBus(Sensor& sensor, std::string& reason) {
    for (int attempt = 1;; ++attempt) {
        try {
            probeIdentity(sensor);
            return true;
        } catch (const Modbus::BadReplyError& e) {
            reason = e.what();
            if (attempt == CONFLICT_TRIES) return false;
        }
    }
}

// Steps of one answering candidate up to the choice of outcome. Any failure
// here ends the candidate silently: the usual cause is silence on the line.
// With `bus` (a sweep of the whole bus) a device already listed is not
// matched again, and replies that stay garbled are a suspected conflict.
Outcome probeCandidate(Sensor& sensor, int address, int baudrate, const char* parity,
                       const DDSearchFolders& folders, PortWatch& port, const FoundDevices* bus,
                       std::string& garbled) {
    try {
        if (!bus)
            probeIdentity(sensor);
        else if (!probeOnBus(sensor, garbled))
            return Outcome::Conflict;
        if (bus && bus->has(Format::registerText(sensor.Device), address)) return Outcome::AlreadyFound;
        const int feedback = MatchDDtoDevice(sensor, folders);
        debugLine("Addresse: " + Format::number(address));
        debugLine(std::string("Parity: ") + parity);
        debugLine("Baudrate: " + Format::number(baudrate));
        debugLine("feedback: " + Format::number(feedback));
        return feedback == 0 ? Outcome::DDFound : Outcome::NoDD;
    } catch (const Modbus::PortSettingError&) {
        // The port refuses this baud rate or parity but stays usable.
        return Outcome::NoAnswer;
    } catch (const Modbus::PortError& e) {
        port.failed(e.what());
        return Outcome::NoAnswer;
    } catch (...) {
        return Outcome::NoAnswer;
    }
}

// The result fields and message of a device that answered without a DD.
void describeWithoutDD(Sensor& sensor, int address, int baudrate, const char* parity) {
    const int hint = sensor.byteorder.value_or(SWEEP_BYTE_ORDER);
    // The file looked for is named with the register bytes; people read them
    // as text, so the message and the lines get the converted form.
    const std::string expected =
        Format::registerText("ModbusEngine." + sensor.QKNAME + "_" + sensor.QKVERSION + ".xml");
    const std::string device = Format::registerText(sensor.Device);
    const std::string name = Format::registerText(sensor.QKNAME);
    const std::string version = Format::registerText(sensor.QKVERSION);
    if (debugOn()) {
        Log::line(RULE);
        Log::line("KOMMUNIKATION ERFOLGREICH - ABER KEINE PASSENDE DD GEFUNDEN!");
        Log::line(RULE);
        Log::line("Die folgenden Verbindungsparameter funktionieren:");
        Log::line("  - Adresse:   " + Format::number(address));
        Log::line("  - Baudrate:  " + Format::number(baudrate));
        Log::line(std::string("  - Parity:    ") + parity);
        Log::line("  - Device:    " + device);
        Log::line("  - Name:      " + name);
        Log::line("  - Version:   " + version);
        Log::line("  - Byteorder: " + Format::number(hint));
        Log::line(RULE);
        Log::line("Bitte stellen Sie sicher, dass die passende DD-Datei im DDs-Ordner vorhanden ist.");
        Log::line("Erwartete DD-Datei: " + expected);
        Log::line(RULE);
    }

    sensor.Address = address;
    sensor.Baudrate = baudrate;
    sensor.Parity = parity;
    sensor.StopBits = std::string("N/A (DD fehlt)");
    sensor.ByteOrder = hint;
    sensor.Exceptionmessage.set("WARNUNG: Keine passende DD-Datei gefunden!\n"
                                "\n"
                                "Gerät erkannt: " +
                                name + " " + version +
                                "\n"
                                "Seriennummer: " +
                                device +
                                "\n"
                                "\n"
                                "Bitte DD-Datei installieren:\n" +
                                expected);
}

void finishWithoutDD(Sensor& sensor, int address, int baudrate, const char* parity) {
    describeWithoutDD(sensor, address, baudrate, parity);
    // Completion signal: every result field and the message are final.
    sensor.StopSearch.store(1, std::memory_order_release);
    sensor.Disconnect();
}

// The framing step with the DD matched; the result fields and message.
void describeWithDD(Sensor& sensor, const DDSearchFolders& folders) {
    try {
        const auto parityNote = findDeviceSetting(sensor, LIST_STOP_BITS);
        // Warnings appended on the way are dropped: the DD used is the result.
        // A parity setting that will change the line at the next restart is
        // kept, as the user must know before relying on the found parity.
        sensor.Exceptionmessage.set("Verwendete DD: " + folders.shownDD(sensor.DDLocation) + "\n" +
                                    (parityNote ? *parityNote + "\n" : std::string()));
    } catch (const std::exception& e) {
        Log::line(std::string("Error in findDeviceSetting: ") + e.what());
        sensor.Exceptionmessage.append(std::string("Warnung: ") + e.what() + "\n");
    }
}

void finishWithDD(Sensor& sensor, const DDSearchFolders& folders) {
    describeWithDD(sensor, folders);

    // Completion signal: every result field and the message are final.
    sensor.StopSearch.store(1, std::memory_order_release);
    try {
        sensor.Disconnect();
    } catch (const std::exception& e) {
        Log::line(std::string("Error disconnecting in cleanup: ") + e.what());
    }
}

}  // namespace

ScanEnd findMBSettings(Sensor& sensor, const DDSearchFolders& folders, const CandidateSet& candidates,
                       FoundDevices* bus) {
    sensor.Counter.store(0, std::memory_order_relaxed);
    debugLine("Starting Scan Loop...");
    PortWatch port;
    logAdapterLatency(sensor.Comport);

    // A device found on the bus joins the list, and the sweep goes on.
    const auto list = [&](ScanOutcome outcome) {
        ScanResult device = readScanResult(sensor, {outcome, port.first()});
        Log::line("Device found: " + device.device + ", address " + Format::number(device.address) + ", " +
                  Format::number(device.baudrate) + " baud, parity " + device.parity);
        bus->add(std::move(device));
    };

    // One candidate; an end when it ends the scan.
    const auto tryCandidate = [&](const BaudStep& step, const char* parity, int address) -> std::optional<ScanEnd> {
        if (sensor.StopSearch.load(std::memory_order_acquire) != 0) {
            debugLine("Scan Stopped by User");
            return ScanEnd{ScanOutcome::Stopped, port.first()};
        }
        bool configured = true;
        try {
            sensor.ConfigMB(address, step.baudrate, parity, SWEEP_STOP_BITS, SWEEP_BYTE_ORDER, step.timeout);
        } catch (...) {
            configured = false;
        }
        sensor.Counter.fetch_add(1, std::memory_order_relaxed);
        if (!configured) return std::nullopt;

        std::string garbled;
        switch (probeCandidate(sensor, address, step.baudrate, parity, folders, port, bus, garbled)) {
            case Outcome::NoAnswer:
                return std::nullopt;
            case Outcome::AlreadyFound:
                debugLine("Already found: " + Format::registerText(sensor.Device) + " at address " +
                          Format::number(address));
                return std::nullopt;
            case Outcome::Conflict: {
                AddressConflict conflict{address, step.baudrate, parity, garbled};
                Log::line(conflictText(conflict));
                bus->addConflict(std::move(conflict));
                return std::nullopt;
            }
            case Outcome::NoDD:
                if (bus) {
                    sensor.Exceptionmessage.clear();
                    describeWithoutDD(sensor, address, step.baudrate, parity);
                    list(ScanOutcome::NoDD);
                    return std::nullopt;
                }
                finishWithoutDD(sensor, address, step.baudrate, parity);
                return ScanEnd{ScanOutcome::NoDD, port.first()};
            case Outcome::DDFound:
                if (bus) {
                    sensor.Exceptionmessage.clear();
                    describeWithDD(sensor, folders);
                    list(ScanOutcome::Found);
                    return std::nullopt;
                }
                finishWithDD(sensor, folders);
                return ScanEnd{ScanOutcome::Found, port.first()};
        }
        return std::nullopt;
    };

    const auto sweep = [&]() -> ScanEnd {
        for (const auto& known : candidates.first) {
            Log::line("Trying known settings: address " + Format::number(known.address) + ", " +
                      Format::number(known.baud.baudrate) + " baud, parity " + known.parity);
            if (auto end = tryCandidate(known.baud, known.parity, known.address)) return *end;
        }
        for (const auto& step : candidates.bauds) {
            Log::line("Checking baudrate: " + Format::number(step.baudrate));
            for (const char* parity : candidates.parities)
                for (const int address : candidates.addresses)
                    if (auto end = tryCandidate(step, parity, address)) return *end;
        }
        if (bus && bus->deviceCount() > 0) return {ScanOutcome::Found, port.first()};
        return {port.first().empty() ? ScanOutcome::NotFound : ScanOutcome::PortLost, port.first()};
    };

    const ScanEnd end = sweep();
    if (bus) {
        // The port is free for the sensor page and the next scan.
        try {
            sensor.Disconnect();
        } catch (const std::exception& e) {
            Log::line(std::string("Error disconnecting in cleanup: ") + e.what());
        }
        Log::line("Devices found: " + Format::number(static_cast<int>(bus->deviceCount())));
    }
    return end;
}

}  // namespace SupportFunctions
