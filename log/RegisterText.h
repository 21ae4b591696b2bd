#pragma once
// Register texts are bytes, one character per byte; every other text in the
// program (log lines, messages, labels) is UTF-8. A register text enters a
// text for people through here, once: byte n becomes the character of the
// same number (U+0000 to U+00FF), written as UTF-8. Comparisons with DD file
// names keep using the bytes themselves.

#include <string>
#include <string_view>

namespace Format {

std::string registerText(std::string_view bytes);

}  // namespace Format
