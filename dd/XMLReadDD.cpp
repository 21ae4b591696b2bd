#include "dd/XMLReadDD.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <pugixml.hpp>
#include <string_view>
#include <utility>

#include "text/Utf8Path.h"
#include "log/Log.h"

namespace XMLReadDD {

namespace {

// Unguarded on purpose: one thread at a time selects a DD and queries it.
std::optional<std::string> g_location;

// A DD describes a few thousand parameters at most; a file far beyond that is
// not a DD, and reading it whole would only exhaust memory.
constexpr std::size_t MAX_DD_BYTES = std::size_t{256} * 1024 * 1024;

constexpr const char* ABSENT = "(absent)";

[[noreturn]] void fail(const std::string& message) { throw DDError(message); }

[[noreturn]] void failTooLarge(const std::string& path) {
    fail(path + " is too large for a DD file (more than " + std::to_string(MAX_DD_BYTES) + " bytes)");
}

// The path is UTF-8 text; on Windows it is opened by its wide form, as a
// narrow fopen would read it in the code page and miss non-ASCII names.
std::FILE* openForReading(const std::string& path) {
#ifdef _WIN32
    try {
        return _wfopen(Utf8Path::toPath(path).c_str(), L"rb");
    } catch (const std::exception&) {
        errno = EINVAL;  // not UTF-8 text: no file has that name
        return nullptr;
    }
#else
    return std::fopen(path.c_str(), "rb");
#endif
}

std::string readWholeFile(const std::string& path) {
    // Refuse an oversized regular file before reading any of it; the limit is
    // checked again while reading for anything whose size is not known ahead.
    // Windows cannot open a folder as a file at all; say the same as where
    // it opens and then fails to read.
    bool isFolder = false;
    try {
        std::error_code kindError;
        isFolder = std::filesystem::is_directory(Utf8Path::toPath(path), kindError);
    } catch (const std::exception&) {
        // Not UTF-8 text: the open below fails with its own reason.
    }
    if (isFolder) fail("cannot read DD file " + path + ": " + std::strerror(EISDIR));

    errno = 0;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(openForReading(path), &std::fclose);
    if (!file) fail("cannot open DD file " + path + ": " + std::strerror(errno));
    std::error_code sizeError;
    const auto size = std::filesystem::file_size(Utf8Path::toPath(path), sizeError);
    if (!sizeError && size > MAX_DD_BYTES) failTooLarge(path);

    std::string bytes;
    char chunk[64 * 1024];
    for (;;) {
        const std::size_t got = std::fread(chunk, 1, sizeof chunk, file.get());
        if (got > 0) {
            if (bytes.size() + got > MAX_DD_BYTES) failTooLarge(path);
            bytes.append(chunk, got);
        }
        if (got < sizeof chunk) {
            if (std::ferror(file.get()))
                fail("cannot read DD file " + path + ": " + std::strerror(errno ? errno : EIO));
            break;
        }
    }
    return bytes;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The encoding named in an XML declaration at the very start, if any.
std::optional<std::string> declaredEncoding(std::string_view bytes) {
    if (bytes.substr(0, 5) != "<?xml") return std::nullopt;
    const std::string_view decl = bytes.substr(0, bytes.find("?>"));
    std::size_t pos = decl.find("encoding");
    if (pos == std::string_view::npos) return std::nullopt;
    pos += 8;
    const auto skipBlanks = [&] {
        while (pos < decl.size() && (decl[pos] == ' ' || decl[pos] == '\t' || decl[pos] == '\r' || decl[pos] == '\n'))
            ++pos;
    };
    skipBlanks();
    if (pos >= decl.size() || decl[pos] != '=') return std::nullopt;
    ++pos;
    skipBlanks();
    if (pos >= decl.size() || (decl[pos] != '"' && decl[pos] != '\'')) return std::nullopt;
    const char quote = decl[pos++];
    const std::size_t end = decl.find(quote, pos);
    if (end == std::string_view::npos) return std::nullopt;
    return std::string(decl.substr(pos, end - pos));
}

// The same detection pugixml applies on its own (byte-order marks, the shape
// of a leading "<" in UTF-16/32, then the declaration), made explicit so that
// we know which inputs arrive as raw 8-bit text and need checking.
pugi::xml_encoding detectEncoding(const std::string& bytes, const std::string& location) {
    if (bytes.size() >= 4) {
        const auto b = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
        const unsigned d0 = b(0), d1 = b(1), d2 = b(2), d3 = b(3);
        if (d0 == 0 && d1 == 0 && d2 == 0xfe && d3 == 0xff) return pugi::encoding_utf32_be;
        if (d0 == 0xff && d1 == 0xfe && d2 == 0 && d3 == 0) return pugi::encoding_utf32_le;
        if (d0 == 0xfe && d1 == 0xff) return pugi::encoding_utf16_be;
        if (d0 == 0xff && d1 == 0xfe) return pugi::encoding_utf16_le;
        if (d0 == 0xef && d1 == 0xbb && d2 == 0xbf) return pugi::encoding_utf8;
        if (d0 == 0 && d1 == 0 && d2 == 0 && d3 == '<') return pugi::encoding_utf32_be;
        if (d0 == '<' && d1 == 0 && d2 == 0 && d3 == 0) return pugi::encoding_utf32_le;
        if (d0 == 0 && d1 == '<') return pugi::encoding_utf16_be;
        if (d0 == '<' && d1 == 0) return pugi::encoding_utf16_le;
    }
    const auto declared = declaredEncoding(bytes);
    if (!declared || equalsIgnoreCase(*declared, "UTF-8") || equalsIgnoreCase(*declared, "US-ASCII") ||
        equalsIgnoreCase(*declared, "ASCII"))
        return pugi::encoding_utf8;
    if (equalsIgnoreCase(*declared, "ISO-8859-1") || equalsIgnoreCase(*declared, "latin1"))
        return pugi::encoding_latin1;
    // Reading another 8-bit encoding as UTF-8 would hand callers broken text.
    fail(location + " declares encoding \"" + *declared +
         "\", which cannot be read (UTF-8, UTF-16 or ISO-8859-1 expected)");
}

// pugixml passes UTF-8 input through unchecked; XML allows neither malformed
// sequences nor NUL, and every text we return must be valid UTF-8.
void checkUtf8(const std::string& bytes, const std::string& location) {
    const auto notWellFormed = [&](const char* what, std::size_t offset) {
        fail(location + " is not well-formed XML: " + what + " at offset " + std::to_string(offset));
    };
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == 0) notWellFormed("NUL character", i);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len = 0;
        unsigned cp = 0;
        if (c >= 0xc2 && c <= 0xdf) {
            len = 2;
            cp = c & 0x1fu;
        } else if (c >= 0xe0 && c <= 0xef) {
            len = 3;
            cp = c & 0x0fu;
        } else if (c >= 0xf0 && c <= 0xf4) {
            len = 4;
            cp = c & 0x07u;
        } else {
            notWellFormed("invalid UTF-8", i);
        }
        if (i + len > n) notWellFormed("invalid UTF-8", i);
        for (std::size_t k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(bytes[i + k]);
            if ((cc & 0xc0u) != 0x80u) notWellFormed("invalid UTF-8", i);
            cp = (cp << 6) | (cc & 0x3fu);
        }
        const bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
        if (overlong || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) notWellFormed("invalid UTF-8", i);
        i += len;
    }
}

// One DD file, read and parsed for the length of one query.
class OpenDD {
public:
    OpenDD() {
        if (!g_location) fail("no DD file selected: setDDlocation must name one before a query");
        location_ = *g_location;
        bytes_ = readWholeFile(location_);
        const pugi::xml_encoding encoding = detectEncoding(bytes_, location_);
        if (encoding == pugi::encoding_utf8) checkUtf8(bytes_, location_);

        const pugi::xml_parse_result result =
            doc_.load_buffer_inplace(bytes_.data(), bytes_.size(), pugi::parse_default, encoding);
        if (!result)
            fail(location_ + " is not well-formed XML: " + result.description() + " at offset " +
                 std::to_string(result.offset));
        root_ = doc_.document_element();
        // pugixml accepts several top-level elements; a DD has one root.
        for (pugi::xml_node extra = root_.next_sibling(); extra; extra = extra.next_sibling()) {
            if (extra.type() != pugi::node_element) continue;
            const std::ptrdiff_t nameAt = extra.offset_debug();  // the "<" is just before the name
            fail(location_ + " is not well-formed XML: more than one root element" +
                 (nameAt > 0 ? " at offset " + std::to_string(nameAt - 1) : std::string()));
        }
    }
    OpenDD(const OpenDD&) = delete;
    OpenDD& operator=(const OpenDD&) = delete;

    pugi::xml_node root() const { return root_; }
    const std::string& location() const { return location_; }

private:
    std::string location_;
    std::string bytes_;  // pugixml parses in place: must outlive doc_
    pugi::xml_document doc_;
    pugi::xml_node root_;
};

// Elements named `tag` from root down, in document order (an element before
// its children), root included. Iterative: nesting depth is the file's choice.
// `visit` returns false to stop the walk.
template <typename Visit>
void walk(pugi::xml_node root, std::string_view tag, Visit&& visit) {
    pugi::xml_node n = root;
    while (n) {
        if (n.type() == pugi::node_element && tag == n.name()) {
            if (!visit(n)) return;
        }
        if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n != root && !n.next_sibling()) n = n.parent();
        if (n == root) return;
        n = n.next_sibling();
    }
}

OptText attributeOf(pugi::xml_node element, const std::string& name) {
    const pugi::xml_attribute a = element.attribute(name.c_str());
    if (!a) return std::nullopt;
    return std::string(a.value());
}

std::string describeParameter(pugi::xml_node parameter, std::size_t position) {
    if (const auto name = attributeOf(parameter, "Name")) return "parameter \"" + *name + "\"";
    return "parameter #" + std::to_string(position) + " (no Name)";
}

enum class MatchBy { Identifier, Name };

// The first DDEngineParameter (of type "choose" if chooseOnly) whose
// identifier or name equals key, or an empty node. A considered parameter
// without ModbusOptions ends a by-identifier walk: its identifier is unknown.
pugi::xml_node findParameter(const OpenDD& dd, MatchBy by, const std::string& key, bool chooseOnly) {
    pugi::xml_node found;
    std::size_t position = 0;
    walk(dd.root(), "DDEngineParameter", [&](pugi::xml_node p) {
        ++position;
        if (chooseOnly && attributeOf(p, "Type") != OptText("choose")) return true;
        OptText value;
        if (by == MatchBy::Identifier) {
            const pugi::xml_node options = p.child("ModbusOptions");
            if (!options)
                fail(dd.location() + ": " + describeParameter(p, position) +
                     " has no ModbusOptions element, so its QuarnName is unknown");
            value = attributeOf(options, "QuarnName");
        } else {
            value = attributeOf(p, "Name");
        }
        if (value && *value == key) {
            found = p;
            return false;
        }
        return true;
    });
    return found;
}

std::string describeMatch(MatchBy by, const std::string& key) {
    return by == MatchBy::Identifier ? "parameter with QuarnName \"" + key + "\""
                                     : "parameter \"" + key + "\"";
}

OptText attributeQuery(MatchBy by, const std::string& key, const std::optional<std::string>& child,
                       const std::string& attribute) {
    const OpenDD dd;
    const pugi::xml_node p = findParameter(dd, by, key, false);
    if (!p) return std::nullopt;
    if (!child) return attributeOf(p, attribute);
    const pugi::xml_node c = p.child(child->c_str());
    if (!c) fail(dd.location() + ": " + describeMatch(by, key) + " has no " + *child + " element");
    return attributeOf(c, attribute);
}

std::optional<OptTextList> chooseQuery(MatchBy by, const std::string& key, const std::string& holder,
                                       const std::string& attribute) {
    const OpenDD dd;
    const pugi::xml_node p = findParameter(dd, by, key, true);
    if (!p) return std::nullopt;
    const pugi::xml_node h = p.child(holder.c_str());
    if (!h) fail(dd.location() + ": " + describeMatch(by, key) + " has no " + holder + " element");
    OptTextList options;
    for (pugi::xml_node option = h.first_child(); option; option = option.next_sibling())
        if (option.type() == pugi::node_element) options.push_back(attributeOf(option, attribute));
    return options;
}

OptTextList listQuery(std::string_view tag, const std::string& attribute) {
    const OpenDD dd;
    OptTextList values;
    walk(dd.root(), tag, [&](pugi::xml_node e) {
        values.push_back(attributeOf(e, attribute));
        return true;
    });
    return values;
}

std::string textOrAbsent(const OptText& value) { return value ? *value : ABSENT; }

// {Name="value", ...} in document order; {} for an element without attributes.
std::string attributeMap(pugi::xml_node element) {
    std::string out = "{";
    bool first = true;
    for (const pugi::xml_attribute a : element.attributes()) {
        if (!first) out += ", ";
        first = false;
        out += a.name();
        out += "=\"";
        out += a.value();
        out += '"';
    }
    return out + "}";
}

pugi::xml_node nthChildElement(pugi::xml_node parent, int n) {
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element && n-- == 0) return c;
    }
    return {};
}

}  // namespace

void setDDlocation(std::string NewDDlocation) { g_location = std::move(NewDDlocation); }

std::optional<std::string> getDDlocation() { return g_location; }

OptText getParameterAttributeQuarn(const std::string& DDQuarnName,
                                   const std::optional<std::string>& ChildparameterName,
                                   const std::string& ChildAttribute) {
    return attributeQuery(MatchBy::Identifier, DDQuarnName, ChildparameterName, ChildAttribute);
}

OptText getParameterAttribute(const std::string& DDParameterName,
                              const std::optional<std::string>& ChildparameterName,
                              const std::string& ChildAttribute) {
    return attributeQuery(MatchBy::Name, DDParameterName, ChildparameterName, ChildAttribute);
}

std::optional<OptTextList> getChooseOptionsQuarn(const std::string& DDQuarnName,
                                                 const std::string& ChildparameterName,
                                                 const std::string& ChildAttribute) {
    return chooseQuery(MatchBy::Identifier, DDQuarnName, ChildparameterName, ChildAttribute);
}

std::optional<OptTextList> getChooseOptions(const std::string& DDParameterName,
                                            const std::string& ChildparameterName,
                                            const std::string& ChildAttribute) {
    return chooseQuery(MatchBy::Name, DDParameterName, ChildparameterName, ChildAttribute);
}

OptTextList getAllMBaddresses() { return listQuery("ModbusOptions", "Address"); }
OptTextList getAllTypes() { return listQuery("DDEngineParameter", "Type"); }
OptTextList getAllLenghts() { return listQuery("Properties", "Length"); }
OptTextList getAllSizes() { return listQuery("Properties", "Size"); }
OptTextList getAllMax() { return listQuery("Properties", "Max"); }
OptTextList getAllMin() { return listQuery("Properties", "Min"); }
OptTextList getAllQuarnname() { return listQuery("ModbusOptions", "QuarnName"); }
OptTextList getAllWriteLevel() { return listQuery("Properties", "WriteLevel"); }

void getData() {
    const OpenDD dd;
    const pugi::xml_node root = dd.root();

    for (pugi::xml_node p = root.first_child(); p; p = p.next_sibling()) {
        if (p.type() == pugi::node_element && std::string_view(p.name()) == "DDEngineParameter")
            Log::line(textOrAbsent(attributeOf(p, "Name")));
    }
    walk(root, "ModbusOptions", [](pugi::xml_node e) {
        Log::line(std::string(e.name()) + " " + attributeMap(e));
        Log::line(textOrAbsent(attributeOf(e, "QuarnName")));
        return true;
    });
    walk(root, "Properties", [](pugi::xml_node e) {
        Log::line(std::string(e.name()) + " " + attributeMap(e));
        return true;
    });
    walk(root, "ChooseOption", [](pugi::xml_node e) {
        Log::line(textOrAbsent(attributeOf(e, "Name")));
        Log::line(textOrAbsent(attributeOf(e, "Value")));
        return true;
    });

    const auto sample = [&](int rootChild) {
        const pugi::xml_node parent = nthChildElement(root, rootChild);
        if (!parent)
            fail(dd.location() + ": cannot dump the DD: the root element has fewer than " +
                 std::to_string(rootChild + 1) + " child elements");
        const pugi::xml_node c = nthChildElement(parent, 1);
        if (!c)
            fail(dd.location() + ": cannot dump the DD: child " + std::to_string(rootChild + 1) +
                 " of the root element has fewer than 2 child elements");
        return c;
    };
    const pugi::xml_node second = sample(1);
    Log::line(second.name());
    Log::line(attributeMap(second));
    Log::line(textOrAbsent(attributeOf(second, "QuarnName")));
    const pugi::xml_node third = sample(2);
    Log::line(third.name());
    Log::line(attributeMap(third));
}

}  // namespace XMLReadDD
