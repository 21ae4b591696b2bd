#pragma once
// A libmodbus RTU slave with a holding-register map, served on a Linux
// pseudo-terminal by a thread of its own: an independent Modbus peer for
// tests of the link. Clients open path() like any serial port.
//
// It answers only its own slave address and, when asked to, only while the
// port is set to a chosen baud rate and parity (read from the terminal at
// every request, as a real UART would only understand its own framing).
// Stop bits are not checked, as on real UARTs.
//
// Thread safety: every public member may be called from the test thread
// while the server thread runs. Add PtyModbusSlave.cpp to the test target and
// link PkgConfig::MODBUS and Threads::Threads.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct _modbus;
struct _modbus_mapping_t;

class PtyModbusSlave {
public:
    struct Options {
        int slave = 17;
        int firstRegister = 0;
        int registerCount = 1000;
        std::optional<int> baudrate;  // answer only at this baud rate
        std::optional<char> parity;   // 'E', 'N' or 'O': answer only with this parity
    };
    using Bytes = std::vector<std::uint8_t>;
    // Turns libmodbus's reply to a request into what goes on the wire
    // (corrupted, cut, echoed...); an empty result sends nothing.
    using ReplyFilter = std::function<Bytes(const Bytes& request, const Bytes& reply)>;

    // Creates the pseudo-terminal and starts serving. Throws std::runtime_error.
    explicit PtyModbusSlave(Options options);
    PtyModbusSlave() : PtyModbusSlave(Options{}) {}
    ~PtyModbusSlave();
    PtyModbusSlave(const PtyModbusSlave&) = delete;
    PtyModbusSlave& operator=(const PtyModbusSlave&) = delete;

    // Device path of the pseudo-terminal's slave side ("/dev/pts/3").
    const std::string& path() const { return path_; }

    void setRegister(int address, std::uint16_t value);
    std::uint16_t getRegister(int address) const;

    void setReplyFilter(ReplyFilter filter);
    // Holds each reply back this long (a slow device); 0 answers at once.
    void setReplyDelay(std::chrono::milliseconds delay);

    // Replies written to the wire so far.
    int repliesSent() const;
    // Waits until at least `count` replies have been written or `bound` has
    // passed; returns whether they were.
    bool waitForReplies(int count, std::chrono::milliseconds bound) const;

    // Stops and joins the server thread; idempotent.
    void stop();

private:
    void serve();
    bool settingsMatch() const;
    void answer(const Bytes& request);

    Options options_;
    std::string path_;
    int master_ = -1;
    int slaveSide_ = -1;      // held open so that reads on the master never fail with EIO
    int wake_[2] = {-1, -1};  // stop() writes here to end poll()
    int replyPair_[2] = {-1, -1};
    _modbus* ctx_ = nullptr;       // receives on the master, never connected
    _modbus* replyCtx_ = nullptr;  // builds replies into replyPair_[0]
    _modbus_mapping_t* map_ = nullptr;

    mutable std::mutex mutex_;  // guards map_, filter_, delay_, replies_
    mutable std::condition_variable repliesChanged_;
    ReplyFilter filter_;
    std::chrono::milliseconds delay_{0};
    int replies_ = 0;
    std::thread thread_;
};
