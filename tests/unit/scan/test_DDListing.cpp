// The file side of DD matching with names outside ASCII: a folder whose
// files carry umlauts, CJK, Cyrillic and emoji lists as usual, with the names
// as UTF-8; a DD in a folder with such a name matches and verifies; and an
// odd entry (a name that is not UTF-8, a folder or a dangling link called
// *.xml) never ends the search early.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "LogCapture.h"
#include "ScanTestSupport.h"
#include "text/Utf8Path.h"
#include "scan/DDListing.h"
#include "scan/SupportFunctions.h"
#include "sensor/ClassDefinition.h"

using namespace scantest;
using SupportFunctions::MatchDDtoDevice;
namespace DDListing = SupportFunctions::DDListing;
namespace fs = std::filesystem;

namespace {

const std::string KRV_DD_NAME = "ModbusEngine.KRV-D1_V2.03.00.xml";

// Names as UTF-8 bytes (this source is UTF-8). The second sorts before the
// KRV DD; the fourth holds a character outside the Basic Multilingual Plane
// (U+1F4DF, a surrogate pair on Windows).
const std::vector<std::string> ODD_XML_NAMES{
    "Gerät-Übersicht.xml",
    "ModbusEngine.Gerät-日本_V1.00.00.xml",
    "Привет.xml",
    "sensor-\xF0\x9F\x93\x9F.xml",
};

void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write a test file");
}

// A folder below `parent` named by UTF-8 text, with the odd names, a file
// that is not XML and, when given, the matching DD in it.
std::string makeFolder(const TempDir& parent, const std::string& name, const std::string& dd = {}) {
    const fs::path folder = parent.path() / Utf8Path::toPath(name);
    fs::create_directory(folder);
    for (const auto& n : ODD_XML_NAMES) writeFile(folder / Utf8Path::toPath(n), "<not a DD/>");
    writeFile(folder / Utf8Path::toPath("Notizen-日本.txt"), "not XML");
    if (!dd.empty()) writeFile(folder / Utf8Path::toPath(KRV_DD_NAME), dd);
    return Utf8Path::toText(folder);
}

TEST(DDListingNames, FolderWithNonAsciiNamesListsThemAsUtf8) {
    const TempDir parent;
    const std::string folder = makeFolder(parent, "DDs-Größe-日本-Привет", "<DD/>");

    std::vector<std::string> bare = ODD_XML_NAMES;
    bare.push_back(KRV_DD_NAME);
    std::sort(bare.begin(), bare.end());

    const DDListing::Listing names = DDListing::listXml(folder, false);
    EXPECT_FALSE(names.error) << *names.error;
    EXPECT_EQ(names.paths, bare);

    // Full paths join the folder's UTF-8 text and the name, both unchanged;
    // a folder given without a trailing separator gets the platform's.
#ifdef _WIN32
    const std::string separator = "\\";
#else
    const std::string separator = "/";
#endif
    for (const auto& [given, joiner] :
         {std::pair{folder, separator}, std::pair{folder + "/", std::string()}}) {
        SCOPED_TRACE(given);
        const DDListing::Listing full = DDListing::listXml(given, true);
        EXPECT_FALSE(full.error) << *full.error;
        ASSERT_EQ(full.paths.size(), bare.size());
        for (std::size_t i = 0; i < bare.size(); ++i) {
            EXPECT_EQ(full.paths[i], given + joiner + bare[i]);
            EXPECT_TRUE(fs::is_regular_file(Utf8Path::toPath(full.paths[i]))) << full.paths[i];
        }
    }

    // The name parse keeps the UTF-8 bytes as they are.
    EXPECT_EQ(DDListing::parseType("ModbusEngine.Gerät-日本_V1.00.00.xml"), "Gerät-日本");
    EXPECT_EQ(DDListing::parseVersion("ModbusEngine.Gerät-日本_V1.00.00.xml"), "V1.00.00");
}

class DDMatchingNamesTest : public ::testing::Test {
protected:
    ProcessStateGuard restore;
    TempDir parent;
    Sensor sensor{"not yet defined", "not yet definded", 247};
    std::unique_ptr<SimPort> sim;
    std::unique_ptr<LogCapture> log;

    void SetUp() override {
        sim = std::make_unique<SimPort>(simAt(17, 19200, Modbus::Parity::Even), ddXml(krvNewParams()));
        sensor.Comport = sim->name;
        sensor.ConfigMB(17, 19200, "E", 1, 3, 0.04);
        sensor.QKNAME = "KRV-D1";
        sensor.QKVERSION = "V2.03.00";
        sensor.Device = "SN0000000000042";
        log = std::make_unique<LogCapture>();
    }
    void TearDown() override {
        log.reset();
        sim.reset();
    }
};

TEST_F(DDMatchingNamesTest, DDInANonAsciiFolderAmongNonAsciiNamesMatchesAndVerifies) {
    const std::string folder =
        makeFolder(parent, "Датчики-DDs-Größe-日本-\xF0\x9F\x93\x9F", ddXml(krvNewParams()));
    const std::string emptyWorkDir = makeFolder(parent, "leer-ä");
    fs::remove_all(Utf8Path::toPath(emptyWorkDir));
    const std::string expected = folder + "/" + KRV_DD_NAME;

    EXPECT_EQ(MatchDDtoDevice(sensor, {folder + "/", Utf8Path::toPath(emptyWorkDir)}), 0);

    EXPECT_EQ(sensor.DDLocation, expected);
    EXPECT_EQ(sensor.Float0Max, 1000.0);
    // Names before the DD in the listing are skipped or compared as usual.
    const std::string skipped =
        "Skipping incompatible DD file '" + folder + "/Gerät-Übersicht.xml': no \"Engine.\" in the file name";
    EXPECT_TRUE(containsInOrder(
        log->lines(),
        {"TEST1", "TEST2", "TEST7", skipped, "DeviceTypeName: Gerät-日本",
         "checked DD " + folder + "/ModbusEngine.Gerät-日本_V1.00.00.xml", "Matched DD " + expected,
         ">>> KRV Float0Max: 1000.0", ">>> SUCCESS: KRV >= V2.03.00 DD matched! " + expected}));
}

#ifndef _WIN32
// Odd entries that sort before the DD, in this order: a dangling link whose
// name matches once trimmed (it matches, cannot be read, fails verification,
// and the search goes on), a folder called *.xml (not listed), and a name
// that is not UTF-8 (Linux names are bytes; it lists as its bytes and fails
// the compare).
// Windows names are UTF-16 and cannot be made from such bytes.
TEST_F(DDMatchingNamesTest, OddEntriesNeverEndTheSearch) {
    const std::string folder = makeFolder(parent, "DDs-ä", ddXml(krvNewParams()));
    const fs::path f = Utf8Path::toPath(folder);
    const std::string notUtf8 = "ModbusEngine.A\xFF\xFE_V2.03.00.xml";
    const std::string dangling = "ModbusEngine. KRV-D1_V2.03.00.xml";
    writeFile(f / notUtf8, "<not a DD/>");
    fs::create_directory(f / "ModbusEngine.A-Ordner_V2.03.00.xml");
    fs::create_symlink(f / "nirgends", f / dangling);

    const DDListing::Listing listing = DDListing::listXml(folder, false);
    EXPECT_FALSE(listing.error) << *listing.error;
    const auto listed = [&](const std::string& name) {
        return std::count(listing.paths.begin(), listing.paths.end(), name);
    };
    EXPECT_EQ(listed(notUtf8), 1);
    EXPECT_EQ(listed(dangling), 1);
    EXPECT_EQ(listed("ModbusEngine.A-Ordner_V2.03.00.xml"), 0);

    EXPECT_EQ(MatchDDtoDevice(sensor, {folder, Utf8Path::toPath(folder)}), 0);
    EXPECT_EQ(sensor.DDLocation, folder + "/" + KRV_DD_NAME);
    EXPECT_TRUE(containsInOrder(
        log->lines(), {"Matched DD " + folder + "/" + dangling, "checked DD " + folder + "/" + notUtf8,
                       "Matched DD " + folder + "/" + KRV_DD_NAME}));
}
#endif

}  // namespace
