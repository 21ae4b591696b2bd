/*
 * Keeps a journal of parameter writes as one JSON object per line, and reads it back. lineFor
 * builds each line, and appendDurably appends lines in a single write and flushes them to the
 * disk. JournalKeeper hooks a Control's beforeWrite and afterWrite. Each write gets a "sending"
 * line and then an outcome line, both carrying the same write key, and finish journals results
 * that never passed those hooks. readJournal replaces each "sending" entry with its outcome by
 * that key, so a write cut off midway reads as unknown.
 */
#include "service/Journal.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <system_error>

#include "text/Utf8Path.h"
#include "service/BackupFile.h"
#include "service/UserFolders.h"
#include "service/ValueText.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace Service {

namespace {

using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

const char* const JOURNAL_NAME = "journal.jsonl";

Json lineFor(const std::string& time, const std::string& device, const std::string& operation,
             const DDParameter& p, const ParamValue& value, const std::optional<ParamValue>& previous,
             const std::string& outcome, const std::string& reason) {
    // An access code's line never carries values, whatever was passed. entryOf accepts "withheld"
    // only with both old and new null.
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
        // An absent previous value is stored as null, which entryOf reads back as no old value.
        line["old"] = previous ? valueJson(p.type, *previous) : Json(nullptr);
        line["new"] = valueJson(p.type, value);
    }
    line["outcome"] = outcome;
    // Only "not written" and "unknown" lines carry a reason; entryOf treats it as optional.
    if (outcome != "written" && outcome != "sending") line["reason"] = reason;
    line["operation"] = operation;
    return line;
}

Json lineFor(const std::string& time, const std::string& device, const std::string& operation,
             const WriteResult& r) {
    // r.param is dereferenced, so every result must point at its parameter.
    return lineFor(time, device, operation, *r.param, r.value, r.previous, outcomeWord(r.outcome), r.reason);
}

std::string textOf(const Json& line) {
    // Names from outside the sensor (the DD's) need not be UTF-8.
    return line.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

void makeFolder(const fs::path& file) {
    // An empty path is what the message reports as a missing home folder.
    if (file.empty())
        throw std::runtime_error("no folder for the journal (no home folder): set DEVICESCANNER_JOURNAL");
    // A bare file name has no folder to create.
    if (!file.has_parent_path()) return;
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (ec)
        throw std::runtime_error("cannot make the folder of the journal " + Utf8Path::toText(file) + ": " +
                                 ec.message());
}

std::FILE* openForAppending(const fs::path& file) {
#ifdef _WIN32
    // "a+" allows the last-byte check below while writes still append. "b" stops newline
    // translation, and "e" asks for close-on-exec where the C library knows it.
    return ::_wfopen(file.c_str(), L"a+b");
#else
    return std::fopen(file.c_str(), "a+be");
#endif
}

// Appends `lines` with one write and puts them on the disk before it
// returns. A last line left without its end (a crash, a full disk) is ended
// first, or the first new line would be glued to it and both lost.
void appendDurably(const fs::path& file, std::string lines) {
    makeFolder(file);
    const std::string name = Utf8Path::toText(file);
    std::FILE* f = openForAppending(file);
    if (f == nullptr)
        throw std::runtime_error("cannot open the journal " + name + ": " + std::strerror(errno));
    const auto fail = [&](const char* what) {
        const int error = errno;
        std::fclose(f);
        return std::runtime_error(std::string(what) + name + ": " + std::strerror(error));
    };
    // On an empty file this seek fails, and no leading newline is added.
    if (std::fseek(f, -1, SEEK_END) == 0) {
        if (std::fgetc(f) != '\n') lines.insert(0, "\n");
    }
    // Writes in "a" mode go to the end whatever the position; the seek is
    // what C asks for between a read and a write.
    if (std::fseek(f, 0, SEEK_END) != 0) throw fail("cannot write the journal ");
    // One buffer for all of it: one write() to the file, never parts of a
    // line between another program's.
    std::setvbuf(f, nullptr, _IOFBF, std::max<std::size_t>(lines.size() + 1, BUFSIZ));
    // Cleared so that fail reports this write's error, not an older one.
    errno = 0;
    if (std::fwrite(lines.data(), 1, lines.size(), f) != lines.size() || std::fflush(f) != 0)
        throw fail("cannot write the journal ");
#ifdef _WIN32
    // FlushFileBuffers here, and fsync below, move the data from the system's cache onto the disk.
    if (!::FlushFileBuffers(reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(f)))))
        throw fail("cannot write the journal to the disk ");
#else
    if (::fsync(::fileno(f)) != 0) throw fail("cannot write the journal to the disk ");
#endif
    if (std::fclose(f) != 0)
        throw std::runtime_error("cannot write the journal " + name + ": " + std::strerror(errno));
}

// A key no other run shares: the time and the process, with a count after it
// for each write.
std::string newRunKey() {
    // Nanoseconds since the epoch and the process id, in hex. Time 255 and process 16 give
    // "ff.10".
    const auto now = static_cast<unsigned long long>(std::chrono::system_clock::now().time_since_epoch() /
                                                     std::chrono::nanoseconds(1));
#ifdef _WIN32
    const auto process = static_cast<unsigned long long>(::GetCurrentProcessId());
#else
    const auto process = static_cast<unsigned long long>(::getpid());
#endif
    char text[48];
    std::snprintf(text, sizeof text, "%llx.%llx", now, process);
    return text;
}

std::optional<std::string> textField(const Json& line, const char* key) {
    const auto it = line.find(key);
    if (it == line.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// The entry a line holds; nullopt for anything else (a line cut short, an
// edit, a field of the wrong kind).
std::optional<JournalEntry> entryOf(const std::string& text, std::string& writeKey) {
    // Parses without throwing: bad JSON comes back discarded and the line is skipped.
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
    // Any other outcome word makes the line unreadable, so it is counted as skipped.
    if (*outcome != "written" && *outcome != "not written" && *outcome != "unknown" && *outcome != "sending")
        return std::nullopt;
    // A "sending" line without its key could never be paired, so it is rejected.
    if (*outcome == "sending" && !textField(line, "write")) return std::nullopt;
    // Devices are written as UTF-8 from Latin-1. A name with no Latin-1 form is rejected.
    const auto serial = utf8ToLatin1(*device);
    if (!serial) return std::nullopt;
    e.time = *time;
    e.device = *serial;
    e.parameter = *parameter;
    e.name = *name;
    e.type = *type;
    e.outcome = *outcome;
    e.operation = *operation;
    // Lines written by appendToJournal have no key and get an empty one.
    writeKey = textField(line, "write").value_or(std::string());
    if (const auto reason = line.find("reason"); reason != line.end()) {
        if (!reason->is_string()) return std::nullopt;
        e.reason = reason->get<std::string>();
    }
    const auto oldValue = line.find("old");
    const auto newValue = line.find("new");
    if (oldValue == line.end() || newValue == line.end()) return std::nullopt;
    if (const auto withheld = line.find("withheld"); withheld != line.end()) {
        // The flag must be exactly true and both values null; anything else counts as an edited
        // line.
        if (*withheld != true || !oldValue->is_null() || !newValue->is_null()) return std::nullopt;
        e.withheld = true;
        return e;
    }
    if (!oldValue->is_null()) {
        e.oldValue = valueFromJson(e.type, *oldValue);
        if (!e.oldValue) return std::nullopt;
    }
    // The new value must be present and valid for the line's type; the old one may be null.
    auto value = valueFromJson(e.type, *newValue);
    if (!value) return std::nullopt;
    e.newValue = std::move(*value);
    return e;
}

}  // namespace

fs::path defaultJournalPath() { return userFile(UserFolder::Data, "DEVICESCANNER_JOURNAL", JOURNAL_NAME); }

void appendToJournal(const fs::path& file, const std::string& device, const std::string& operation,
                     const WriteReport& report) {
    // An empty report touches nothing; the file is not even created.
    if (report.results.empty()) return;
    // One time stamp serves every line of the report.
    const std::string time = utcTimeNow();
    std::string lines;
    for (const auto& r : report.results) lines += textOf(lineFor(time, device, operation, r));
    appendDurably(file, std::move(lines));
}

JournalKeeper::JournalKeeper(fs::path file, std::string device, std::string operation)
    : file_(std::move(file)),
      device_(std::move(device)),
      operation_(std::move(operation)),
      runKey_(newRunKey()) {}

// Opening for appending surfaces folder or permission errors before any write. It may leave an
// empty journal file behind.
void JournalKeeper::check() const {
    makeFolder(file_);
    std::FILE* f = openForAppending(file_);
    if (f == nullptr)
        throw std::runtime_error("cannot open the journal " + Utf8Path::toText(file_) + ": " +
                                 std::strerror(errno));
    std::fclose(f);
}

void JournalKeeper::attachTo(Control& control) {
    // The hooks capture this, so the keeper must outlive every write the Control makes through
    // them.
    control.beforeWrite = [this](const PlannedWrite& w, const std::optional<ParamValue>& previous) {
        // Keys run runKey-1, runKey-2 and so on, one per write.
        pending_ = runKey_ + "-" + std::to_string(++count_);
        Json line = lineFor(utcTimeNow(), device_, operation_, *w.param, w.value, previous, "sending", {});
        line["write"] = pending_;
        // Appended before the sensor is written to, so a crash leaves a "sending" line that reads
        // back as unknown.
        appendDurably(file_, textOf(line));
        sent_.push_back(w.param);
    };
    control.afterWrite = [this](const WriteResult& r) {
        Json line = lineFor(utcTimeNow(), device_, operation_, r);
        // Pairs correctly only if each afterWrite comes before the next beforeWrite, since one
        // pending key is kept.
        line["write"] = pending_;
        pending_.clear();
        appendDurably(file_, textOf(line));
    };
}

void JournalKeeper::finish(const WriteReport& report) {
    WriteReport left;
    for (const auto& r : report.results)
        if (std::find(sent_.begin(), sent_.end(), r.param) == sent_.end()) left.results.push_back(r);
    appendToJournal(file_, device_, operation_, left);
}

JournalRead readJournal(const fs::path& file, const std::string& device) {
    JournalRead read;
    std::error_code ec;
    // A missing journal, or one whose existence cannot be checked, reads as empty rather than
    // failing.
    if (!fs::exists(file, ec)) return read;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open the journal " + Utf8Path::toText(file) + ": " +
                                 std::strerror(errno));
    std::string text;
    // The entry of each "sending" line whose outcome has not come yet.
    std::map<std::string, std::size_t> open;
    while (std::getline(in, text)) {
        // Tolerates CRLF line ends, for example after an edit on Windows.
        if (!text.empty() && text.back() == '\r') text.pop_back();
        // Blank lines are ignored and not counted as skipped.
        if (text.find_first_not_of(" \t") == std::string::npos) continue;
        std::string key;
        auto entry = entryOf(text, key);
        if (!entry) {
            ++read.skipped;
            continue;
        }
        if (!device.empty() && entry->device != device) continue;
        if (entry->outcome == "sending") {
            // Until its outcome appears, the entry stands as unknown with the unfinished-write
            // reason.
            entry->outcome = outcomeWord(Outcome::Unknown);
            entry->reason = UNFINISHED_WRITE;
            // entries only grows, so the stored index stays valid.
            open[key] = read.entries.size();
            read.entries.push_back(std::move(*entry));
            continue;
        }
        // The outcome takes the place of its "sending" entry and keeps its position. An empty key
        // never pairs.
        if (const auto before = open.find(key); !key.empty() && before != open.end()) {
            read.entries[before->second] = std::move(*entry);
            open.erase(before);
            continue;
        }
        // Lines without a key, and outcomes whose "sending" line was not seen, are kept as read.
        read.entries.push_back(std::move(*entry));
    }
    // Reaching the end sets only eof, so bad() is set only by a read error.
    if (in.bad()) throw std::runtime_error("cannot read the journal " + Utf8Path::toText(file));
    return read;
}

}  // namespace Service
