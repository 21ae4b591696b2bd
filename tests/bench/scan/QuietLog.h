#pragma once
// Keeps the scan's log out of a benchmark's figures for the object's lifetime.

#include <iostream>
#include <streambuf>

#include "log/Log.h"

class QuietLog {
public:
    QuietLog() {
        Log::withLock([&] { previous_ = std::cout.rdbuf(&null_); });
    }
    ~QuietLog() {
        Log::withLock([&] { std::cout.rdbuf(previous_); });
    }
    QuietLog(const QuietLog&) = delete;
    QuietLog& operator=(const QuietLog&) = delete;

private:
    class NullBuffer : public std::streambuf {
    protected:
        int overflow(int c) override { return c; }
        std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
    };
    NullBuffer null_;
    std::streambuf* previous_ = nullptr;
};
