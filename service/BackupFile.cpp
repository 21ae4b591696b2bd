/*
 * Reads and writes the JSON backup of a sensor's parameters, and gives a file its final name only
 * after its content has been flushed to disk. renderBackup builds the document in a fixed key
 * order. parseBackup turns file bytes into text, parses them strictly and then checks every field,
 * throwing each failure as a BackupFileError with the line it concerns. Lines come from two walks
 * over the text: lineAt counts newlines up to an offset, and lineOf finds where a value starts
 * from its path of keys and indices. writeFileAtomically writes a temporary beside the target,
 * flushes it, then moves it into place.
 */
#include "service/BackupFile.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <random>
#include <set>
#include <sstream>
#include <system_error>
#include <utility>
#include <variant>

#ifdef _WIN32
#include <windows.h>

#include <boost/system/error_code.hpp>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "text/Utf8Path.h"
#include "service/BackupUpgrade.h"
#include "service/FileText.h"
#include "service/ValueText.h"

namespace Service {

namespace {

using Json = nlohmann::ordered_json;
using Path = std::vector<std::string>;  // object keys and array indices, from the root

// The line on which the value at `path` starts. The document has already
// parsed, so the walk can trust its structure; 0 when the path is not there.
std::size_t lineOf(std::string_view text, const Path& path) {
    // One frame per open object or array: key is the latest key in an object, index counts commas
    // in an array, and expectKey says the next string in an object is a key.
    struct Frame {
        bool object;
        std::string key;
        std::size_t index = 0;
        bool expectKey = false;
    };
    std::vector<Frame> stack;
    // True when the open frames spell out the path exactly; an object frame contributes its latest
    // key and an array frame its index as decimal text. For example, {"parameters","2","value"}
    // matches inside the third element's object, right after its "value" key.
    const auto here = [&] {
        if (stack.size() != path.size()) return false;
        for (std::size_t k = 0; k < stack.size(); ++k) {
            const std::string step = stack[k].object ? stack[k].key : std::to_string(stack[k].index);
            if (step != path[k]) return false;
        }
        return true;
    };
    std::size_t line = 1;
    // Only what matters to position is followed: newlines, commas, brackets and strings. Colons
    // and whitespace are passed over.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == ':') {
        } else if (c == ',') {
            // A comma in an object means a key comes next; in an array it moves on to the next
            // element.
            if (!stack.empty()) {
                if (stack.back().object)
                    stack.back().expectKey = true;
                else
                    ++stack.back().index;
            }
        } else if (c == '}' || c == ']') {
            if (!stack.empty()) stack.pop_back();
        } else if (c == '"') {
            // A backslash takes the next byte literally, so an escaped quote does not end the
            // string. A string in key position names the object's next member; any other string is
            // a value and may be the one sought.
            std::string s;
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                if (text[i] == '\\' && i + 1 < text.size()) ++i;
                s += text[i];
            }
            if (!stack.empty() && stack.back().object && stack.back().expectKey) {
                stack.back().key = std::move(s);
                stack.back().expectKey = false;
            } else if (here()) {
                return line;
            }
        } else if (c == '{' || c == '[') {
            // An object or array that starts where the path points is the value sought, and its
            // line is that of its opening bracket. A new object frame expects a key first.
            if (here()) return line;
            stack.push_back(Frame{c == '{', {}, 0, c == '{'});
        } else {
            // Any other byte begins a number, true, false or null. It is checked against the path
            // and then skipped up to the next delimiter, so its inner characters are never read as
            // structure.
            if (here()) return line;
            while (i + 1 < text.size() && std::strchr(",}] \t\r\n", text[i + 1]) == nullptr) ++i;
        }
    }
    return 0;
}

// Joins the steps with slashes, so {"link","parity"} gives "/link/parity"; the root path gives
// "/".
std::string describe(const Path& path) {
    std::string out;
    for (const auto& step : path) out += "/" + step;
    return out.empty() ? "/" : out;
}

// Counts the newlines before offset, plus one; an offset past the end counts the whole text.
std::size_t lineAt(std::string_view text, std::size_t offset) {
    const auto end = text.begin() + static_cast<std::ptrdiff_t>(std::min(offset, text.size()));
    return static_cast<std::size_t>(std::count(text.begin(), end, '\n')) + 1;
}

// Hands the parser one byte after another and keeps count of how many it has
// taken, so that a key it reports can be put on its line (the parser names
// positions only in its own errors). A key's token ends with its closing
// quote, so the count then stands right behind it.
class CountingIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    CountingIterator(const char* at, const char* begin, std::size_t* taken)
        : at_(at), begin_(begin), taken_(taken) {}
    reference operator*() const { return *at_; }
    CountingIterator& operator++() {
        // taken is updated on every step, so at any callback it holds the number of bytes the
        // parser has consumed.
        ++at_;
        *taken_ = static_cast<std::size_t>(at_ - begin_);
        return *this;
    }
    CountingIterator operator++(int) {
        CountingIterator before = *this;
        ++*this;
        return before;
    }
    // Equality compares only the position, which is all the parser needs to recognise the end.
    bool operator==(const CountingIterator& other) const { return at_ == other.at_; }
    bool operator!=(const CountingIterator& other) const { return at_ != other.at_; }

private:
    const char* at_;
    const char* begin_;
    std::size_t* taken_;
};

// Parses strictly: besides what the parser refuses itself (trailing text
// included), a key that appears twice in one object is refused where it
// appears the second time; the parser would silently keep the last one.
Json parseStrictly(std::string_view text) {
    struct Frame {
        bool object;
        std::string key;        // the latest key, in an object
        std::size_t index = 0;  // the current element, in an array
        std::set<std::string> keys;
    };
    std::vector<Frame> stack;
    std::size_t taken = 0;
    // Runs when a value or a whole object or array is finished. Inside an array it moves the index
    // on, so the path of a later duplicate names the right element.
    const auto elementDone = [&] {
        if (!stack.empty() && !stack.back().object) ++stack.back().index;
    };
    const Json::parser_callback_t check = [&](int, Json::parse_event_t event, Json& parsed) {
        switch (event) {
            case Json::parse_event_t::object_start:
            case Json::parse_event_t::array_start:
                stack.push_back(Frame{event == Json::parse_event_t::object_start, {}, 0, {}});
                break;
            case Json::parse_event_t::object_end:
            case Json::parse_event_t::array_end:
                // The finished container is popped first, so the index that moves on is its
                // parent's.
                if (!stack.empty()) stack.pop_back();
                elementDone();
                break;
            case Json::parse_event_t::value:
                elementDone();
                break;
            case Json::parse_event_t::key: {
                // A key event only happens inside an object, so the top frame is that object; keys
                // holds every key seen in it so far.
                Frame& object = stack.back();
                object.key = parsed.get<std::string>();
                if (!object.keys.insert(object.key).second) {
                    Path at;
                    // The reported path is that of the object holding the duplicate: every frame
                    // but the top one, each giving its latest key or current index.
                    for (std::size_t k = 0; k + 1 < stack.size(); ++k)
                        at.push_back(stack[k].object ? stack[k].key : std::to_string(stack[k].index));
                    // taken stands right behind the repeated key's closing quote, so the line is
                    // that of the second occurrence.
                    throw BackupFileError(lineAt(text, taken),
                                          "field \"" + object.key + "\" appears twice in " + describe(at));
                }
                break;
            }
        }
        // Returning true keeps every value, so the callback only watches and never alters the
        // result.
        return true;
    };
    const char* const begin = text.data();
    // Both ends share the counter, and only the iterator the parser advances moves it, so the
    // count follows the parser's reading.
    return Json::parse(CountingIterator(begin, begin, &taken),
                       CountingIterator(begin + text.size(), begin, &taken), check);
}

// Reads fields of the parsed document, naming the line of anything wrong.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    // Every check of the parse ends here. The line is looked up only once something is wrong, and
    // it is 0 when lineOf cannot find the path.
    [[noreturn]] void fail(const Path& path, const std::string& reason) const {
        throw BackupFileError(lineOf(text_, path), reason);
    }

    const Json& field(const Json& object, const Path& at, const std::string& key) const {
        // A missing field is reported at the object that lacks it, since the field has no line of
        // its own.
        if (!object.contains(key)) fail(at, "missing field \"" + key + "\" in " + describe(at));
        return object.at(key);
    }

    std::string text(const Json& object, const Path& at, const std::string& key) const {
        const Json& v = field(object, at, key);
        if (!v.is_string()) fail(child(at, key), "\"" + key + "\" must be a text");
        return v.get<std::string>();
    }

    std::int64_t whole(const Json& object, const Path& at, const std::string& key, std::int64_t lo,
                       std::int64_t hi) const {
        return wholeValue(field(object, at, key), child(at, key), key, lo, hi);
    }

    std::int64_t wholeValue(const Json& v, const Path& at, const std::string& what, std::int64_t lo,
                            std::int64_t hi) const {
        std::int64_t n = 0;
        // Non-negative JSON integers arrive as unsigned, and one above the int64 maximum is
        // refused before the cast could wrap. A number such as 1.0 is not whole here. Example: an
        // address of 248 fails with "address 248 is out of range (1 to 247)".
        if (v.is_number_unsigned()) {
            const auto u = v.get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                fail(at, what + " " + v.dump() + " is out of range");
            n = static_cast<std::int64_t>(u);
        } else if (v.is_number_integer()) {
            n = v.get<std::int64_t>();
        } else {
            fail(at, what + " must be a whole number, not " + v.dump());
        }
        if (n < lo || n > hi)
            fail(at, what + " " + std::to_string(n) + " is out of range (" + std::to_string(lo) + " to " +
                         std::to_string(hi) + ")");
        return n;
    }

    // A key outside the format is refused rather than ignored: a misspelt
    // "vaule" must not leave a parameter silently without its value.
    void onlyKnown(const Json& object, const Path& at, std::initializer_list<std::string_view> known) const {
        // Fields are checked in document order, so the first unknown one is the one reported.
        for (const auto& item : object.items())
            if (std::find(known.begin(), known.end(), item.key()) == known.end())
                fail(child(at, item.key()), "unknown field \"" + item.key() + "\" in " + describe(at));
    }

    // Takes the path by value and returns it extended by one step.
    static Path child(Path at, const std::string& step) {
        at.push_back(step);
        return at;
    }

private:
    std::string_view text_;
};

// True only for exactly that many hex digits, in either case.
bool isHex(const std::string& s, std::size_t digits) {
    if (s.size() != digits) return false;
    for (const char c : s)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// Gives the text used for a float that JSON numbers cannot hold. It is empty for a finite float,
// so a finite value can never match when written as text.
std::string floatNumberText(float f) {
    if (std::isnan(f)) return "NaN";
    if (std::isinf(f)) return f < 0 ? "-Infinity" : "Infinity";
    return {};
}

ParamValue readValue(const Reader& r, const Json& p, const Path& at, const std::string& type,
                     const std::string& identifier) {
    const Path valuePath = Reader::child(at, "value");
    const Json& v = r.field(p, at, "value");
    const std::string what = "value of " + identifier;
    switch (kindOf(type)) {
        case ValueKind::Float: {
            // The bits are what is restored. Requiring exactly 8 hex digits means stoul neither
            // throws nor yields more than 32 bits.
            const std::string bitsText = r.text(p, at, "bits");
            if (!isHex(bitsText, 8))
                r.fail(Reader::child(at, "bits"), "bits of " + identifier + " must be 8 hex digits");
            const auto bits = static_cast<std::uint32_t>(std::stoul(bitsText, nullptr, 16));
            const float f = std::bit_cast<float>(bits);
            // The number is there for people; it must still say the same as
            // the bits, or one of them was edited.
            bool agrees = false;
            // A number must equal the float widened to double. renderBackup writes exactly that
            // double, so its output agrees, but a hand-typed 0.1 differs from 0.1f widened and is
            // refused. A NaN or an infinity must be written as its text.
            if (v.is_string())
                agrees = !floatNumberText(f).empty() && v.get<std::string>() == floatNumberText(f);
            else if (v.is_number())
                agrees = std::isfinite(f) && v.get<double>() == static_cast<double>(f);
            if (!agrees)
                r.fail(valuePath, what + " " + v.dump() + " does not match its bits " + bitsText +
                                      " (edit both, or neither)");
            // The result is the float from the bits, widened to double, not the JSON number
            // itself.
            return static_cast<double>(f);
        }
        case ValueKind::Whole: {
            const auto [lo, hi] = wholeRange(type);
            return r.wholeValue(v, valuePath, what, lo, hi);
        }
        case ValueKind::Text: {
            if (!v.is_string()) r.fail(valuePath, what + " must be a text");
            // Texts are UTF-8 in the file and Latin-1 in the register bytes.
            auto bytes = utf8ToLatin1(v.get<std::string>());
            if (!bytes) r.fail(valuePath, what + " has a character above U+00FF, which is no register byte");
            return *bytes;
        }
        case ValueKind::Registers: {
            if (!v.is_array()) r.fail(valuePath, what + " must be an array of register values");
            std::vector<std::uint16_t> run;
            // Each element is checked with its own index in the path, so a bad register value is
            // reported on its own line.
            for (std::size_t k = 0; k < v.size(); ++k)
                run.push_back(static_cast<std::uint16_t>(
                    r.wholeValue(v[k], Reader::child(valuePath, std::to_string(k)), what, 0, 0xFFFF)));
            return run;
        }
    }
    // Reached only for a kind not handled above; fail never returns, so no value is needed after
    // it.
    r.fail(valuePath, "unknown type");
}

}  // namespace

// Narrows to float and prints its 32 bits as 8 upper-case hex digits, so 1.0 gives "3F800000"; the
// buffer holds the 8 digits and the terminator.
std::string floatBits(double value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08X",
                  static_cast<unsigned>(std::bit_cast<std::uint32_t>(static_cast<float>(value))));
    return buf;
}

// JSON has no NaN or infinity, so those floats become the texts that readValue and valueFromJson
// accept. Texts go from Latin-1 to UTF-8, and whole numbers and register runs are stored as they
// are.
Json valueJson(const std::string& ddType, const ParamValue& value) {
    return std::visit(
        [&](const auto& v) -> Json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, double>) {
                if (std::isnan(v)) return "NaN";
                if (std::isinf(v)) return v < 0 ? "-Infinity" : "Infinity";
                return v;
            } else if constexpr (std::is_same_v<T, std::string>) {
                return latin1ToUtf8(v);
            } else {
                (void)ddType;
                return v;
            }
        },
        value);
}

// Works like readValue, but returns an empty optional instead of an error with a line. There are
// no bits to check, so a float may be any JSON number and is not narrowed.
std::optional<ParamValue> valueFromJson(const std::string& ddType, const Json& json) {
    switch (kindOf(ddType)) {
        case ValueKind::Float:
            if (json.is_string()) {
                const auto text = json.get<std::string>();
                if (text == "NaN") return std::numeric_limits<double>::quiet_NaN();
                if (text == "Infinity") return std::numeric_limits<double>::infinity();
                if (text == "-Infinity") return -std::numeric_limits<double>::infinity();
                return std::nullopt;
            }
            if (json.is_number()) return json.get<double>();
            return std::nullopt;
        case ValueKind::Whole: {
            const auto [lo, hi] = wholeRange(ddType);
            std::int64_t n = 0;
            // As in Reader::wholeValue, an unsigned number is compared with hi before the cast, so
            // a value too large for int64 cannot wrap into range.
            if (json.is_number_unsigned()) {
                const auto u = json.get<std::uint64_t>();
                if (u > static_cast<std::uint64_t>(hi)) return std::nullopt;
                n = static_cast<std::int64_t>(u);
            } else if (json.is_number_integer()) {
                n = json.get<std::int64_t>();
            } else {
                return std::nullopt;
            }
            if (n < lo || n > hi) return std::nullopt;
            return n;
        }
        case ValueKind::Text:
            if (!json.is_string()) return std::nullopt;
            if (auto bytes = utf8ToLatin1(json.get<std::string>())) return *bytes;
            return std::nullopt;
        case ValueKind::Registers: {
            if (!json.is_array()) return std::nullopt;
            std::vector<std::uint16_t> run;
            for (const auto& r : json) {
                // Only unsigned JSON numbers count, which is how the parser stores non-negative
                // integers. A negative number, a fraction or a value above 0xFFFF empties the
                // whole result.
                if (!r.is_number_unsigned() || r.get<std::uint64_t>() > 0xFFFF) return std::nullopt;
                run.push_back(static_cast<std::uint16_t>(r.get<std::uint64_t>()));
            }
            return run;
        }
    }
    // Reached only for a kind not handled above.
    return std::nullopt;
}

std::string renderBackup(const Backup& b) {
    // ordered_json keeps insertion order, so the file's keys appear in the order they are set
    // here.
    Json doc;
    doc["kind"] = BACKUP_KIND;
    doc["format"] = BACKUP_FORMAT;
    doc["created"] = b.created;
    doc["tool_version"] = b.toolVersion;
    doc["sensor"] = {{"serial_number", latin1ToUtf8(b.identity.serialNumber)},
                     {"type", latin1ToUtf8(b.identity.type)},
                     {"firmware_version", latin1ToUtf8(b.identity.firmwareVersion)}};
    doc["dd"] = {{"file", b.ddFile}, {"sha256", b.ddSha256}};
    doc["link"] = {{"comport", b.link.comport},   {"address", b.link.address},
                   {"baudrate", b.link.baudrate}, {"parity", b.link.parity},
                   {"stopbits", b.link.stopbits}, {"byteorder", b.link.byteorder}};
    Json params = Json::array();
    for (const auto& p : b.parameters) {
        // A withheld parameter keeps its description but gets value null, the marker withheld true
        // and no bits, which is exactly what parseBackup demands of one.
        if (p.withheld) {
            Json entry;
            entry["identifier"] = p.identifier;
            entry["name"] = p.name;
            entry["type"] = p.type;
            entry["write_level"] = p.writeLevel ? Json(*p.writeLevel) : Json(nullptr);
            entry["value"] = nullptr;
            entry["withheld"] = true;
            params.push_back(std::move(entry));
            continue;
        }
        // Checked before the entry is built, so a mismatched value throws and no document is
        // returned at all.
        if (!fitsKind(p.type, p.value))
            throw std::invalid_argument("the value of " + p.identifier + " does not fit its type '" + p.type +
                                        "'");
        Json entry;
        entry["identifier"] = p.identifier;
        entry["name"] = p.name;
        entry["type"] = p.type;
        entry["write_level"] = p.writeLevel ? Json(*p.writeLevel) : Json(nullptr);
        entry["value"] = valueJson(p.type, p.value);
        if (kindOf(p.type) == ValueKind::Float) {
            const double d = std::get<double>(p.value);
            // A double that narrowing to float would change is refused, since the file stores
            // float bits. NaN passes this test because it never equals itself.
            if (!std::isnan(d) && static_cast<double>(static_cast<float>(d)) != d)
                throw std::invalid_argument("the value of " + p.identifier + " is no single-precision float");
            entry["bits"] = floatBits(d);
        }
        params.push_back(std::move(entry));
    }
    doc["parameters"] = std::move(params);
    // Texts that are not UTF-8 can only be names from outside the sensor
    // (a port name); values are always written in their Latin-1 reading.
    return doc.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

Backup parseBackup(std::string_view bytes) {
    // A file that went through Windows PowerShell's `>` is UTF-16; its lines
    // stay where they were, so the line numbers below hold for it too.
    const auto utf8 = fileTextAsUtf8(bytes);
    if (!utf8) throw BackupFileError(0, "broken UTF-16 (an odd number of bytes or a lone surrogate)");
    const std::string_view text = *utf8;
    Json doc;
    try {
        doc = parseStrictly(text);
    } catch (const Json::parse_error& e) {
        // The offset used is one before e.byte, or 0 when e.byte is 0, and it is turned into a
        // line. The prefix up to "] ", which carries the exception's id, is cut from the reason.
        const std::size_t line = lineAt(text, e.byte == 0 ? 0 : e.byte - 1);
        std::string reason = e.what();
        if (const auto cut = reason.find("] "); cut != std::string::npos) reason.erase(0, cut + 2);
        throw BackupFileError(line, "not a complete JSON document (truncated or damaged?): " + reason);
    }

    const Reader r(text);
    const Path root;
    // The checks run from the top: object, then kind, then format, then unknown top-level fields.
    // A foreign JSON file is therefore called no backup before any of its fields is judged.
    if (!doc.is_object()) r.fail(root, "not a backup file: the document is no JSON object");
    if (!doc.contains("kind") || doc["kind"] != BACKUP_KIND)
        r.fail(doc.contains("kind") ? Path{"kind"} : root,
               std::string("not a backup file: \"kind\" is not \"") + BACKUP_KIND + "\"");
    const Json& format = r.field(doc, root, "format");
    // Only integer formats from 1 to BACKUP_FORMAT are read; a format written as 1.0 or as a text
    // is refused.
    if (!format.is_number_integer() || format.get<std::int64_t>() < 1 ||
        format.get<std::int64_t>() > BACKUP_FORMAT)
        r.fail({"format"}, "unknown backup format version " + format.dump() + " (this tool reads formats 1 to " +
                               std::to_string(BACKUP_FORMAT) + ")");
    r.onlyKnown(doc, root,
                {"kind", "format", "created", "tool_version", "sensor", "dd", "link", "parameters"});

    Backup b;
    b.format = static_cast<int>(format.get<std::int64_t>());
    b.created = r.text(doc, root, "created");
    b.toolVersion = r.text(doc, root, "tool_version");

    const Json& sensor = r.field(doc, root, "sensor");
    const Path sensorPath{"sensor"};
    if (!sensor.is_object()) r.fail(sensorPath, "\"sensor\" must be an object");
    r.onlyKnown(sensor, sensorPath, {"serial_number", "type", "firmware_version"});
    // Sensor texts are kept as Latin-1, so a character above U+00FF is refused at its own field.
    const auto latin1Text = [&](const std::string& key) {
        auto latin1 = utf8ToLatin1(r.text(sensor, sensorPath, key));
        if (!latin1) r.fail(Reader::child(sensorPath, key), "\"" + key + "\" has a character above U+00FF");
        return *latin1;
    };
    b.identity.serialNumber = latin1Text("serial_number");
    b.identity.type = latin1Text("type");
    b.identity.firmwareVersion = latin1Text("firmware_version");

    const Json& dd = r.field(doc, root, "dd");
    const Path ddPath{"dd"};
    if (!dd.is_object()) r.fail(ddPath, "\"dd\" must be an object");
    r.onlyKnown(dd, ddPath, {"file", "sha256"});
    b.ddFile = r.text(dd, ddPath, "file");
    b.ddSha256 = r.text(dd, ddPath, "sha256");
    // The hash must be exactly 64 hex digits, in either case.
    if (!isHex(b.ddSha256, 64)) r.fail({"dd", "sha256"}, "\"sha256\" must be 64 hex digits");

    const Json& link = r.field(doc, root, "link");
    const Path linkPath{"link"};
    if (!link.is_object()) r.fail(linkPath, "\"link\" must be an object");
    r.onlyKnown(link, linkPath, {"comport", "address", "baudrate", "parity", "stopbits", "byteorder"});
    b.link.comport = r.text(link, linkPath, "comport");
    // Each range lies well within int, so the narrowing casts cannot change a value.
    b.link.address = static_cast<int>(r.whole(link, linkPath, "address", 1, 247));
    b.link.baudrate = static_cast<int>(r.whole(link, linkPath, "baudrate", 1, 10'000'000));
    b.link.parity = r.text(link, linkPath, "parity");
    if (b.link.parity != "E" && b.link.parity != "N" && b.link.parity != "O")
        r.fail({"link", "parity"}, "\"parity\" must be \"E\", \"N\" or \"O\"");
    b.link.stopbits = static_cast<int>(r.whole(link, linkPath, "stopbits", 1, 2));
    b.link.byteorder = static_cast<int>(r.whole(link, linkPath, "byteorder", 0, 3));

    const Json& params = r.field(doc, root, "parameters");
    const Path paramsPath{"parameters"};
    if (!params.is_array()) r.fail(paramsPath, "\"parameters\" must be an array");
    // seen holds every identifier so far, compared exactly, so two identifiers differing only in
    // case both pass.
    std::set<std::string> seen;
    for (std::size_t i = 0; i < params.size(); ++i) {
        const Json& p = params[i];
        const Path at = Reader::child(paramsPath, std::to_string(i));
        if (!p.is_object()) r.fail(at, "parameter " + std::to_string(i + 1) + " must be an object");
        r.onlyKnown(p, at, {"identifier", "name", "type", "write_level", "value", "bits", "withheld"});
        BackupParameter bp;
        bp.identifier = r.text(p, at, "identifier");
        if (bp.identifier.empty())
            r.fail(Reader::child(at, "identifier"), "a parameter has an empty identifier");
        if (!seen.insert(bp.identifier).second)
            r.fail(Reader::child(at, "identifier"), "parameter " + bp.identifier + " appears twice");
        bp.name = r.text(p, at, "name");
        bp.type = r.text(p, at, "type");
        // write_level must be present even when it is null.
        const Json& level = r.field(p, at, "write_level");
        if (level.is_string())
            bp.writeLevel = level.get<std::string>();
        else if (!level.is_null())
            r.fail(Reader::child(at, "write_level"), "\"write_level\" must be a text or null");
        const auto withheld = p.find("withheld");
        // withheld may only be true, and then value must be present and null, with no bits. false
        // or any other marker is refused at the withheld field.
        if (withheld != p.end()) {
            if (*withheld != true || !r.field(p, at, "value").is_null())
                r.fail(Reader::child(at, "withheld"),
                       "\"withheld\" must be true, with the value null, or be left out");
            bp.withheld = true;
            if (p.contains("bits")) r.fail(Reader::child(at, "bits"), "a withheld parameter has no \"bits\"");
        } else {
            // A value that is not withheld must read as its type; readValue requires bits for a
            // float, and bits are refused for any other kind.
            bp.value = readValue(r, p, at, bp.type, bp.identifier);
            if (kindOf(bp.type) != ValueKind::Float && p.contains("bits"))
                r.fail(Reader::child(at, "bits"), "\"bits\" belongs to a float, and " + bp.identifier +
                                                      " is of type \"" + bp.type + "\"");
        }
        b.parameters.push_back(std::move(bp));
    }
    // Both run only after every entry has passed its checks, on the whole Backup.
    withholdAccessCodes(b);
    toMeantValues(b);
    return b;
}

Backup readBackupFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw BackupFileError(0, "cannot open the file: " + std::string(std::strerror(errno)));
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) throw BackupFileError(0, "cannot read the file");
    return parseBackup(content.str());
}

namespace {

#ifndef _WIN32

// Creates the temporary (never an existing file) and gets its bytes onto the
// disk, or removes it and throws.
void writeTemporary(const std::filesystem::path& temp, std::string_view content) {
    // O_EXCL makes the create fail when the name exists, and O_CLOEXEC keeps the descriptor out of
    // child processes; the umask reduces mode 0644.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error("cannot create " + Utf8Path::toText(temp) + ": " + std::strerror(errno));
    // Removes the temporary and builds the error for the caller to throw; each caller closes the
    // descriptor first.
    const auto failed = [&](int err) {
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        return std::runtime_error("cannot write " + Utf8Path::toText(temp) + ": " + std::strerror(err));
    };
    std::size_t done = 0;
    // write may take fewer bytes than asked, so the loop goes on from done, and an interrupted
    // call is repeated.
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int err = errno;
            ::close(fd);
            throw failed(err);
        }
        done += static_cast<std::size_t>(n);
    }
    // On disk before the name moves, so that a power cut cannot leave the
    // final name on an empty file.
    if (::fsync(fd) != 0) {
        const int err = errno;
        ::close(fd);
        throw failed(err);
    }
    // Closing comes last, and a failure here is reported like a failed write, since the data
    // cannot be counted on.
    if (::close(fd) != 0) throw failed(errno);
}

// Gives the temporary the target's name; false when overwrite is off and the
// target exists. The temporary is gone either way.
bool moveIntoPlace(const std::filesystem::path& temp, const std::filesystem::path& target, bool overwrite) {
    std::error_code ec;
    if (!overwrite) {
        // link() refuses an existing name, closing the gap after the check
        // before; file systems without hard links fall back to rename.
        if (::link(temp.c_str(), target.c_str()) == 0) {
            // The link made the target a second name for the written file, so dropping the
            // temporary name leaves the target complete.
            std::filesystem::remove(temp, ec);
            return true;
        }
        if (errno == EEXIST) {
            std::filesystem::remove(temp, ec);
            return false;
        }
    }
    // Reached with overwrite on, or when link failed for any reason but EEXIST; rename replaces an
    // existing target.
    std::filesystem::rename(temp, target, ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        throw std::runtime_error("cannot rename " + Utf8Path::toText(temp) + " to " +
                                 Utf8Path::toText(target) + ": " + ec.message());
    }
    return true;
}

#else

// Boost asks FormatMessageW (BOOST_SYSTEM_USE_UTF8: in UTF-8); libstdc++
// 12's system_category would call strerror with a Windows error code.
std::string systemMessage(DWORD code) {
    return boost::system::system_category().message(static_cast<int>(code));
}

void writeTemporary(const std::filesystem::path& temp, std::string_view content) {
    // CREATE_NEW: never an existing file. Not shared until it is complete.
    const HANDLE file =
        ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot create " + Utf8Path::toText(temp) + ": " +
                                 systemMessage(::GetLastError()));
    // Closes the handle and deletes the temporary before the error is thrown, so no half-written
    // file is left behind.
    const auto failed = [&](DWORD err) {
        ::CloseHandle(file);
        ::DeleteFileW(temp.c_str());
        return std::runtime_error("cannot write " + Utf8Path::toText(temp) + ": " + systemMessage(err));
    };
    std::size_t done = 0;
    while (done < content.size()) {
        // WriteFile takes a DWORD count, so larger content goes out in chunks of at most that
        // maximum. A call that writes nothing counts as a fault, so the loop cannot spin.
        const auto chunk = static_cast<DWORD>(
            std::min<std::size_t>(content.size() - done, std::numeric_limits<DWORD>::max()));
        DWORD written = 0;
        if (!::WriteFile(file, content.data() + done, chunk, &written, nullptr))
            throw failed(::GetLastError());
        if (written == 0) throw failed(ERROR_WRITE_FAULT);
        done += written;
    }
    // On disk before the name moves, so that a power cut cannot leave the
    // final name on an empty file.
    if (!::FlushFileBuffers(file)) throw failed(::GetLastError());
    // The handle is not closed a second time through failed; only the file is deleted.
    if (!::CloseHandle(file)) {
        const DWORD err = ::GetLastError();
        ::DeleteFileW(temp.c_str());
        throw std::runtime_error("cannot write " + Utf8Path::toText(temp) + ": " + systemMessage(err));
    }
}

bool moveIntoPlace(const std::filesystem::path& temp, const std::filesystem::path& target, bool overwrite) {
    // Without MOVEFILE_REPLACE_EXISTING the move itself refuses an existing
    // target, closing the gap after the check before. WRITE_THROUGH: the new
    // name is on disk when the call returns.
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (overwrite ? MOVEFILE_REPLACE_EXISTING : 0);
    if (::MoveFileExW(temp.c_str(), target.c_str(), flags)) return true;
    // The temporary is deleted on every failure. When overwrite is off, either code Windows uses
    // for an existing name becomes false.
    const DWORD err = ::GetLastError();
    ::DeleteFileW(temp.c_str());
    if (!overwrite && (err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS)) return false;
    throw std::runtime_error("cannot move " + Utf8Path::toText(temp) + " to " + Utf8Path::toText(target) +
                             ": " + systemMessage(err));
}

#endif

}  // namespace

void writeFileAtomically(const std::filesystem::path& target, std::string_view content, bool overwrite) {
    namespace fs = std::filesystem;
    const auto exists = [&] {
        return std::runtime_error(Utf8Path::toText(target) + " exists already (--force replaces it)");
    };
    std::error_code ec;
    // The early check spares writing a temporary in vain, and the move still refuses a target that
    // appears later. An error from exists counts as no file and is left to the move.
    if (!overwrite && fs::exists(target, ec)) throw exists();

    // Beside the target, so that the move stays on one file system. Built
    // from paths, not narrow text, which Windows would read in its code page.
    std::random_device seed;
    fs::path name(".");
    name += target.filename();
    // The temporary is hidden and named after the target: out.json becomes .out.json.tmp followed
    // by up to six random digits. Should that name exist already, the exclusive create fails
    // instead of touching it.
    name += ".tmp" + std::to_string(seed() % 1000000);
    const fs::path temp = (target.has_parent_path() ? target.parent_path() : fs::path(".")) / name;
    writeTemporary(temp, content);
    // false means the target appeared after the check, and it gets the same message as the early
    // check.
    if (!moveIntoPlace(temp, target, overwrite)) throw exists();
}

}  // namespace Service
