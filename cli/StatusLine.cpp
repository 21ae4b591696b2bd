/*
 * Wraps the terminal's stream buffer. Before a chunk written at a line start, it wipes the status
 * line, and after a chunk that ends in a newline, it draws the status again. show swaps the status
 * text but waits to draw it while a log line is half written. atLineStart_ and shownWidth_ carry
 * what is on the terminal from one call to the next.
 */
#include "cli/StatusLine.h"

namespace Cli {

void StatusLineBuffer::show(std::string status) {
    if (!atLineStart_) {
        // A log line is half written; it will draw the status when it ends.
        status_ = std::move(status);
        return;
    }
    wipe();
    status_ = std::move(status);
    draw();
    out_->pubsync();
}

void StatusLineBuffer::wipe() {
    if (shownWidth_ == 0) return;
    // Blanks exactly the width last drawn: a 40-character status becomes a carriage return, 40
    // spaces and a carriage return, which leaves the cursor at column zero.
    const std::string blank = "\r" + std::string(shownWidth_, ' ') + "\r";
    out_->sputn(blank.data(), static_cast<std::streamsize>(blank.size()));
    shownWidth_ = 0;
}

void StatusLineBuffer::draw() {
    if (status_.empty()) return;
    out_->sputn(status_.data(), static_cast<std::streamsize>(status_.size()));
    shownWidth_ = status_.size();
}

std::streamsize StatusLineBuffer::xsputn(const char* s, std::streamsize n) {
    if (n <= 0) return 0;
    if (atLineStart_) wipe();
    const std::streamsize written = out_->sputn(s, n);
    // Only the chunk's last character decides. A chunk with a newline in the middle but not at its
    // end leaves the line open, and the status stays undrawn until a later chunk ends the line.
    atLineStart_ = s[n - 1] == '\n';
    if (atLineStart_) draw();
    return written;
}

StatusLineBuffer::int_type StatusLineBuffer::overflow(int_type ch) {
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    const char c = traits_type::to_char_type(ch);
    return xsputn(&c, 1) == 1 ? ch : traits_type::eof();
}

int StatusLineBuffer::sync() { return out_->pubsync(); }

}  // namespace Cli
