#pragma once
// Keeps the scan's log out of a benchmark's figures for the object's lifetime.
// The lines still go through Log::line and its lock, as in a real scan.

#include <string_view>

#include "log/Log.h"

class QuietLog : public Log::ScopedSink {
public:
    QuietLog() : Log::ScopedSink([](std::string_view) {}) {}
};
