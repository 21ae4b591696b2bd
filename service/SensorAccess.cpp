/*
 * Gathers a sensor's link settings from a scan (its JSON settings file or an in-memory ScanResult)
 * and from options given directly, checks them, and builds the Sensor. The expected order is
 * parseScanSettings/readScanSettings or settingsFromScan, then resolveSetup, then makeSensor, then
 * readIdentity. Both scan sources keep stop bits, byte order and the DD only for the outcome
 * "found". Every refused input throws SetupError with a message meant for the user.
 */
#include "service/SensorAccess.h"

#include <cstdint>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <variant>
#include <vector>

#include "link/Modbus.h"
#include "text/Utf8Path.h"
#include "sensor/ClassDefinition.h"
#include "service/FileText.h"

namespace Service {

namespace {

using Json = nlohmann::json;

// A whole number in [lo, hi]. Checked before it becomes an int: get<int>()
// would wrap 4294967305 (2^32 + 9) to 9, a different sensor's address.
std::optional<int> intField(const Json& doc, const char* key, std::int64_t lo, std::int64_t hi) {
    // An absent or null key yields nullopt, so a given option can fill it, or resolveSetup lists
    // it as missing.
    if (!doc.contains(key) || doc[key].is_null()) return std::nullopt;
    const Json& v = doc[key];
    if (!v.is_number_integer())
        throw SetupError(std::string("the settings file's \"") + key + "\" is no whole number");
    // Unsigned values are compared as uint64 before any cast, so a value above the int64 range is
    // refused instead of turning negative; 4294967305 as an address fails the check against 247.
    const bool inRange = v.is_number_unsigned() ? v.get<std::uint64_t>() <= static_cast<std::uint64_t>(hi) &&
                                                      static_cast<std::int64_t>(v.get<std::uint64_t>()) >= lo
                                                : v.get<std::int64_t>() >= lo && v.get<std::int64_t>() <= hi;
    if (!inRange)
        throw SetupError(std::string("the settings file's \"") + key + "\" is " + v.dump() + ", outside " +
                         std::to_string(lo) + " to " + std::to_string(hi));
    // The range check has passed, so the value fits in an int.
    return static_cast<int>(v.get<std::int64_t>());
}

std::optional<std::string> textField(const Json& doc, const char* key) {
    if (!doc.contains(key) || doc[key].is_null()) return std::nullopt;
    if (!doc[key].is_string())
        throw SetupError(std::string("the settings file's \"") + key + "\" is no text");
    return doc[key].get<std::string>();
}

// Builds "a", "a and b" and "a, b and c"; an empty list gives "".
std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += i + 1 == items.size() ? " and " : ", ";
        out += items[i];
    }
    return out;
}

}  // namespace

ScanSettings parseScanSettings(std::string_view text, const std::filesystem::path& settingsFolder) {
    // `scan ... --json > FILE` in Windows PowerShell writes UTF-16.
    const auto utf8 = fileTextAsUtf8(text);
    if (!utf8) throw SetupError("the settings file is not the JSON of a scan: broken UTF-16");
    Json doc;
    try {
        doc = Json::parse(*utf8);
    } catch (const Json::parse_error& e) {
        throw SetupError(std::string("the settings file is not the JSON of a scan: ") + e.what());
    }
    // The document must be an object with a text "outcome"; the outcome is the only field required
    // for every file.
    if (!doc.is_object() || !doc.contains("outcome") || !doc["outcome"].is_string())
        throw SetupError("the settings file is not the JSON of a scan (no \"outcome\")");
    ScanSettings s;
    s.outcome = doc["outcome"].get<std::string>();
    if (s.outcome != "found" && s.outcome != "no_dd" && s.outcome != "not_found")
        throw SetupError("the settings file has an unknown outcome \"" + s.outcome + "\"");
    // The port is read for every outcome, not_found included.
    s.link.port = textField(doc, "comport");
    if (s.outcome == "not_found") return s;

    // What the scan settled: the probe's address, baud rate and parity
    // always; stop bits, numeric byte order and DD only with a matched DD,
    // since framing detection needs the DD.
    s.link.address = intField(doc, "address", 1, 247);
    s.link.baud = intField(doc, "baudrate", 1, std::numeric_limits<int>::max());
    s.link.parity = textField(doc, "parity");
    s.serialNumber = textField(doc, "device");
    if (s.outcome == "found") {
        // A text ("N/A (DD fehlt)") says the framing was not settled.
        if (doc.contains("stopbits") && doc["stopbits"].is_number_integer())
            s.link.stopbits = intField(doc, "stopbits", 1, 2);
        // Unlike stopbits, a non-integer byteorder throws.
        s.link.byteorder = intField(doc, "byteorder", 0, 3);
        if (auto dd = textField(doc, "dd")) {
            // As given; else beside the settings file, as given and by its
            // file name alone (a scan made on another machine or in a
            // temporary folder names a path that is not here).
            const std::filesystem::path given = Utf8Path::toPath(*dd);
            // With folder /tmp, "dd/s.dd" tries dd/s.dd, /tmp/dd/s.dd and /tmp/s.dd, while "s.dd"
            // tries s.dd and /tmp/s.dd, because the third candidate would repeat the second.
            std::vector<std::filesystem::path> tried{given};
            if (given.is_relative()) tried.push_back(settingsFolder / given);
            if (given.has_filename() && settingsFolder / given.filename() != tried.back())
                tried.push_back(settingsFolder / given.filename());
            // The given path is kept when no candidate exists, so resolveSetup can report it
            // together with the paths that were tried.
            s.link.dd = given;
            // With the error_code overload, a path that cannot be examined counts as absent
            // instead of throwing.
            std::error_code ec;
            for (const auto& path : tried)
                if (std::filesystem::is_regular_file(path, ec)) {
                    s.link.dd = path;
                    // Emptying the list when a file is found leaves ddLookedFor empty, which
                    // resolveSetup reads as "found".
                    tried.clear();
                    break;
                }
            s.ddLookedFor = std::move(tried);
        }
    }
    return s;
}

ScanSettings readScanSettings(const std::filesystem::path& file) {
    // Binary mode hands the UTF-16 bytes and CRs to parseScanSettings unchanged.
    std::ifstream in(file, std::ios::binary);
    if (!in) throw SetupError("cannot read the settings file " + Utf8Path::toText(file));
    std::ostringstream text;
    text << in.rdbuf();
    // A bare file name has no parent path, so the DD is looked for in ".".
    return parseScanSettings(text.str(),
                             file.has_parent_path() ? file.parent_path() : std::filesystem::path("."));
}

ScanSettings settingsFromScan(const SupportFunctions::ScanResult& r) {
    using SupportFunctions::ScanOutcome;
    ScanSettings s;
    s.outcome = r.outcome == ScanOutcome::Found ? "found" : r.outcome == ScanOutcome::NoDD ? "no_dd" : "not_found";
    s.link.port = r.comport;
    // Without settings, only the outcome and the port are kept, as for a not_found file.
    if (!r.hasSettings()) return s;
    // As parseScanSettings: stop bits, byte order and DD only with a matched DD.
    s.link.address = r.address;
    s.link.baud = r.baudrate;
    s.link.parity = r.parity;
    s.serialNumber = r.device;
    if (r.outcome == ScanOutcome::Found) {
        // A stopbits that is not an int stays unset.
        if (const int* n = std::get_if<int>(&r.stopbits)) s.link.stopbits = *n;
        s.link.byteorder = r.byteorder;
        if (!r.ddLocation.empty()) s.link.dd = Utf8Path::toPath(r.ddLocation);
    }
    return s;
}

SensorSetup resolveSetup(const std::optional<ScanSettings>& file, const LinkOptions& given) {
    // Per field, a given value replaces the file's; an unset given value leaves the file's in
    // place.
    LinkOptions merged = file ? file->link : LinkOptions{};
    const auto over = [](auto& slot, const auto& value) {
        if (value) slot = value;
    };
    over(merged.port, given.port);
    over(merged.address, given.address);
    over(merged.baud, given.baud);
    over(merged.parity, given.parity);
    over(merged.stopbits, given.stopbits);
    over(merged.byteorder, given.byteorder);
    over(merged.dd, given.dd);

    // Every missing setting goes into one message, for example "no --settings FILE from a scan:
    // give --port, --address and --dd".
    std::vector<std::string> missing;
    if (!merged.port) missing.push_back("--port");
    if (!merged.address) missing.push_back("--address");
    if (!merged.baud) missing.push_back("--baud");
    if (!merged.parity) missing.push_back("--parity");
    if (!merged.stopbits) missing.push_back("--stopbits");
    if (!merged.byteorder) missing.push_back("--byteorder");
    if (!merged.dd) missing.push_back("--dd");
    if (!missing.empty()) {
        std::string why;
        if (!file)
            why = "no --settings FILE from a scan";
        else if (file->outcome == "not_found")
            why = "the settings file records a scan that found no sensor";
        else if (file->outcome == "no_dd")
            why =
                "the settings file records a scan that found no DD, so stop bits and numeric byte order are "
                "not known";
        else
            why = "the settings file does not settle every setting";
        throw SetupError(why + ": give " + joined(missing));
    }

    SensorSetup s;
    s.port = *merged.port;
    s.address = *merged.address;
    s.baud = *merged.baud;
    s.parity = *merged.parity;
    s.stopbits = *merged.stopbits;
    s.byteorder = *merged.byteorder;
    s.dd = *merged.dd;
    // The serial number comes only from the settings file; no option sets it.
    if (file) s.serialNumber = file->serialNumber;
    // These checks run after merging because given values never passed through intField; they also
    // catch an empty port from either source.
    if (s.port.empty()) throw SetupError("the port name is empty");
    if (s.address < 1 || s.address > 247)
        throw SetupError("the address must be 1 to 247, not " + std::to_string(s.address));
    if (s.baud < 1) throw SetupError("the baud rate must be positive, not " + std::to_string(s.baud));
    if (s.parity != "E" && s.parity != "N" && s.parity != "O")
        throw SetupError("the parity must be E, N or O, not \"" + s.parity + "\"");
    if (s.stopbits != 1 && s.stopbits != 2)
        throw SetupError("the stop bits must be 1 or 2, not " + std::to_string(s.stopbits));
    if (s.byteorder < 0 || s.byteorder > 3)
        throw SetupError("the byte order must be 0 to 3, not " + std::to_string(s.byteorder));
    std::error_code ec;
    if (!std::filesystem::is_regular_file(s.dd, ec)) {
        std::string where;
        // The file's paths count only when the DD is the file's.
        if (file && !given.dd && file->link.dd && !file->ddLookedFor.empty()) {
            for (const auto& path : file->ddLookedFor)
                where += (where.empty() ? "" : ", ") + Utf8Path::toText(path);
            where = " (looked for as " + where + ")";
        }
        throw SetupError("the DD file " + Utf8Path::toText(s.dd) + " is not there" + where);
    }
    return s;
}

// Seconds to wait for a reply; at 9600 baud, 0.1 + 2805 / 9600 ≈ 0.39 s, and at 115200 baud about
// 0.12 s.
double replyTimeout(int baud) {
    // 125 registers: 255 bytes of reply, 11 bits each, plus turnaround.
    constexpr double REPLY_BITS = 255.0 * 11.0;
    constexpr double TURNAROUND = 0.1;
    return TURNAROUND + REPLY_BITS / static_cast<double>(baud);
}

std::unique_ptr<Sensor> makeSensor(const SensorSetup& setup) {
    // The DD path is passed as text, and ConfigMB then sets the framing, byte order and timeout.
    auto sensor = std::make_unique<Sensor>(Utf8Path::toText(setup.dd), setup.port, setup.address);
    sensor->ConfigMB(setup.address, setup.baud, setup.parity, setup.stopbits, setup.byteorder,
                     replyTimeout(setup.baud));
    return sensor;
}

SupportFunctions::Identity readIdentity(Sensor& sensor) {
    using namespace SupportFunctions;
    // The record's own settings, as every sensor operation pushes them.
    sensor.ConfigMB(sensor.Address, sensor.Baudrate, sensor.Parity, sensor.StopBits, sensor.ByteOrder,
                    sensor.MBTimeout);
    // Each read asks for a string of a fixed number of characters; std::get throws when the reply
    // is not a string.
    const auto text = [](int address, std::size_t chars) {
        const ParamValue v = Modbus::Read("string", address, static_cast<int>(chars));
        return std::get<std::string>(v);
    };
    RawIdentity raw;
    raw.serial = text(101, SERIAL_CHARS);
    raw.name = text(7262, NAME_CHARS);
    raw.version = text(7276, VERSION_CHARS);
    // decodeIdentity turns the three raw texts into the Identity that the session and the report
    // use.
    return decodeIdentity(raw);
}

}  // namespace Service
