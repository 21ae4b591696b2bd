/*
 * Serves the built-in example DD table three ways: as a span, by exact file-name lookup, and
 * written out into an existing folder.
 */
#include "sim/ExampleDDs.h"

#include <fstream>
#include <stdexcept>
#include <string>

namespace Sim {

namespace detail {
extern const ExampleDD kExampleDDs[];
extern const std::size_t kExampleDDCount;
}  // namespace detail

std::span<const ExampleDD> exampleDDs() { return {detail::kExampleDDs, detail::kExampleDDCount}; }

// A linear search for an exact, case-sensitive match on the file name.
std::optional<std::string_view> exampleDD(std::string_view fileName) {
    for (const ExampleDD& dd : exampleDDs())
        if (dd.fileName == fileName) return dd.text;
    return std::nullopt;
}

// Each file is truncated and overwritten. The stream is checked after close so that write errors
// also throw. Files written before a failing one stay on disk.
void writeExampleDDs(const std::filesystem::path& folder) {
    for (const ExampleDD& dd : exampleDDs()) {
        const auto path = folder / std::string(dd.fileName);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(dd.text.data(), static_cast<std::streamsize>(dd.text.size()));
        out.close();
        if (!out) throw std::runtime_error("cannot write " + path.string());
    }
}

}  // namespace Sim
