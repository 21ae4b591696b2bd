/*
 * Turns a DD's QuarnName identifiers into a C++ catalog listing, written line by line to the log,
 * with one naming rule per sensor family. generate selects the DD, takes every ModbusOptions
 * QuarnName in document order, and logs one member line per identifier that pairs the rule's
 * symbolic name with the identifier as a string literal. The two public generators differ only in
 * catalog name, instance name and rule.
 */
#include "dd/QuarnNames.h"

#include <vector>

#include "dd/XMLReadDD.h"
#include "log/Log.h"

namespace QuarnNames {

namespace {

// Empty pieces are kept: "MB__X" gives "MB", "", "X", and an empty text gives one empty piece.
std::vector<std::string_view> splitAtUnderscore(std::string_view text) {
    std::vector<std::string_view> pieces;
    for (;;) {
        const std::size_t cut = text.find('_');
        pieces.push_back(text.substr(0, cut));
        if (cut == std::string_view::npos) return pieces;
        text.remove_prefix(cut + 1);
    }
}

// The listing is C++ source, so an identifier is written as a string literal.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        // Only quote and backslash are escaped; every other character passes unchanged.
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + '"';
}

template <typename NameRule>
void generate(const std::string& DD, const char* catalog, const char* instance, NameRule rule) {
    XMLReadDD::setDDlocation(DD);
    Log::line(std::string("struct ") + catalog + " {");
    const XMLReadDD::OptTextList identifiers = XMLReadDD::getAllQuarnname();
    std::size_t position = 0;
    for (const XMLReadDD::OptText& identifier : identifiers) {
        ++position;
        // position counts from 1 and feeds only this message; lines already logged stay written.
        if (!identifier)
            throw XMLReadDD::DDError(DD + ": ModbusOptions element #" + std::to_string(position) +
                                     " has no QuarnName");
        Log::line("    static constexpr std::string_view " + rule(*identifier) + " = " + quoted(*identifier) +
                  ";");
    }
    Log::line("");
    Log::line(std::string("}; inline constexpr ") + catalog + " " + instance + "{};");
}

}  // namespace

std::string krvSymbolicName(std::string_view identifier) {
    const std::vector<std::string_view> pieces = splitAtUnderscore(identifier);
    if (pieces.size() < 3)
        throw XMLReadDD::DDError("KRV identifier \"" + std::string(identifier) +
                                 "\" has fewer than three pieces separated by \"_\"");
    // Example: "MB_DEV_SERIAL_NUMBER" gives SERIALNUMBER; any pieces after the fourth are dropped.
    std::string name(pieces[2]);
    if (pieces.size() > 3) name += pieces[3];
    return name;
}

std::string pxtSymbolicName(std::string_view identifier) {
    std::string name;
    // Only the space character is removed; tabs stay.
    for (const char c : identifier)
        if (c != ' ') name += c;
    return name;
}

void PreDefQuarnnameCodeGeneratorKRV(const std::string& DD) {
    generate(DD, "KRVQuarnNames", "PreDefQuarnNameKRV", krvSymbolicName);
}

void PreDefQuarnnameCodeGeneratorPXT(const std::string& DD) {
    generate(DD, "PXTQuarnNames", "PreDefQuarnNamePXT", pxtSymbolicName);
}

}  // namespace QuarnNames
