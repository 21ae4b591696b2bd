#pragma once
// The example DD files of sim/dds/, built into the library so that the demo
// and virtual-sensor work wherever the binary is.

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

namespace Sim {

struct ExampleDD {
    std::string_view fileName;  // e.g. "ModbusEngine.KRV-D1_V2.03.00.xml"
    std::string_view text;
};

// In file-name order.
std::span<const ExampleDD> exampleDDs();
std::optional<std::string_view> exampleDD(std::string_view fileName);

// Writes every example into the folder (which must exist). Throws
// std::runtime_error when a file cannot be written.
void writeExampleDDs(const std::filesystem::path& folder);

}  // namespace Sim
