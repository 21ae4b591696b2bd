/*
 * Keeps, per serial port, the last link setting a scan found in a small JSON file, and turns such
 * a file or a scan's own JSON output into candidates of the sweep. rememberFound reads the
 * document, starting afresh when it is missing or damaged, replaces the port's entry and writes
 * the whole file back. lastFoundOn reads the file and checks the port's entry strictly, throwing
 * on a damaged one instead of guessing. Both lastFoundOn and knownSettingsOf go through
 * knownSetting, so a setting is handed on only when the sweep's tables hold its baud rate, address
 * and parity.
 */
#include "service/LastFound.h"

#include <cstdint>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "text/Utf8Path.h"
#include "service/BackupFile.h"
#include "service/FileText.h"
#include "service/Operations.h"
#include "service/SensorAccess.h"
#include "service/UserFolders.h"

namespace Service {

namespace {

using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

// A candidate of the sweep's own tables, or nullopt.
std::optional<SupportFunctions::KnownSetting> knownSetting(int address, int baudrate, const std::string& parity) {
    // Accepted only when every part is a value the sweep itself would try: one of its baud steps,
    // an address from FIRST_ADDRESS to LAST_ADDRESS inclusive, and one of its PARITIES; the result
    // holds the table's parity string, not the argument.
    const SupportFunctions::BaudStep* step = SupportFunctions::baudStep(baudrate);
    if (step == nullptr || address < SupportFunctions::FIRST_ADDRESS || address > SupportFunctions::LAST_ADDRESS)
        return std::nullopt;
    for (const char* p : SupportFunctions::PARITIES)
        if (parity == p) return SupportFunctions::KnownSetting{*step, p, address};
    return std::nullopt;
}

// The file's document; an empty one when there is no file.
Json readDocument(const fs::path& file) {
    std::error_code ec;
    // An error while checking counts as no file, and then the document is the empty one a first
    // write starts from.
    if (!fs::exists(file, ec)) return Json{{"format", 1}, {"ports", Json::object()}};
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + Utf8Path::toText(file));
    std::ostringstream text;
    text << in.rdbuf();
    // Parsed without exceptions: a parse failure gives a discarded value, which becomes the error
    // naming the file.
    Json doc = Json::parse(text.str(), nullptr, false);
    if (doc.is_discarded()) throw std::runtime_error(Utf8Path::toText(file) + " is damaged: it is not JSON");
    // Only format 1 with a "ports" object is taken; any other JSON is refused as a whole.
    if (!doc.is_object() || !doc.contains("format") || doc["format"] != 1 || !doc.contains("ports") ||
        !doc["ports"].is_object())
        throw std::runtime_error(Utf8Path::toText(file) + " is not a file of the settings found last");
    return doc;
}

}  // namespace

fs::path lastFoundPath() { return userFile(UserFolder::Config, "DEVICESCANNER_LAST_FOUND", "last-found.json"); }

void rememberFound(const fs::path& file, const SupportFunctions::ScanResult& result) {
    // A result without settings leaves the file untouched and does not create it.
    if (!result.hasSettings()) return;
    if (file.empty()) throw std::runtime_error("no folder for the settings found last (no home folder)");
    Json doc;
    try {
        doc = readDocument(file);
    } catch (const std::runtime_error&) {
        // A damaged file is replaced: it only ever holds what scans found.
        doc = Json{{"format", 1}, {"ports", Json::object()}};
    }
    Json entry;
    entry["address"] = result.address;
    entry["baudrate"] = result.baudrate;
    entry["parity"] = result.parity;
    entry["device"] = result.device;
    entry["time"] = utcTimeNow();
    // A port keeps one entry: a later scan of the same port replaces it, and the entries of other
    // ports stay as read.
    doc["ports"][result.comport] = std::move(entry);
    std::error_code ec;
    // An error making the folder is ignored at this point.
    fs::create_directories(file.parent_path(), ec);
    // Invalid UTF-8 in a string, such as raw device bytes, is replaced instead of making dump
    // throw.
    writeFileAtomically(file, doc.dump(2, ' ', false, Json::error_handler_t::replace) + "\n", true);
}

std::optional<SupportFunctions::KnownSetting> lastFoundOn(const fs::path& file, const std::string& port) {
    // When no file can be named, nothing is remembered, as for a port never scanned.
    if (file.empty()) return std::nullopt;
    const Json doc = readDocument(file);
    const auto& ports = doc["ports"];
    const auto it = ports.find(port);
    if (it == ports.end() || !it->is_object()) return std::nullopt;
    const Json& e = *it;
    if (!e.contains("address") || !e["address"].is_number_integer() || !e.contains("baudrate") ||
        !e["baudrate"].is_number_integer() || !e.contains("parity") || !e["parity"].is_string())
        throw std::runtime_error(Utf8Path::toText(file) + ": the entry of " + port + " is damaged");
    // Checked before it becomes an int, which would wrap 2^32 + 9 to 9.
    const auto whole = [&](const char* key) {
        const Json& v = e[key];
        // Example: 4294967305 is unsigned and above INT_MAX, so it is refused; -1 is signed and
        // below 0, refused too; 9 passes and converts exactly.
        const bool fits =
            v.is_number_unsigned()
                ? v.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<int>::max())
                : v.get<std::int64_t>() >= 0 && v.get<std::int64_t>() <= std::numeric_limits<int>::max();
        if (!fits)
            throw std::runtime_error(Utf8Path::toText(file) + ": the entry of " + port + " has \"" + key +
                                     "\" " + v.dump() + ", which is no candidate of the sweep");
        return static_cast<int>(v.get<std::int64_t>());
    };
    // A whole number that fits but is not in the sweep's tables still throws, just below.
    auto known = knownSetting(whole("address"), whole("baudrate"), e["parity"].get<std::string>());
    if (!known) throw std::runtime_error(Utf8Path::toText(file) + ": the entry of " + port + " is no candidate of the sweep");
    return known;
}

std::vector<SupportFunctions::KnownSetting> knownSettingsOf(const fs::path& scanJson) {
    // Each device's settings must have an address, a baud rate and a parity; a scan that found
    // nothing has none, and the file is refused with its outcome.
    const auto one = [&](const ScanSettings& d) {
        if (!d.link.address || !d.link.baud || !d.link.parity)
            throw SetupError(Utf8Path::toText(scanJson) + " holds no settings of a sensor (outcome \"" + d.outcome +
                             "\")");
        auto known = knownSetting(*d.link.address, *d.link.baud, *d.link.parity);
        if (!known) throw SetupError(Utf8Path::toText(scanJson) + " holds settings that are no candidate of the sweep");
        return *known;
    };
    std::ifstream in(scanJson, std::ios::binary);
    if (!in) throw SetupError("cannot read the settings file " + Utf8Path::toText(scanJson));
    std::ostringstream text;
    text << in.rdbuf();
    // parseScanSettings gets the file's own folder, or "." for a bare file name.
    const auto folder = scanJson.has_parent_path() ? scanJson.parent_path() : fs::path(".");
    // The JSON of 'scan --all' (also of a stopped one): every device it lists.
    const auto utf8 = fileTextAsUtf8(text.str());
    // Text that fileTextAsUtf8 cannot give as UTF-8, or that is not JSON, yields a null document
    // and falls through to the single-scan reading below.
    const Json doc = utf8 ? Json::parse(*utf8, nullptr, false) : Json();
    if (doc.is_object() && doc.contains("devices") && doc["devices"].is_array()) {
        std::vector<SupportFunctions::KnownSetting> out;
        // Each device is dumped back to text and read as one scan's JSON, so both forms go through
        // the same parsing; one device without settings fails the whole file.
        for (const auto& device : doc["devices"]) out.push_back(one(parseScanSettings(device.dump(), folder)));
        if (out.empty())
            throw SetupError(Utf8Path::toText(scanJson) + " lists no device (outcome \"" +
                             doc.value("outcome", std::string("?")) + "\")");
        return out;
    }
    return {one(parseScanSettings(text.str(), folder))};
}

}  // namespace Service
