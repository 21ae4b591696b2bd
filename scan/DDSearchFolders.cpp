#include "scan/DDSearchFolders.h"

#include <system_error>

#include "text/Utf8Path.h"

namespace SupportFunctions {

namespace {

// The fixed folder is written with a trailing separator, and Windows does not
// find a folder's status under such a name, so that folder would never match.
std::filesystem::path folderName(const std::filesystem::path& folder) {
    return folder.has_filename() || !folder.has_relative_path() ? folder : folder.parent_path();
}

}  // namespace

DDSearchFolders DDSearchFolders::atStart() {
    DDSearchFolders folders;
    std::error_code ec;
    auto cwd = std::filesystem::current_path(ec);
    // Without a current directory there is nothing better than ".".
    if (!ec) folders.workingDir = std::move(cwd);
    return folders;
}

bool DDSearchFolders::workingDirIsCurrent() const {
    if (workingDir.empty() || workingDir == ".") return true;
    std::error_code ec;
    return std::filesystem::equivalent(workingDir, ".", ec) && !ec;
}

std::string DDSearchFolders::shownDD(const std::string& ddPath) const {
    if (workingDirIsCurrent()) return ddPath;
    try {
        const auto path = Utf8Path::toPath(ddPath);
        const auto folder = path.parent_path();
        std::error_code ec;
        // The fixed folder wins where both name the same folder: it is listed
        // first, with full paths.
        if (std::filesystem::equivalent(folder, folderName(Utf8Path::toPath(fixedFolder)), ec)) return ddPath;
        if (std::filesystem::equivalent(folder, folderName(workingDir), ec))
            return Utf8Path::toText(path.filename());
    } catch (const std::exception&) {
        // A path with no form on this platform is shown as it was found.
    }
    return ddPath;
}

}  // namespace SupportFunctions
