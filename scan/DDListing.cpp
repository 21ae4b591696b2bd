// The file side of DD matching: listing a folder's DD files and parsing the
// type and version out of a DD file's name; and the firmware version triple.

#include "scan/DDListing.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "text/Utf8Path.h"
#include "log/Log.h"
#include "log/RegisterText.h"
#include "scan/SupportFunctions.h"
#include "text/Parsing.h"

namespace SupportFunctions {

namespace DDListing {

namespace {

bool hasXmlExtension(const std::string& name) {
    static constexpr std::string_view ext = ".xml";
    if (name.size() < ext.size()) return false;
    const std::string_view tail(name.data() + name.size() - ext.size(), ext.size());
#ifdef _WIN32
    // The platform's wildcard match ignores letter case there.
    return std::equal(tail.begin(), tail.end(), ext.begin(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
#else
    return tail == ext;
#endif
}

std::string joinFolder(const std::string& folder, const std::string& name) {
    if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) return folder + name;
    return Utf8Path::toText(Utf8Path::toPath(folder) / Utf8Path::toPath(name));
}

// The entry's file name as UTF-8, or nothing when it has no UTF-8 form.
std::optional<std::string> utf8Name(const std::filesystem::directory_entry& entry) {
    try {
        return Utf8Path::toText(entry.path().filename());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

Listing listFolder(const std::string& folder, bool fullPaths) {
    namespace fs = std::filesystem;
    Listing result;
    std::error_code ec;
    fs::directory_iterator it(Utf8Path::toPath(folder), ec);
    if (ec) {
        if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory) return result;
        result.error = "cannot list '" + folder + "': " + ec.message();
        return result;
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const std::optional<std::string> name = utf8Name(*it);
        if (!name) continue;
#ifndef _WIN32
        // A wildcard does not match hidden files here.
        if (!name->empty() && name->front() == '.') continue;
#endif
        if (!hasXmlExtension(*name)) continue;
        std::error_code dirEc;
        if (it->is_directory(dirEc)) continue;
        result.paths.push_back(fullPaths ? joinFolder(folder, *name) : *name);
    }
    if (ec) {
        result.paths.clear();
        result.error = "cannot list '" + folder + "': " + ec.message();
        return result;
    }
    std::sort(result.paths.begin(), result.paths.end());
    return result;
}

// The text after the first "Engine.", up to a second one if there is one.
std::string afterEngine(const std::string& path) {
    static constexpr std::string_view marker = "Engine.";
    const auto first = path.find(marker);
    if (first == std::string::npos) throw std::invalid_argument("no \"Engine.\" in the file name");
    std::string rest = path.substr(first + marker.size());
    const auto second = rest.find(marker);
    if (second != std::string::npos) rest.erase(second);
    return rest;
}

}  // namespace

Listing listXml(const std::string& folder, bool fullPaths) {
    // Whatever goes wrong with the folder counts as a folder that cannot be
    // listed: the search goes on with the other folder instead of leaving
    // the sensor that answered behind.
    try {
        return listFolder(folder, fullPaths);
    } catch (const std::exception& e) {
        Listing failed;
        failed.error = "cannot list '" + folder + "': " + e.what();
        return failed;
    }
}

std::string parseType(const std::string& path) {
    const std::string rest = afterEngine(path);
    return rest.substr(0, rest.find('_'));
}

std::string parseVersion(const std::string& path) {
    const std::string rest = afterEngine(path);
    const auto underscore = rest.find('_');
    if (underscore == std::string::npos)
        throw std::invalid_argument("no \"_\" after \"Engine.\" in the file name");
    std::string version = rest.substr(underscore + 1);
    const auto next = version.find('_');
    if (next != std::string::npos) version.erase(next);
    const auto ext = version.find(".x");
    if (ext != std::string::npos) version.erase(ext);
    return version;
}

}  // namespace DDListing

std::array<int, 3> parse_krv_version(const std::string& version_str) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (true) {
        const auto dot = version_str.find('.', start);
        pieces.push_back(
            version_str.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    std::vector<int> numbers;
    for (const auto& piece : pieces) {
        const auto value = Text::parseLenientWholeNumber<int>(piece);
        if (!value) {
            Log::line("Error parsing version string '" + Format::registerText(version_str) + "': '" +
                      Format::registerText(piece) + "' is not a whole number");
            return {0, 0, 0};
        }
        numbers.push_back(*value);
    }
    numbers.resize(3, 0);
    return {numbers[0], numbers[1], numbers[2]};
}

}  // namespace SupportFunctions
