// The backup file: exact round trip of every value, refusal of anything that
// is not a complete, valid backup of format 1 (with its line), UTF-16 read
// like UTF-8, and the atomic write.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>

#include "TempDir.h"
#include "service/BackupFile.h"
#include "text/Utf8Path.h"

using Service::Backup;
using Service::BackupFileError;
using Regs = std::vector<std::uint16_t>;

namespace {

// Turns a 32-bit pattern into a float and widens it to double, so the sample can give float values
// as exact bit patterns.
double fromBits(std::uint32_t bits) { return static_cast<double>(std::bit_cast<float>(bits)); }

// Holds one of each value kind the file has to carry: the special floats, the ends of the int32,
// uint32 and uint16 ranges, an empty type, a string with NUL, quote, backslash, newline and high
// bytes, raw register runs including an empty one, and a withheld access code with no value.
Backup sample() {
    Backup b;
    b.created = "2026-12-15T10:00:00Z";
    b.toolVersion = "0.1.0";
    // The explicit length 4 keeps the trailing NUL, which the string built from a plain literal
    // would cut off.
    b.identity = {std::string("SN\xFF\x00", 4), "KRV-D1", "V2.03.00"};
    b.ddFile = "ModbusEngine.KRV-D1_V2.03.00.xml";
    b.ddSha256 = std::string(64, 'a');
    b.link = {"/dev/pts/3", 23, 38400, "O", 1, 3};
    b.parameters = {
        {"F_PLAIN", "Plain", "float", "User", fromBits(0x3E051EB8)},
        {"F_NAN", "Quiet NaN with payload", "float", "User", fromBits(0x7FC12345)},
        {"F_PINF", "Plus infinity", "float", "false", fromBits(0x7F800000)},
        {"F_NINF", "Minus infinity", "float", std::nullopt, fromBits(0xFF800000)},
        {"F_NEGZERO", "Minus zero", "float", "User", fromBits(0x80000000)},
        {"I32", "int32 min", "int32", "User", std::int64_t{-2147483648LL}},
        {"U32", "uint32 max", "uint32", "User", std::int64_t{4294967295LL}},
        {"U16", "one register", "uint16", "User", std::int64_t{65535}},
        {"NOTYPE", "no type", "", "User", std::int64_t{0}},
        {"TEXT", "bytes", "string", "User",
         std::string("\x00\xFF"
                     "A\"\\\n\x7F\x80",
                     8)},
        {"RAW", "run", "rawdata", "false", Regs{0, 1, 0xFFFF, 0x8000}},
        {"RAW0", "empty run", "rawdata", "false", Regs{}},
        {"CODE", "access code", "uint32", "User", ParamValue{}, true},
    };
    return b;
}

// Reverse of fromBits: narrows the stored double back to float and takes its bits. std::get throws
// bad_variant_access if the value does not hold a double.
std::uint32_t bitsOf(const ParamValue& v) {
    return std::bit_cast<std::uint32_t>(static_cast<float>(std::get<double>(v)));
}

// The rendered sample with one text replaced, for hand-edit cases.
std::string edited(const std::string& from, const std::string& to) {
    // Throws logic_error if the text is not found, so a change in the rendering makes the case
    // fail loudly instead of quietly testing the unedited sample.
    std::string text = Service::renderBackup(sample());
    const auto at = text.find(from);
    if (at == std::string::npos) throw std::logic_error("no '" + from + "' in the sample");
    return text.replace(at, from.size(), to);
}

// Gives the 1-based line of the first match of needle. The needle has to occur in the text,
// because npos would move the iterator past the end.
std::size_t lineOfText(const std::string& text, const std::string& needle) {
    const auto at = text.find(needle);
    return static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n')) + 1;
}

// The line right after the text's last line break.
std::size_t lineAfter(const std::string& text) {
    // For a document that ends in a newline, this is the line on which anything appended after it
    // begins.
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
}

}  // namespace

TEST(BackupFile, EveryValueRoundTripsExactly) {
    const Backup b = sample();
    const std::string text = Service::renderBackup(b);
    const Backup back = Service::parseBackup(text);

    EXPECT_EQ(back.created, b.created);
    EXPECT_EQ(back.toolVersion, b.toolVersion);
    EXPECT_EQ(back.identity.serialNumber, b.identity.serialNumber);
    EXPECT_EQ(back.ddSha256, b.ddSha256);
    EXPECT_EQ(back.link.comport, b.link.comport);
    EXPECT_EQ(back.link.baudrate, 38400);
    ASSERT_EQ(back.parameters.size(), b.parameters.size());
    for (std::size_t i = 0; i < b.parameters.size(); ++i) {
        const auto& want = b.parameters[i];
        const auto& got = back.parameters[i];
        EXPECT_EQ(got.identifier, want.identifier);
        EXPECT_EQ(got.name, want.name);
        EXPECT_EQ(got.type, want.type);
        EXPECT_EQ(got.writeLevel, want.writeLevel);
        EXPECT_EQ(got.withheld, want.withheld) << want.identifier;
        // Floats are compared by their bits, because == fails for every NaN and does not tell -0
        // from +0.
        if (want.type == "float")
            EXPECT_EQ(bitsOf(got.value), bitsOf(want.value))
                << want.identifier;  // NaN payload and -0 included
        else
            EXPECT_EQ(got.value, want.value) << want.identifier;
    }
    // A second trip gives the same document.
    EXPECT_EQ(Service::renderBackup(back), text);
    // People can read it: the number beside the bits, text in Latin-1 reading.
    EXPECT_NE(text.find("\"value\": 0.12999999523162842"), std::string::npos);
    // JSON has no literal for NaN or the infinities, so these are written as strings; the bits
    // field carries the exact pattern next to them.
    EXPECT_NE(text.find("\"value\": \"NaN\""), std::string::npos);
    EXPECT_NE(text.find("\"value\": \"-Infinity\""), std::string::npos);
    EXPECT_NE(text.find("\"bits\": \"7FC12345\""), std::string::npos);
    EXPECT_NE(text.find("\"value\": \"\\u0000\xC3\xBF"
                        "A"),
              std::string::npos)
        << text;
    // Rendering always writes format 2, even though the file header also accepts format 1 on
    // reading.
    EXPECT_NE(text.find("\"format\": 2"), std::string::npos);
    // A withheld parameter is written with a null value, followed on the next line by the withheld
    // flag.
    EXPECT_NE(text.find("\"value\": null,\n      \"withheld\": true"), std::string::npos) << text;
}

TEST(BackupFile, AnythingButACompleteValidBackupIsRefusedWithItsLine) {
    const std::string good = Service::renderBackup(sample());
    struct Case {
        std::string name;
        std::string text;
        std::size_t line;  // 0: do not check
        std::string reason;
    };
    // Most cases change one spot of the rendered sample. The expected line is looked up in the
    // unedited text, which works because an edit leaves every line above it in place. Where an
    // edit inserts a new line, the offset of 1 points at the copy.
    std::vector<Case> cases = {
        {"not JSON", "hello\n", 1, "not a complete JSON document"},
        {"empty", "", 1, "not a complete JSON document"},
        {"a scan result",
         "{\"outcome\":\"found\",\"candidates\":3,\"device\":\"X\",\"comport\":\"/dev/ttyUSB0\"}\n", 1,
         "not a backup file"},
        {"an array", "[1, 2]\n", 1, "not a backup file"},
        {"format 3", edited("\"format\": 2", "\"format\": 3"), lineOfText(good, "\"format\""),
         "unknown backup format version 3"},
        {"format 0", edited("\"format\": 2", "\"format\": 0"), lineOfText(good, "\"format\""),
         "unknown backup format version 0"},
        {"format text", edited("\"format\": 2", "\"format\": \"1\""), lineOfText(good, "\"format\""),
         "unknown backup format version \"1\""},
        {"bits and value disagree", edited("\"value\": 0.12999999523162842", "\"value\": 0.5"),
         lineOfText(good, "\"value\": 0.12999999523162842"), "does not match its bits 3E051EB8"},
        {"bits not hex", edited("\"bits\": \"7FC12345\"", "\"bits\": \"7FC1234\""),
         lineOfText(good, "\"7FC12345\""), "bits of F_NAN must be 8 hex digits"},
        {"int32 out of range", edited("-2147483648", "-2147483649"), lineOfText(good, "-2147483648"),
         "value of I32 -2147483649 is out of range"},
        {"uint16 fraction", edited("\"value\": 65535", "\"value\": 65535.5"),
         lineOfText(good, "\"value\": 65535"), "value of U16 must be a whole number"},
        {"string above U+00FF", edited("\"value\": \"\\u0000", "\"value\": \"\\u20ac"),
         lineOfText(good, "\"value\": \"\\u0000"), "character above U+00FF"},
        {"register above 65535", edited("65535,\n        32768", "65536,\n        32768"),
         lineOfText(good, "65535,\n        32768"), "out of range (0 to 65535)"},
        {"identifier missing", edited("\"identifier\": \"U32\",", ""), 0, "missing field \"identifier\""},
        {"identifier twice", edited("\"identifier\": \"U32\"", "\"identifier\": \"I32\""),
         lineOfText(good, "\"identifier\": \"U32\""), "I32 appears twice"},
        {"parity", edited("\"parity\": \"O\"", "\"parity\": \"X\""), lineOfText(good, "\"parity\""),
         "\"parity\""},
        {"sha256", edited(std::string(64, 'a'), "abc"), lineOfText(good, std::string(64, 'a')),
         "64 hex digits"},
        {"withheld false", edited("\"withheld\": true", "\"withheld\": false"),
         lineOfText(good, "\"withheld\""), "\"withheld\" must be true, with the value null"},
        {"withheld with a value", edited("\"value\": null", "\"value\": 1234"), lineOfText(good, "\"withheld\""),
         "\"withheld\" must be true, with the value null"},
        // A key twice: the parser alone would keep the last one.
        {"value twice", edited("\"value\": 65535", "\"value\": 65535,\n      \"value\": 1"),
         lineOfText(good, "\"value\": 65535") + 1, "field \"value\" appears twice in /parameters/7"},
        {"the same format twice", edited("\"format\": 2,", "\"format\": 2,\n  \"format\": 2,"),
         lineOfText(good, "\"format\"") + 1, "field \"format\" appears twice in /"},
        {"a sensor key twice", edited("\"type\": \"KRV-D1\",", "\"type\": \"KRV-D1\", \"type\": \"KRV-D2\","),
         lineOfText(good, "\"type\": \"KRV-D1\""), "field \"type\" appears twice in /sensor"},
        {"a key twice in the last parameter",
         edited("\"withheld\": true", "\"withheld\": true, \"name\": \"x\""),
         lineOfText(good, "\"withheld\""), "field \"name\" appears twice in /parameters/12"},
        // A key outside the format: a typo must not go unnoticed.
        {"misspelt value", edited("\"value\": 65535", "\"vaule\": 65535"),
         lineOfText(good, "\"value\": 65535"), "unknown field \"vaule\" in /parameters/7"},
        {"unknown key at the top", edited("\"created\"", "\"comment\": \"x\",\n  \"created\""),
         lineOfText(good, "\"created\""), "unknown field \"comment\" in /"},
        {"unknown key in link", edited("\"parity\": \"O\",", "\"parity\": \"O\", \"flow\": \"none\","),
         lineOfText(good, "\"parity\""), "unknown field \"flow\" in /link"},
        {"bits on a whole number", edited("\"value\": 65535", "\"value\": 65535, \"bits\": \"0000FFFF\""),
         lineOfText(good, "\"value\": 65535"), "\"bits\" belongs to a float, and U16 is of type \"uint16\""},
        // Anything else outside format 1.
        {"text after the document", good + "x\n", lineAfter(good), "not a complete JSON document"},
        {"two documents", good + good, lineAfter(good), "not a complete JSON document"},
        {"format 2.0", edited("\"format\": 2", "\"format\": 2.0"), lineOfText(good, "\"format\""),
         "unknown backup format version 2.0"},
        {"bits missing", edited(",\n      \"bits\": \"3E051EB8\"", ""), 0,
         "missing field \"bits\" in /parameters/0"},
        {"created a number", edited("\"created\": \"2026-12-15T10:00:00Z\"", "\"created\": 20261215"),
         lineOfText(good, "\"created\""), "\"created\" must be a text"},
        {"address a text", edited("\"address\": 23", "\"address\": \"23\""), lineOfText(good, "\"address\""),
         "address must be a whole number"},
    };
    // Cut anywhere, the file is refused; the line named is where it ends.
    for (const std::size_t cut : {good.size() / 3, good.size() / 2, good.size() - 3}) {
        // The sample is cut at a third, at half and three characters before the end, so the parser
        // meets unclosed objects, unclosed arrays and a missing final brace.
        const std::string part = good.substr(0, cut);
        // The expected line is the number of newlines in the remaining part plus one, which is the
        // line on which the text stops.
        cases.push_back({"truncated at " + std::to_string(cut), part,
                         static_cast<std::size_t>(std::count(part.begin(), part.end(), '\n')) + 1,
                         "not a complete JSON document"});
    }
    // If the parser accepts a case, the test fails. A BackupFileError must contain the reason text
    // and, unless the expected line is 0, name that line.
    for (const auto& c : cases) {
        try {
            Service::parseBackup(c.text);
            ADD_FAILURE() << c.name << ": taken";
        } catch (const BackupFileError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.name << ": " << e.what();
            if (c.line) {
                EXPECT_EQ(e.line(), c.line) << c.name << ": " << e.what();
            }
        }
    }
}

// What Windows PowerShell's `>` makes of a backup: UTF-16 with a byte-order
// mark. It reads as the UTF-8 file does, and a fault in it is named on the
// same line.
TEST(BackupFile, UnicodeFilesWithAByteOrderMarkReadLikeUtf8) {
    Backup withNames = sample();
    withNames.link.comport = "COM5-Gerät-日本-\xF0\x9D\x84\x9E";  // one character beyond 16 bits
    const std::string utf8 = Service::renderBackup(withNames);
    // A small UTF-8 to UTF-16 encoder for well-formed input. The lead byte gives the length of the
    // sequence, and the kept bits of the lead byte plus 6 bits from each continuation byte build
    // the code point.
    const auto utf16 = [](const std::string& text, bool little) {
        std::u16string wide;
        for (std::size_t i = 0; i < text.size();) {
            const auto b = static_cast<unsigned char>(text[i]);
            // A lead below 0x80 is one byte, below 0xE0 two bytes, below 0xF0 three bytes, and
            // anything higher four bytes.
            const std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
            // The mask keeps 5 lead bits for two bytes (0x3F >> 1), 4 bits for three bytes and 3
            // bits for four bytes.
            char32_t c = n == 1 ? b : b & (0x3F >> (n - 1));
            for (std::size_t k = 1; k < n; ++k) c = c << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
            i += n;
            // A code point above 0xFFFF becomes a surrogate pair. Subtract 0x10000, then add the
            // high 10 bits to 0xD800 and the low 10 bits to 0xDC00, so U+10000 becomes D800 DC00.
            if (c >= 0x10000) {
                wide += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
                wide += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
            } else {
                wide += static_cast<char16_t>(c);
            }
        }
        // The byte-order mark FF FE marks little-endian and FE FF big-endian. Each unit then
        // follows in that byte order.
        std::string bytes = little ? "\xFF\xFE" : "\xFE\xFF";
        for (const char16_t unit : wide) {
            const char lo = static_cast<char>(unit & 0xFF), hi = static_cast<char>(unit >> 8);
            bytes += little ? lo : hi;
            bytes += little ? hi : lo;
        }
        return bytes;
    };
    using Encode = std::function<std::string(const std::string&)>;
    // The four encodings each file is written in: plain UTF-8, UTF-8 with its mark, and UTF-16 in
    // both byte orders.
    const struct {
        const char* name;
        Encode encode;
    } forms[] = {{"UTF-8", [](const std::string& t) { return t; }},
                 {"UTF-8 with a mark", [](const std::string& t) { return "\xEF\xBB\xBF" + t; }},
                 {"UTF-16 little endian", [&](const std::string& t) { return utf16(t, true); }},
                 {"UTF-16 big endian", [&](const std::string& t) { return utf16(t, false); }}};
    const TempDir dir;
    const auto file = dir.path() / "backup.json";
    // The same fault on the same line, whatever the encoding.
    const auto at = utf8.find("\"value\": 65535");
    // The 7 replaced characters are "value" with its two quotes. The misspelt key has the same
    // length and adds no line, so the fault sits on the same line in every encoding.
    const std::string typo = std::string(utf8).replace(at, 7, "\"vaule\"");
    for (const auto& f : forms) {
        // Written in binary mode so the bytes reach the file unchanged. trunc clears what the
        // previous encoding left behind.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << f.encode(utf8);
        const Backup back = Service::readBackupFile(file);
        EXPECT_EQ(back.link.comport, withNames.link.comport) << f.name;
        // Rendering what was read gives back the UTF-8 document, so the encoding changes nothing
        // in the values.
        EXPECT_EQ(Service::renderBackup(back), utf8) << f.name;
        try {
            Service::parseBackup(f.encode(typo));
            ADD_FAILURE() << f.name << ": taken";
        } catch (const BackupFileError& e) {
            EXPECT_EQ(e.line(), lineOfText(typo, "\"vaule\"")) << f.name;
            EXPECT_NE(std::string(e.what()).find("unknown field \"vaule\""), std::string::npos)
                << f.name << ": " << e.what();
        }
    }

    // Broken UTF-16 is refused, not read as something else.
    const std::string good16 = utf16(utf8, true);
    // Inserts the bytes 00 DC, a lone low surrogate in little-endian, after the mark and the first
    // unit (4 bytes). Together with the cut that leaves an odd number of bytes, both broken forms
    // must be refused.
    const std::string lone = good16.substr(0, 4) + std::string("\x00\xDC", 2) + good16.substr(4);
    for (const std::string& broken : {good16.substr(0, good16.size() - 1), lone}) {
        try {
            Service::parseBackup(broken);
            ADD_FAILURE() << "broken UTF-16 taken";
        } catch (const BackupFileError& e) {
            EXPECT_NE(std::string(e.what()).find("broken UTF-16"), std::string::npos) << e.what();
        }
    }
}

TEST(BackupFile, WritesAtomicallyAndNeverReplacesWithoutBeingAsked) {
    const TempDir dir;
    const std::filesystem::path target = dir.path() / "sensor.json";
    // The third argument says whether an existing file may be replaced. With false, the second
    // call has to throw and leave the first content in place.
    Service::writeFileAtomically(target, "first\n", false);
    EXPECT_THROW(Service::writeFileAtomically(target, "second\n", false), std::runtime_error);
    const auto content = [&] {
        std::ifstream in(target);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    EXPECT_EQ(content(), "first\n");
    Service::writeFileAtomically(target, "second\n", true);
    EXPECT_EQ(content(), "second\n");
    // No temporary file stays behind.
    std::size_t files = 0;
    // Counts every entry in the folder, so a temporary file left behind by either write would show
    // up.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        ++files;
        EXPECT_EQ(entry.path().filename(), "sensor.json");
    }
    EXPECT_EQ(files, 1u);
    // A folder that does not exist fails and leaves nothing.
    EXPECT_THROW(Service::writeFileAtomically(dir.path() / "missing" / "x.json", "x", false), std::runtime_error);
}

// Windows reads narrow path text in its code page; every name here must go
// through as UTF-16 and come back in messages as UTF-8.
TEST(BackupFile, NamesOutsideAsciiWorkForWritingReadingAndMessages) {
    const TempDir dir;
    // Utf8Path::toPath takes the folder and file names as UTF-8 text, so the path reaches the file
    // system as the same characters.
    const auto folder = dir.path() / Utf8Path::toPath("Gerät-日本");
    std::filesystem::create_directory(folder);
    const auto target = folder / Utf8Path::toPath("Sicherung-ü.json");
    Service::writeFileAtomically(target, Service::renderBackup(sample()), false);
    EXPECT_EQ(Service::readBackupFile(target).parameters.size(), sample().parameters.size());
    try {
        Service::writeFileAtomically(target, "second\n", false);
        FAIL() << "an existing file was replaced";
    } catch (const std::runtime_error& e) {
        // The message names the target through Utf8Path::toText and suggests --force, so the path
        // in it appears as UTF-8.
        EXPECT_EQ(std::string(e.what()), Utf8Path::toText(target) + " exists already (--force replaces it)");
    }
    EXPECT_EQ(Service::readBackupFile(target).created, sample().created);
}

TEST(BackupFile, AMoveThatFailsLeavesNoTemporaryBehind) {
    const TempDir dir;
    // A folder where the file should go: even --force cannot replace it.
    const auto target = dir.path() / "taken.json";
    // A folder at the target path makes the final move fail, even though replacing is allowed.
    std::filesystem::create_directory(target);
    try {
        Service::writeFileAtomically(target, "x", true);
        FAIL() << "a folder was replaced by a file";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(Utf8Path::toText(target)), std::string::npos) << e.what();
    }
    // The folder survives, and it is the only entry left, so the temporary written before the move
    // was removed.
    EXPECT_TRUE(std::filesystem::is_directory(target));
    std::size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        ++entries;
        EXPECT_EQ(entry.path().filename(), "taken.json");
    }
    EXPECT_EQ(entries, 1u);
}

// A file of format 1 held what the link returned: a byte-order-1 sensor's
// one-register numbers byte-swapped and its texts as they lay in the
// registers. It is read as meant values, and an access code it stored is
// withheld from everything that reads it.
TEST(BackupFile, AFormatOneFileIsReadAsMeantValuesWithItsAccessCodeWithheld) {
    Backup b;
    b.created = "2026-12-15T10:00:00Z";
    b.toolVersion = "0.1.0";
    b.identity = {"VS000000000001", "KRV-D1", "V2.03.00"};
    b.ddFile = "ModbusEngine.KRV-D1_V2.03.00.xml";
    b.ddSha256 = std::string(64, 'a');
    // The last link value is the byte order, here 1, under which the format-1 values were stored
    // as the link returned them.
    b.link = {"/dev/pts/3", 23, 38400, "O", 1, 1};
    b.parameters = {
        // The serial number swapped in every register, as such a sensor
        // sends it, and the tag likewise.
        {"MB_INFO_SERIALNUMBER", "Serial Number", "string", "false", std::string("SV000000000010\0\0", 16)},
        {"MB_CFG_DEVICETAG", "Tag", "string", "User", std::string("ATKN\08\0", 6)},
        {"MB_CFG_BAUDRATE", "Baudrate", "choose", "User", std::int64_t{0x0400}},
        {"MB_CFG_DENSITIYUNIT", "Density Unit", "choose", "User", std::int64_t{0x0200}},
        {"MB_PROC_COUNT", "Count", "int32", "User", std::int64_t{-17}},
        {"MB_CFG_ENTERACCESSCODE", "Enter Access Code", "uint32", "User", std::int64_t{4711}},
    };
    std::string text = Service::renderBackup(b);
    // Turns the rendered format 2 into format 1 so that parseBackup applies the format-1
    // conversion; 11 is the length of "format": 2 with its quotes.
    text.replace(text.find("\"format\": 2"), 11, "\"format\": 1");

    const Backup back = Service::parseBackup(text);
    // The parsed backup reports the current format, not 1, because the read converts the file.
    EXPECT_EQ(back.format, Service::BACKUP_FORMAT);
    // The bytes of each register are swapped back, so "SV" becomes "VS" and "ATKN" becomes "TANK".
    EXPECT_EQ(back.parameters[0].value, ParamValue{std::string("VS000000000001\0\0", 16)});
    EXPECT_EQ(back.parameters[1].value, ParamValue{std::string("TANK8\0", 6)});
    // The one-register value 0x0400 with its two bytes swapped is 0x0004, which is 4; 0x0200
    // likewise becomes 2.
    EXPECT_EQ(back.parameters[2].value, ParamValue{std::int64_t{4}});
    EXPECT_EQ(back.parameters[3].value, ParamValue{std::int64_t{2}});
    EXPECT_EQ(back.parameters[4].value, ParamValue{std::int64_t{-17}});  // 32 bits were decoded already
    EXPECT_TRUE(back.parameters[5].withheld);
    // The stored access code appears nowhere in the re-rendered text; the parameter is only marked
    // as withheld.
    EXPECT_EQ(Service::renderBackup(back).find("4711"), std::string::npos);

    // Format 2 is taken as it stands: its values are meant already.
    const Backup two = Service::parseBackup(Service::renderBackup(b));
    EXPECT_EQ(two.parameters[2].value, ParamValue{std::int64_t{0x0400}});
    EXPECT_TRUE(two.parameters[5].withheld);
}
