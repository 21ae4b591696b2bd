#pragma once
// Failure kinds of the link. Callers mostly catch std::exception, but a
// scanner needs "silence" and "garbled" apart in its diagnostics, so each
// kind has its own type. what() is one line a service engineer can act on.

#include <stdexcept>
#include <string>

namespace Modbus {

// Base of every failure that comes from the line or the peer.
struct LinkError : std::runtime_error {
    using std::runtime_error::runtime_error;
    // Whether the request may have reached the slave. False only when the
    // failure came before any byte of it left (the port would not open or
    // settle); a write that failed with it false certainly changed nothing.
    bool requestSent = true;
};

// "no reply from slave 17 within 40 ms"
struct TimeoutError : LinkError {
    using LinkError::LinkError;
};

// CRC mismatch, wrong slave or function code, wrong length or echo fields.
struct BadReplyError : LinkError {
    // Which check failed, for diagnostics and tests that must tell them apart.
    enum class Reason {
        Unspecified,
        TooShort,       // fewer bytes than the frame needs (also: cut off by the timeout)
        TooLong,        // more bytes than the frame's own header announces
        Crc,            // CRC mismatch
        WrongSlave,     // another slave address than the one asked
        WrongFunction,  // another function code than the one sent
        ByteCount,      // byte count does not match the registers asked for
        WrongAddress,   // write reply confirms another register address
        WrongQuantity,  // write reply confirms another register count
    };
    using LinkError::LinkError;
    BadReplyError(const std::string& what, Reason why) : LinkError(what), reason(why) {}
    Reason reason = Reason::Unspecified;
};

// "slave 5 answered with exception 2 (illegal data address)"
struct DeviceExceptionError : LinkError {
    DeviceExceptionError(const std::string& what, int exceptionCode)
        : LinkError(what), code(exceptionCode) {}
    int code;
};

// The port cannot be opened, configured, read or written.
struct PortError : LinkError {
    using LinkError::LinkError;
};

// The open port refuses a setting (a baud rate the adapter cannot do) and
// stays usable: unlike any other PortError, it does not mean that the port
// has gone.
struct PortSettingError : PortError {
    using PortError::PortError;
};

// A setting or value the link cannot use (parity "X", stop bits as text,
// a value that does not convert, a register count out of range). Raised
// before anything is sent.
struct InvalidArgumentError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

}  // namespace Modbus
