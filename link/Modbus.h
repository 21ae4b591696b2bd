#pragma once
// The process-wide Modbus RTU link: settings, port list, typed register
// reads and writes. It knows nothing of sensors or DDs.
//
// Thread contract: Config, Read, Write and disconnectInstrument are used by
// one thread at a time (the scan worker during a scan, otherwise the caller
// of a sensor operation); a Config and the operations after it run on the
// same thread. getComport may run on the UI thread at any time, also while
// another thread is inside a transaction: it touches neither the settings nor
// any connection.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "link/Errors.h"
#include "link/SerialLine.h"
#include "link/Value.h"

namespace Modbus {

struct Settings {
    std::string comport = "COM8";
    int MBadress = 247;
    int baudrate = 19200;
    std::string parity = "E";
    StopBitsValue stopbits = 1;
    int byteorder = 3;
    double MBTimeout = 0.04;  // seconds
};

// Replaces all seven settings. Checks nothing and does no I/O.
void Config(std::string comport, int MBadress, int baudrate, std::string parity,
            StopBitsValue stopbits, int byteorder, double MBTimeout);

// The settings as they stand (for tests and diagnostics).
Settings currentSettings();

// Device names of the serial ports, virtual ports registered below first,
// then the platform's in its order. Enumeration failures pass on.
std::vector<std::string> getComport();

// Typed read with function code 3 (RegisterValues.h has the types). One
// transaction, no retries. Opens the port of `comport` if it is not open and
// applies changed line settings to the open port (never reopening it).
// Failures, each a one-line what(): InvalidArgumentError for settings or a
// count the link cannot use (raised before anything is sent), PortError
// (PortSettingError when the open port only refuses the new settings),
// TimeoutError, BadReplyError, DeviceExceptionError. A failure leaves the
// connection open and the settings unchanged, except a PortError of a port
// whose device has gone (an unplugged adapter): that connection is closed, and
// the next operation opens the port anew.
ParamValue Read(const std::string& type, int address, int count);

// Typed write with function code 16, also for one register (quantity 1).
// "rawdata" writes the value's register run; "string" pads its text with NUL
// bytes to count/2 rounded up registers, and a longer text fails. A value that
// does not convert or fit fails before anything is sent. Failures as Read.
void Write(const std::string& type, int address, int count, const ParamValue& value);

// Closes the connection of the current comport; failures are logged as
// "Error disconnecting instrument: {error}" and go no further.
void disconnectInstrument();

// ---- Adapter latency ----------------------------------------------------
// USB-serial adapters deliver a reply up to their latency timer after it was
// complete (link/AdapterLatency.h). The link adds the latency in force on a
// port to every reply timeout there; with none, the timeouts are exactly the
// settings' MBTimeout.

// A latency given by hand (--adapter-latency, the window's setting) for
// adapters whose latency cannot be read. It replaces what any port reports;
// nullopt gives the ports' own back. Any thread; takes effect with the next
// transaction.
void setAdapterLatency(std::optional<std::chrono::milliseconds> given);
std::optional<std::chrono::milliseconds> givenAdapterLatency();

// The latency in force on `port`: the given one, else what the port's line
// reported when it was opened, else nullopt. Opens the port when it is not
// open (PortError when it cannot). Thread contract of Read.
std::optional<AdapterLatency> adapterLatency(const std::string& port);

// The same without opening anything, for a progress estimate on another
// thread: the given latency, else what the port reported when it was last
// opened in this process. Any thread, no I/O.
std::optional<AdapterLatency> knownAdapterLatency(const std::string& port);

// ---- Seams -------------------------------------------------------------
// The factory, the virtual-port registry and the enumerator are guarded: they
// may be changed from any thread. closeAllConnections only while no link
// operation runs.

// Replaces the factory that makes lines for real ports (nullptr restores the
// Boost.Asio default). Affects connections opened afterwards.
void setLineFactory(LineFactory factory);

// Registers a virtual port (the in-process virtual sensor): listed by
// getComport before the real ports, and opened with its own factory.
void registerVirtualPort(const std::string& name, LineFactory factory);
void unregisterVirtualPort(const std::string& name);

// Replaces the platform enumeration (nullptr restores libserialport).
using PortEnumerator = std::function<std::vector<std::string>()>;
void setPortEnumerator(PortEnumerator enumerator);

// Closes and forgets every connection (tests, process end).
void closeAllConnections();

}  // namespace Modbus
