// The example DDs: built in byte for byte, shaped as the DD queries expect,
// and good enough that the real scan finds a virtual sensor through each of
// them and a backup/restore round trip works on it.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

#include "LogCapture.h"
#include "SimFixture.h"
#include "dd/QuarnNames.h"
#include "dd/XMLReadDD.h"
#include "link/Errors.h"
#include "scan/SupportFunctions.h"
#include "sensor/ClassDefinition.h"
#include "sim/Demo.h"
#include "sim/ExampleDDs.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// The five example DD file names. The source folder must hold exactly these.
const char* const KRV_NEW = "ModbusEngine.KRV-D1_V2.03.00.xml";
const char* const KRV_OLD = "ModbusEngine.KRV-D1_V2.01.00.xml";
const char* const PXT_NEW = "ModbusEngine.PXT-I1_V15.02.00.xml";
const char* const PXT_OLD = "ModbusEngine.PXT-I1_V15.01.00.xml";
const char* const OTHER = "ModbusEngine.MDX-4_V03.10.00.xml";

// A fresh folder holding the examples, which scans take for the working
// directory's DD files.
class DDFolder : public SimFixture {
protected:
    void SetUp() override {
        // Parameterized test names contain '/', which cannot appear in a folder name. The random
        // number makes a clash with a leftover folder unlikely.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_');
        folder_ =
            fs::temp_directory_path() / ("sim-dds-" + std::to_string(std::random_device{}()) + "-" + name);
        fs::create_directories(folder_);
        Sim::writeExampleDDs(folder_);
    }
    void TearDown() override {
        // The port is dropped first, then the example files are deleted.
        SimFixture::TearDown();
        fs::remove_all(folder_);
    }
    // Only the working directory is set; every other search folder keeps its default.
    SupportFunctions::DDSearchFolders folders() const {
        SupportFunctions::DDSearchFolders f;
        f.workingDir = folder_;
        return f;
    }

    fs::path folder_;
};

// Reads the whole file in binary, so the comparison is byte for byte.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool inCatalog(const auto& entries, const std::string& id) {
    return std::any_of(entries.begin(), entries.end(), [&](const auto& e) { return e.identifier == id; });
}

}  // namespace

// Each source file must be built in with identical bytes. The name set and the count together rule
// out missing or extra built-in DDs.
TEST(ExampleDDs, EmbeddedTextsAreTheSourceFiles) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(SIM_DD_SOURCE_DIR)) {
        const std::string name = entry.path().filename().string();
        names.insert(name);
        const auto text = Sim::exampleDD(name);
        ASSERT_TRUE(text) << name << " is not built in";
        EXPECT_EQ(std::string(*text), readFile(entry.path())) << name;
    }
    EXPECT_EQ(names, (std::set<std::string>{KRV_NEW, KRV_OLD, PXT_NEW, PXT_OLD, OTHER}));
    EXPECT_EQ(Sim::exampleDDs().size(), names.size());
}

// ---- Shape, as the system's own DD queries see it --------------------------

struct ShapeCase {
    const char* file;
    // Each key is a Quarn identifier in newer DDs and a parameter name in older ones.
    const char* serial;  // what the scan reads for each DD branch
    const char* float0;
    const char* framing;
    const char* rangeId;  // where it looks up Float0's Min and Max
    const char* catalog;  // "KRV", "PXT" or "" (identifiers of their own)
};

// Lets gtest print a case as its file name.
void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.file; }

class Shape : public DDFolder, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(Shape, ParametersAreCompleteAndNamedAsTheScanExpects) {
    const ShapeCase& c = GetParam();
    // setDDlocation is global state, and every XMLReadDD query below reads this file.
    XMLReadDD::setDDlocation((folder_ / c.file).string());
    const auto types = XMLReadDD::getAllTypes();
    const auto ids = XMLReadDD::getAllQuarnname();
    const auto levels = XMLReadDD::getAllWriteLevel();
    // There must be at least 20 parameters.
    EXPECT_GE(types.size(), 20u);
    // One ModbusOptions and one Properties per parameter: the backup pairs these lists.
    EXPECT_EQ(ids.size(), types.size());
    EXPECT_EQ(levels.size(), types.size());
    EXPECT_EQ(XMLReadDD::getAllMBaddresses().size(), types.size());

    std::set<std::string> seen;
    bool rawdata = false, readOnly = false, boundedFloat = false, choose = false;
    // Identifiers must be unique. The loop also tracks whether the DD has rawdata, a read-only
    // parameter (write level "false"), a float with Min and Max, and a choose with options.
    for (std::size_t i = 0; i < ids.size(); ++i) {
        ASSERT_TRUE(ids[i] && types[i]) << "parameter " << i;
        EXPECT_TRUE(seen.insert(*ids[i]).second) << *ids[i] << " twice";
        rawdata |= *types[i] == "rawdata";
        readOnly |= levels[i] == "false"s;
        if (*types[i] == "float")
            boundedFloat |=
                XMLReadDD::getParameterAttributeQuarn(*ids[i], "Properties"s, "Min").has_value() &&
                XMLReadDD::getParameterAttributeQuarn(*ids[i], "Properties"s, "Max").has_value();
        if (*types[i] == "choose") {
            const auto options = XMLReadDD::getChooseOptionsQuarn(*ids[i], "ChooseOptions", "Value");
            ASSERT_TRUE(options) << *ids[i];
            choose |= !options->empty();
        }
        const std::string id = *ids[i];
        if (std::string(c.catalog) == "KRV") {
            EXPECT_TRUE(inCatalog(QuarnNames::KRVQuarnNames::entries, id)) << id;
        } else if (std::string(c.catalog) == "PXT" && id.rfind("MB_", 0) != 0) {
            EXPECT_TRUE(inCatalog(QuarnNames::PXTQuarnNames::entries, id)) << id;
        }
    }
    // Every example must contain all four kinds of parameter.
    EXPECT_TRUE(rawdata && readOnly && boundedFloat && choose);

    // The three parameters the scan verifies, by identifier or else by name.
    for (const char* key : {c.serial, c.float0, c.framing}) {
        const auto address = XMLReadDD::getParameterAttributeQuarn(key, "ModbusOptions"s, "Address");
        EXPECT_TRUE(address || XMLReadDD::getParameterAttribute(key, "ModbusOptions"s, "Address")) << key;
    }
    EXPECT_TRUE(XMLReadDD::getParameterAttributeQuarn(c.rangeId, "Properties"s, "Min")) << c.rangeId;
    EXPECT_TRUE(XMLReadDD::getParameterAttributeQuarn(c.rangeId, "Properties"s, "Max")) << c.rangeId;
    // The serial number must sit at address 101. The chain tries the identifier, then the name,
    // then "", which fails.
    EXPECT_EQ(
        XMLReadDD::getParameterAttributeQuarn(c.serial, "ModbusOptions"s, "Address")
            .value_or(XMLReadDD::getParameterAttribute(c.serial, "ModbusOptions"s, "Address").value_or("")),
        "101");
}

INSTANTIATE_TEST_SUITE_P(
    Examples, Shape,
    ::testing::Values(ShapeCase{KRV_NEW, "MB_INFO_SERIALNUMBER", "MB_NATT_FLOAT0", "MB_CFG_PARITY",
                                "MB_NATT_FLOAT0", "KRV"},
                      ShapeCase{KRV_OLD, "Serial Number", "Float0", "Parity", "Float0", ""},
                      ShapeCase{PXT_NEW, "MB_INFO_SERIAL_NUMBER", "MB_NOTATTACHED_FLOAT0",
                                "MB_CONFIG_STOP_BITS", "Float0", "PXT"},
                      ShapeCase{PXT_OLD, "Serial Number", "Float0", "Stop Bits", "Float0", "PXT"},
                      ShapeCase{OTHER, "MB_INFO_SERIALNUMBER", "MB_NATT_FLOAT0", "MB_CFG_PARITY",
                                "MB_NATT_FLOAT0", "KRV"}),
    [](const auto& p) { return std::to_string(p.index); });

// ---- The real scan finds a virtual sensor through each example -------------

struct ScanCase {
    const char* name;
    const char* file;
    const char* type;
    // The sensor holds the version as given here; the expected fields follow.
    const char* version;  // as the sensor holds it
    int stringOrder, numericOrder;
    Modbus::LineSettings line;
    int address;
    // expected result
    const char* parity;
    int stopbits;
    const char* stringLabel;
};

class ScanThrough : public DDFolder, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(ScanThrough, FindsSettingsByteOrderAndFraming) {
    const ScanCase& c = GetParam();
    Sim::SensorSettings s;
    s.address = c.address;
    s.line = c.line;
    s.deviceType = c.type;
    s.firmwareVersion = c.version;
    s.serialNumber = "SN0000000007AA";
    s.stringOrder = c.stringOrder;
    s.numericOrder = c.numericOrder;
    const auto text = Sim::exampleDD(c.file);
    ASSERT_TRUE(text);
    // The temporary string lives until the call ends, so c_str stays valid during makeSensor.
    makeSensor(s, Sim::ClockMode::Instant, std::string(*text).c_str());

    LogCapture log;
    // The Sensor starts with no DD location; the scan picks the DD from the folders' files.
    Sensor scanned("", kPort, 1);
    scanned.Comport = kPort;
    SupportFunctions::findMBSettings(scanned, folders());

    // StopSearch 1 means the scan settled; the captured log is printed on failure.
    ASSERT_EQ(scanned.StopSearch.load(), 1) << log.text();
    EXPECT_EQ(fs::path(scanned.DDLocation).filename(), c.file) << log.text();
    EXPECT_EQ(scanned.Exceptionmessage.get(), "Verwendete DD: " + std::string(c.file) + "\n");
    EXPECT_EQ(scanned.Address, c.address);
    EXPECT_EQ(scanned.Baudrate, c.line.baudrate);
    EXPECT_EQ(scanned.Parity, c.parity);
    EXPECT_EQ(scanned.StopBits, StopBitsValue{c.stopbits});
    EXPECT_EQ(scanned.ByteOrder, c.numericOrder);
    EXPECT_EQ(scanned.QKNAME, c.type);
    // In these cases, string orders 3 and 0 are labelled "1-0", and orders 2 and 1 are labelled
    // "0-1".
    EXPECT_EQ(scanned.StringByteOrder, c.stringLabel);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, ScanThrough,
    ::testing::Values(
        ScanCase{"KrvNew",
                 KRV_NEW,
                 "KRV-D1",
                 "V2.03.00",
                 3,
                 1,
                 {19200, Modbus::Parity::Even, 1},
                 3,
                 "E",
                 1,
                 "1-0"},
        ScanCase{"KrvNewNoParityTwoStopBits",
                 KRV_NEW,
                 "KRV-D1",
                 "V2.03.00",
                 3,
                 0,
                 {19200, Modbus::Parity::None, 2},
                 2,
                 "N",
                 2,
                 "1-0"},
        ScanCase{
            "KrvOld", KRV_OLD, "KRV-D1", "V2.01.00", 3, 3, {19200, Modbus::Parity::Odd, 1}, 1, "O", 1, "1-0"},
        ScanCase{"PxtNewSwapped",
                 PXT_NEW,
                 "PXT-I1",
                 "15.02.00",
                 2,
                 2,
                 {19200, Modbus::Parity::Even, 2},
                 5,
                 "E",
                 2,
                 "0-1"},
        ScanCase{"PxtNewReversed",
                 PXT_NEW,
                 "PXT-I1",
                 "15.02.00",
                 1,
                 1,
                 {19200, Modbus::Parity::Even, 1},
                 1,
                 "E",
                 1,
                 "0-1"},
        ScanCase{"PxtNewRegistersExchanged",
                 PXT_NEW,
                 "PXT-I1",
                 "15.02.00",
                 0,
                 3,
                 {19200, Modbus::Parity::Even, 1},
                 1,
                 "E",
                 1,
                 "1-0"},
        ScanCase{"PxtOld",
                 PXT_OLD,
                 "PXT-I1",
                 "15.01.00",
                 3,
                 0,
                 {19200, Modbus::Parity::Even, 2},
                 1,
                 "E",
                 2,
                 "1-0"},
        ScanCase{
            "Other", OTHER, "MDX-4", "03.10.00", 3, 3, {19200, Modbus::Parity::None, 1}, 1, "N", 1, "1-0"}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- Backup and restore against the model ----------------------------------

class RoundTrip : public DDFolder, public ::testing::WithParamInterface<const char*> {};

// Picks the first writable float with Min and Max, and the first read-only one.
TEST_P(RoundTrip, RestoreWritesBackWritableParametersOnly) {
    const auto text = Sim::exampleDD(GetParam());
    ASSERT_TRUE(text);
    makeSensor({}, Sim::ClockMode::Instant, std::string(*text).c_str());
    // One writable float and one read-only one, from the DD itself.
    std::string writable, readOnly;
    for (const auto& p : sensor->parameters()) {
        if (p.type != "float" || !p.min || !p.max) continue;
        std::string& pick = p.writable ? writable : readOnly;
        if (pick.empty()) pick = p.identifier;
    }
    ASSERT_FALSE(writable.empty());
    ASSERT_FALSE(readOnly.empty());

    LogCapture log;
    Sensor dev((folder_ / GetParam()).string(), kPort, 1);
    // Address 1, 19200 baud, even parity and one stop bit, which the default sensor answers to.
    // Byte order 3 and a 40 ms timeout.
    dev.ConfigMB(1, 19200, "E", 1, 3, 0.04);
    dev.CreateBackup();
    // Success is judged by the log line the backup writes.
    ASSERT_NE(log.text().find("Backup successfully created"), std::string::npos) << log.text();

    const ParamValue writableBefore = sensor->value(writable);
    const ParamValue readOnlyBefore = sensor->value(readOnly);
    // Both values are moved by 0.5 on the model. The restore must undo only the writable one.
    sensor->setValue(writable, std::get<double>(writableBefore) + 0.5);
    sensor->setValue(readOnly, std::get<double>(readOnlyBefore) + 0.5);
    dev.LoadBackup();

    EXPECT_EQ(sensor->value(writable), writableBefore);
    EXPECT_NE(sensor->value(readOnly), readOnlyBefore);
}

INSTANTIATE_TEST_SUITE_P(Examples, RoundTrip, ::testing::Values(KRV_NEW, KRV_OLD, PXT_NEW, PXT_OLD, OTHER),
                         [](const auto& p) { return std::to_string(p.index); });

// ---- The demo --------------------------------------------------------------

TEST(Demo, RegistersItsSensorAndWritesAFolderOfExamples) {
    const fs::path previous = fs::current_path();
    // The demo is started with one access code, 52817, for the level "Service".
    const Sim::DemoSession demo = Sim::startDemo({{"Service", 52817}});
    EXPECT_EQ(fs::current_path(), previous);  // the program passes the folder on
    for (const auto& dd : Sim::exampleDDs())
        EXPECT_TRUE(fs::exists(demo.ddFolder / std::string(dd.fileName)));

    // The demo port must be listed first.
    const auto ports = Modbus::getComport();
    ASSERT_FALSE(ports.empty());
    EXPECT_EQ(ports.front(), Sim::DEMO_PORT);

    // The identity and the framing setting that the scan will read there.
    const auto s = demo.sensor->settings();
    // Byte order 3 for reading texts. The name is 16 bytes at 7262, and the version 8 bytes at
    // 7276.
    Modbus::Config(Sim::DEMO_PORT, s.address, s.line.baudrate, "N", 1, 3, 0.1);
    const auto name = std::get<std::string>(Modbus::Read("string", 7262, 16));
    const auto version = std::get<std::string>(Modbus::Read("string", 7276, 8));
    EXPECT_EQ(name.substr(0, 6), "KRV-D1");
    // The DD's file name is built from the first six characters of the name and the version read.
    EXPECT_TRUE(fs::exists(demo.ddFolder / ("ModbusEngine." + name.substr(0, 6) + "_" + version + ".xml")));
    EXPECT_EQ(std::get<std::int64_t>(demo.sensor->value("MB_CFG_PARITY")), 0);  // no parity, 2 stop bits

    // The access levels of the codes it was given: Density Offset (Service)
    // waits for the Service code.
    Modbus::Config(Sim::DEMO_PORT, s.address, s.line.baudrate, "N", 1, 0, 0.1);
    // Returns 0 when the write is taken, or else the device's exception code.
    const auto writeOffset = [] {
        try {
            Modbus::Write("float", 242, 0, 2.5);
            return 0;
        } catch (const Modbus::DeviceExceptionError& e) {
            return e.code;
        }
    };
    // Before the code is written the device answers with exception 1. Writing 52817 to 260 raises
    // the level read at 124 to 1, after which the write is taken.
    EXPECT_EQ(writeOffset(), 1);
    Modbus::Write("uint32", 260, 0, std::int64_t{52817});
    EXPECT_EQ(std::get<std::int64_t>(Modbus::Read("choose", 124, 0)), 1);  // Service
    EXPECT_EQ(writeOffset(), 0);

    // This plain TEST has no fixture, so it closes the connections, unregisters the demo port and
    // removes the folder itself.
    Modbus::closeAllConnections();
    Modbus::unregisterVirtualPort(Sim::DEMO_PORT);
    fs::remove_all(demo.ddFolder);
}
