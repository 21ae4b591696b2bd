#pragma once
// The one way a log line is written. Every line goes whole to one sink, so
// lines from the scan worker and the UI thread never interleave mid-line.
// A program says where its log goes by setting the sink (the CLI: standard
// error, escaped; the window: the debug console and standard output; a test:
// its capture). With none set, lines go to std::cout as they always did.
//
// Thread safety: line, setSink, currentSink and ScopedSink may be used from
// any thread. The sink is called under the log lock, from whichever thread
// logs, with one whole line per call and in the order the lines were logged;
// once setSink has returned, the replaced sink is never called again. A sink
// must not log itself (the lock is not recursive).

#include <functional>
#include <iosfwd>
#include <string_view>
#include <utility>

namespace Log {

// Receives one whole line, its '\n' included. What it throws is dropped:
// a failing output must not stop the lines after it.
using Sink = std::function<void(std::string_view wholeLine)>;

// Writes text followed by '\n' to the sink.
void line(std::string_view text);

// A sink that writes each line to `out`, flushes it and clears its error
// state (a closed pipe, or a window program on Windows, which has no standard
// output, must not silence the lines after it). The default sink is
// streamSink(std::cout). `out` must outlive the sink's use.
Sink streamSink(std::ostream& out);

// Installs `sink` (an empty one puts the default back) and returns the one
// that was in force, never empty.
Sink setSink(Sink sink);

// The sink in force, never empty; for a sink that passes lines on to the one
// it replaces.
Sink currentSink();

// Installs a sink for its lifetime and puts the previous one back at its end.
class ScopedSink {
public:
    explicit ScopedSink(Sink sink) : previous_(setSink(std::move(sink))) {}
    ~ScopedSink() { setSink(std::move(previous_)); }
    ScopedSink(const ScopedSink&) = delete;
    ScopedSink& operator=(const ScopedSink&) = delete;

private:
    Sink previous_;
};

// Runs f while holding the log lock, for state that a sink shares with code
// outside the log (the CLI's status line, a test's capture).
template <typename F>
void withLock(F&& f);

namespace detail {
void lock();
void unlock();
}  // namespace detail

template <typename F>
void withLock(F&& f) {
    detail::lock();
    try {
        f();
    } catch (...) {
        detail::unlock();
        throw;
    }
    detail::unlock();
}

}  // namespace Log
