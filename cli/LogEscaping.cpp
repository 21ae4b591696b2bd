/*
 * Escapes control characters in text bound for the log. It does this either in one call on a
 * string or as a streambuf that filters everything written through it before passing it on to
 * another buffer. Both write paths of ControlEscapingBuffer run their bytes through
 * escapeControls.
 */
#include "cli/LogEscaping.h"

#include <cstdio>

namespace Cli {

namespace {

void appendEscape(std::string& out, const char* form, unsigned code) {
    char buf[8];
    std::snprintf(buf, sizeof buf, form, code);
    out += buf;
}

}  // namespace

std::string escapeControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Example: ESC (0x1B) becomes the four characters \x1B, while TAB and LF are copied
        // unchanged.
        if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F) {
            appendEscape(out, "\\x%02X", c);
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80) {
            appendEscape(out, "\\u%04X", static_cast<unsigned char>(text[++i]));
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

ControlEscapingBuffer::int_type ControlEscapingBuffer::overflow(int_type ch) {
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    const char c = traits_type::to_char_type(ch);
    const std::string escaped = escapeControls(std::string_view(&c, 1));
    // A short write to out_ is reported as eof, which the stream takes as a failure.
    if (out_->sputn(escaped.data(), static_cast<std::streamsize>(escaped.size())) !=
        static_cast<std::streamsize>(escaped.size()))
        return traits_type::eof();
    return ch;
}

std::streamsize ControlEscapingBuffer::xsputn(const char* s, std::streamsize n) {
    if (n <= 0) return 0;
    const std::string escaped = escapeControls(std::string_view(s, static_cast<std::size_t>(n)));
    if (out_->sputn(escaped.data(), static_cast<std::streamsize>(escaped.size())) !=
        static_cast<std::streamsize>(escaped.size()))
        return 0;
    // Returns n, the number of input bytes taken, not the longer escaped length.
    return n;
}

int ControlEscapingBuffer::sync() { return out_->pubsync(); }

}  // namespace Cli
