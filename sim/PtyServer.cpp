#include "sim/PtyServer.h"

#include <fcntl.h>
#include <modbus.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "sim/SlaveCodec.h"
#include "sim/VirtualSensor.h"

namespace Sim {

namespace {

[[noreturn]] void fail(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

int baudOf(speed_t speed) {
    switch (speed) {
        case B1200:
            return 1200;
        case B2400:
            return 2400;
        case B4800:
            return 4800;
        case B9600:
            return 9600;
        case B19200:
            return 19200;
        case B38400:
            return 38400;
        case B57600:
            return 57600;
        case B115200:
            return 115200;
        case B230400:
            return 230400;
        default:
            return 0;
    }
}

}  // namespace

PtyServer::PtyServer(std::shared_ptr<VirtualSensor> sensor, std::chrono::nanoseconds adapterLatency)
    : sensor_(std::move(sensor)) {
    if (adapterLatency < std::chrono::nanoseconds::zero())
        throw std::invalid_argument("adapter latency must not be negative");
    if (adapterLatency > std::chrono::nanoseconds::zero()) {
        timer_.emplace(adapterLatency, std::nullopt);
        // libmodbus writes straight to its descriptor; the adapter's replies
        // are taken from it through this pipe and passed on in parts.
        if (pipe2(capture_, O_CLOEXEC | O_NONBLOCK) != 0)
            fail("cannot make a pipe for the adapter's replies");
    }
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) {
        const int err = errno;
        release();
        errno = err;
        fail("cannot open a pseudo-terminal");
    }
    char name[128] = {};
    if (grantpt(master_) != 0 || unlockpt(master_) != 0 || ptsname_r(master_, name, sizeof name) != 0) {
        const int err = errno;
        release();
        errno = err;
        fail("cannot unlock the pseudo-terminal");
    }
    path_ = name;
    // Held open for the server's lifetime: without an open slave side, reads
    // on the master fail with EIO whenever no client has the port open.
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) {
        const int err = errno;
        release();
        errno = err;
        fail("cannot open " + path_);
    }
    termios raw{};
    if (tcgetattr(slave_, &raw) == 0) {
        cfmakeraw(&raw);
        tcsetattr(slave_, TCSANOW, &raw);
    }

    ctx_ = newContext();
    mapping_ = modbus_mapping_new(0, 0, 0x10000, 0);
    if (!ctx_ || !mapping_) {
        release();
        throw std::system_error(ENOMEM, std::generic_category(), "cannot set up the Modbus slave");
    }
}

modbus_t* PtyServer::newContext() const {
    // Never connected: the context only frames, on the master fd. Its line
    // settings are unused; the opener's come from the terminal.
    modbus_t* ctx = modbus_new_rtu(path_.c_str(), 19200, 'N', 8, 1);
    if (ctx && modbus_set_socket(ctx, master_) != 0) {
        modbus_free(ctx);
        return nullptr;
    }
    return ctx;
}

PtyServer::~PtyServer() { release(); }

void PtyServer::release() {
    if (mapping_) modbus_mapping_free(mapping_);
    if (ctx_) modbus_free(ctx_);  // not modbus_close: it would restore termios it never saved
    for (int fd : {slave_, master_, capture_[0], capture_[1]})
        if (fd >= 0) ::close(fd);
    mapping_ = nullptr;
    ctx_ = nullptr;
    slave_ = master_ = capture_[0] = capture_[1] = -1;
}

Modbus::LineSettings PtyServer::masterLine() const {
    termios t{};
    if (tcgetattr(master_, &t) != 0) fail("cannot read the settings of " + path_);
    Modbus::LineSettings line;
    line.baudrate = baudOf(cfgetospeed(&t));
    // The pty driver clears PARENB, but the opener's parity shows in the input
    // flags: a port set to even or odd checks parity (INPCK) and does not
    // ignore errors (IGNPAR); a port set to none ignores them.
    const bool checked = (t.c_iflag & INPCK) && !(t.c_iflag & IGNPAR);
    line.parity = !checked               ? Modbus::Parity::None
                  : (t.c_cflag & PARODD) ? Modbus::Parity::Odd
                                         : Modbus::Parity::Even;
    line.stopbits = (t.c_cflag & CSTOPB) ? 2 : 1;
    return line;
}

void PtyServer::serve(int stopFd) {
    for (;;) {
        writeDue();
        // Wakes for the next part the adapter passes on, if it holds one.
        timespec until{};
        timespec* timeout = nullptr;
        if (!held_.empty()) {
            const auto rest = std::max(Clock::duration::zero(), held_.front().at - Clock::now());
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(rest).count();
            until.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
            until.tv_nsec = static_cast<long>(ns % 1'000'000'000);
            timeout = &until;
        }
        pollfd fds[2] = {{master_, POLLIN, 0}, {stopFd, POLLIN, 0}};
        if (ppoll(fds, 2, timeout, nullptr) < 0) {
            if (errno == EINTR) continue;
            fail("cannot wait on " + path_);
        }
        if (fds[1].revents != 0) return;
        if (fds[0].revents & POLLIN) {
            serveOne();
        } else if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
            errno = EIO;
            fail("the pseudo-terminal " + path_ + " failed");
        }
    }
}

void PtyServer::writeDue() {
    const auto now = Clock::now();
    while (!held_.empty() && held_.front().at <= now) {
        const auto& bytes = held_.front().bytes;
        // A reply to no one (write errors) is lost, as libmodbus's own send loses it.
        for (std::size_t sent = 0; sent < bytes.size();) {
            const ssize_t n = ::write(master_, bytes.data() + sent, bytes.size() - sent);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
        held_.pop_front();
    }
}

void PtyServer::sendReply(const std::uint8_t* req, int length, const Request& request, const Response& r) {
    if (r.kind == Response::Kind::Exception) {
        modbus_reply_exception(ctx_, req, r.exceptionCode);
        return;
    }
    if (request.function == 3) {
        const int start = (request.data[0] << 8) | request.data[1];
        for (std::size_t i = 0; 1 + 2 * i + 1 < r.data.size(); ++i)
            mapping_->tab_registers[start + static_cast<int>(i)] =
                static_cast<std::uint16_t>((r.data[1 + 2 * i] << 8) | r.data[2 + 2 * i]);
    }
    modbus_reply(ctx_, req, length, mapping_);
}

std::vector<std::uint8_t> PtyServer::captureReply(const std::uint8_t* req, int length, const Request& request,
                                                  const Response& r) {
    modbus_set_socket(ctx_, capture_[1]);
    sendReply(req, length, request, r);
    modbus_set_socket(ctx_, master_);
    std::vector<std::uint8_t> frame;
    std::uint8_t buf[MODBUS_RTU_MAX_ADU_LENGTH];
    for (ssize_t n; (n = ::read(capture_[0], buf, sizeof buf)) > 0;) frame.insert(frame.end(), buf, buf + n);
    return frame;
}

void PtyServer::serveOne() {
    modbus_set_slave(ctx_, sensor_->settings().address);
    std::uint8_t req[MODBUS_RTU_MAX_ADU_LENGTH];
    const int rc = modbus_receive(ctx_, req);
    const auto received = Clock::now();
    if (rc == 0) {
        // A request for another slave: libmodbus's RTU slave now takes the next
        // frame for that slave's reply and swallows it, which would hide the
        // next candidate of an address sweep. A fresh context expects nothing.
        // (An extra receive with a short timeout would do as well, except
        // that it swallows a frame already waiting on a busy machine.)
        if (modbus_t* fresh = newContext()) {
            modbus_free(ctx_);
            ctx_ = fresh;
        }
        return;
    }
    if (rc < 0) return;  // a garbled frame: a slave stays silent

    const auto request = parseRequest({req, static_cast<std::size_t>(rc)});
    if (!request) return;
    const Response r = sensor_->handle(masterLine(), *request);
    if (r.kind == Response::Kind::Silent) return;

    if (!timer_) {
        // libmodbus replies at once; a device needs its turnaround, and the
        // reply takes its transmission time at the sensor's baud rate.
        const std::size_t replyBytes = r.kind == Response::Kind::Exception ? 5 : 4 + r.data.size();
        std::this_thread::sleep_for(sensor_->replyDelay(replyBytes));
        sendReply(req, rc, *request, r);
        return;
    }
    // Behind the adapter the reply goes out when the chip passes it on, and
    // meanwhile the server keeps receiving (a client that timed out sends its
    // next request while the chip still holds this reply). The sensor itself
    // answers one request after the other.
    const std::vector<std::uint8_t> frame = captureReply(req, rc, *request, r);
    if (frame.empty()) return;
    const auto start = std::max(received, busyUntil_);
    busyUntil_ = start + sensor_->replyDelay(frame.size());
    auto from = frame.begin();
    for (const auto& part : timer_->handOver(*sensor_, frame.size(), start)) {
        const auto at = held_.empty() ? part.at : std::max(part.at, held_.back().at);
        const auto to = from + static_cast<std::ptrdiff_t>(part.bytes);
        held_.push_back(Held{at, std::vector<std::uint8_t>(from, to)});
        from = to;
    }
}

}  // namespace Sim
