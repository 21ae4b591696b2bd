// Boost 1.74's Asio needs <utility> before it under C++20 with g++ 12.
#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/asio/serial_port.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

#include "link/AsioSerialLine.h"

#include <thread>

#include "link/Errors.h"
#include "link/PortNames.h"
#include "link/PortOpenError.h"

#if !defined(BOOST_ASIO_WINDOWS)
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace Modbus {

namespace asio = boost::asio;
using boost::system::error_code;

struct AsioSerialLine::Impl {
    explicit Impl(std::string portName) : name(std::move(portName)) {}

    std::string name;
    asio::io_context io;
    asio::serial_port port{io};
    // Bounds a read. A timer rather than io_context::run_until: the latter
    // waits in whole milliseconds (epoll), a timer to the nanosecond (timerfd),
    // and at 17 ms timeouts a millisecond is 6 %.
    asio::steady_timer timer{io};
    int baudrate = 19200;
    // Start of the silent interval; the epoch means "no traffic yet".
    Clock::time_point lastTraffic{};
    // What open did to the adapter; given back before the port closes (the
    // low-latency flag outlives the process on Linux).
    AdapterTuning tuning;

    void untune() noexcept {
        if (tuning.restore) tuning.restore();
        tuning = {};
    }

#if !defined(BOOST_ASIO_WINDOWS)
    // One program per port: two masters on one line interleave their
    // transactions and each takes the other's replies. The advisory lock is
    // what other serial programs take too; TIOCEXCL makes the terminal refuse
    // later opens (root's excepted). Windows opens a port exclusively anyway.
    bool exclusive = false;

    void openClaimed();
    void release() noexcept {
        if (exclusive) ::ioctl(port.native_handle(), TIOCNXCL);
        exclusive = false;
    }
#else
    void release() noexcept {}
#endif

    [[noreturn]] void fail(const std::string& what, const error_code& ec) const {
        throw PortError(what + " " + name + ": " + ec.message());
    }

    template <typename Option>
    void apply(const Option& option, const std::string& what);
};

#if !defined(BOOST_ASIO_WINDOWS)
namespace {
// On a pseudo-terminal the driver forces CS8 and clears PARENB, and glibc's
// tcsetattr, reading back, then reports EINVAL although every other field
// took. A setting counts as applied when the terminal reads back as asked in
// everything but those two fields.
bool sameApartFromPtyFields(const termios& a, const termios& b) {
    const tcflag_t mask = ~static_cast<tcflag_t>(PARENB | CSIZE);
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && (a.c_cflag & mask) == (b.c_cflag & mask) &&
           a.c_lflag == b.c_lflag && cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}
}  // namespace

// The port is claimed before anything sets it: Asio's own open puts the
// terminal into raw mode first, and a second program refused only after that
// (root, whom TIOCEXCL lets through) has already reset the line of the
// program that holds the port, half-way through its writes. So the device is
// opened here, locked, and only then made raw as Asio would, and handed over.
void AsioSerialLine::Impl::openClaimed() {
    const int fd = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        throw PortError(
            openFailureMessage(name, error, error_code(error, boost::system::system_category()).message()));
    }
    const auto giveUp = [&](int error, const std::string& reason) {
        if (exclusive) ::ioctl(fd, TIOCNXCL);
        exclusive = false;
        ::close(fd);
        throw PortError(openFailureMessage(name, error, reason));
    };
    const auto giveUpOn = [&](int error) {
        giveUp(error, error_code(error, boost::system::system_category()).message());
    };

    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        giveUp(EBUSY, "locked by another program");
    // A device whose file system takes no locks is claimed by TIOCEXCL alone.
    exclusive = ::ioctl(fd, TIOCEXCL) == 0;

    termios raw{};
    if (::tcgetattr(fd, &raw) != 0) giveUpOn(errno);
    ::cfmakeraw(&raw);
    raw.c_iflag |= IGNPAR;
    raw.c_cflag |= CREAD | CLOCAL;
    if (::tcsetattr(fd, TCSANOW, &raw) != 0) {
        const int error = errno;
        termios now{};
        if (error != EINVAL || ::tcgetattr(fd, &now) != 0 || !sameApartFromPtyFields(raw, now))
            giveUpOn(error);
    }
    error_code ec;
    port.assign(fd, ec);
    if (ec) giveUpOn(ec.value());
}
#endif

template <typename Option>
void AsioSerialLine::Impl::apply(const Option& option, const std::string& what) {
#if !defined(BOOST_ASIO_WINDOWS)
    const int fd = port.native_handle();
    termios wanted{};
    bool canJudge = ::tcgetattr(fd, &wanted) == 0;
    if (canJudge) {
        error_code storeError;
        option.store(wanted, storeError);
        canJudge = !storeError;
    }
#endif
    error_code ec;
    port.set_option(option, ec);
    if (!ec) return;
#if !defined(BOOST_ASIO_WINDOWS)
    termios now{};
    if (canJudge && ec == asio::error::invalid_argument && ::tcgetattr(fd, &now) == 0 &&
        sameApartFromPtyFields(wanted, now))
        return;
#endif
    fail("cannot set " + what + " on", ec);
}

AsioSerialLine::AsioSerialLine(std::string portName) : impl_(std::make_unique<Impl>(std::move(portName))) {}

AsioSerialLine::~AsioSerialLine() {
    if (impl_->port.is_open()) {
        impl_->untune();
        impl_->release();
    }
    error_code ignored;
    impl_->port.close(ignored);
}

void AsioSerialLine::open() {
#if defined(BOOST_ASIO_WINDOWS)
    // COM10 and above open only in the device namespace; messages keep the
    // name the user gave. CreateFile without sharing refuses a second program
    // before Asio reads or sets the port's DCB.
    error_code ec;
    impl_->port.open(win32DevicePath(impl_->name), ec);
    if (ec) throw PortError(openFailureMessage(impl_->name, ec.value(), ec.message()));
#else
    impl_->openClaimed();
#endif
    impl_->lastTraffic = {};
#if defined(BOOST_ASIO_WINDOWS)
    impl_->tuning = tuneAdapter(impl_->name);
#else
    impl_->tuning = tuneAdapter(impl_->port.native_handle(), impl_->name);
#endif
}

bool AsioSerialLine::isOpen() const { return impl_->port.is_open(); }

std::optional<AdapterLatency> AsioSerialLine::adapterLatency() const { return impl_->tuning.latency; }

namespace {
const char* parityName(Parity parity) {
    return parity == Parity::Even ? "even parity" : parity == Parity::Odd ? "odd parity" : "no parity";
}
}  // namespace

#if defined(BOOST_ASIO_WINDOWS)
// One SetCommState with the whole DCB. Asio would read and write the DCB once
// per option, and a driver that reads back another parity than it was given
// (Wine on a pty reads "none") then has each later option undo the parity;
// one call also never leaves the line half set.
void AsioSerialLine::configure(const LineSettings& settings) {
    const HANDLE handle = impl_->port.native_handle();
    const std::string what = std::to_string(settings.baudrate) + " baud, " + parityName(settings.parity) +
                             ", " + std::to_string(settings.stopbits) + " stop bits";
    const auto lastError = [] {
        return error_code(static_cast<int>(::GetLastError()), boost::system::system_category());
    };
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(handle, &dcb)) impl_->fail("cannot set " + what + " on", lastError());
    dcb.BaudRate = static_cast<DWORD>(settings.baudrate);
    dcb.ByteSize = 8;
    dcb.Parity = settings.parity == Parity::Even  ? EVENPARITY
                 : settings.parity == Parity::Odd ? ODDPARITY
                                                  : NOPARITY;
    dcb.fParity = settings.parity != Parity::None;
    dcb.StopBits = settings.stopbits == 2 ? TWOSTOPBITS : ONESTOPBIT;
    // Raw bytes, no flow control: a Modbus RTU line has neither handshake
    // wires nor XON/XOFF, and a parity error must not end pending reads.
    dcb.fBinary = TRUE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fAbortOnError = FALSE;
    if (!::SetCommState(handle, &dcb)) impl_->fail("cannot set " + what + " on", lastError());
    impl_->baudrate = settings.baudrate;
}
#else
void AsioSerialLine::configure(const LineSettings& settings) {
    using asio::serial_port_base;
    impl_->apply(serial_port_base::baud_rate(static_cast<unsigned>(settings.baudrate)),
                 "baud rate " + std::to_string(settings.baudrate));
    const auto parity = settings.parity == Parity::Even   ? serial_port_base::parity::even
                        : settings.parity == Parity::Odd ? serial_port_base::parity::odd
                                                          : serial_port_base::parity::none;
    impl_->apply(serial_port_base::parity(parity), parityName(settings.parity));
    impl_->apply(serial_port_base::stop_bits(settings.stopbits == 2 ? serial_port_base::stop_bits::two
                                                                     : serial_port_base::stop_bits::one),
                 std::to_string(settings.stopbits) + " stop bits");
    impl_->baudrate = settings.baudrate;
}
#endif

void AsioSerialLine::write(std::span<const std::uint8_t> bytes) {
    const auto quietUntil = impl_->lastTraffic + silentInterval(impl_->baudrate);
    if (Clock::now() < quietUntil) sleepUntil(quietUntil);

    error_code ec;
    asio::write(impl_->port, asio::buffer(bytes.data(), bytes.size()), ec);
    if (ec) impl_->fail("cannot write to", ec);
    // The reply timeout runs from the moment the request has left the UART,
    // not from when it was queued: at 1200 baud a frame takes tens of ms.
#if !defined(BOOST_ASIO_WINDOWS)
    int rc = 0;
    do {
        rc = ::tcdrain(impl_->port.native_handle());
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) impl_->fail("cannot drain output of", error_code(errno, boost::system::system_category()));
#else
    if (!::FlushFileBuffers(impl_->port.native_handle()))
        impl_->fail("cannot drain output of", error_code(static_cast<int>(::GetLastError()),
                                                         boost::system::system_category()));
#endif
    impl_->lastTraffic = Clock::now();
}

std::size_t AsioSerialLine::read(std::span<std::uint8_t> buf, Clock::time_point deadline) {
    Impl& d = *impl_;
    error_code result;
    std::size_t got = 0;
    d.timer.expires_at(deadline);
    d.timer.async_wait([&d](const error_code& ec) {
        if (ec) return;  // the read finished first
        error_code ignored;
        d.port.cancel(ignored);
    });
    // Bytes already there complete the read at once, even past the deadline;
    // otherwise the timer cancels it and it ends with operation_aborted.
    d.port.async_read_some(asio::buffer(buf.data(), buf.size()), [&](const error_code& ec, std::size_t n) {
        result = ec;
        got = n;
        d.timer.cancel();
    });
    // The io_context may last have run on another thread and stopped there.
    d.io.restart();
    d.io.run();
    if (result && result != asio::error::operation_aborted) d.fail("cannot read from", result);
    if (got > 0) d.lastTraffic = Clock::now();
    return got;
}

void AsioSerialLine::discardInput() {
#if !defined(BOOST_ASIO_WINDOWS)
    if (::tcflush(impl_->port.native_handle(), TCIFLUSH) != 0)
        impl_->fail("cannot discard input of", error_code(errno, boost::system::system_category()));
#else
    if (!::PurgeComm(impl_->port.native_handle(), PURGE_RXCLEAR))
        impl_->fail("cannot discard input of", error_code(static_cast<int>(::GetLastError()),
                                                          boost::system::system_category()));
#endif
}

void AsioSerialLine::close() {
    if (impl_->port.is_open()) {
        impl_->untune();
        impl_->release();
    }
    error_code ec;
    impl_->port.close(ec);
    if (ec) impl_->fail("cannot close", ec);
}

std::unique_ptr<SerialLine> makeAsioSerialLine(const std::string& portName) {
    return std::make_unique<AsioSerialLine>(portName);
}

}  // namespace Modbus
