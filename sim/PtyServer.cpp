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
    : PtyServer(std::make_shared<const Bus>(std::vector<std::shared_ptr<VirtualSensor>>{std::move(sensor)}),
                adapterLatency) {}

PtyServer::PtyServer(std::shared_ptr<const Bus> bus, std::chrono::nanoseconds adapterLatency)
    : bus_(std::move(bus)) {
    if (!bus_) throw std::invalid_argument("a pty server needs a bus");
    if (adapterLatency < std::chrono::nanoseconds::zero())
        throw std::invalid_argument("adapter latency must not be negative");
    if (adapterLatency > std::chrono::nanoseconds::zero()) timer_.emplace(adapterLatency, std::nullopt);
    // libmodbus reads and writes straight on its descriptor: replies that are
    // not sent at once (held in the adapter, merged with others) are taken
    // from it through this pipe, and frames it must read again go in here.
    if (pipe2(scratch_, O_CLOEXEC | O_NONBLOCK) != 0) fail("cannot make a pipe for the Modbus slave");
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
    for (int fd : {slave_, master_, scratch_[0], scratch_[1]})
        if (fd >= 0) ::close(fd);
    mapping_ = nullptr;
    ctx_ = nullptr;
    slave_ = master_ = scratch_[0] = scratch_[1] = -1;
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

void PtyServer::writeOut(const std::vector<std::uint8_t>& bytes) {
    // A reply to no one (write errors) is lost, as libmodbus's own send loses it.
    for (std::size_t sent = 0; sent < bytes.size();) {
        const ssize_t n = ::write(master_, bytes.data() + sent, bytes.size() - sent);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
}

void PtyServer::writeDue() {
    const auto now = Clock::now();
    while (!held_.empty() && held_.front().at <= now) {
        writeOut(held_.front().bytes);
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
    modbus_set_socket(ctx_, scratch_[1]);
    sendReply(req, length, request, r);
    modbus_set_socket(ctx_, master_);
    std::vector<std::uint8_t> frame;
    std::uint8_t buf[MODBUS_RTU_MAX_ADU_LENGTH];
    for (ssize_t n; (n = ::read(scratch_[0], buf, sizeof buf)) > 0;) frame.insert(frame.end(), buf, buf + n);
    return frame;
}

int PtyServer::receiveAgain(int address, std::uint8_t* req) {
    // libmodbus reads a frame to the length its function code gives whatever
    // its address, and only then filters on the address: the whole frame is
    // in req. Played back through the pipe, it is taken again with the same
    // length, and its CRC checked, as that slave's. What is left over of the
    // buffer is drained.
    if (::write(scratch_[1], req, MODBUS_RTU_MAX_ADU_LENGTH) != MODBUS_RTU_MAX_ADU_LENGTH) return -1;
    modbus_set_socket(ctx_, scratch_[0]);
    modbus_set_slave(ctx_, address);
    const int rc = modbus_receive(ctx_, req);
    modbus_set_socket(ctx_, master_);
    std::uint8_t rest[MODBUS_RTU_MAX_ADU_LENGTH];
    while (::read(scratch_[0], rest, sizeof rest) > 0) {
    }
    return rc;
}

void PtyServer::hold(const std::vector<std::uint8_t>& frame, const VirtualSensor& timing,
                     Clock::time_point received) {
    const auto start = std::max(received, busyUntil_);
    busyUntil_ = start + timing.replyDelay(frame.size());
    auto from = frame.begin();
    for (const auto& part : timer_->handOver(timing, frame.size(), start)) {
        const auto at = held_.empty() ? part.at : std::max(part.at, held_.back().at);
        const auto to = from + static_cast<std::ptrdiff_t>(part.bytes);
        held_.push_back(Held{at, std::vector<std::uint8_t>(from, to)});
        from = to;
    }
}

void PtyServer::serveOne() {
    // libmodbus's RTU slave takes only frames for its own address and
    // broadcasts, and has no setting that takes every address. The first
    // sensor's address is tried; a frame for another sensor of the bus is
    // received again as that sensor's.
    const auto& sensors = bus_->sensors();
    modbus_set_slave(ctx_, sensors.front()->settings().address);
    std::uint8_t req[MODBUS_RTU_MAX_ADU_LENGTH] = {};
    int rc = modbus_receive(ctx_, req);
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
        const int address = req[0];
        const bool onBus = std::any_of(sensors.begin(), sensors.end(),
                                       [&](const auto& s) { return s->settings().address == address; });
        if (!onBus) return;
        rc = receiveAgain(address, req);
    }
    if (rc <= 0) return;  // a garbled frame: a slave stays silent

    const auto request = parseRequest({req, static_cast<std::size_t>(rc)});
    if (!request) return;
    // Every sensor hears the request, so each one's counters count it.
    const auto line = masterLine();
    struct Answer {
        const VirtualSensor* sensor;
        Response response;
    };
    std::vector<Answer> answers;
    for (const auto& sensor : sensors) {
        Response r = sensor->handle(line, *request);
        if (r.kind != Response::Kind::Silent) answers.push_back({sensor.get(), std::move(r)});
    }
    if (answers.empty()) return;

    if (answers.size() == 1 && !timer_) {
        // libmodbus replies at once; a device needs its turnaround, and the
        // reply takes its transmission time at the sensor's baud rate.
        const Response& r = answers.front().response;
        const std::size_t replyBytes = r.kind == Response::Kind::Exception ? 5 : 4 + r.data.size();
        std::this_thread::sleep_for(answers.front().sensor->replyDelay(replyBytes));
        sendReply(req, rc, *request, r);
        return;
    }

    // The frames libmodbus would send, collided into one as on the wire, timed
    // by the sensor whose own reply ends last (as Bus::handleFrame does).
    std::vector<std::uint8_t> frame;
    const VirtualSensor* timing = nullptr;
    std::chrono::nanoseconds lastEnd{0};
    for (const Answer& a : answers) {
        const std::vector<std::uint8_t> own = captureReply(req, rc, *request, a.response);
        if (own.empty()) continue;
        const auto end = a.sensor->replyDelay(own.size());
        if (!timing || end > lastEnd) {
            timing = a.sensor;
            lastEnd = end;
        }
        frame = frame.empty() ? own : overlap(frame, own);
    }
    if (!timing) return;

    if (!timer_) {
        std::this_thread::sleep_for(timing->replyDelay(frame.size()));
        writeOut(frame);
        return;
    }
    // Behind the adapter the reply goes out when the chip passes it on, and
    // meanwhile the server keeps receiving (a client that timed out sends its
    // next request while the chip still holds this reply). The sensors
    // themselves answer one request after the other.
    hold(frame, *timing, received);
}

}  // namespace Sim
