#pragma once
// A terminal's bottom line kept for a status (a scan's progress) while log
// lines scroll above it: before a log line the status is wiped, after the
// line it is drawn again. Wiping is a carriage return and blanks, which every
// terminal and the Windows console understand without escape sequences.
//
// Thread contract: none of its own. Every call and every write happens under
// the log lock (Log::withLock); the log writes whole lines under it.

#include <streambuf>
#include <string>

namespace Cli {

class StatusLineBuffer : public std::streambuf {
public:
    explicit StatusLineBuffer(std::streambuf* terminal) : out_(terminal) {}

    // Replaces the status; an empty one removes it.
    void show(std::string status);
    // Removes the status line, so that what follows starts on a clean line.
    void clear() { show(std::string()); }

protected:
    int_type overflow(int_type ch) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

private:
    void wipe();
    void draw();

    std::streambuf* out_;
    std::string status_;
    std::size_t shownWidth_ = 0;  // what is on the terminal's line now
    bool atLineStart_ = true;
};

}  // namespace Cli
