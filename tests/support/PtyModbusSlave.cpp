#include "PtyModbusSlave.h"

#include <fcntl.h>
#include <modbus/modbus.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error("PtyModbusSlave: " + what + ": " + std::strerror(errno));
}

int baudOf(speed_t speed) {
    switch (speed) {
        case B1200: return 1200;
        case B2400: return 2400;
        case B4800: return 4800;
        case B9600: return 9600;
        case B19200: return 19200;
        case B38400: return 38400;
        case B57600: return 57600;
        case B115200: return 115200;
        case B230400: return 230400;
        default: return -1;
    }
}

void writeAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // the client went away; the next request starts afresh
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

}  // namespace

PtyModbusSlave::PtyModbusSlave(Options options) : options_(options) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0) fail("posix_openpt");
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0) fail("grantpt/unlockpt");
    const char* name = ::ptsname(master_);
    if (!name) fail("ptsname");
    path_ = name;
    slaveSide_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY);
    if (slaveSide_ < 0) fail("open " + path_);
    termios raw{};
    if (::tcgetattr(slaveSide_, &raw) != 0) fail("tcgetattr");
    ::cfmakeraw(&raw);
    if (::tcsetattr(slaveSide_, TCSANOW, &raw) != 0) fail("tcsetattr");

    if (::pipe2(wake_, O_CLOEXEC) != 0) fail("pipe");
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, replyPair_) != 0) fail("socketpair");
    if (::fcntl(replyPair_[1], F_SETFL, O_NONBLOCK) != 0) fail("fcntl");

    // RTU contexts that are never connected: libmodbus only frames, checks
    // and answers, on descriptors handed to it.
    ctx_ = modbus_new_rtu(path_.c_str(), 19200, 'N', 8, 1);
    replyCtx_ = modbus_new_rtu(path_.c_str(), 19200, 'N', 8, 1);
    map_ = modbus_mapping_new_start_address(0, 0, 0, 0, static_cast<unsigned>(options_.firstRegister),
                                            static_cast<unsigned>(options_.registerCount), 0, 0);
    if (!ctx_ || !replyCtx_ || !map_) fail("libmodbus");
    modbus_set_slave(ctx_, options_.slave);
    modbus_set_slave(replyCtx_, options_.slave);
    modbus_set_socket(ctx_, master_);
    modbus_set_socket(replyCtx_, replyPair_[0]);
    // A request cut off mid-frame ends the receive instead of holding the thread.
    modbus_set_indication_timeout(ctx_, 1, 0);

    thread_ = std::thread([this] { serve(); });
}

PtyModbusSlave::~PtyModbusSlave() {
    stop();
    if (ctx_) modbus_free(ctx_);
    if (replyCtx_) modbus_free(replyCtx_);
    if (map_) modbus_mapping_free(map_);
    for (int fd : {master_, slaveSide_, wake_[0], wake_[1], replyPair_[0], replyPair_[1]})
        if (fd >= 0) ::close(fd);
}

void PtyModbusSlave::stop() {
    if (!thread_.joinable()) return;
    const char byte = 'x';
    while (::write(wake_[1], &byte, 1) < 0 && errno == EINTR) {
    }
    thread_.join();
}

void PtyModbusSlave::setRegister(int address, std::uint16_t value) {
    const std::lock_guard lock(mutex_);
    map_->tab_registers[address - options_.firstRegister] = value;
}

std::uint16_t PtyModbusSlave::getRegister(int address) const {
    const std::lock_guard lock(mutex_);
    return map_->tab_registers[address - options_.firstRegister];
}

void PtyModbusSlave::setReplyFilter(ReplyFilter filter) {
    const std::lock_guard lock(mutex_);
    filter_ = std::move(filter);
}

void PtyModbusSlave::setReplyDelay(std::chrono::milliseconds delay) {
    const std::lock_guard lock(mutex_);
    delay_ = delay;
}

int PtyModbusSlave::repliesSent() const {
    const std::lock_guard lock(mutex_);
    return replies_;
}

bool PtyModbusSlave::waitForReplies(int count, std::chrono::milliseconds bound) const {
    std::unique_lock lock(mutex_);
    return repliesChanged_.wait_for(lock, bound, [&] { return replies_ >= count; });
}

// The opener's settings, as the pty reports them on the master: speed, and
// parity from the input flags (the driver clears PARENB, Asio leaves INPCK
// set and IGNPAR clear for even and odd parity).
bool PtyModbusSlave::settingsMatch() const {
    termios t{};
    if (::tcgetattr(master_, &t) != 0) return false;
    if (options_.baudrate && baudOf(::cfgetospeed(&t)) != *options_.baudrate) return false;
    if (options_.parity) {
        const bool checked = (t.c_iflag & INPCK) && !(t.c_iflag & IGNPAR);
        const char parity = checked ? ((t.c_cflag & PARODD) ? 'O' : 'E') : 'N';
        if (parity != *options_.parity) return false;
    }
    return true;
}

void PtyModbusSlave::answer(const Bytes& request) {
    ReplyFilter filter;
    std::chrono::milliseconds delay{0};
    Bytes reply;
    {
        const std::lock_guard lock(mutex_);
        filter = filter_;
        delay = delay_;
        if (modbus_reply(replyCtx_, request.data(), static_cast<int>(request.size()), map_) <= 0) return;
        std::uint8_t buf[MODBUS_RTU_MAX_ADU_LENGTH];
        for (ssize_t n; (n = ::read(replyPair_[1], buf, sizeof buf)) > 0;) reply.insert(reply.end(), buf, buf + n);
    }
    if (filter) reply = filter(request, reply);
    if (delay.count() > 0) {
        // A slow device; stop() still ends the wait at once.
        pollfd wake{wake_[0], POLLIN, 0};
        if (::poll(&wake, 1, static_cast<int>(delay.count())) > 0) return;
    }
    if (reply.empty()) return;
    writeAll(master_, reply.data(), reply.size());
    {
        const std::lock_guard lock(mutex_);
        ++replies_;
    }
    repliesChanged_.notify_all();
}

void PtyModbusSlave::serve() {
    std::uint8_t request[MODBUS_RTU_MAX_ADU_LENGTH];
    for (;;) {
        pollfd fds[2] = {{master_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;

        const int rc = modbus_receive(ctx_, request);
        if (rc == 0) {
            // A request for another slave: libmodbus now expects that slave's
            // reply and would swallow the next frame as it. Let it look for
            // one only briefly, so that an address sweep is still answered.
            std::uint32_t sec = 0;
            std::uint32_t usec = 0;
            modbus_get_response_timeout(ctx_, &sec, &usec);
            modbus_set_response_timeout(ctx_, 0, 1000);
            modbus_receive(ctx_, request);
            modbus_set_response_timeout(ctx_, sec, usec);
            continue;
        }
        if (rc < 0) continue;  // bad CRC, cut-off frame: libmodbus has flushed it
        if (!settingsMatch()) continue;
        answer(Bytes(request, request + rc));
    }
}
