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
};

// "no reply from slave 17 within 40 ms"
struct TimeoutError : LinkError {
    using LinkError::LinkError;
};

// CRC mismatch, wrong slave or function code, wrong length or echo fields.
struct BadReplyError : LinkError {
    using LinkError::LinkError;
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

// A setting or value the link cannot use (parity "X", stop bits as text,
// a value that does not convert, a register count out of range). Raised
// before anything is sent.
struct InvalidArgumentError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

}  // namespace Modbus
