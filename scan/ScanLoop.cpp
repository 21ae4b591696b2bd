// The candidate sweep: every baud rate, parity and slave address until the
// sensor answers the identity probe, then identity decoding, DD matching and
// framing detection. Runs on the scan worker; the window learns the outcome
// from StopSearch (raised once, after every result field is final) and the
// progress from Counter.

#include <array>
#include <atomic>
#include <cctype>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "link/Modbus.h"
#include "log/DebugLogger.h"
#include "log/Format.h"
#include "log/Log.h"
#include "log/RegisterText.h"
#include "scan/IdentityDecoding.h"
#include "scan/SupportFunctions.h"
#include "sensor/ClassDefinition.h"

namespace SupportFunctions {

namespace {

struct BaudStep {
    int baudrate;
    double timeout;  // seconds, for every read at this baud rate
};

// 19200, the usual factory setting, first. Each timeout covers the longest
// identity reply (8 registers) plus the sensor's turnaround at that rate.
constexpr std::array<BaudStep, 8> BAUD_STEPS{{
    {19200, 0.04},
    {115200, 0.017},
    {38400, 0.025},
    {57600, 0.02},
    {9600, 0.05},
    {4800, 0.08},
    {2400, 0.2},
    {1200, 0.3},
}};

constexpr std::array<const char*, 3> PARITIES{"E", "N", "O"};
constexpr int FIRST_ADDRESS = 1;
constexpr int LAST_ADDRESS = 247;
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

enum class Outcome { NoAnswer, NoDD, DDFound };

// Steps of one answering candidate up to the choice of outcome. Any failure
// here ends the candidate silently: the usual cause is silence on the line.
Outcome probeCandidate(Sensor& sensor, int address, int baudrate, const char* parity) {
    try {
        probeIdentity(sensor);
        const int feedback = MatchDDtoDevice(sensor);
        debugLine("Addresse: " + Format::number(address));
        debugLine(std::string("Parity: ") + parity);
        debugLine("Baudrate: " + Format::number(baudrate));
        debugLine("feedback: " + Format::number(feedback));
        return feedback == 0 ? Outcome::DDFound : Outcome::NoDD;
    } catch (...) {
        return Outcome::NoAnswer;
    }
}

void finishWithoutDD(Sensor& sensor, int address, int baudrate, const char* parity) {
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

    // Completion signal: every result field and the message are final.
    sensor.StopSearch.store(1, std::memory_order_release);
    sensor.Disconnect();
}

void finishWithDD(Sensor& sensor) {
    try {
        findDeviceSetting(sensor, LIST_STOP_BITS);
        // Warnings appended on the way are dropped: the DD used is the result.
        sensor.Exceptionmessage.set("Verwendete DD: " + sensor.DDLocation + "\n");
    } catch (const std::exception& e) {
        Log::line(std::string("Error in findDeviceSetting: ") + e.what());
        sensor.Exceptionmessage.append(std::string("Warnung: ") + e.what() + "\n");
    }

    // Completion signal: every result field and the message are final.
    sensor.StopSearch.store(1, std::memory_order_release);
    try {
        sensor.Disconnect();
    } catch (const std::exception& e) {
        Log::line(std::string("Error disconnecting in cleanup: ") + e.what());
    }
}

}  // namespace

void findMBSettings(Sensor& sensor) {
    sensor.Counter.store(0, std::memory_order_relaxed);
    debugLine("Starting Scan Loop...");

    for (const auto& step : BAUD_STEPS) {
        Log::line("Checking baudrate: " + Format::number(step.baudrate));
        for (const char* parity : PARITIES) {
            for (int address = FIRST_ADDRESS; address <= LAST_ADDRESS; ++address) {
                if (sensor.StopSearch.load(std::memory_order_acquire) != 0) {
                    debugLine("Scan Stopped by User");
                    return;
                }
                bool configured = true;
                try {
                    sensor.ConfigMB(address, step.baudrate, parity, SWEEP_STOP_BITS, SWEEP_BYTE_ORDER,
                                    step.timeout);
                } catch (...) {
                    configured = false;
                }
                sensor.Counter.fetch_add(1, std::memory_order_relaxed);
                if (!configured) continue;

                switch (probeCandidate(sensor, address, step.baudrate, parity)) {
                    case Outcome::NoAnswer:
                        continue;
                    case Outcome::NoDD:
                        finishWithoutDD(sensor, address, step.baudrate, parity);
                        return;
                    case Outcome::DDFound:
                        finishWithDD(sensor);
                        return;
                }
            }
        }
    }
}

}  // namespace SupportFunctions
