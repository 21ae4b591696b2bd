// What the port lists know of each port, on every platform: the join of
// names with descriptions, its seams, and the pure pieces of both platforms'
// descriptions (so that the Windows rules are tested on Linux too).
#include <algorithm>
#include <cctype>
#include <mutex>
#include <string_view>
#include <system_error>
#include <utility>

#include "link/PortList.h"

namespace Modbus {

namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, std::string> virtualDescriptions;
    PortInfoEnumerator enumerator;  // empty: platformPortInfos
};

// Never destroyed: the window may list ports while the process winds down.
Registry& registry() {
    static Registry* const r = new Registry;
    return *r;
}

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool sameLetters(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

bool containsLetters(std::string_view text, std::string_view part) {
    return std::search(text.begin(), text.end(), part.begin(), part.end(),
                       [](char x, char y) { return lower(x) == lower(y); }) != text.end();
}

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

}  // namespace

std::vector<PortInfo> describePorts(const std::vector<std::string>& names) {
    PortInfoEnumerator enumerator;
    std::map<std::string, std::string> virtualDescriptions;
    {
        Registry& r = registry();
        const std::lock_guard lock(r.mutex);
        enumerator = r.enumerator;
        virtualDescriptions = r.virtualDescriptions;
    }
    std::vector<PortInfo> known;
    const bool anyReal = std::any_of(names.begin(), names.end(),
                                     [&](const std::string& n) { return !virtualDescriptions.contains(n); });
    if (anyReal) {
        try {
            known = enumerator ? enumerator() : platformPortInfos();
        } catch (...) {
            // The names came from their own enumeration; they stand alone.
        }
    }
    std::vector<PortInfo> described;
    described.reserve(names.size());
    for (const auto& name : names) {
        // A virtual port shadows a real one of the same name, as when opening.
        if (const auto v = virtualDescriptions.find(name); v != virtualDescriptions.end()) {
            described.push_back({name, v->second});
            continue;
        }
        const auto it = std::find_if(known.begin(), known.end(), [&](const PortInfo& p) { return p.name == name; });
        described.push_back(it != known.end() ? *it : PortInfo{name});
    }
    return described;
}

void describeVirtualPort(const std::string& name, const std::string& description) {
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    if (description.empty())
        r.virtualDescriptions.erase(name);
    else
        r.virtualDescriptions[name] = description;
}

void setPortInfoEnumerator(PortInfoEnumerator enumerator) {
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    r.enumerator = std::move(enumerator);
}

std::map<std::string, std::string> serialLinksByDevice(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> links;
    std::error_code ec;
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_symlink(ec)) entries.push_back(it->path());
    // The first by name, whatever order the folder lists them in.
    std::sort(entries.begin(), entries.end());
    for (const auto& link : entries) {
        const fs::path device = fs::canonical(link, ec);
        if (ec) continue;  // dangling: its device has just gone
        links.emplace(device.string(), link.string());
    }
    return links;
}

std::string describePortFacts(const PortFacts& facts) {
    switch (facts.transport) {
        case PortTransport::Usb: {
            const std::string_view product = trimmed(facts.product);
            const std::string_view maker = trimmed(facts.manufacturer);
            if (product.empty())
                return maker.empty() ? "USB serial adapter" : std::string(maker) + " USB serial adapter";
            // "FTDI" + "FT232R USB UART", but not "Arduino (www.arduino.cc)" + "Arduino Uno".
            const std::string_view makerWord = maker.substr(0, maker.find(' '));
            if (makerWord.empty() || containsLetters(product, makerWord)) return std::string(product);
            return std::string(maker) + " " + std::string(product);
        }
        case PortTransport::Bluetooth:
            return "Bluetooth serial port";
        case PortTransport::Native:
            break;
    }
    return "built-in serial port";
}

std::string friendlyNameWithoutPort(const std::string& friendlyName, const std::string& port) {
    std::string_view name = trimmed(friendlyName);
    const std::string suffix = "(" + port + ")";
    if (!port.empty() && name.size() >= suffix.size() &&
        sameLetters(name.substr(name.size() - suffix.size()), suffix))
        name = trimmed(name.substr(0, name.size() - suffix.size()));
    return std::string(name);
}

std::string usbSerialFromInstanceId(const std::string& instanceId) {
    std::vector<std::string_view> parts;
    std::string_view rest = instanceId;
    for (std::size_t cut; (cut = rest.find('\\')) != std::string_view::npos; rest.remove_prefix(cut + 1))
        parts.push_back(rest.substr(0, cut));
    parts.push_back(rest);
    if (parts.size() != 3 || !sameLetters(parts[0], "USB")) return {};
    // "USB\VID_..&PID_..&MI_01\...": one interface; the serial is its parent's.
    if (containsLetters(parts[1], "&MI_")) return {};
    // Windows' own instance IDs hold '&' (a serial number with one reads as none).
    if (parts[2].empty() || parts[2].find('&') != std::string_view::npos) return {};
    return std::string(parts[2]);
}

}  // namespace Modbus
