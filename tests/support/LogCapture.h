#pragma once
// Captures the log (std::cout) for the lifetime of the object.

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "log/Log.h"

class LogCapture {
public:
    LogCapture() {
        Log::withLock([&] { previous_ = std::cout.rdbuf(buffer_.rdbuf()); });
    }
    ~LogCapture() {
        Log::withLock([&] { std::cout.rdbuf(previous_); });
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::string text() const {
        std::string out;
        Log::withLock([&] { out = buffer_.str(); });
        return out;
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        std::istringstream in(text());
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
    void clear() {
        Log::withLock([&] { buffer_.str({}); });
    }

private:
    std::stringstream buffer_;
    std::streambuf* previous_ = nullptr;
};
