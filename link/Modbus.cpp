#include "link/Modbus.h"

#include <cmath>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <type_traits>
#include <utility>

using namespace std::chrono_literals;

#include "link/AsioSerialLine.h"
#include "link/PortList.h"
#include "link/RegisterValues.h"
#include "link/RtuCodec.h"
#include "link/Transaction.h"
#include "log/Format.h"
#include "log/Log.h"

namespace Modbus {
namespace {

// Added to the quiet wait after a timeout when the adapter's latency is not
// known: the default timer of the most common USB-serial chips.
constexpr std::chrono::milliseconds UNKNOWN_ADAPTER_LATENCY{16};

struct Connection {
    std::unique_ptr<SerialLine> line;
    // What the open line was last configured to; empty when unknown (just
    // opened, or a configure failed half-way).
    std::optional<LineSettings> applied;
    // The slave whose last exchange failed without a reply that can be
    // believed: its reply may still be on its way (held in the adapter), and
    // asked again, the late one would pass as the new one's.
    std::optional<int> unsettledSlave;
    // Slaves that have answered at the line settings applied now: a slave
    // that answered is there, and a reply of its that does not come in time
    // is more likely held in an adapter than missing.
    std::set<int> answered;
};

struct State {
    // Used by the one thread that runs link operations (see Modbus.h).
    Settings settings;
    std::map<std::string, Connection> connections;

    // getComport reads these on the UI thread while a worker may open a port.
    std::mutex registryMutex;
    LineFactory lineFactory;  // empty: Boost.Asio lines
    std::vector<std::pair<std::string, LineFactory>> virtualPorts;
    PortEnumerator enumerator;  // empty: libserialport

    // Read by progress estimates on other threads; guarded by latencyMutex.
    std::mutex latencyMutex;
    std::optional<std::chrono::milliseconds> givenLatency;
    std::map<std::string, std::optional<AdapterLatency>> reportedLatency;  // when last opened
};

// Never destroyed: a scan worker that is still running when the process ends
// must not find the link torn down under it.
State& state() {
    static State* const s = new State;
    return *s;
}

LineSettings lineSettingsOf(const Settings& s) {
    LineSettings ls;
    if (s.baudrate <= 0)
        throw InvalidArgumentError("baud rate " + std::to_string(s.baudrate) + " is not a positive number");
    ls.baudrate = s.baudrate;
    if (s.parity == "E") ls.parity = Parity::Even;
    else if (s.parity == "N") ls.parity = Parity::None;
    else if (s.parity == "O") ls.parity = Parity::Odd;
    else throw InvalidArgumentError("parity \"" + s.parity + "\" is not one of E, N and O");
    if (const int* bits = std::get_if<int>(&s.stopbits); bits && (*bits == 1 || *bits == 2))
        ls.stopbits = *bits;
    else if (bits)
        throw InvalidArgumentError("stop bits " + std::to_string(*bits) + " are not 1 or 2");
    else
        throw InvalidArgumentError("stop bits \"" + std::get<std::string>(s.stopbits) + "\" are not 1 or 2");
    return ls;
}

std::chrono::nanoseconds timeoutOf(const Settings& s) {
    // A day bounds the conversion; no serial reply is awaited longer.
    if (!std::isfinite(s.MBTimeout) || s.MBTimeout < 0 || s.MBTimeout > 86400)
        throw InvalidArgumentError("timeout " + Format::number(s.MBTimeout) + " s is not between 0 and 86400");
    return std::chrono::nanoseconds(std::llround(s.MBTimeout * 1e9));
}

std::unique_ptr<SerialLine> makeLine(const std::string& port) {
    LineFactory factory;
    {
        State& st = state();
        const std::lock_guard lock(st.registryMutex);
        for (const auto& [name, virtualFactory] : st.virtualPorts)
            if (name == port) factory = virtualFactory;
        if (!factory) factory = st.lineFactory;
    }
    auto line = factory ? factory(port) : makeAsioSerialLine(port);
    if (!line) throw PortError("cannot open " + port + ": no line for this port");
    return line;
}

// Forgets the connection of a port whose line failed in use: its device has
// gone (an unplugged USB adapter, a closed pseudo-terminal), and the handle
// stays dead even when the device comes back under the same name, so the next
// operation must open the port anew rather than fail on the old handle for ever.
void forgetFailedConnection(const std::string& port) noexcept {
    auto& connections = state().connections;
    const auto it = connections.find(port);
    if (it == connections.end()) return;
    std::unique_ptr<SerialLine> line = std::move(it->second.line);
    connections.erase(it);
    try {
        if (line && line->isOpen()) line->close();
    } catch (...) {
        // Already broken; it is dropped either way.
    }
}

// The open line of `port` with `ls` applied. Opens it when there is none or
// it was closed; changes settings on the open line, never by reopening it (a
// scan tries thousands of candidates on one port).
// The connection of `port`, opened when there is none or it was closed. What
// the line reports of its adapter on opening is kept for knownAdapterLatency.
Connection& openConnection(const std::string& port) {
    auto& connections = state().connections;
    auto it = connections.find(port);
    if (it != connections.end() && it->second.line && it->second.line->isOpen()) return it->second;
    std::unique_ptr<SerialLine> line =
        (it != connections.end() && it->second.line) ? std::move(it->second.line) : makeLine(port);
    if (it != connections.end()) connections.erase(it);
    line->open();  // on failure there is no connection
    {
        State& st = state();
        const std::lock_guard lock(st.latencyMutex);
        st.reportedLatency[port] = line->adapterLatency();
    }
    return connections.emplace(port, Connection{std::move(line), std::nullopt, std::nullopt, {}}).first->second;
}

Connection& connect(const std::string& port, const LineSettings& ls) {
    Connection& c = openConnection(port);
    if (c.applied != ls) {
        c.applied.reset();
        c.answered.clear();
        try {
            c.line->configure(ls);
        } catch (const PortError& e) {
            // A setting the port refuses leaves it usable (and open); a port
            // whose device has gone cannot even drop its input.
            bool gone = false;
            try {
                c.line->discardInput();
            } catch (const PortError&) {
                forgetFailedConnection(port);
                gone = true;
            }
            if (gone) throw;
            throw PortSettingError(e.what());
        }
        c.applied = ls;
    }
    return c;
}

std::optional<AdapterLatency> latencyInForce(const std::string& port) {
    State& st = state();
    const std::lock_guard lock(st.latencyMutex);
    if (st.givenLatency) return AdapterLatency{*st.givenLatency, LatencySource::Given, {}, false};
    const auto it = st.reportedLatency.find(port);
    return it == st.reportedLatency.end() ? std::nullopt : it->second;
}

// One request on the connection of s.comport; `check` takes the reply frame
// apart (the codec) and throws what is wrong with it. The adapter's latency
// is added to the timeout, and a request to a slave whose last reply may
// still be on its way first waits for the line to settle.
template <typename Check>
auto transact(const Settings& s, const LineSettings& ls, std::span<const std::uint8_t> request,
              std::chrono::nanoseconds timeout, Check check) {
    const auto notSent = [](LinkError& e) {
        e.requestSent = false;
        throw;
    };
    Connection* opened = nullptr;
    try {
        opened = &connect(s.comport, ls);
    } catch (LinkError& e) {
        notSent(e);
    }
    Connection& c = *opened;
    SerialLine& line = *c.line;
    const auto latency = latencyInForce(s.comport);
    try {
        if (c.unsettledSlave == s.MBadress) {
            try {
                settle(line, silentInterval(ls.baudrate) + (latency ? latency->value : UNKNOWN_ADAPTER_LATENCY));
            } catch (LinkError& e) {
                notSent(e);
            }
        }
        c.unsettledSlave.reset();
        // With the adapter's latency unknown, a slave that has answered is
        // given that much more before its reply counts as missing: a silent
        // candidate of the sweep costs exactly its timeout, and the sensor,
        // once found, is not lost to an adapter that holds a reply.
        const auto grace = !latency && c.answered.contains(s.MBadress)
                               ? std::chrono::nanoseconds(UNKNOWN_ADAPTER_LATENCY)
                               : std::chrono::nanoseconds(0);
        const auto reply = exchange(line, request, s.MBadress, timeout + (latency ? latency->value : 0ms), grace);
        if constexpr (std::is_void_v<decltype(check(reply))>) {
            check(reply);
            c.answered.insert(s.MBadress);
        } else {
            auto result = check(reply);
            c.answered.insert(s.MBadress);
            return result;
        }
    } catch (const PortError&) {
        forgetFailedConnection(s.comport);
        throw;
    } catch (const DeviceExceptionError&) {
        c.answered.insert(s.MBadress);
        throw;  // a whole reply: nothing is left on its way
    } catch (const LinkError&) {
        c.unsettledSlave = s.MBadress;
        throw;
    }
}

}  // namespace

void Config(std::string comport, int MBadress, int baudrate, std::string parity, StopBitsValue stopbits,
            int byteorder, double MBTimeout) {
    state().settings = Settings{std::move(comport), MBadress, baudrate, std::move(parity),
                                std::move(stopbits), byteorder, MBTimeout};
}

Settings currentSettings() { return state().settings; }

std::vector<std::string> getComport() {
    std::vector<std::string> names;
    PortEnumerator enumerator;
    {
        State& st = state();
        const std::lock_guard lock(st.registryMutex);
        for (const auto& entry : st.virtualPorts) names.push_back(entry.first);
        enumerator = st.enumerator;
    }
    std::vector<std::string> platform = enumerator ? enumerator() : platformPorts();
    names.insert(names.end(), std::make_move_iterator(platform.begin()), std::make_move_iterator(platform.end()));
    return names;
}

ParamValue Read(const std::string& type, int address, int count) {
    const Settings s = state().settings;
    const LineSettings ls = lineSettingsOf(s);
    const auto timeout = timeoutOf(s);
    checkByteOrder(type, s.byteorder);
    const int quantity = readQuantity(type, count);
    const auto request = Rtu::buildReadRequest(s.MBadress, address, quantity);

    return transact(s, ls, request, timeout, [&](const std::vector<std::uint8_t>& reply) {
        return decodeRegisters(type, Rtu::parseReadReply(reply, s.MBadress, quantity), s.byteorder);
    });
}

void Write(const std::string& type, int address, int count, const ParamValue& value) {
    const Settings s = state().settings;
    const LineSettings ls = lineSettingsOf(s);
    const auto timeout = timeoutOf(s);
    const auto registers = encodeValue(type, count, value, s.byteorder);
    const auto request = Rtu::buildWriteRequest(s.MBadress, address, registers);

    transact(s, ls, request, timeout, [&](const std::vector<std::uint8_t>& reply) {
        Rtu::checkWriteReply(reply, s.MBadress, address, static_cast<int>(registers.size()));
    });
}

void disconnectInstrument() {
    auto& connections = state().connections;
    const auto it = connections.find(state().settings.comport);
    if (it == connections.end()) return;
    std::unique_ptr<SerialLine> line = std::move(it->second.line);
    connections.erase(it);
    try {
        if (line && line->isOpen()) line->close();
    } catch (const std::exception& e) {
        Log::line(std::string("Error disconnecting instrument: ") + e.what());
    } catch (...) {
        Log::line("Error disconnecting instrument: unknown failure");
    }
}

void setAdapterLatency(std::optional<std::chrono::milliseconds> given) {
    State& st = state();
    const std::lock_guard lock(st.latencyMutex);
    st.givenLatency = given;
}

std::optional<std::chrono::milliseconds> givenAdapterLatency() {
    State& st = state();
    const std::lock_guard lock(st.latencyMutex);
    return st.givenLatency;
}

std::optional<AdapterLatency> adapterLatency(const std::string& port) {
    openConnection(port);
    return latencyInForce(port);
}

std::optional<AdapterLatency> knownAdapterLatency(const std::string& port) { return latencyInForce(port); }

void setLineFactory(LineFactory factory) {
    State& st = state();
    const std::lock_guard lock(st.registryMutex);
    st.lineFactory = std::move(factory);
}

void registerVirtualPort(const std::string& name, LineFactory factory) {
    State& st = state();
    const std::lock_guard lock(st.registryMutex);
    for (auto& entry : st.virtualPorts)
        if (entry.first == name) {
            entry.second = std::move(factory);
            return;
        }
    st.virtualPorts.emplace_back(name, std::move(factory));
}

void unregisterVirtualPort(const std::string& name) {
    State& st = state();
    const std::lock_guard lock(st.registryMutex);
    std::erase_if(st.virtualPorts, [&](const auto& entry) { return entry.first == name; });
}

void setPortEnumerator(PortEnumerator enumerator) {
    State& st = state();
    const std::lock_guard lock(st.registryMutex);
    st.enumerator = std::move(enumerator);
}

void closeAllConnections() {
    auto& connections = state().connections;
    for (auto& [name, c] : connections) {
        try {
            if (c.line && c.line->isOpen()) c.line->close();
        } catch (...) {
            // Tests and process end: a line that will not close is dropped anyway.
        }
    }
    connections.clear();
}

}  // namespace Modbus
