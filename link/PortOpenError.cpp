#include "link/PortOpenError.h"

#include <cerrno>

#if !defined(_WIN32)
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>
#endif

namespace Modbus {

namespace {

std::string withAdvice(const std::string& port, const std::string& reason, const std::string& advice) {
    std::string message = "cannot open " + port + ": " + reason;
    if (advice.empty()) return message;
    // Windows' texts end in a full stop, strerror's do not.
    if (!reason.empty()) message += reason.back() == '.' ? " " : ". ";
    return message + advice;
}

#if !defined(_WIN32)
// The group that may read and write `port`, if any: joining it is the cure
// for EACCES. A group without both rights (or root's) is not worth joining.
std::string groupThatMayUse(const std::string& port) {
    struct stat st{};
    if (::stat(port.c_str(), &st) != 0) return {};
    if ((st.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP) || st.st_gid == 0) return {};
    // getgrgid_r: the scan worker and the window may both be here.
    long size = ::sysconf(_SC_GETGR_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    group entry{};
    group* found = nullptr;
    while (::getgrgid_r(st.st_gid, &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    return found && found->gr_name ? std::string(found->gr_name) : std::string();
}
#endif

}  // namespace

std::string posixOpenFailure(const std::string& port, int error, const std::string& reason,
                             const std::string& deviceGroup) {
    std::string advice;
    switch (error) {
        case EACCES:
        case EPERM:
            advice = deviceGroup.empty()
                         ? "Your user may not read and write " + port + ": ask an administrator for access."
                         : "The port belongs to the group " + deviceGroup + ": join it with sudo usermod -aG " +
                               deviceGroup + " $USER, then log out and in again.";
            break;
        case ENOENT:
            advice = "There is no such port (unplugged?).";
            break;
        case ENXIO:
        case ENODEV:
            advice = "The device behind the port is not there (unplugged?).";
            break;
        case EBUSY:
            advice = "The port is in use by another program: close it and try again.";
            break;
        case ENOTTY:
            advice = port + " is not a serial port.";
            break;
        default:
            break;
    }
    return withAdvice(port, reason, advice);
}

std::string windowsOpenFailure(const std::string& port, unsigned long error, const std::string& reason) {
    std::string advice;
    switch (error) {
        case WIN32_ACCESS_DENIED:
            // A COM port opens only once; Windows says "access denied" for that.
            advice = "The port is in use by another program: close it and try again.";
            break;
        case WIN32_FILE_NOT_FOUND:
        case WIN32_PATH_NOT_FOUND:
            advice = "There is no such port (unplugged?).";
            break;
        default:
            break;
    }
    return withAdvice(port, reason, advice);
}

std::string openFailureMessage(const std::string& port, int error, const std::string& reason) {
#if defined(_WIN32)
    return windowsOpenFailure(port, static_cast<unsigned long>(error), reason);
#else
    const bool denied = error == EACCES || error == EPERM;
    return posixOpenFailure(port, error, reason, denied ? groupThatMayUse(port) : std::string());
#endif
}

}  // namespace Modbus
