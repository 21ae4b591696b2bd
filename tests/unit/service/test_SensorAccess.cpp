// From a scan's JSON and explicit options to the settings a command uses.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "TempDir.h"
#include "text/Utf8Path.h"
#include "service/SensorAccess.h"

using Service::LinkOptions;
using Service::resolveSetup;
using Service::ScanSettings;
using Service::SetupError;

namespace {

// Builds the one-line JSON a scan prints. For "not_found" every setting is null. Any other outcome
// gets a record with address 60, 19200 baud, parity N, byteorder 0 and string byte order "1-0".
// The dd and stopbits arguments are spliced in unquoted, so each must already be a JSON literal: a
// quoted string, a number or null.
std::string scanJson(const std::string& outcome, const std::string& dd, const std::string& stopbits = "1") {
    if (outcome == "not_found")
        return "{\"outcome\":\"not_found\",\"candidates\":5928,\"device\":null,\"comport\":\"/dev/ttyUSB0\","
               "\"address\":null,\"baudrate\":null,\"parity\":null,\"stopbits\":null,\"byteorder\":null,"
               "\"string_byteorder\":null,\"dd\":null,\"message\":null}\n";
    return "{\"outcome\":\"" + outcome +
           "\",\"candidates\":307,\"device\":\"VS000000000060\",\"comport\":\"/dev/ttyUSB0\",\"address\":60,"
           "\"baudrate\":19200,\"parity\":\"N\",\"stopbits\":" +
           stopbits + ",\"byteorder\":0,\"string_byteorder\":\"1-0\",\"dd\":" + dd + ",\"message\":\"\"}\n";
}

// Returns the SetupError's message, or "taken" when resolveSetup accepts. Any other exception type
// escapes and fails the calling test.
std::string refusal(const std::optional<ScanSettings>& file, const LinkOptions& given) {
    try {
        resolveSetup(file, given);
    } catch (const SetupError& e) {
        return e.what();
    }
    return "taken";
}

}  // namespace

TEST(SensorAccess, AFoundScanIsEnoughAndExplicitOptionsWin) {
    const TempDir dir;
    dir.write("ModbusEngine.KRV-D1_V02.03.00.xml", "<DDEngine/>");
    // The scan ran in that folder and printed the DD's name relative to it.
    const auto s =
        Service::parseScanSettings(scanJson("found", "\"ModbusEngine.KRV-D1_V02.03.00.xml\""), dir.path());
    // With no explicit options every setting comes from the scan. The relative DD name is placed
    // in the folder passed to parseScanSettings, so dd becomes dir / name.
    const auto setup = resolveSetup(s, {});
    EXPECT_EQ(setup.port, "/dev/ttyUSB0");
    EXPECT_EQ(setup.address, 60);
    EXPECT_EQ(setup.baud, 19200);
    EXPECT_EQ(setup.parity, "N");
    EXPECT_EQ(setup.stopbits, 1);
    EXPECT_EQ(setup.byteorder, 0);
    EXPECT_EQ(setup.dd, dir.path() / "ModbusEngine.KRV-D1_V02.03.00.xml");

    // Only port, address and byteorder are given. The baud check below shows that options left
    // unset still fall back to the scan.
    LinkOptions given;
    given.port = "/dev/ttyUSB1";
    given.address = 7;
    given.byteorder = 2;
    const auto over = resolveSetup(s, given);
    EXPECT_EQ(over.port, "/dev/ttyUSB1");
    EXPECT_EQ(over.address, 7);
    EXPECT_EQ(over.byteorder, 2);
    EXPECT_EQ(over.baud, 19200);
}

// A scan made elsewhere names a DD path that is not here: the DD beside the
// settings file, by its file name, is taken; when there is none either, the
// message names every place it was looked for.
TEST(SensorAccess, TheScansDDIsLookedForBesideTheSettingsFileByItsName) {
    const TempDir dir;
    // The "gone" folder is never created, so this recorded DD path cannot exist.
    const std::string elsewhere = (dir.path() / "gone" / "ModbusEngine.KRV-D1_V02.03.00.xml").string();
    // dump() quotes and escapes the path, so a Windows path with backslashes stays valid JSON.
    const std::string json = scanJson("found", nlohmann::json(elsewhere).dump());
    try {
        resolveSetup(Service::parseScanSettings(json, dir.path()), {});
        ADD_FAILURE() << "a missing DD was taken";
    } catch (const SetupError& e) {
        const std::string what = e.what();
        // The message gives the recorded path first, followed by ", ", then the place beside the
        // settings file.
        EXPECT_NE(what.find("looked for as " + elsewhere + ", "), std::string::npos) << what;
        EXPECT_NE(what.find((dir.path() / "ModbusEngine.KRV-D1_V02.03.00.xml").string()), std::string::npos)
            << what;
    }
    // Once the file exists beside the settings folder, the same JSON is accepted. serialNumber is
    // taken from the scan's "device" field.
    dir.write("ModbusEngine.KRV-D1_V02.03.00.xml", "<DDEngine/>");
    const auto setup = resolveSetup(Service::parseScanSettings(json, dir.path()), {});
    EXPECT_EQ(setup.dd, dir.path() / "ModbusEngine.KRV-D1_V02.03.00.xml");
    EXPECT_EQ(setup.serialNumber, std::optional<std::string>("VS000000000060"));
}

TEST(SensorAccess, WhatAScanDidNotSettleMustBeGiven) {
    const TempDir dir;
    const std::string dd = dir.write("x.xml", "<DDEngine/>");
    // This is a no_dd scan: dd is null and stopbits is a text rather than a number.
    const auto noDD = Service::parseScanSettings(scanJson("no_dd", "null", "\"N/A (DD fehlt)\""), dir.path());
    EXPECT_EQ(
        refusal(noDD, {}),
        "the settings file records a scan that found no DD, so stop bits and numeric byte order are not "
        "known: give --stopbits, --byteorder and --dd");
    // These three options are exactly what the no_dd message asks for. Port, address, baud and
    // parity still come from the scan.
    LinkOptions pieces;
    pieces.dd = dd;
    pieces.stopbits = 1;
    pieces.byteorder = 3;
    EXPECT_EQ(refusal(noDD, pieces), "taken");

    const auto notFound = Service::parseScanSettings(scanJson("not_found", "null"), dir.path());
    // Even with those pieces, a scan that found no sensor still lacks address, baud and parity.
    // The port is recorded, so it is not demanded.
    EXPECT_EQ(refusal(notFound, pieces),
              "the settings file records a scan that found no sensor: give --address, --baud and --parity");

    // Framing not determined.
    const auto noStop = Service::parseScanSettings(
        scanJson("found", nlohmann::json(dd).dump(), "\"Not valid!\""), dir.path());
    // Only the one undetermined setting is named in the message.
    EXPECT_EQ(refusal(noStop, {}), "the settings file does not settle every setting: give --stopbits");

    // Without a settings file, the message names the four link settings. pieces already supplies
    // dd, stopbits and byteorder.
    EXPECT_EQ(refusal(std::nullopt, pieces),
              "no --settings FILE from a scan: give --port, --address, --baud and --parity");

    // Every setting is now given, but the DD path does not exist, so the refusal names that path.
    LinkOptions all = pieces;
    all.port = "P";
    all.address = 1;
    all.baud = 9600;
    all.parity = "E";
    all.dd = dir.path() / "gone.xml";
    EXPECT_EQ(refusal(std::nullopt, all),
              "the DD file " + (dir.path() / "gone.xml").string() + " is not there");

    // A JSON object without "outcome" is refused. Truncated JSON is refused too, and both failures
    // surface as SetupError.
    EXPECT_THROW(Service::parseScanSettings("{\"kind\":\"devicescanner sensor backup\"}", dir.path()),
                 SetupError);
    EXPECT_THROW(Service::parseScanSettings("{\"outcome\":", dir.path()), SetupError);
}

// A number beyond its range is refused by its key, never wrapped into it:
// 4294967305 (2^32 + 9) must not become address 9.
TEST(SensorAccess, NumbersOutOfTheirRangeAreRefusedByKey) {
    const TempDir dir;
    // good has a null dd. parseScanSettings accepts that, so only the replaced key can cause a
    // refusal.
    const std::string good = scanJson("found", "null");
    const struct {
        const char* from;
        const char* to;
        const char* complaint;
    } cases[] = {
        {"\"address\":60", "\"address\":4294967305",
         "the settings file's \"address\" is 4294967305, outside 1 to 247"},
        {"\"address\":60", "\"address\":0", "the settings file's \"address\" is 0, outside 1 to 247"},
        {"\"address\":60", "\"address\":-4294967287",
         "the settings file's \"address\" is -4294967287, outside 1 to 247"},
        {"\"address\":60", "\"address\":18446744073709551615",
         "the settings file's \"address\" is 18446744073709551615, outside 1 to 247"},
        {"\"baudrate\":19200", "\"baudrate\":4294986496",
         "the settings file's \"baudrate\" is 4294986496, outside 1 to 2147483647"},
        {"\"stopbits\":1", "\"stopbits\":4294967297",
         "the settings file's \"stopbits\" is 4294967297, outside 1 to 2"},
        {"\"byteorder\":0", "\"byteorder\":4294967296",
         "the settings file's \"byteorder\" is 4294967296, outside 0 to 3"},
        {"\"address\":60", "\"address\":1e3", "the settings file's \"address\" is no whole number"},
    };
    for (const auto& c : cases) {
        std::string json = good;
        ASSERT_NE(json.find(c.from), std::string::npos) << c.from;
        // Only the first occurrence is replaced; the ASSERT above guarantees that it is present.
        json.replace(json.find(c.from), std::string(c.from).size(), c.to);
        try {
            Service::parseScanSettings(json, dir.path());
            ADD_FAILURE() << c.to << " was taken";
        } catch (const SetupError& e) {
            // 1e3 gets "no whole number" rather than a range complaint, so the whole-number check
            // comes before the range check.
            EXPECT_EQ(std::string(e.what()), c.complaint) << c.to;
        }
    }
    // "\"address\":60" is 12 characters long, so the address becomes 247, the top of its range.
    // stopbits 1 and byteorder 0 are already the bottoms of their ranges.
    const auto edges = Service::parseScanSettings(
        std::string(good).replace(good.find("\"address\":60"), 12, "\"address\":247"), dir.path());
    EXPECT_EQ(edges.link.address, 247);
    EXPECT_EQ(edges.link.stopbits, 1);
    EXPECT_EQ(edges.link.byteorder, 0);
}

// What Windows shells make of `scan ... --json > FILE`: PowerShell 5 writes
// UTF-16 with a byte-order mark, some editors save UTF-8 with one.
TEST(SensorAccess, SettingsFilesWithAByteOrderMarkReadTheSame) {
    const TempDir dir;
    const std::u16string wide =
        u"{\"outcome\":\"found\",\"comport\":\"COM12\",\"address\":7,\"baudrate\":19200,\"parity\":\"O\","
        u"\"stopbits\":1,\"byteorder\":1,\"device\":\"VS7\",\"dd\":\"Gerät-日本.xml\"}\r\n";
    const std::u8string utf8 =
        u8"{\"outcome\":\"found\",\"comport\":\"COM12\",\"address\":7,\"baudrate\":19200,\"parity\":\"O\","
        u8"\"stopbits\":1,\"byteorder\":1,\"device\":\"VS7\",\"dd\":\"Gerät-日本.xml\"}\r\n";
    // The UTF-16LE form is built by hand: the FF FE mark, then each code unit with its low byte
    // first. Every character here lies in the BMP, so each takes one unit and no surrogates occur.
    std::string utf16le = "\xFF\xFE";
    for (const char16_t unit : wide) {
        utf16le += static_cast<char>(unit & 0xFF);
        utf16le += static_cast<char>(unit >> 8);
    }
    // Three encodings: plain UTF-8, UTF-8 behind EF BB BF, and UTF-16LE with its mark.
    const std::string forms[] = {std::string(utf8.begin(), utf8.end()),
                                 "\xEF\xBB\xBF" + std::string(utf8.begin(), utf8.end()), utf16le};
    for (const auto& text : forms) {
        const auto s = Service::parseScanSettings(text, dir.path());
        EXPECT_EQ(s.outcome, "found");
        EXPECT_EQ(s.link.port, "COM12");
        EXPECT_EQ(s.link.address, 7);
        EXPECT_EQ(s.link.byteorder, 1);
        // The parsed link keeps the DD name as written. The first test shows resolveSetup is what
        // places it beside the settings folder.
        EXPECT_EQ(s.link.dd, Utf8Path::toPath("Gerät-日本.xml"));
    }
}
