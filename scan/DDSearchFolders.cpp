#include "scan/DDSearchFolders.h"

#include <system_error>

namespace SupportFunctions {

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

}  // namespace SupportFunctions
