#pragma once
// Serves virtual sensors on a Linux pseudo-terminal, with libmodbus as the
// slave side of the wire: an independent Modbus implementation frames the
// replies that the link must parse.
//
// The sensors share the terminal as they would share one bus (sim/Bus.h):
// every one hears every request. The models decide whether and what to
// answer; libmodbus only receives the frames and sends the replies. When
// several answer at once, their frames are merged as they collide on the wire
// (Sim::overlap) and sent as one. Line settings come from the opener's
// termios, read at every request (openers restore their old settings on
// close).
//
// With an adapter latency the server plays a USB-serial adapter's chip as
// well (sim/SimulatedLine.h, LatencyTimer): each reply reaches the terminal
// in the parts and at the times the chip would pass it on, while the server
// goes on receiving.
//
// Thread safety: one thread calls serve(). The sensors may be changed by other
// threads meanwhile; each guards itself.

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "link/SerialLine.h"
#include "sim/Bus.h"
#include "sim/SimulatedLine.h"

typedef struct _modbus modbus_t;
typedef struct _modbus_mapping_t modbus_mapping_t;

namespace Sim {

class PtyServer {
public:
    // Opens the pseudo-terminal. Throws std::system_error when it cannot.
    // adapterLatency: the period of the adapter's latency timer, which ticks
    // with a random phase; 0 (the default): no adapter, a reply goes out
    // whole when the sensors have sent it. Throws std::invalid_argument when
    // it is negative, or for no bus.
    explicit PtyServer(std::shared_ptr<const Bus> bus,
                       std::chrono::nanoseconds adapterLatency = std::chrono::nanoseconds::zero());
    // One sensor alone on the line.
    explicit PtyServer(std::shared_ptr<VirtualSensor> sensor,
                       std::chrono::nanoseconds adapterLatency = std::chrono::nanoseconds::zero());
    ~PtyServer();
    PtyServer(const PtyServer&) = delete;
    PtyServer& operator=(const PtyServer&) = delete;

    // The path a client opens, e.g. /dev/pts/7.
    const std::string& path() const { return path_; }

    // Serves requests until stopFd becomes readable (a signalfd, a pipe).
    // Throws std::system_error when the terminal fails.
    void serve(int stopFd);

    // The opener's settings as the master side sees them.
    Modbus::LineSettings masterLine() const;

private:
    using Clock = std::chrono::steady_clock;
    struct Held {
        Clock::time_point at;
        std::vector<std::uint8_t> bytes;
    };

    void serveOne();
    modbus_t* newContext() const;
    // Receives a frame that libmodbus has already read and set aside as
    // another slave's, again, as the slave's at `address`.
    int receiveAgain(int address, std::uint8_t* req);
    // libmodbus frames the reply and sends it on the context's descriptor.
    void sendReply(const std::uint8_t* req, int length, const Request& request, const Response& r);
    // The same reply frame, taken from libmodbus instead of sent.
    std::vector<std::uint8_t> captureReply(const std::uint8_t* req, int length, const Request& request,
                                           const Response& r);
    // Holds a reply in the adapter's chip, as the chip passes it on.
    void hold(const std::vector<std::uint8_t>& frame, const VirtualSensor& timing,
              Clock::time_point received);
    void writeOut(const std::vector<std::uint8_t>& bytes);
    void writeDue();
    void release();

    std::shared_ptr<const Bus> bus_;
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
    modbus_t* ctx_ = nullptr;
    modbus_mapping_t* mapping_ = nullptr;

    // A pipe (read end, write end) between libmodbus and the server: replies
    // are taken from it instead of sent, and frames played back into it.
    int scratch_[2] = {-1, -1};

    std::optional<LatencyTimer> timer_;
    std::deque<Held> held_;        // in the chip, in the order of the wire
    Clock::time_point busyUntil_;  // the bus's last reply is on the wire until then
};

}  // namespace Sim
