#include "log/Log.h"

#include <iostream>
#include <mutex>
#include <string>
#include <utility>

namespace Log {
namespace {
// Neither is ever destroyed: a detached scan worker may still log while the
// process tears down its statics.
std::mutex& logMutex() {
    static auto* m = new std::mutex;
    return *m;
}

Sink& installed() {  // guarded by logMutex
    static auto* s = new Sink(streamSink(std::cout));
    return *s;
}
}  // namespace

void detail::lock() { logMutex().lock(); }
void detail::unlock() { logMutex().unlock(); }

Sink streamSink(std::ostream& out) {
    return [&out](std::string_view wholeLine) {
        out.write(wholeLine.data(), static_cast<std::streamsize>(wholeLine.size()));
        out.flush();
        out.clear();
    };
}

void line(std::string_view text) {
    std::string whole;
    whole.reserve(text.size() + 1);
    whole.append(text);
    whole.push_back('\n');
    std::lock_guard<std::mutex> guard(logMutex());
    try {
        installed()(whole);
    } catch (...) {
        // The line is lost; the next one tries the sink again.
    }
}

Sink setSink(Sink sink) {
    if (!sink) sink = streamSink(std::cout);
    {
        std::lock_guard<std::mutex> guard(logMutex());
        installed().swap(sink);
    }
    // Handed back outside the lock: what it holds may log as it goes.
    return sink;
}

Sink currentSink() {
    std::lock_guard<std::mutex> guard(logMutex());
    return installed();
}

}  // namespace Log
