/*
 * Tees std::cout. Each byte is appended to a pending line and also passed on to the buffer that
 * was installed before, and each flush closes the pending text as one line. Installing and
 * removing the tap both happen under the log's lock.
 */
#include "cli/LogTap.h"

#include <iostream>

#include "log/Log.h"

namespace Cli {

LogTap::LogTap() {
    Log::withLock([&] { previous_ = std::cout.rdbuf(this); });
}

LogTap::~LogTap() {
    Log::withLock([&] { std::cout.rdbuf(previous_); });
}

std::vector<std::string> LogTap::takeLines() {
    // Flushes first, so text written since the last flush is returned as the final line.
    sync();
    std::vector<std::string> out;
    out.swap(lines_);
    return out;
}

std::streamsize LogTap::xsputn(const char* s, std::streamsize n) {
    pending_.append(s, static_cast<std::size_t>(n));
    if (previous_ != nullptr) previous_->sputn(s, n);
    return n;
}

LogTap::int_type LogTap::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    xsputn(&ch, 1);
    return c;
}

int LogTap::sync() {
    if (!pending_.empty()) {
        // Only one trailing LF is removed.
        if (pending_.back() == '\n') pending_.pop_back();
        lines_.push_back(std::move(pending_));
        pending_.clear();
    }
    if (previous_ != nullptr) previous_->pubsync();
    return 0;
}

}  // namespace Cli
