// The CLI's log shows control characters of sensor texts escaped.

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>

#include "cli/LogEscaping.h"

using Cli::escapeControls;

namespace {

TEST(CliLogEscaping, ControlCharactersBecomeVisible) {
    const struct {
        std::string in, out;
    } cases[] = {
        {std::string("SN\0\0", 4), "SN\\x00\\x00"},  // NUL padding
        {"\x1B[2J\r\x7F", "\\x1B[2J\\x0D\\x7F"},     // ESC, CR, DEL
        {"a\tb\n", "a\tb\n"},                        // TAB and LF stay
        {"\xC2\x9B"
         "1m \xC2\x80",
         "\\u009B1m \\u0080"},  // C1 controls as UTF-8
        {"Ger\xC3\xA4t \xC2\xA0\xC3\xBF \\x00", "Ger\xC3\xA4t \xC2\xA0\xC3\xBF \\x00"},  // text stays
        {"\xC2", "\xC2"},  // cut short: not a control
    };
    for (const auto& c : cases) EXPECT_EQ(escapeControls(c.in), c.out) << c.out;
}

// Through the stream the log writes to: whole texts and single characters.
TEST(CliLogEscaping, TheBufferEscapesWhatPassesThrough) {
    std::stringbuf terminal;
    Cli::ControlEscapingBuffer escaping(&terminal);
    std::ostream log(&escaping);
    log << std::string("Seriennummer: 12\0\0", 18) << '\n';
    log.put('\x07');
    log << std::flush;
    EXPECT_TRUE(log.good());
    EXPECT_EQ(terminal.str(), "Seriennummer: 12\\x00\\x00\n\\x07");
}

}  // namespace
