/*
 * Renders the port list in the list's order, either as aligned text or as a JSON array on one
 * line.
 */
#include "cli/PortsReport.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace Cli {

std::string renderPortsText(const std::vector<Modbus::PortInfo>& ports) {
    std::size_t width = 0;
    // Only ports with a description count toward the column width. Example: names "ttyS0" and
    // "ttyUSB0", both with descriptions, give a width of 7, so "ttyS0" gets 7 - 5 + 2 = 4 spaces
    // before its description.
    for (const auto& p : ports)
        if (!p.description.empty()) width = std::max(width, p.name.size());
    std::string out;
    for (const auto& p : ports) {
        out += p.name;
        if (!p.description.empty()) out += std::string(width - p.name.size() + 2, ' ') + p.description;
        out += '\n';
    }
    return out;
}

std::string renderPortsJson(const std::vector<Modbus::PortInfo>& ports) {
    using Json = nlohmann::ordered_json;
    Json list = Json::array();
    for (const auto& p : ports)
        list.push_back({{"name", p.name},
                        {"description", p.description},
                        {"manufacturer", p.manufacturer},
                        {"serial_number", p.serialNumber},
                        {"by_id", p.byIdPath}});
    // ordered_json keeps the keys in insertion order, and the replace handler turns bytes that are
    // not UTF-8 into U+FFFD instead of throwing.
    return list.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace Cli
