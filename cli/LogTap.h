#pragma once
// Records the log lines that the sensor operations write while it is
// installed, and passes each one on unchanged to where the log went before.
// The commands read the outcome of a review from its lines, so that they
// report what the sensor operation itself found.
//
// Thread safety: install and remove it on the thread that runs the sensor
// operations while no other thread logs (the CLI has no other thread then).
// Log::line writes a whole line and then flushes, so each flush ends one line.

#include <streambuf>
#include <string>
#include <vector>

namespace Cli {

class LogTap : public std::streambuf {
public:
    LogTap();  // installs itself in std::cout
    ~LogTap() override;
    LogTap(const LogTap&) = delete;
    LogTap& operator=(const LogTap&) = delete;

    // The lines since the last call, without their line feed.
    std::vector<std::string> takeLines();

protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int_type overflow(int_type c) override;
    int sync() override;

private:
    std::streambuf* previous_ = nullptr;
    std::string pending_;
    std::vector<std::string> lines_;
};

}  // namespace Cli
