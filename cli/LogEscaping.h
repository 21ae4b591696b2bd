#pragma once
// The CLI's log goes to a terminal or a file that people read and grep.
// Sensor texts in it may hold control characters (NUL padding, ESC), which
// would make grep call the log binary or make the terminal act on them, so
// they are shown escaped: C0 controls other than TAB and LF as \xNN, DEL as
// \x7F, and C1 controls (U+0080 to U+009F, as UTF-8) as \u00NN. TAB and LF
// stay: they are layout, and LF ends every log line. A backslash stays as it
// is (Windows paths keep their look), so the escapes are for reading, not
// for turning back into bytes. The window's console shows the texts as they
// are.

#include <streambuf>
#include <string>
#include <string_view>

namespace Cli {

std::string escapeControls(std::string_view text);

// Passes every text written to it on to `out` through escapeControls; the
// CLI's log sink writes through it (Log::streamSink over a stream on it).
// Thread contract: none of its own; the log writes to it under the log lock.
class ControlEscapingBuffer : public std::streambuf {
public:
    explicit ControlEscapingBuffer(std::streambuf* out) : out_(out) {}

protected:
    int_type overflow(int_type ch) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

private:
    std::streambuf* out_;
};

}  // namespace Cli
