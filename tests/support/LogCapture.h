#pragma once
// Captures the log (as its sink) for the lifetime of the object.

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "log/Log.h"

class LogCapture {
public:
    LogCapture() : sink_([this](std::string_view wholeLine) { text_.append(wholeLine); }) {}
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::string text() const {
        std::string out;
        Log::withLock([&] { out = text_; });
        return out;
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        std::istringstream in(text());
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
    void clear() {
        Log::withLock([&] { text_.clear(); });
    }

private:
    std::string text_;      // written by the sink, under the log lock
    Log::ScopedSink sink_;  // last: taken out before text_ goes
};
