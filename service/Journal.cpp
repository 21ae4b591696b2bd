#include "service/Journal.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <system_error>

#include "log/Utf8Path.h"
#include "service/BackupFile.h"
#include "service/UserFolders.h"
#include "service/ValueText.h"

namespace Service {

namespace {

using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

const char* const JOURNAL_NAME = "journal.jsonl";

Json lineFor(const std::string& time, const std::string& device, const std::string& operation,
             const WriteResult& r) {
    const DDParameter& p = *r.param;
    Json line;
    line["time"] = time;
    line["device"] = latin1ToUtf8(device);
    line["parameter"] = p.identifier;
    line["name"] = p.name;
    line["type"] = p.type;
    if (p.accessCode) {
        line["old"] = nullptr;
        line["new"] = nullptr;
        line["withheld"] = true;
    } else {
        line["old"] = r.previous ? valueJson(p.type, *r.previous) : Json(nullptr);
        line["new"] = valueJson(p.type, r.value);
    }
    line["outcome"] = outcomeWord(r.outcome);
    if (r.outcome != Outcome::Written) line["reason"] = r.reason;
    line["operation"] = operation;
    return line;
}

std::optional<std::string> textField(const Json& line, const char* key) {
    const auto it = line.find(key);
    if (it == line.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// The entry a line holds; nullopt for anything else (a line cut short, an
// edit, a field of the wrong kind).
std::optional<JournalEntry> entryOf(const std::string& text) {
    const Json line = Json::parse(text, nullptr, false);
    if (line.is_discarded() || !line.is_object()) return std::nullopt;
    JournalEntry e;
    const auto time = textField(line, "time");
    const auto device = textField(line, "device");
    const auto parameter = textField(line, "parameter");
    const auto name = textField(line, "name");
    const auto type = textField(line, "type");
    const auto outcome = textField(line, "outcome");
    const auto operation = textField(line, "operation");
    if (!time || !device || !parameter || !name || !type || !outcome || !operation) return std::nullopt;
    if (*outcome != "written" && *outcome != "not written" && *outcome != "unknown") return std::nullopt;
    const auto serial = utf8ToLatin1(*device);
    if (!serial) return std::nullopt;
    e.time = *time;
    e.device = *serial;
    e.parameter = *parameter;
    e.name = *name;
    e.type = *type;
    e.outcome = *outcome;
    e.operation = *operation;
    if (const auto reason = line.find("reason"); reason != line.end()) {
        if (!reason->is_string()) return std::nullopt;
        e.reason = reason->get<std::string>();
    }
    const auto oldValue = line.find("old");
    const auto newValue = line.find("new");
    if (oldValue == line.end() || newValue == line.end()) return std::nullopt;
    if (const auto withheld = line.find("withheld"); withheld != line.end()) {
        if (*withheld != true || !oldValue->is_null() || !newValue->is_null()) return std::nullopt;
        e.withheld = true;
        return e;
    }
    if (!oldValue->is_null()) {
        e.oldValue = valueFromJson(e.type, *oldValue);
        if (!e.oldValue) return std::nullopt;
    }
    auto value = valueFromJson(e.type, *newValue);
    if (!value) return std::nullopt;
    e.newValue = std::move(*value);
    return e;
}

}  // namespace

fs::path defaultJournalPath() { return userFile(UserFolder::Data, "DEVICESCANNER_JOURNAL", JOURNAL_NAME); }

void appendToJournal(const fs::path& file, const std::string& device, const std::string& operation,
                     const WriteReport& report) {
    if (report.results.empty()) return;
    if (file.empty())
        throw std::runtime_error("no folder for the journal (no home folder): set DEVICESCANNER_JOURNAL");
    const std::string name = Utf8Path::toText(file);
    if (file.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(file.parent_path(), ec);
        if (ec)
            throw std::runtime_error("cannot make the folder of the journal " + name + ": " + ec.message());
    }
    std::ofstream out(file, std::ios::binary | std::ios::app);
    if (!out) throw std::runtime_error("cannot open the journal " + name + ": " + std::strerror(errno));
    const std::string time = utcTimeNow();
    for (const auto& r : report.results) {
        // Names from outside the sensor (the DD's) need not be UTF-8.
        const std::string line =
            lineFor(time, device, operation, r).dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
        // One flush per line: the line leaves in one piece, after the one
        // before it.
        out.write(line.data(), static_cast<std::streamsize>(line.size()));
        out.flush();
        if (!out) throw std::runtime_error("cannot write the journal " + name + ": " + std::strerror(errno));
    }
}

JournalRead readJournal(const fs::path& file, const std::string& device) {
    JournalRead read;
    std::error_code ec;
    if (!fs::exists(file, ec)) return read;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open the journal " + Utf8Path::toText(file) + ": " +
                                 std::strerror(errno));
    std::string text;
    while (std::getline(in, text)) {
        if (!text.empty() && text.back() == '\r') text.pop_back();
        if (text.find_first_not_of(" \t") == std::string::npos) continue;
        auto entry = entryOf(text);
        if (!entry) {
            ++read.skipped;
            continue;
        }
        if (device.empty() || entry->device == device) read.entries.push_back(std::move(*entry));
    }
    if (in.bad()) throw std::runtime_error("cannot read the journal " + Utf8Path::toText(file));
    return read;
}

}  // namespace Service
