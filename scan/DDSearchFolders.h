#pragma once
// Where DD matching looks for DD files: the fixed folder of the maker's
// sibling tool, then the working directory. Both are passed down from the
// program's start; nothing changes the process's working directory.

#include <filesystem>
#include <string>

namespace SupportFunctions {

// The DD folder of the maker's sibling tool.
inline constexpr const char* DD_FOLDER = "C:\\Program Files (x86)\\Corvana Sensors AG\\CVN Praxon\\DDs\\";

struct DDSearchFolders {
    // Listed with full paths.
    std::string fixedFolder = DD_FOLDER;
    // "The working directory" of DD matching. Its files are named by their
    // bare names when it is the process's current directory (where a bare
    // name opens); any other folder (the demo's, a test's) gives full paths.
    std::filesystem::path workingDir = ".";

    // The fixed folder and the directory the program was started in. Call
    // once, at the start of main.
    static DDSearchFolders atStart();

    // True when workingDir is the process's current directory.
    bool workingDirIsCurrent() const;

    // The DD as the result message names it, given the path the search took
    // it under: a DD of the working directory by its file name, as a listing
    // of the current directory names it, also where the working directory is
    // another folder (the demo's) and its paths are full so that they open.
    // Any other path, and every path while workingDir is current, as it is.
    std::string shownDD(const std::string& ddPath) const;
};

}  // namespace SupportFunctions
