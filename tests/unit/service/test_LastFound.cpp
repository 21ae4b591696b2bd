// The settings found last on each port, and a saved scan's settings, as the
// candidates a scan tries before its sweep.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "SensorTestSupport.h"
#include "TempDir.h"
#include "scan/ScanResult.h"
#include "service/LastFound.h"
#include "service/SensorAccess.h"

using namespace Service;

namespace {

// Tests the per-port store of last-found link settings and the reading of a saved scan into
// candidate settings. rememberFound records a Found result in a JSON file keyed by port.
// lastFoundOn reads one port's entry back as a candidate with address, baud (rate and timeout) and
// parity, and throws std::runtime_error on a malformed entry. knownSettingsOf turns a saved scan
// file into a list of candidates or throws SetupError, and lastFoundPath chooses the file's place
// from environment variables. The helpers build a Found result and overwrite a file with planted
// text.
SupportFunctions::ScanResult found(const std::string& port, int address, int baud, const std::string& parity) {
    SupportFunctions::ScanResult r;
    r.outcome = SupportFunctions::ScanOutcome::Found;
    r.comport = port;
    r.device = "GT000000000237";
    r.address = address;
    r.baudrate = baud;
    r.parity = parity;
    return r;
}

void write(const std::filesystem::path& file, const std::string& text) {
    // The temporary stream is flushed and closed at the end of the statement, so the read that
    // follows sees the whole text; binary mode keeps the bytes without newline translation.
    std::ofstream(file, std::ios::binary) << text;
}

}  // namespace

TEST(LastFound, EachPortKeepsTheSettingsFoundLastOnIt) {
    TempDir dir;
    // Neither the file nor its config folder has been written yet; the reads after the first
    // rememberFound show that it lays both down.
    const auto file = dir.path() / "config" / "last-found.json";
    EXPECT_FALSE(lastFoundOn(file, "/dev/ttyUSB0"));  // no file yet: nothing known

    rememberFound(file, found("/dev/ttyUSB0", 17, 9600, "E"));
    rememberFound(file, found("COM5", 247, 1200, "O"));
    rememberFound(file, found("/dev/ttyUSB0", 3, 115200, "N"));  // replaces the port's earlier find
    // A default ScanResult with only a port set is not a Found outcome, so rememberFound must
    // leave the COM5 entry made above untouched.
    SupportFunctions::ScanResult none;
    none.comport = "COM5";
    rememberFound(file, none);  // nothing found: nothing forgotten

    // Expect the latest find for this port (address 3, 115200, N): the second rememberFound
    // replaced the first rather than adding to it.
    const auto usb = lastFoundOn(file, "/dev/ttyUSB0");
    ASSERT_TRUE(usb);
    EXPECT_EQ(usb->address, 3);
    EXPECT_EQ(usb->baud.baudrate, 115200);
    // Compared exactly, not within a tolerance, so the stored candidate must carry the very
    // timeout the sweep uses for 115200.
    EXPECT_EQ(usb->baud.timeout, 0.017);  // the sweep's own timeout for the rate
    // Parity is a C string, so STREQ compares its characters, not the pointer.
    EXPECT_STREQ(usb->parity, "N");
    const auto com = lastFoundOn(file, "COM5");
    ASSERT_TRUE(com);
    EXPECT_EQ(com->address, 247);
    // A port never remembered gives an empty result, not an exception.
    EXPECT_FALSE(lastFoundOn(file, "COM6"));

    // A damaged file is said to be one by the reader, and replaced by the next find.
    write(file, "{\"format\":1,\"ports\":{\"COM5\":{\"address\":\"x\"}}}");
    // An address held as a JSON string instead of a number is refused.
    EXPECT_THROW(lastFoundOn(file, "COM5"), std::runtime_error);
    write(file, "{\"format\":1,\"ports\":{\"COM5\":{\"address\":5,\"baudrate\":300,\"parity\":\"E\"}}}");
    // Every field has the right type, but 300 is not a rate the sweep tries, so the entry is still
    // refused.
    EXPECT_THROW(lastFoundOn(file, "COM5"), std::runtime_error);  // no baud rate of the sweep
    write(file, "not json");
    EXPECT_THROW(lastFoundOn(file, "COM5"), std::runtime_error);
    // Numbers beyond an int are refused, never wrapped onto a candidate
    // (4294967305 is 2^32 + 9, 4294986496 is 2^32 + 19200).
    for (const char* entry : {R"({"address":4294967305,"baudrate":19200,"parity":"E"})",
                              R"({"address":9,"baudrate":4294986496,"parity":"E"})",
                              R"({"address":-4294967287,"baudrate":19200,"parity":"E"})"}) {
        // Each entry sits under COM5 in an otherwise valid file, so the out-of-range number is the
        // only thing left to refuse.
        write(file, std::string("{\"format\":1,\"ports\":{\"COM5\":") + entry + "}}");
        try {
            lastFoundOn(file, "COM5");
            // Reaching here means the number was taken, possibly wrapped; ADD_FAILURE records it
            // and lets the loop go on to the remaining entries.
            ADD_FAILURE() << entry << " was taken";
        } catch (const std::runtime_error& e) {
            // The message must begin with the file's path and the port's entry; only the text up
            // to the quote that opens the field's name is pinned.
            EXPECT_NE(std::string(e.what()).find(file.string() + ": the entry of COM5 has \""),
                      std::string::npos)
                << e.what();
        }
    }
    // After all the damaged contents, a new find still succeeds and replaces the unreadable file
    // instead of throwing.
    rememberFound(file, found("COM5", 9, 19200, "E"));
    EXPECT_EQ(lastFoundOn(file, "COM5")->address, 9);
}

TEST(LastFound, ASavedScanGivesItsSettingsOrIsRefused) {
    TempDir dir;
    const auto scan = dir.path() / "scan.json";
    // A single-device scan with outcome found: its address, baudrate and parity make the one
    // candidate; the other fields are present but not checked.
    write(scan,
          R"({"outcome":"found","candidates":300,"device":"GT1","comport":"COM5","address":42,"baudrate":38400,)"
          R"("parity":"O","stopbits":1,"byteorder":3,"string_byteorder":"1-0","dd":null,"message":""})");
    const auto known = knownSettingsOf(scan);
    ASSERT_EQ(known.size(), 1u);
    EXPECT_EQ(known[0].address, 42);
    EXPECT_EQ(known[0].baud.baudrate, 38400);
    EXPECT_STREQ(known[0].parity, "O");

    // A sweep of the whole bus: each device it lists, in its order.
    write(scan,
          R"({"outcome":"found","candidates":5928,"comport":"COM5","message":null,"devices":[)"
          R"({"outcome":"found","candidates":3,"device":"GT1","comport":"COM5","address":3,"baudrate":19200,)"
          R"("parity":"E","stopbits":1,"byteorder":3,"string_byteorder":"1-0","dd":null,"message":""},)"
          R"({"outcome":"no_dd","candidates":900,"device":"GT2","comport":"COM5","address":12,"baudrate":9600,)"
          R"j("parity":"N","stopbits":"N/A (DD fehlt)","byteorder":3,"string_byteorder":"1-0","dd":null,"message":""}],)j"
          R"("conflicts":[]})");
    // The top level of a bus sweep has no address of its own; each entry of devices gives one
    // candidate, in listed order, and the no_dd device with a text for stopbits still counts
    // because its address, rate and parity are usable.
    const auto bus = knownSettingsOf(scan);
    ASSERT_EQ(bus.size(), 2u);
    EXPECT_EQ(bus[0].address, 3);
    EXPECT_EQ(bus[1].address, 12);
    EXPECT_EQ(bus[1].baud.baudrate, 9600);
    EXPECT_STREQ(bus[1].parity, "N");
    write(scan, R"({"outcome":"stopped","candidates":5928,"comport":"COM5","message":null,"devices":[],)"
                R"("conflicts":[]})");
    // A stopped sweep that lists no device gives no settings, which is an error rather than an
    // empty list.
    EXPECT_THROW(knownSettingsOf(scan), SetupError);

    write(scan, R"({"outcome":"not_found","candidates":5928,"device":null,"comport":"COM5","address":null,)"
                R"("baudrate":null,"parity":null,"stopbits":null,"byteorder":null,"string_byteorder":null,)"
                R"("dd":null,"message":null})");
    // A not_found scan with every setting null is refused too.
    EXPECT_THROW(knownSettingsOf(scan), SetupError);
    // A scan file that does not exist is likewise a SetupError.
    EXPECT_THROW(knownSettingsOf(dir.path() / "missing.json"), SetupError);
}

TEST(LastFound, TheFileIsInTheUsersConfigurationFolderUnlessNamed) {
    using sensortest::ScopedEnv;
    const ScopedEnv named("DEVICESCANNER_LAST_FOUND", "/some/where/found.json");
    // When set, the variable is used as the path exactly as given, with no folder or file name
    // added.
    EXPECT_EQ(lastFoundPath(), std::filesystem::path("/some/where/found.json"));
#ifdef _WIN32
    // Unsetting the override lets the platform folder decide.
    const ScopedEnv unset("DEVICESCANNER_LAST_FOUND", std::nullopt);
    const ScopedEnv roaming("APPDATA", "C:\\Users\\J\\AppData\\Roaming");
    // On Windows the file goes under APPDATA, in a devicescanner folder.
    EXPECT_EQ(lastFoundPath(), std::filesystem::path(L"C:\\Users\\J\\AppData\\Roaming\\devicescanner\\last-found.json"));
#else
    const ScopedEnv unset("DEVICESCANNER_LAST_FOUND", std::nullopt);
    const ScopedEnv home("HOME", "/home/j");
    {
        const ScopedEnv xdg("XDG_CONFIG_HOME", "/cfg");
        // XDG_CONFIG_HOME, when set, takes precedence over HOME.
        EXPECT_EQ(lastFoundPath(), std::filesystem::path("/cfg/devicescanner/last-found.json"));
    }
    const ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
    // With XDG_CONFIG_HOME unset explicitly, whatever the test environment held, the path falls
    // back to HOME/.config.
    EXPECT_EQ(lastFoundPath(), std::filesystem::path("/home/j/.config/devicescanner/last-found.json"));
#endif
}
