#pragma once
// A SerialLine that puts the faults of a real bus between the link and
// another line (usually the virtual sensor's SimulatedLine with the instant
// clock): an adapter that echoes, noise while nothing answers, garbage before
// a reply, replies cut off or corrupted, replies handed over in pieces,
// replies that arrive after their deadline, and a sensor that hears only some
// requests.
//
// Time is virtual and deterministic: the line's clock moves only by the
// transmission of a request, the arrival of bytes and the passing of a
// deadline. Every byte has an arrival time, reckoned from when the request
// left the wire plus turnaround and transmission times; the deadline of an
// exchange is the link's timeout after the request left. A read with nothing
// arriving before it moves the clock to the deadline and returns 0 at once,
// so lateness is deadline arithmetic, and no test waits for real time.
//
// Thread safety: one thread uses the line (the link's contract); the Faults
// may be changed between transactions by the thread that runs them.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "link/Modbus.h"
#include "link/SerialLine.h"

namespace faults {

using Bytes = std::vector<std::uint8_t>;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

struct Faults {
    bool echo = false;           // the adapter sends every request back first
    Bytes noiseWhenSilent;       // arrives when nothing answers a request
    Bytes garbageBefore;         // arrives just before every reply
    std::size_t cutLast = 0;     // every reply loses this many bytes at its end
    int flipByte = -1;           // this byte of every reply is inverted
    std::size_t chunk = 0;       // replies are read in pieces of this size (0: whole)
    int lateReplies = 0;         // this many replies (from now) arrive after their deadline
    nanoseconds lateBy{milliseconds(60)};  // ...this long after the request left
    // Replies to the requests this selects arrive lateBy after the request
    // left, as lateReplies do. Empty: none.
    std::function<bool(std::span<const std::uint8_t> request)> late;
    // Which requests reach the sensor; the rest go unheard. Empty: all.
    std::function<bool(std::span<const std::uint8_t> request)> hears;
};

// Counts what the line did, for tests that must show that nothing was lost.
struct LineCounters {
    int requests = 0;
    int repliesHeldLate = 0;
    int bytesDiscarded = 0;
};

class FaultLine : public Modbus::SerialLine {
public:
    FaultLine(std::unique_ptr<Modbus::SerialLine> inner, std::shared_ptr<Faults> faults,
              std::shared_ptr<LineCounters> counters = std::make_shared<LineCounters>())
        : inner_(std::move(inner)), faults_(std::move(faults)), counters_(std::move(counters)) {}

    void open() override { inner_->open(); }
    bool isOpen() const override { return inner_->isOpen(); }
    void configure(const Modbus::LineSettings& settings) override {
        inner_->configure(settings);
        baudrate_ = settings.baudrate;
    }
    void close() override {
        pending_.clear();
        inner_->close();
    }

    void write(std::span<const std::uint8_t> request) override {
        ++counters_->requests;
        deadlinePassed_ = false;
        const Faults& f = *faults_;
        now_ += onWire(request.size());  // write() returns once the request has left
        const auto sentAt = now_;
        if (f.echo) arrive(sentAt, Bytes(request.begin(), request.end()));

        Bytes reply;
        if (!f.hears || f.hears(request)) {
            inner_->write(request);
            std::array<std::uint8_t, 300> buf{};
            // The inner line runs on the instant clock: its reply is there at once.
            while (const std::size_t n = inner_->read(buf, Clock::now()))
                reply.insert(reply.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(n));
        }
        if (reply.empty()) {
            if (!f.noiseWhenSilent.empty()) arrive(sentAt + milliseconds(1), f.noiseWhenSilent);
            return;
        }
        if (f.flipByte >= 0 && static_cast<std::size_t>(f.flipByte) < reply.size())
            reply[static_cast<std::size_t>(f.flipByte)] ^= 0xFF;
        reply.resize(reply.size() - std::min(f.cutLast, reply.size()));
        Bytes wire = f.garbageBefore;
        wire.insert(wire.end(), reply.begin(), reply.end());
        auto readyAt = sentAt + TURNAROUND + onWire(wire.size());
        if (faults_->lateReplies > 0 || (f.late && f.late(request))) {
            if (faults_->lateReplies > 0) --faults_->lateReplies;
            ++counters_->repliesHeldLate;
            readyAt = sentAt + f.lateBy;
        }
        arrive(readyAt, std::move(wire));
    }

    // A deadline of the link, seen for the first time, is as far ahead on the
    // line's clock as it is on the real one (an exchange's deadline is its
    // timeout after the request left, a quiet wait's its quiet period), or,
    // when it extends the one that has just passed (the grace for a slave
    // that has answered), as far beyond that one.
    std::size_t read(std::span<std::uint8_t> buf, Clock::time_point deadline) override {
        if (deadline != linkDeadline_) {
            if (deadlinePassed_ && deadline > linkDeadline_)
                deadline_ += std::chrono::duration_cast<nanoseconds>(deadline - linkDeadline_);
            else
                deadline_ = now_ + std::max(nanoseconds(0),
                                            std::chrono::duration_cast<nanoseconds>(deadline - Clock::now()));
            linkDeadline_ = deadline;
        }
        deadlinePassed_ = false;
        if (pending_.empty() || pending_.front().readyAt > deadline_) {
            moveTo(deadline_);
            deadlinePassed_ = true;
            return 0;
        }
        Arrival& next = pending_.front();
        moveTo(next.readyAt);
        std::size_t n = std::min(buf.size(), next.bytes.size());
        if (faults_->chunk > 0) n = std::min(n, faults_->chunk);
        std::copy_n(next.bytes.begin(), n, buf.begin());
        next.bytes.erase(next.bytes.begin(), next.bytes.begin() + static_cast<std::ptrdiff_t>(n));
        if (next.bytes.empty()) pending_.pop_front();
        return n;
    }

    // Drops only what has arrived by now; a reply still on its way stays.
    void discardInput() override {
        inner_->discardInput();
        while (!pending_.empty() && pending_.front().readyAt <= now_) {
            counters_->bytesDiscarded += static_cast<int>(pending_.front().bytes.size());
            pending_.pop_front();
        }
    }

private:
    static constexpr nanoseconds TURNAROUND{milliseconds(2)};

    struct Arrival {
        Clock::time_point readyAt;  // virtual
        Bytes bytes;
    };

    void moveTo(Clock::time_point t) { now_ = std::max(now_, t); }
    nanoseconds onWire(std::size_t bytes) const {
        return nanoseconds(static_cast<long long>(bytes) * 11 * 1'000'000'000LL / std::max(baudrate_, 1));
    }
    void arrive(Clock::time_point at, Bytes bytes) {
        auto pos = std::upper_bound(pending_.begin(), pending_.end(), at,
                                    [](Clock::time_point t, const Arrival& a) { return t < a.readyAt; });
        pending_.insert(pos, Arrival{at, std::move(bytes)});
    }

    std::unique_ptr<Modbus::SerialLine> inner_;
    std::shared_ptr<Faults> faults_;
    std::shared_ptr<LineCounters> counters_;
    int baudrate_ = 19200;
    Clock::time_point now_{};       // the line's own clock
    Clock::time_point linkDeadline_{};  // the link's last deadline (real time)
    Clock::time_point deadline_{};      // ...on the line's clock
    bool deadlinePassed_ = false;       // the last read ended at it
    std::deque<Arrival> pending_;
};

// For Modbus::registerVirtualPort: every line made wraps a line of `inner`
// and shares the faults and counters.
inline Modbus::LineFactory faultLineFactory(Modbus::LineFactory inner, std::shared_ptr<Faults> faults,
                                            std::shared_ptr<LineCounters> counters) {
    return [inner = std::move(inner), faults = std::move(faults),
            counters = std::move(counters)](const std::string& port) -> std::unique_ptr<Modbus::SerialLine> {
        return std::make_unique<FaultLine>(inner(port), faults, counters);
    };
}

}  // namespace faults
