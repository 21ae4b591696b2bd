// Decoding of the three identity strings of the probe (serial number, type
// name, firmware version) into the firmware version, string byte order,
// serial number and type name.
//
// Input: flags, then the texts.
//   flags bit 0: collect the debug lines (they must not change the result)
//   flags bit 1: "sensor" mode: the input gives a serial number (14 bytes), a
//     type name (16 bytes) and six version digits; they are laid out as a
//     sensor with string order (flags >> 2) & 3 sends them, and the decoding
//     must give them back. Otherwise: serial, name and version of lengths
//     given by three bytes, taken as read.

#include <string>
#include <utility>
#include <vector>

#include "FuzzInput.h"
#include "scan/IdentityDecoding.h"
#include "scan/SupportFunctions.h"

namespace SF = SupportFunctions;

namespace {

std::string take(fuzz::Input& in, std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text.push_back(static_cast<char>(in.byte()));
    return text;
}

// A sensor's packing of a text, written out here independently of the code
// under test: within every whole group of four characters, 3 keeps the
// order, 2 swaps the characters of each register, 1 reverses the group, 0
// exchanges its two registers. A register after the last whole group keeps
// the group's order within a register: swapped under 1 and 2.
std::string laidOut(const std::string& text, int order) {
    static constexpr std::size_t POSITIONS[4][4] = {{2, 3, 0, 1}, {3, 2, 1, 0}, {1, 0, 3, 2}, {0, 1, 2, 3}};
    std::string out = text;
    std::size_t g = 0;
    for (; g + 4 <= text.size(); g += 4)
        for (std::size_t p = 0; p < 4; ++p) out[g + p] = text[g + POSITIONS[order][p]];
    if ((order == 1 || order == 2) && g + 2 <= text.size()) std::swap(out[g], out[g + 1]);
    return out;
}

std::string withoutVersion(std::string name, const std::string& version) {
    if (version.empty() || name.find(version) == std::string::npos) return name;
    std::string kept;
    for (std::size_t pos = 0; pos < name.size();) {
        if (name.compare(pos, version.size(), version) == 0) pos += version.size();
        else kept += name[pos++];
    }
    return SF::trimWhiteSpace(kept);
}

void checkGeneral(const SF::Identity& id) {
    FUZZ_CHECK(!id.QKVERSION.empty() && id.QKVERSION[0] == 'V');
    FUZZ_CHECK(id.byteorder >= 0 && id.byteorder <= 3);
    FUZZ_CHECK(id.StringByteOrder == ((id.byteorder == 1 || id.byteorder == 2) ? "0-1" : "1-0"));
    for (const std::string* text : {&id.Device, &id.QKNAME}) {
        FUZZ_CHECK(text->find('\0') == std::string::npos);
        if (!text->empty()) {
            FUZZ_CHECK(!SF::isWhiteSpace(static_cast<unsigned char>(text->front())));
            FUZZ_CHECK(!SF::isWhiteSpace(static_cast<unsigned char>(text->back())));
        }
    }
    FUZZ_CHECK(id.Device.size() <= SF::SERIAL_CHARS && id.QKNAME.size() <= SF::NAME_CHARS);
    if (id.QKNAME.find("PXT-I1") != std::string::npos) FUZZ_CHECK(id.QKNAME == "PXT-I1");
    // A version that matched names the conversion it took; one that did not
    // leaves the strings as read.
    if (!SF::matchesVersionPattern(id.QKVERSION.substr(1))) FUZZ_CHECK(id.byteorder == 3);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const std::uint8_t flags = in.byte();
    const bool sensorMode = (flags & 2) != 0;
    const int order = (flags >> 2) & 3;

    SF::RawIdentity raw;
    std::string serial, name, version;
    if (sensorMode) {
        serial = take(in, SF::SERIAL_CHARS);
        name = take(in, SF::NAME_CHARS);
        for (int i = 0; i < 8; ++i) version.push_back(i == 2 || i == 5 ? '.' : static_cast<char>('0' + in.byte() % 10));
        raw = {laidOut(serial, order), laidOut(name, order), laidOut(version, order)};
    } else {
        const std::size_t serialLength = in.byte() % 40, nameLength = in.byte() % 40, versionLength = in.byte() % 40;
        raw.serial = take(in, serialLength);
        raw.name = take(in, nameLength);
        raw.version = in.remaining() > versionLength ? take(in, versionLength) : in.restText();
    }

    std::vector<std::string> lines;
    const SF::Identity id = (flags & 1) ? SF::decodeIdentity(raw, [&](const std::string& l) { lines.push_back(l); })
                                        : SF::decodeIdentity(raw);
    checkGeneral(id);
    const SF::Identity quiet = SF::decodeIdentity(raw);
    FUZZ_CHECK(quiet.QKVERSION == id.QKVERSION && quiet.byteorder == id.byteorder && quiet.Device == id.Device &&
               quiet.QKNAME == id.QKNAME && quiet.StringByteOrder == id.StringByteOrder);
    if (flags & 1) FUZZ_CHECK(lines.size() >= 6);

    if (sensorMode) {
        // Each packing moves the dots of dd.dd.dd elsewhere, so exactly the
        // conversion that undoes it matches, and it undoes the serial number
        // and the name with it.
        FUZZ_CHECK(id.QKVERSION == "V" + version);
        FUZZ_CHECK(id.byteorder == (order == 0 ? 3 : order));
        FUZZ_CHECK(id.Device == SF::clean_string(serial, SF::SERIAL_CHARS));
        std::string expectedName = withoutVersion(SF::clean_string(name, SF::NAME_CHARS), version);
        if (expectedName.find("PXT-I1") != std::string::npos) expectedName = "PXT-I1";
        FUZZ_CHECK(id.QKNAME == expectedName);
    }
    return 0;
}
