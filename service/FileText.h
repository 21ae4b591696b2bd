#pragma once
// The text of a JSON file the user hands the tool (settings, backup), as
// UTF-8 whatever wrote it: Windows PowerShell's `>` writes UTF-16 with a
// byte-order mark, everything else this program's UTF-8.

#include <optional>
#include <string>
#include <string_view>

namespace Service {

// UTF-16 (little or big endian) after its byte-order mark becomes UTF-8,
// line breaks where they were; a UTF-8 byte-order mark is dropped; anything
// else comes back as it is. nullopt for UTF-16 that is broken: an odd number
// of bytes or a surrogate without its partner.
std::optional<std::string> fileTextAsUtf8(std::string_view bytes);

}  // namespace Service
