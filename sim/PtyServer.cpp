#include "sim/PtyServer.h"

#include <fcntl.h>
#include <modbus.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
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

PtyServer::PtyServer(std::shared_ptr<VirtualSensor> sensor) : sensor_(std::move(sensor)) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) fail("cannot open a pseudo-terminal");
    char name[128] = {};
    if (grantpt(master_) != 0 || unlockpt(master_) != 0 || ptsname_r(master_, name, sizeof name) != 0) {
        const int err = errno;
        ::close(master_);
        errno = err;
        fail("cannot unlock the pseudo-terminal");
    }
    path_ = name;
    // Held open for the server's lifetime: without an open slave side, reads
    // on the master fail with EIO whenever no client has the port open.
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) {
        const int err = errno;
        ::close(master_);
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
        if (mapping_) modbus_mapping_free(mapping_);
        if (ctx_) modbus_free(ctx_);
        ::close(slave_);
        ::close(master_);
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

PtyServer::~PtyServer() {
    modbus_mapping_free(mapping_);
    modbus_free(ctx_);  // not modbus_close: it would restore termios it never saved
    ::close(slave_);
    ::close(master_);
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
        pollfd fds[2] = {{master_, POLLIN, 0}, {stopFd, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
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

void PtyServer::serveOne() {
    modbus_set_slave(ctx_, sensor_->settings().address);
    std::uint8_t req[MODBUS_RTU_MAX_ADU_LENGTH];
    const int rc = modbus_receive(ctx_, req);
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

    // libmodbus replies at once; a device needs its turnaround, and the reply
    // takes its transmission time at the sensor's baud rate.
    const std::size_t replyBytes = r.kind == Response::Kind::Exception ? 5 : 4 + r.data.size();
    std::this_thread::sleep_for(sensor_->replyDelay(replyBytes));

    if (r.kind == Response::Kind::Exception) {
        modbus_reply_exception(ctx_, req, r.exceptionCode);
        return;
    }
    if (request->function == 3) {
        const int start = (request->data[0] << 8) | request->data[1];
        for (std::size_t i = 0; 1 + 2 * i + 1 < r.data.size(); ++i)
            mapping_->tab_registers[start + static_cast<int>(i)] =
                static_cast<std::uint16_t>((r.data[1 + 2 * i] << 8) | r.data[2 + 2 * i]);
    }
    modbus_reply(ctx_, req, rc, mapping_);
}

}  // namespace Sim
