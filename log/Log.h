#pragma once
// The one way a log line is written. Every line goes whole to std::cout, so
// lines from the scan worker and the UI thread never interleave mid-line.
//
// Thread safety: logLine may be called from any thread. Whatever buffer is
// installed in std::cout (the window's Redirector, a test's capture) is
// written under the same lock, so it sees one line per call.

#include <string_view>

namespace Log {

// Writes text followed by '\n' to std::cout and flushes it.
void line(std::string_view text);

// Runs f while holding the log lock; used to swap std::cout's buffer
// (Redirector, test captures) without racing a writer.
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
