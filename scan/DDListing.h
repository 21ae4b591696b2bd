#pragma once
// The file side of DD matching: which DD files a folder holds, and what type
// and version a DD file's name carries ("ModbusEngine.{type}_{version}.xml").
// Matching and verification against the sensor are in DDMatching.cpp.
//
// Folders and paths are UTF-8 text throughout; names that a folder holds are
// converted to UTF-8, never to the platform's narrow code page.
//
// No state; safe from any thread (the listing reads the file system only).

#include <optional>
#include <string>
#include <vector>

namespace SupportFunctions::DDListing {

struct Listing {
    std::vector<std::string> paths;
    std::optional<std::string> error;  // set when the folder exists but cannot be listed
};

// Lists "*.xml" in a folder, sorted by name so that a search is reproducible.
// A folder that does not exist lists as empty; any other failure of the
// folder is reported in `error`, never thrown. An entry whose name has no
// UTF-8 form cannot be a DD we could open by name and is left out.
// fullPaths: folder part included; otherwise bare file names.
Listing listXml(const std::string& folder, bool fullPaths);

// The type and the version a listed path carries. Throw std::invalid_argument
// for a path the name rule does not fit (no "Engine.", or no "_" after it).
std::string parseType(const std::string& path);
std::string parseVersion(const std::string& path);

}  // namespace SupportFunctions::DDListing
