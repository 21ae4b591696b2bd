// The sensor commands against the in-process virtual sensor: backup, review,
// restore, read, write and the access levels, counting what goes on the line.

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "LogCapture.h"
#include "SensorTestSupport.h"
#include "cli/SensorCommands.h"
#include "service/BackupFile.h"
#include "service/Journal.h"
#include "service/ValueText.h"
#include "sim/ExampleDDs.h"

using namespace Cli;
using namespace Service;
using sensortest::ScopedEnv;
using Regs = std::vector<std::uint16_t>;

namespace {

// A DD with one parameter of each value type the commands handle: string, float, int32, uint32, a
// choose list, rawdata and uint16. It has two read-only values (WriteLevel "false"), an
// access-code parameter, the slave address limited to 1 to 247, and MB_NATT_FLOAT0, whose narrow
// range 0.12 to 0.14 holds the 0.13 the tests put there. There are 14 parameters in all: the
// backup counts 14, and the report reads 13 because the access code is withheld. TAG's Length 8
// takes four registers and RAW's 6 bytes take three.
constexpr const char* DD_XML = R"(<?xml version="1.0" encoding="UTF-8"?>
<DDEngine DeviceType="KRV-D1" FirmwareVersion="V2.03.00" Family="KRV">
  <DDEngineParameter Name="Serial Number" Type="string">
    <ModbusOptions QuarnName="SERIAL" Address="101"/><Properties Length="14" Size="14" WriteLevel="false"/>
  </DDEngineParameter>
  <DDEngineParameter Name="Tag" Type="string">
    <ModbusOptions QuarnName="TAG" Address="300"/><Properties Length="8" Size="8" WriteLevel="User"/>
  </DDEngineParameter>
  <DDEngineParameter Name="Gain" Type="float">
    <ModbusOptions QuarnName="GAIN" Address="310"/><Properties Min="0" Max="10" Unit="bar" WriteLevel="User"/>
  </DDEngineParameter>
  <DDEngineParameter Name="Unset" Type="float">
    <ModbusOptions QuarnName="UNSET" Address="312"/><Properties WriteLevel="User"/>
  </DDEngineParameter>
  <DDEngineParameter Name="Upper" Type="float">
    <ModbusOptions QuarnName="UPPER" Address="314"/><Properties WriteLevel="User"/>
  </DDEngineParameter>
  <DDEngineParameter Name="Lower" Type="float">
    <ModbusOptions QuarnName="LOWER" Address="316"/><Properties WriteLevel="User"/>
  </DDEngineParameter>
  <DDEngineParameter Name="Count" Type="int32">
    <ModbusOptions QuarnName="COUNT" Address="320"/><Properties Min="-1000" Max="1000" WriteLevel="User"/>
  </DDEngineParameter>
  <DDEngineParameter Name="Total" Type="uint32">
    <ModbusOptions QuarnName="TOTAL" Address="322"/><Properties WriteLevel="User"/>
  </DDEngineParameter>
  <DDEngineParameter Name="Mode" Type="choose">
    <ModbusOptions QuarnName="MODE" Address="324"/><Properties WriteLevel="User"/>
    <ChooseOptions><ChooseOption Name="Off" Value="0"/><ChooseOption Name="On" Value="1"/></ChooseOptions>
  </DDEngineParameter>
  <DDEngineParameter Name="Raw" Type="rawdata">
    <ModbusOptions QuarnName="RAW" Address="326"/><Properties Length="6" Size="6" WriteLevel="User"/>
  </DDEngineParameter>
  <DDEngineParameter Name="Live" Type="float">
    <ModbusOptions QuarnName="LIVE" Address="330"/><Properties Unit="degC" WriteLevel="false"/>
  </DDEngineParameter>
  <DDEngineParameter Name="Enter Access Code" Type="uint32">
    <ModbusOptions QuarnName="MB_CFG_ENTERACCESSCODE" Address="260"/><Properties WriteLevel="false"/>
  </DDEngineParameter>
  <DDEngineParameter Name="Modbus Address" Type="uint16">
    <ModbusOptions QuarnName="MB_CFG_MODBUSADDRESS" Address="350"/><Properties Min="1" Max="247" WriteLevel="Service"/>
  </DDEngineParameter>
  <DDEngineParameter Name="Float0" Type="float">
    <ModbusOptions QuarnName="MB_NATT_FLOAT0" Address="340"/><Properties Min="0.12" Max="0.14" WriteLevel="false"/>
  </DDEngineParameter>
</DDEngine>
)";

// Seven bytes, including a NUL, control bytes and bytes above 0x7F; the explicit length keeps the
// leading NUL from ending the string. It is one byte short of TAG's 8, so the register keeps a NUL
// after it.
const std::string ODD_TEXT("\x00\xFFZ\x01\x7F\x80 ", 7);

// Each test runs commands against the fixture's in-process sensor. DD_XML is loaded, every
// parameter starts at a known value, and the journal goes into the test's own temporary folder.
class CommandTest : public sensortest::SensorFixture {
protected:
    void SetUp() override {
        SensorFixture::SetUp();
        // The file name matters: the identity check refuses a name of another type or firmware
        // even when the content is this same DD.
        useDD(DD_XML, "ModbusEngine.KRV-D1_V2.03.00.xml");
        device->setValue("TAG", ODD_TEXT);
        device->setValue("GAIN", 2.5);
        // A NaN given by its bits (7FC00123), so that read can show them and comparisons can go by
        // bits.
        device->setValue("UNSET", std::bit_cast<float>(0x7FC00123u));
        // Upper and Lower hold the two infinities, which read shows as inf.
        device->setValue("UPPER", std::numeric_limits<double>::infinity());
        device->setValue("LOWER", -std::numeric_limits<double>::infinity());
        device->setValue("COUNT", std::int64_t{-17});
        // 4294967295 is the largest uint32, so the top of the range has to round-trip.
        device->setValue("TOTAL", std::int64_t{4294967295LL});
        device->setValue("MODE", std::int64_t{1});
        device->setValue("RAW", Regs{0, 0xFFFF, 0x1234});
        device->setValue("LIVE", 21.5);
        device->setValue("MB_NATT_FLOAT0", 0.13);
        // The address parameter holds the fixture's own ADDRESS (17, as the restore output shows),
        // so a backup's link address is the one the sensor answers at.
        device->setValue("MB_CFG_MODBUSADDRESS", std::int64_t{ADDRESS});
        file = folder_.path() / "backup.json";
        journalFile = folder_.path() / "journal" / "journal.jsonl";
        // The variable points the journal into the temporary folder for the fixture's lifetime. It
        // is held by pointer because the path is only known here, and it is released when the
        // fixture goes.
        journalEnv_ = std::make_unique<ScopedEnv>("DEVICESCANNER_JOURNAL", journalFile.string());
    }

    // What write and restore journalled, as "PARAMETER old -> new outcome (operation)".
    std::vector<std::string> journalLines() const {
        // An empty serial reads the entries of every device; a skipped line would mean a malformed
        // journal, so none is allowed.
        const JournalRead read = readJournal(journalFile, "");
        EXPECT_EQ(read.skipped, 0u);
        std::vector<std::string> shown;
        for (const auto& e : read.entries) {
            EXPECT_EQ(e.device, "VS000000000001");
            // An entry with no old value shows "?", as happens when the value could not be read
            // before the write.
            shown.push_back(e.parameter + " " + (e.oldValue ? displayValue(*e.oldValue) : std::string("?")) +
                          " -> " + displayValue(e.newValue) + " " + e.outcome + " (" + e.operation + ")");
        }
        return shown;
    }

    // Every request of either kind; an unchanged count proves that a command sent nothing.
    std::uint64_t requests() const { return reads() + writes(); }

    // Runs a command; keeps its output and complaints.
    template <typename F>
    int run(F&& command) {
        // Both streams are emptied first, so each check sees only the output of the command just
        // run.
        out.str({});
        err.str({});
        return command(*sensor, out, err);
    }

    int backup(bool force = false) {
        return run([&](Sensor& s, std::ostream& o, std::ostream& e) {
            // Options in field order: the file, then force, which replaces an existing file.
            return backupSensor(s, {file, force}, o, e);
        });
    }
    int review(bool json = false, bool other = false) {
        return run([&](Sensor& s, std::ostream& o, std::ostream& e) {
            // The second field, set only in direct calls, leaves read-only values out of the
            // comparison. json selects JSON output, and other accepts a backup that is not the
            // connected sensor's own (another serial or another DD).
            return reviewBackup(s, {file, false, json, other}, o, e);
        });
    }
    int restore(bool yes, bool other = false, bool linkSettings = false) {
        return run([&](Sensor& s, std::ostream& o, std::ostream& e) {
            // yes writes, other clones a backup of another sensor of the same type, and
            // linkSettings includes the address and line settings.
            return restoreBackup(s, {file, yes, other, linkSettings}, o, e);
        });
    }

    std::string fileText() const {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void writeFile(const std::string& text) const {
        std::ofstream o(file, std::ios::binary | std::ios::trunc);
        o << text;
    }
    void replaceInFile(const std::string& from, const std::string& to) const {
        std::string t = fileText();
        const auto at = t.find(from);
        // An ASSERT inside a void helper only returns from the helper: the file stays untouched
        // and the test is marked failed.
        ASSERT_NE(at, std::string::npos) << from;
        writeFile(t.replace(at, from.size(), to));
    }

    std::filesystem::path file;
    std::filesystem::path journalFile;
    std::ostringstream out, err;
    LogCapture log;

private:
    std::unique_ptr<ScopedEnv> journalEnv_;
};

// The identifiers of the JSON "differences" array, in the order the command lists them.
std::vector<std::string> differenceIds(const std::string& json) {
    std::vector<std::string> ids;
    const auto doc = nlohmann::json::parse(json);
    for (const auto& d : doc["differences"]) ids.push_back(d["identifier"]);
    return ids;
}

}  // namespace

TEST_F(CommandTest, BackupChangeTwoReviewRestoreReviewEmpty) {
    ASSERT_EQ(backup(), EXIT_OK) << err.str();
    // The header counts the DD's 14 parameters and names the serial, type and firmware; taking a
    // backup only reads, so no write goes out.
    EXPECT_NE(
        out.str().find("Backup of 14 parameters of sensor \"VS000000000001\" (\"KRV-D1\" \"V2.03.00\")"),
        std::string::npos)
        << out.str();
    EXPECT_EQ(writes(), 0u);

    // Someone changes two parameters, and the live value moves on.
    device->setValue("TAG", std::string("PUMP-2"));
    device->setValue("GAIN", 7.25);
    device->setValue("LIVE", 22.0);

    EXPECT_EQ(review(true), EXIT_DIFFERENCES) << err.str();
    // Read-only values are compared by default, so review lists the live value along with the
    // changed TAG and GAIN, all in DD order.
    EXPECT_EQ(differenceIds(out.str()), (std::vector<std::string>{"TAG", "GAIN", "LIVE"}));
    EXPECT_EQ(run([&](Sensor& s, std::ostream& o, std::ostream& e) {
                  return reviewBackup(s, {file, true, true, false}, o, e);
              }),
              EXIT_DIFFERENCES);
    // Leaving read-only values out drops LIVE.
    EXPECT_EQ(differenceIds(out.str()), (std::vector<std::string>{"TAG", "GAIN"}));
    const auto diff = nlohmann::json::parse(out.str())["differences"];
    // diff[1] is GAIN. diff[0] is TAG, whose backup value is ODD_TEXT plus the NUL of its last
    // register: 8 bytes, 10 in JSON, because each of its two bytes above 0x7F takes two.
    EXPECT_EQ(diff[1]["backup"], 2.5);
    EXPECT_EQ(diff[1]["sensor"], 7.25);
    // The register bytes in their Latin-1 reading.
    EXPECT_EQ(diff[0]["backup"], std::string("\0\xC3\xBFZ\x01\x7F\xC2\x80 \0", 10));

    EXPECT_EQ(review(), EXIT_DIFFERENCES);
    // Each column is padded to its widest entry. Strings are quoted, with \0 and \xNN escapes for
    // control bytes and 0x80. The sensor's "PUMP-2" shows the two NULs that fill its 8 bytes, and
    // floats keep a ".0" (22.0).
    EXPECT_EQ(out.str(),
              "Identifier  Name  Backup                 Sensor\n"
              "TAG         Tag   \"\\0\xC3\xBFZ\\x01\\x7F\\x80 \\0\"  \"PUMP-2\\0\\0\"\n"
              "GAIN        Gain  2.5                    7.25\n"
              "LIVE        Live  21.5                   22.0\n");

    // Without --yes: shown, nothing written.
    const auto writesBefore = writes();
    // Without --yes, restore counts only what it would write: TAG and GAIN, 2, not the read-only
    // LIVE.
    EXPECT_EQ(restore(false), EXIT_DIFFERENCES) << err.str();
    EXPECT_EQ(writes(), writesBefore);
    EXPECT_NE(out.str().find("Nothing written; --yes writes these 2 parameters"), std::string::npos)
        << out.str();

    EXPECT_EQ(restore(true), EXIT_OK) << err.str();
    // One write request per parameter, however many registers it spans.
    EXPECT_EQ(writes() - writesBefore, 2u);
    EXPECT_NE(out.str().find("Written TAG: \"\\0\xC3\xBFZ\\x01\\x7F\\x80 \\0\"\nWritten GAIN: 2.5\n"),
              std::string::npos)
        << out.str();
    EXPECT_EQ(device->value("GAIN"), ParamValue{2.5});

    // After the restore only LIVE still differs, and it is read-only, so a review that skips
    // read-only values finds nothing.
    EXPECT_EQ(run([&](Sensor& s, std::ostream& o, std::ostream& e) {
                  return reviewBackup(s, {file, true, false, false}, o, e);
              }),
              EXIT_OK);
    EXPECT_EQ(out.str(), "No difference: the sensor holds every value of the backup\n");
}

TEST_F(CommandTest, EveryValueTypeRoundTripsThroughTheFileAndRestoresNothing) {
    ASSERT_EQ(backup(), EXIT_OK) << err.str();
    // Parameters come back in DD order: index 1 is TAG and index 9 is RAW.
    const Backup b = readBackupFile(file);
    ASSERT_EQ(b.parameters.size(), 14u);
    // The file holds floats as doubles, so they are compared through their float bits. Strings are
    // left to the check below, because the file holds the padded register bytes.
    for (const auto& p : b.parameters) {
        const ParamValue onSensor = device->value(p.identifier);
        if (p.identifier == "MB_CFG_ENTERACCESSCODE") {
            // The access code's value is never stored; the entry is marked withheld instead.
            EXPECT_TRUE(p.withheld);
        } else if (p.type == "float") {
            EXPECT_EQ(std::bit_cast<std::uint32_t>(static_cast<float>(std::get<double>(p.value))),
                      std::bit_cast<std::uint32_t>(static_cast<float>(std::get<double>(onSensor))))
                << p.identifier;
        } else if (p.type != "string") {
            EXPECT_EQ(p.value, onSensor) << p.identifier;
        }
    }
    EXPECT_EQ(b.parameters[1].value, ParamValue{ODD_TEXT + '\0'});  // 8 register bytes
    EXPECT_EQ(b.parameters[9].value, (ParamValue{Regs{0, 0xFFFF, 0x1234}}));
    EXPECT_EQ(b.identity.serialNumber, "VS000000000001");
    EXPECT_EQ(b.link.address, ADDRESS);

    // Onto the unchanged sensor: nothing differs, nothing is written.
    const auto before = writes();
    // An unchanged sensor differs in nothing, so even with --yes nothing is written, and the
    // message says so.
    EXPECT_EQ(restore(true), EXIT_OK) << err.str();
    EXPECT_EQ(out.str(), "Nothing to restore: the sensor holds every value of the backup\n");
    EXPECT_EQ(review(), EXIT_OK) << out.str();
    EXPECT_EQ(writes(), before);

    // Never replaced without being asked.
    const std::string first = fileText();
    // An existing file is refused without --force and left byte for byte as it was.
    EXPECT_EQ(backup(), EXIT_REFUSED);
    EXPECT_NE(err.str().find("exists already (--force replaces it)"), std::string::npos);
    EXPECT_EQ(fileText(), first);
    EXPECT_EQ(backup(true), EXIT_OK) << err.str();

    const auto before2 = requests();
    file = folder_.path() / "missing" / "b.json";
    // A missing folder is a usage error, found before the sensor is asked anything.
    EXPECT_EQ(backup(), EXIT_USAGE);
    EXPECT_EQ(err.str(), "the folder " + file.parent_path().string() + " does not exist\n");
    EXPECT_EQ(requests(), before2);
}

// Review and restore both refuse each damaged or foreign file with EXIT_REFUSED and send no
// request; the complaint starts with the file's path and a colon.
TEST_F(CommandTest, DamagedOrForeignFilesAreRefusedBeforeAnythingIsSent) {
    ASSERT_EQ(backup(), EXIT_OK) << err.str();
    const std::string good = fileText();
    const struct {
        const char* name;
        std::string text;
        const char* reason;
    } cases[] = {
        {"truncated", good.substr(0, good.size() / 2), "not a complete JSON document"},
        {"edited value",
         [&] {
             std::string t = good;
             // The 12 characters "value": 2.5 become another number while the stored bits stay, so
             // the file no longer agrees with itself.
             const auto at = t.find("\"value\": 2.5");
             return t.replace(at, 12, "\"value\": 3.5");
         }(),
         "does not match its bits"},
        {"format 3",
         [&] {
             std::string t = good;
             // The 11 characters "format": 2, changing only the format number.
             return t.replace(t.find("\"format\": 2"), 11, "\"format\": 3");
         }(),
         "unknown backup format version 3"},
        {"scan result", "{\"outcome\":\"found\",\"candidates\":1}\n", "not a backup file"},
    };
    for (const auto& c : cases) {
        writeFile(c.text);
        const auto before = requests();
        EXPECT_EQ(review(), EXIT_REFUSED) << c.name;
        EXPECT_EQ(restore(true), EXIT_REFUSED) << c.name;
        EXPECT_EQ(requests(), before) << c.name;
        EXPECT_EQ(err.str().rfind(file.string() + ":", 0), 0u) << err.str();
        EXPECT_NE(err.str().find(c.reason), std::string::npos) << c.name << ": " << err.str();
    }
}

TEST_F(CommandTest, AnotherSensorsBackupIsRefusedNamingBothUnlessCloning) {
    ASSERT_EQ(backup(), EXIT_OK) << err.str();
    // The file now claims another serial number. The sensor's GAIN is changed so that a restore
    // would have something to write.
    replaceInFile("\"serial_number\": \"VS000000000001\"", "\"serial_number\": \"VS000000000099\"");
    device->setValue("GAIN", 4.0);
    const auto before = writes();
    // The restore is refused with both serial numbers named, review refuses the same file, and
    // nothing is written.
    EXPECT_EQ(restore(true), EXIT_REFUSED);
    EXPECT_NE(err.str().find(
                  "the backup is of sensor \"VS000000000099\", the connected sensor is \"VS000000000001\""),
              std::string::npos)
        << err.str();
    EXPECT_EQ(review(), EXIT_REFUSED);
    EXPECT_EQ(writes(), before);

    // Cloning onto a sensor of the same type.
    EXPECT_EQ(restore(true, true), EXIT_OK) << err.str();
    // With other set, a backup of the same type is cloned, and GAIN returns to 2.5.
    EXPECT_EQ(device->value("GAIN"), ParamValue{2.5});

    // Another type stays refused.
    replaceInFile("\"type\": \"KRV-D1\"", "\"type\": \"PXT-I1\"");
    // Cloning still needs the same sensor type.
    EXPECT_EQ(restore(true, true), EXIT_REFUSED);
    EXPECT_NE(err.str().find("the backup is of a \"PXT-I1\" sensor, the connected sensor is a \"KRV-D1\""),
              std::string::npos)
        << err.str();

    // Another DD: refused naming both, before anything is sent.
    ASSERT_EQ(backup(true), EXIT_OK);
    { std::ofstream(sensor->DDLocation, std::ios::app) << "<!-- edited -->\n"; }
    // The forced backup puts the connected sensor's serial back into the file. Appending a comment
    // to the DD file, in a stream that closes at the brace, then changes its SHA-256, so review
    // refuses before any request and names the DD. With other set, review accepts the changed DD.
    const auto requestsBefore = requests();
    EXPECT_EQ(review(), EXIT_REFUSED);
    EXPECT_EQ(requests(), requestsBefore);
    EXPECT_NE(err.str().find("the backup was read with the DD ModbusEngine.KRV-D1_V2.03.00.xml (SHA-256 "),
              std::string::npos)
        << err.str();
    EXPECT_EQ(review(false, true), EXIT_OK) << err.str();
}

TEST_F(CommandTest, ReadShowsValuesWithUnitAndType) {
    const auto r = run([&](Sensor& s, std::ostream& o, std::ostream& e) {
        // read accepts the identifier or the DD's name ("Tag") and lists the values in the order
        // asked, with unit and type. Rawdata shows as decimal register values (0x1234 is 4660) and
        // infinity as inf.
        return readParameters(s, {"GAIN", "Tag", "RAW", "UPPER"}, false, o, e);
    });
    EXPECT_EQ(r, EXIT_OK) << err.str();
    EXPECT_EQ(out.str(),
              "GAIN = 2.5 bar (float)\n"
              "TAG = \"\\0\xC3\xBFZ\\x01\\x7F\\x80 \\0\" (string)\n"
              "RAW = [0, 65535, 4660] (rawdata)\n"
              "UPPER = inf (float)\n");
    EXPECT_EQ(run([&](Sensor& s, std::ostream& o, std::ostream& e) {
                  return readParameters(s, {"UNSET", "COUNT"}, true, o, e);
              }),
              EXIT_OK);
    const auto doc = nlohmann::json::parse(out.str());
    // JSON has no NaN number, so the value is the string "NaN" with its bits beside it in hex.
    EXPECT_EQ(doc["parameters"][0]["value"], "NaN");
    EXPECT_EQ(doc["parameters"][0]["bits"], "7FC00123");
    EXPECT_EQ(doc["parameters"][1]["value"], -17);

    // Every name is checked before any request: the valid GAIN is not read when NOPE follows it.
    const auto before = requests();
    EXPECT_EQ(run([&](Sensor& s, std::ostream& o, std::ostream& e) {
                  return readParameters(s, {"GAIN", "NOPE"}, false, o, e);
              }),
              EXIT_USAGE);
    EXPECT_EQ(err.str(), "the DD has no parameter \"NOPE\"\n");
    EXPECT_EQ(requests(), before);
}

TEST_F(CommandTest, WriteRefusesBeforeSendingAndShowsWhatTheSensorHolds) {
    // Each refusal is a usage error: the complaint stands alone on the error stream and no request
    // is sent. "GAIN=1" before "GAIN=11" shows that the whole list is checked before the first
    // write. 2147483648 is one above the int32 maximum, TAG's 9 bytes exceed its 8, and RAW's
    // Length 6 needs three register values.
    const struct {
        std::vector<std::string> assignments;
        std::string complaint;
    } refused[] = {
        {{"GAIN=abc"}, "GAIN: \"abc\" is not a decimal number\n"},
        {{"GAIN=1", "GAIN=11"}, "GAIN: 11 is outside 0 to 10 (--force writes it anyway)\n"},
        {{"COUNT=2147483648"}, "COUNT: \"2147483648\" does not fit in int32 (-2147483648 to 2147483647)\n"},
        {{"LIVE=1"}, "LIVE is read-only (write level \"false\")\n"},
        {{"MODE=2"}, "MODE: 2 is none of the parameter's options (--force writes it anyway)\n"},
        {{"TAG=123456789"}, "TAG: the text has 9 bytes, the parameter holds 8\n"},
        {{"RAW=1,2"}, "RAW: give 3 register values, not 2\n"},
        {{"NOPE=1"}, "the DD has no parameter \"NOPE\"\n"},
        {{"GAIN"}, "\"GAIN\" is no ID=VALUE\n"},
    };
    for (const auto& c : refused) {
        const auto before = requests();
        EXPECT_EQ(run([&](Sensor& s, std::ostream& o, std::ostream& e) {
                      return writeParameters(s, c.assignments, false, o, e);
                  }),
                  EXIT_USAGE);
        EXPECT_EQ(err.str(), c.complaint);
        EXPECT_EQ(requests(), before) << c.complaint;
    }

    EXPECT_EQ(run([&](Sensor& s, std::ostream& o, std::ostream& e) {
                  // With force, the out-of-range GAIN=11 is written. Mode=Off is given by the DD's
                  // name and the option's name and writes 0, and RAW takes a bracketed list.
                  return writeParameters(s, {"GAIN=11", "Mode=Off", "TAG=Tank \xC3\xA4", "RAW=[7, 8, 9]"},
                                         true, o, e);
              }),
              EXIT_OK)
        << err.str();
    // Each line shows what the sensor holds after the write: GAIN as 11.0 with its unit, the
    // choose value as its number.
    EXPECT_EQ(out.str(),
              "GAIN = 11.0 bar\n"
              "MODE = 0\n"
              "TAG = \"Tank \xC3\xA4\\0\\0\"\n"
              "RAW = [7, 8, 9]\n");
    EXPECT_EQ(device->value("MODE"), ParamValue{std::int64_t{0}});
}

// A slave address outside 1 to 247 (0 is the broadcast) would lose the
// sensor: refused whatever --force says, whatever the DD's range allows.
TEST_F(CommandTest, ASlaveAddressOutsideOneTo247IsRefusedEvenWithForce) {
    // Runs the assignment without and then with force; both runs must refuse with the same
    // complaint and send nothing.
    const auto refusedBoth = [&](const std::string& assignment, const std::string& complaint) {
        for (const bool force : {false, true}) {
            const auto before = requests();
            EXPECT_EQ(run([&](Sensor& s, std::ostream& o, std::ostream& e) {
                          return writeParameters(s, {assignment}, force, o, e);
                      }),
                      EXIT_USAGE)
                << assignment;
            EXPECT_EQ(err.str(), complaint) << (force ? "--force" : "");
            EXPECT_EQ(requests(), before) << assignment;
        }
    };
    refusedBoth("MB_CFG_MODBUSADDRESS=0", "MB_CFG_MODBUSADDRESS: 0 is outside 1 to 247\n");
    refusedBoth("MB_CFG_MODBUSADDRESS=248", "MB_CFG_MODBUSADDRESS: 248 is outside 1 to 247\n");

    // A DD that gives the address no range, or a wider one.
    std::string xml = DD_XML;
    // This DD renames the address parameter, gives it no minimum and a maximum of 255. The
    // slave-address rule still applies to it, so it is recognised by more than the identifier
    // MB_CFG_MODBUSADDRESS.
    const std::string address = R"(<DDEngineParameter Name="Modbus Address" Type="uint16">
    <ModbusOptions QuarnName="MB_CFG_MODBUSADDRESS" Address="350"/><Properties Min="1" Max="247" WriteLevel="Service"/>)";
    ASSERT_NE(xml.find(address), std::string::npos);
    xml.replace(xml.find(address), address.size(), R"(<DDEngineParameter Name="Address" Type="uint16">
    <ModbusOptions QuarnName="MB_CFG_ADDRESS" Address="350"/><Properties Max="255" WriteLevel="Service"/>)");
    useDD(xml, "ModbusEngine.KRV-D1_V2.03.00.xml");
    device->setValue("MB_CFG_ADDRESS", std::int64_t{ADDRESS});
    // 0 and 255 pass the DD's own range but not the slave-address rule. 256 fails the DD's range
    // first, shown with "-" for the missing minimum.
    refusedBoth("MB_CFG_ADDRESS=0", "MB_CFG_ADDRESS: 0 is no slave address (1 to 247)\n");
    refusedBoth("MB_CFG_ADDRESS=255", "MB_CFG_ADDRESS: 255 is no slave address (1 to 247)\n");
    refusedBoth("MB_CFG_ADDRESS=256", "MB_CFG_ADDRESS: 256 is outside - to 255\n");
    EXPECT_EQ(device->value("MB_CFG_ADDRESS"), ParamValue{std::int64_t{ADDRESS}});
    // 247, the top of the rule, is written.
    EXPECT_EQ(run([&](Sensor& s, std::ostream& o, std::ostream& e) {
                  return writeParameters(s, {"MB_CFG_ADDRESS=247"}, false, o, e);
              }),
              EXIT_OK)
        << err.str();
    EXPECT_EQ(device->value("MB_CFG_ADDRESS"), ParamValue{std::int64_t{247}});
}

// A text of odd length fills its last register with a NUL byte: the backup
// holds that byte, and it is no part of the text the DD's Length limits.
TEST_F(CommandTest, AnOddLengthTextRestoresWithTheByteThatFillsItsLastRegister) {
    std::string xml = DD_XML;
    const std::string eight = "Length=\"8\" Size=\"8\" WriteLevel=\"User\"";
    // TAG's Length becomes 7, still four registers, so the 7-byte "PUMP-07" leaves a NUL in the
    // eighth byte.
    xml.replace(xml.find(eight), eight.size(), "Length=\"7\" Size=\"7\" WriteLevel=\"User\"");
    useDD(xml, "ModbusEngine.KRV-D1_V2.03.00.xml");
    device->setValue("TAG", std::string("PUMP-07"));
    ASSERT_EQ(backup(), EXIT_OK) << err.str();
    // The backup holds all 8 register bytes, and the restore writes them back although they exceed
    // Length 7.
    EXPECT_EQ(readBackupFile(file).parameters[1].value, ParamValue{std::string("PUMP-07\0", 8)});
    device->setValue("TAG", std::string("X"));
    EXPECT_EQ(restore(true), EXIT_OK) << err.str();
    EXPECT_EQ(device->value("TAG"), ParamValue{std::string("PUMP-07\0", 8)});
}

namespace {

constexpr const char* KRV_DD = "ModbusEngine.KRV-D1_V2.03.00.xml";

// The example DD: the line settings, choose options and ranges that a
// hand-edited backup runs into.
class RestoreCheckTest : public CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        // The example DD from the simulator, with its line settings, choose options and ranges. A
        // backup is taken at once, so each test starts from a valid file.
        useDD(*Sim::exampleDD(KRV_DD), KRV_DD);
        ASSERT_EQ(backup(), EXIT_OK) << err.str();
    }

    void editFile(const std::string& identifier, const ParamValue& value) const {
        // Sets the value of every parameter with that identifier and writes the file back through
        // renderBackup, as a backup is rendered, instead of editing the text.
        Backup b = readBackupFile(file);
        bool found = false;
        for (auto& p : b.parameters)
            if (p.identifier == identifier) {
                p.value = value;
                found = true;
            }
        ASSERT_TRUE(found) << identifier;
        writeFile(renderBackup(b));
    }
};

}  // namespace

TEST_F(RestoreCheckTest, AValueWriteWouldRefuseRefusesTheWholeFileBeforeAnythingIsSent) {
    const std::string good = fileText();
    // Kept to show, at the end, that the restore put the tag back.
    const ParamValue tag = device->value("MB_CFG_DEVICETAG");
    // A change the restore would otherwise write back: a refusal must hold
    // back the whole file, not only the refused value.
    device->setValue("MB_CFG_DEVICETAG", std::string("Changed"));
    // The cases: 0 and 300 outside 1 to 247, a baud-rate code that is none of the options, values
    // over their DD range, and an 18-byte text where the parameter holds 16.
    const struct {
        const char* identifier;
        ParamValue value;
        const char* reason;
    } cases[] = {
        {"MB_CFG_MODBUSADDRESS", std::int64_t{0}, "MB_CFG_MODBUSADDRESS: 0 is outside 1 to 247"},
        {"MB_CFG_MODBUSADDRESS", std::int64_t{300}, "MB_CFG_MODBUSADDRESS: 300 is outside 1 to 247"},
        {"MB_CFG_BAUDRATE", std::int64_t{9}, "MB_CFG_BAUDRATE: 9 is none of the parameter's options"},
        {"MB_CFG_FIXED_PRESSURE", 100.5, "MB_CFG_FIXED_PRESSURE: 100.5 is outside 0 to 100"},
        {"MB_NATT_INT0", std::int64_t{100001}, "MB_NATT_INT0: 100001 is outside -100000 to 100000"},
        {"MB_CFG_DEVICETAG", std::string("Tank 8, north side"),
         "MB_CFG_DEVICETAG: the text has 18 bytes, the parameter holds 16"},
    };
    for (const auto& c : cases) {
        // Each case starts from the good file, so only one value is wrong at a time.
        writeFile(good);
        editFile(c.identifier, c.value);
        const ParamValue onSensor = device->value(c.identifier);
        const auto writesBefore = writes();
        const auto requestsBefore = requests();
        // The refusal is the same with and without --yes: the error names the file and the reason,
        // and standard output stays empty.
        for (const bool yes : {false, true}) {
            EXPECT_EQ(restore(yes), EXIT_REFUSED) << c.reason << ": " << out.str() << err.str();
            EXPECT_EQ(err.str(), file.string() + ": " + c.reason + "\n");
            EXPECT_EQ(out.str(), "");
        }
        EXPECT_EQ(writes(), writesBefore) << c.reason;
        EXPECT_EQ(requests(), requestsBefore) << c.reason;
        // Neither the refused value nor the changed tag is written.
        EXPECT_EQ(device->value(c.identifier), onSensor) << c.reason;
    }

    // What restore never writes is not held against the file: a read-only
    // measurement beyond its range, as a sensor out of range reads it.
    writeFile(good);
    // A read-only value outside its range is not checked, because restore never writes it, so the
    // restore succeeds and puts the tag back.
    editFile("MB_PROC_DENSITY", 3500.0);
    EXPECT_EQ(restore(true), EXIT_OK) << err.str();
    EXPECT_EQ(device->value("MB_CFG_DEVICETAG"), tag);
}

TEST_F(RestoreCheckTest, AShorterTextRestoresAsTheSensorHoldsItAndThenNothingDiffers) {
    // The file's tag has 6 bytes and the sensor holds 16, so the restore writes it padded with 10
    // NULs, and the review afterwards finds the two equal.
    editFile("MB_CFG_DEVICETAG", std::string("Tank 8"));
    const ParamValue held{std::string("Tank 8") + std::string(10, '\0')};
    EXPECT_EQ(restore(true), EXIT_OK) << out.str() << err.str();
    EXPECT_NE(out.str().find("Written MB_CFG_DEVICETAG: \"Tank 8\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\"\n"),
              std::string::npos)
        << out.str();
    EXPECT_EQ(device->value("MB_CFG_DEVICETAG"), held);
    EXPECT_EQ(review(), EXIT_OK) << out.str();
    EXPECT_EQ(out.str(), "No difference: the sensor holds every value of the backup\n");
}

TEST_F(CommandTest, AccessCodesNeverAppearInAnyOutput) {
    // The codes come from environment variables, which the ScopedEnv objects set only for this
    // test.
    const ScopedEnv service("DEVICESCANNER_SERVICE_CODE", "73915");
    const ScopedEnv maintenance("DEVICESCANNER_MAINTENANCE_CODE", "48226");
    std::string seen;
    EXPECT_EQ(run([&](Sensor& s, std::ostream& o, std::ostream& e) {
                  return enterAccessLevel(s, AccessLevel::Service, o, e);
              }),
              EXIT_OK);
    // The output says the code was sent and taken, and that the DD cannot confirm the level; it
    // never shows the code itself.
    EXPECT_EQ(out.str(),
              "The Service access code was sent: the sensor took the code; the DD has no access-level "
              "parameter to confirm it\n");
    seen += out.str() + err.str();
    EXPECT_EQ(run([&](Sensor& s, std::ostream& o, std::ostream& e) {
                  return enterAccessLevel(s, AccessLevel::Maintenance, o, e);
              }),
              EXIT_OK);
    EXPECT_EQ(out.str(),
              "The Maintenance access code was sent: the sensor took the code; the DD has no access-level "
              "parameter to confirm it\n");
    // The log capture is searched as well as both streams.
    seen += out.str() + err.str() + log.text();
    // It did reach the sensor.
    EXPECT_EQ(device->value("MB_CFG_ENTERACCESSCODE"), ParamValue{std::int64_t{48226}});
    EXPECT_EQ(seen.find("73915"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("48226"), std::string::npos) << seen;

    // This sensor reads the last code back: a backup holds null in its place,
    // read and write refuse the parameter before sending anything, and a
    // review or restore neither shows nor writes a code.
    ASSERT_EQ(backup(), EXIT_OK) << err.str();
    // The backup withholds the code even though this sensor reads it back.
    EXPECT_EQ(fileText().find("48226"), std::string::npos);
    EXPECT_NE(fileText().find("\"value\": null,\n      \"withheld\": true"), std::string::npos) << fileText();
    const auto beforeRead = requests();
    EXPECT_EQ(run([&](Sensor& s, std::ostream& o, std::ostream& e) {
                  return readParameters(s, {"Enter Access Code"}, false, o, e);
              }),
              EXIT_USAGE);
    EXPECT_EQ(err.str(), "MB_CFG_ENTERACCESSCODE holds an access code, which is never shown\n");
    EXPECT_EQ(run([&](Sensor& s, std::ostream& o, std::ostream& e) {
                  return writeParameters(s, {"MB_CFG_ENTERACCESSCODE=48226"}, true, o, e);
              }),
              EXIT_USAGE);
    // read refuses the parameter by its name as well as by its identifier, write refuses it even
    // with force, and neither sends a request.
    EXPECT_EQ(requests(), beforeRead);
    // Another code entered since, and a file edited to carry a code: still
    // no difference, nothing written, no code shown.
    device->setValue("MB_CFG_ENTERACCESSCODE", std::int64_t{73915});
    // The file now carries a code where the null stood. Review and restore ignore it: no
    // difference, no write, the sensor keeps its current code, and neither code appears anywhere.
    replaceInFile("\"value\": null,\n      \"withheld\": true", "\"value\": 48226");
    EXPECT_EQ(review(), EXIT_OK) << out.str() << err.str();
    seen = out.str() + err.str();
    const auto beforeRestore = writes();
    EXPECT_EQ(restore(true), EXIT_OK) << err.str();
    seen += out.str() + err.str() + log.text();
    EXPECT_EQ(writes(), beforeRestore);
    EXPECT_EQ(device->value("MB_CFG_ENTERACCESSCODE"), ParamValue{std::int64_t{73915}});
    EXPECT_EQ(seen.find("73915"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("48226"), std::string::npos) << seen;

    // nullopt removes the variable for this scope, so the Service code is missing: a usage error,
    // and nothing is sent.
    const ScopedEnv unset("DEVICESCANNER_SERVICE_CODE", std::nullopt);
    const auto before = requests();
    EXPECT_EQ(run([&](Sensor& s, std::ostream& o, std::ostream& e) {
                  return enterAccessLevel(s, AccessLevel::Service, o, e);
              }),
              EXIT_USAGE);
    EXPECT_EQ(
        err.str(),
        "nothing was sent: the access code for Service is not configured: set DEVICESCANNER_SERVICE_CODE\n");
    EXPECT_EQ(requests(), before);
}

// A DD that calls its access code a PIN: its value is withheld by read,
// backup and report alike, and 'service' finds it to send the code to.
TEST_F(CommandTest, AnAccessCodeIsKnownByMeaningWhateverTheDDCallsIt) {
    std::string xml = DD_XML;
    const std::string code = R"(Name="Enter Access Code" Type="uint32">
    <ModbusOptions QuarnName="MB_CFG_ENTERACCESSCODE")";
    ASSERT_NE(xml.find(code), std::string::npos);
    // The access-code parameter gets another name and identifier, and the commands still treat it
    // as the access code.
    xml.replace(xml.find(code), code.size(), R"(Name="Enter Service PIN" Type="uint32">
    <ModbusOptions QuarnName="CFG_SERVICE_PIN")");
    useDD(xml, "ModbusEngine.KRV-D1_V2.03.00.xml");
    device->setValue("CFG_SERVICE_PIN", std::int64_t{4711});
    std::string seen;

    const auto beforeRead = requests();
    EXPECT_EQ(run([&](Sensor& s, std::ostream& o, std::ostream& e) {
                  return readParameters(s, {"Enter Service PIN"}, false, o, e);
              }),
              EXIT_USAGE);
    EXPECT_EQ(err.str(), "CFG_SERVICE_PIN holds an access code, which is never shown\n");
    EXPECT_EQ(requests(), beforeRead);
    // Reading everything as JSON leaves the parameter out altogether.
    EXPECT_EQ(
        run([&](Sensor& s, std::ostream& o, std::ostream& e) { return readParameters(s, {}, true, o, e); }),
        EXIT_OK)
        << err.str();
    EXPECT_EQ(out.str().find("CFG_SERVICE_PIN"), std::string::npos) << out.str();
    seen += out.str() + err.str();

    ASSERT_EQ(backup(), EXIT_OK) << err.str();
    EXPECT_NE(fileText().find("\"identifier\": \"CFG_SERVICE_PIN\""), std::string::npos) << fileText();
    EXPECT_NE(fileText().find("\"value\": null,\n      \"withheld\": true"), std::string::npos) << fileText();
    seen += fileText();

    const auto csv = folder_.path() / "report.csv";
    ASSERT_EQ(run([&](Sensor& s, std::ostream& o, std::ostream& e) {
                  return reportSensor(s, {csv, std::nullopt, std::nullopt, false, {}}, o, e);
              }),
              EXIT_OK)
        << err.str();
    std::ifstream in(csv, std::ios::binary);
    const std::string report{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The CSV line marks the value as withheld; 4711 appears in no output, file or report.
    EXPECT_NE(report.find("CFG_SERVICE_PIN;Enter Service PIN;withheld (access code);\r\n"), std::string::npos)
        << report;
    seen += report;
    EXPECT_EQ(seen.find("4711"), std::string::npos) << seen;

    const ScopedEnv service("DEVICESCANNER_SERVICE_CODE", "73915");
    EXPECT_EQ(run([&](Sensor& s, std::ostream& o, std::ostream& e) {
                  return enterAccessLevel(s, AccessLevel::Service, o, e);
              }),
              EXIT_OK)
        << err.str();
    // The service level's configured code is sent to this parameter.
    EXPECT_EQ(device->value("CFG_SERVICE_PIN"), ParamValue{std::int64_t{73915}});
}

// A line that stops answering part way: every write ends up written
// (acknowledged), not written (never sent) or unknown (sent, no reply), and
// the three lists go to the error stream, with an exit status of their own.
// So does a stop (Ctrl-C) between two writes. The journal holds each write
// with the same outcome and the value the sensor held before.
TEST_F(CommandTest, AWriteOrRestoreThatEndsPartWayListsWrittenNotWrittenAndUnknown) {
    // The backup gives the restore its target values: TAG as ODD_TEXT, GAIN 2.5, COUNT -17.
    ASSERT_EQ(backup(), EXIT_OK) << err.str();
    struct Case {
        const char* name;
        bool restoring;
        bool stopAfterFirst;  // Ctrl-C instead of silence
        // Reads after the first write (its read-back, then write's read of
        // the next value) before the silence or the stop.
        int readsAfterFirstWrite;
        int status;
        const char* lists;
        std::vector<std::string> journalled;
    };
    // TAG's old value "CHANGED" shows with the one NUL that fills its 8 bytes.
    const std::string tagWritten = "\"CHANGED\\0\" -> \"Tank\" written";
    // Restore reads every value before it writes, so its journal always knows the old value. write
    // reads each value just before its own write, so silence before that read leaves "?" and the
    // write unsent. In every case TAG, GAIN and COUNT go in that order: GAIN either loses its
    // reply (unknown) or is never sent, and COUNT is never sent.
    const Case cases[] = {
        {"restore, silent",
         true,
         false,
         1,
         EXIT_PARTIAL,
         "written: TAG\nnot written: COUNT\nunknown: GAIN\n",
         {"TAG \"CHANGED\\0\" -> \"\\0\xC3\xBFZ\\x01\\x7F\\x80 \\0\" written (restore)",
          "GAIN 7.0 -> 2.5 unknown (restore)", "COUNT 5 -> -17 not written (restore)"}},
        {"write, silent after the next value was read",
         false,
         false,
         2,
         EXIT_PARTIAL,
         "written: TAG\nnot written: COUNT\nunknown: GAIN\n",
         {"TAG " + tagWritten + " (write)", "GAIN 7.0 -> 2.5 unknown (write)",
          "COUNT ? -> -17 not written (write)"}},
        // The value before cannot be read: the write is not sent at all.
        {"write, silent before the next value was read",
         false,
         false,
         1,
         EXIT_PARTIAL,
         "written: TAG\nnot written: GAIN, COUNT\nunknown: none\n",
         {"TAG " + tagWritten + " (write)", "GAIN ? -> 2.5 not written (write)",
          "COUNT ? -> -17 not written (write)"}},
        {"restore, Ctrl-C",
         true,
         true,
         1,
         EXIT_INTERRUPTED,
         "written: TAG\nnot written: GAIN, COUNT\nunknown: none\n",
         {"TAG \"CHANGED\\0\" -> \"\\0\xC3\xBFZ\\x01\\x7F\\x80 \\0\" written (restore)",
          "GAIN 7.0 -> 2.5 not written (restore)", "COUNT 5 -> -17 not written (restore)"}},
        {"write, Ctrl-C",
         false,
         true,
         1,
         EXIT_INTERRUPTED,
         "written: TAG\nnot written: GAIN, COUNT\nunknown: none\n",
         {"TAG " + tagWritten + " (write)", "GAIN ? -> 2.5 not written (write)",
          "COUNT ? -> -17 not written (write)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no journal file, a sensor that answers, and three values that
        // differ from both the backup and the assignments.
        std::filesystem::remove(journalFile);
        device->setSilent(false);
        device->setValue("TAG", std::string("CHANGED"));
        device->setValue("GAIN", 7.0);
        device->setValue("COUNT", std::int64_t{5});
        // The first write is acknowledged and read back; then the sensor
        // falls silent (or the user presses Ctrl-C).
        std::atomic<bool> stop{false};
        int writesSeen = 0;
        int readsAfter = 0;
        // Sees each frame as it goes on the line; byte 1 is the Modbus function code, 16 for
        // writing registers and 3 for reading them.
        journal->afterWrite = [&](const std::vector<std::uint8_t>& frame) {
            if (frame.size() < 2) return;
            if (frame[1] == 16) ++writesSeen;
            // Counts the reads after the first write, the first being TAG's read-back. At the
            // case's count the sensor falls silent or the stop flag is set.
            if (writesSeen == 1 && frame[1] == 3 && ++readsAfter == c.readsAfterFirstWrite) {
                if (c.stopAfterFirst)
                    stop = true;
                else
                    device->setSilent(true);
            }
        };
        CommandContext context;
        // The stop flag stands for Ctrl-C and is looked at between writes.
        context.stop = &stop;
        const int status = run([&](Sensor& s, std::ostream& o, std::ostream& e) {
            return c.restoring
                       ? restoreBackup(s, {file, true, false}, o, e, context)
                       : writeParameters(s, {"TAG=Tank", "GAIN=2.5", "COUNT=-17"}, false, o, e, context);
        });
        // Cleared so that the reads made by the checks below do not trip it.
        journal->afterWrite = nullptr;
        EXPECT_EQ(status, c.status) << out.str() << err.str();
        EXPECT_NE(err.str().find(c.lists), std::string::npos) << err.str();
        // The hint to run 'review' appears exactly when some write's outcome is unknown.
        const bool unknown = std::string(c.lists).find("unknown: none") == std::string::npos;
        EXPECT_EQ(err.str().find("'review'") != std::string::npos, unknown) << err.str();
        // COUNT is never sent in any case, so the sensor keeps 5.
        EXPECT_EQ(device->value("COUNT"), ParamValue{std::int64_t{5}});
        EXPECT_EQ(journalLines(), c.journalled);
        // A write held back for want of its value before says why.
        const bool heldBack = !c.restoring && !c.stopAfterFirst && c.readsAfterFirstWrite == 1;
        EXPECT_EQ(err.str().find("writing GAIN failed: reading its value before the write failed, so it was "
                                 "not sent: ") != std::string::npos,
                  heldBack)
            << err.str();
    }
}

// Every write and restore leaves one journal entry per write, with the value
// the sensor held before; a dry run, a refusal and an unchanged sensor leave
// none. A journal that cannot be written sends nothing, unless the command
// is told to write without it (--no-journal).
TEST_F(CommandTest, WritesAndRestoresLeaveTheirJournalLines) {
    // The write changes GAIN and MODE. The refused GAIN=11, the dry-run restore and the second
    // restore, where nothing differs, journal nothing; the first restore journals two lines.
    ASSERT_EQ(backup(), EXIT_OK) << err.str();
    EXPECT_EQ(run([&](Sensor& s, std::ostream& o, std::ostream& e) {
                  return writeParameters(s, {"GAIN=3", "Mode=Off"}, false, o, e);
              }),
              EXIT_OK)
        << err.str();
    EXPECT_EQ(run([&](Sensor& s, std::ostream& o, std::ostream& e) {
                  return writeParameters(s, {"GAIN=11"}, false, o, e);
              }),
              EXIT_USAGE);
    EXPECT_EQ(restore(false), EXIT_DIFFERENCES);
    EXPECT_EQ(restore(true), EXIT_OK) << err.str();
    EXPECT_EQ(restore(true), EXIT_OK) << err.str();  // nothing differs any more
    // Each old value is the one the sensor held just before: GAIN 2.5 before the write and 3.0
    // before the restore.
    EXPECT_EQ(journalLines(), (std::vector<std::string>{
                                  "GAIN 2.5 -> 3.0 written (write)",
                                  "MODE 1 -> 0 written (write)",
                                  "GAIN 3.0 -> 2.5 written (restore)",
                                  "MODE 0 -> 1 written (restore)",
                              }));
    // Filtered by another serial, the journal yields no entry, since every entry belongs to
    // VS000000000001.
    EXPECT_EQ(readJournal(journalFile, "VS000000000099").entries.size(), 0u);

    // A file where the journal's folder should be.
    std::filesystem::remove_all(journalFile.parent_path());
    // A file named "journal" stands where the journal's folder must go, so the journal cannot be
    // created.
    folder_.write("journal", "not a folder");
    const auto sent = writes();
    // The journal is checked before any write: nothing goes out, standard output stays empty, and
    // the status is EXIT_FAILED. The complaint names the journal path and --no-journal.
    EXPECT_EQ(run([&](Sensor& s, std::ostream& o, std::ostream& e) {
                  return writeParameters(s, {"GAIN=4"}, false, o, e);
              }),
              EXIT_FAILED);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str().rfind("the journal cannot be written: ", 0), 0u) << err.str();
    EXPECT_NE(err.str().find(journalFile.string()), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("; nothing written (--no-journal writes without it)\n"), std::string::npos)
        << err.str();
    device->setValue("GAIN", 1.0);
    // Restore refuses the same way, and GAIN keeps the 1.0 set just before.
    EXPECT_EQ(restore(true), EXIT_FAILED);
    EXPECT_EQ(err.str().rfind("the journal cannot be written: ", 0), 0u) << err.str();
    EXPECT_EQ(writes(), sent);
    EXPECT_EQ(device->value("GAIN"), ParamValue{1.0});

    CommandContext without;
    // Without the journal the write goes out, and nothing is said about it on the error stream.
    without.journal = false;
    EXPECT_EQ(run([&](Sensor& s, std::ostream& o, std::ostream& e) {
                  return writeParameters(s, {"GAIN=4"}, false, o, e, without);
              }),
              EXIT_OK)
        << err.str();
    EXPECT_EQ(out.str(), "GAIN = 4.0 bar\n");
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(device->value("GAIN"), ParamValue{4.0});
}

// The journal is written as the writes happen: when a write goes on the
// line, the line before it is in the file already (a program killed during
// the write leaves it as unknown), and its outcome is there before the next
// write goes. A journal that fails part way sends nothing more, and the
// lists say so.
TEST_F(CommandTest, TheJournalHoldsEachWriteBeforeItIsSentAndAFailureStopsTheRest) {
    ASSERT_EQ(backup(), EXIT_OK) << err.str();
    // Runs once as write and once as restore, each time from a fresh journal folder and the same
    // three changed values.
    for (const bool restoring : {false, true}) {
        SCOPED_TRACE(restoring ? "restore" : "write");
        std::filesystem::remove_all(journalFile.parent_path());
        device->setValue("TAG", std::string("CHANGED"));
        device->setValue("GAIN", 7.0);
        device->setValue("COUNT", std::int64_t{5});
        // What the journal showed at each write frame on the line.
        std::vector<std::string> atWrite;
        // At each write frame, records the journal's entries as "ID outcome". At the second frame
        // it replaces the journal file with a folder, so GAIN's outcome cannot be recorded.
        journal->afterWrite = [&](const std::vector<std::uint8_t>& frame) {
            if (frame.size() < 2 || frame[1] != 16) return;
            const auto read = readJournal(journalFile, "");
            std::string shown;
            for (const auto& e : read.entries) shown += e.parameter + " " + e.outcome + "; ";
            atWrite.push_back(shown);
            // During the second write the journal's file is taken away.
            if (atWrite.size() == 2) {
                std::filesystem::remove(journalFile);
                std::filesystem::create_directory(journalFile);
            }
        };
        const int status = run([&](Sensor& s, std::ostream& o, std::ostream& e) {
            return restoring ? restoreBackup(s, {file, true, false}, o, e)
                             : writeParameters(s, {"TAG=Tank", "GAIN=2.5", "COUNT=-17"}, false, o, e);
        });
        journal->afterWrite = nullptr;
        EXPECT_EQ(status, EXIT_PARTIAL) << err.str();
        // At TAG's write its entry is already there as unknown; at GAIN's write, TAG is recorded
        // as written and GAIN as unknown. Each line reaches disk before its frame goes out.
        EXPECT_EQ(atWrite, (std::vector<std::string>{"TAG unknown; ", "TAG written; GAIN unknown; "}));
        EXPECT_NE(err.str().find("the journal cannot be written: "), std::string::npos) << err.str();
        // GAIN reached the sensor and counts as written; the failed journal keeps COUNT from being
        // sent, so the status is EXIT_PARTIAL.
        EXPECT_NE(err.str().find(
                      "; nothing more was sent\nwritten: TAG, GAIN\nnot written: COUNT\nunknown: none\n"),
                  std::string::npos)
            << err.str();
        EXPECT_EQ(device->value("GAIN"), ParamValue{2.5});
        EXPECT_EQ(device->value("COUNT"), ParamValue{std::int64_t{5}});
    }
}

// A float register's content is its bits: a sign on zero or another NaN is a
// difference to review and restore, the same NaN is none.
TEST_F(CommandTest, FloatsDifferByTheirBitsNotByTheirNumbers) {
    // Negative zero (bits 0x80000000) is backed up. The review still finds no difference, because
    // UNSET's NaN is compared with the same bits.
    device->setValue("GAIN", std::bit_cast<float>(0x80000000u));  // -0.0
    ASSERT_EQ(backup(), EXIT_OK) << err.str();
    EXPECT_EQ(review(), EXIT_OK) << out.str();  // UNSET's NaN against itself

    // Positive zero equals negative zero as a number but differs in its sign bit, and a NaN with
    // other bits differs too, so both are listed.
    device->setValue("GAIN", 0.0);
    device->setValue("UNSET", std::bit_cast<float>(0x7FC00456u));
    EXPECT_EQ(review(true), EXIT_DIFFERENCES) << err.str();
    EXPECT_EQ(differenceIds(out.str()), (std::vector<std::string>{"GAIN", "UNSET"}));

    // The link writes no NaN; with UNSET's own NaN back, the restore writes
    // the sign of GAIN's zero.
    device->setValue("UNSET", std::bit_cast<float>(0x7FC00123u));
    // UNSET holds its backed-up bits again, so only GAIN differs, and one write puts its sign bit
    // back.
    const auto before = writes();
    EXPECT_EQ(restore(true), EXIT_OK) << err.str() << out.str();
    EXPECT_EQ(writes() - before, 1u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(static_cast<float>(std::get<double>(device->value("GAIN")))),
              0x80000000u);
    EXPECT_EQ(review(), EXIT_OK) << out.str();
}

// Before the first write or backup the sensor's identity and numeric byte
// order are checked against the DD and the settings: a DD of another type,
// a byte order that scrambles numbers, or another serial number than the
// settings file's refuses the command with nothing written.
TEST_F(CommandTest, ASensorThatIsNotTheOneDescribedIsRefusedBeforeAnyWrite) {
    // Each case changes one thing against the sensor (KRV-D1, V2.03.00, serial VS000000000001,
    // byte order 3): the DD file's name, the byte order or the settings file's serial. Write and
    // backup are both refused, no backup file is left and no write is sent.
    struct Case {
        const char* name;
        const char* ddFile;
        int byteOrder;
        std::optional<std::string> serial;
        const char* reason;
    };
    const Case cases[] = {
        {"another type's DD", "ModbusEngine.PXT-I1_V15.02.00.xml", 3, std::nullopt,
         "the sensor is a KRV-D1 V2.03.00, the DD ModbusEngine.PXT-I1_V15.02.00.xml is for a PXT-I1 "
         "V15.02.00"},
        {"another firmware's DD", "ModbusEngine.KRV-D1_V2.01.00.xml", 3, std::nullopt,
         "is for a KRV-D1 V2.01.00"},
        {"a wrong byte order", "ModbusEngine.KRV-D1_V2.03.00.xml", 0, std::nullopt,
         "the byte order is not the sensor's"},
        {"another sensor than the settings file's", "ModbusEngine.KRV-D1_V2.03.00.xml", 3,
         std::string("VS000000000099"),
         "the sensor's serial number is VS000000000001, the settings file's is "
         "VS000000000099"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        useDD(DD_XML, c.ddFile);
        // MB_NATT_FLOAT0 is set again after each DD load.
        device->setValue("MB_NATT_FLOAT0", 0.13);
        // Configures the link again with the case's byte order: 0 is refused, 3 is the sensor's.
        sensor->ConfigMB(ADDRESS, 19200, "E", 1, c.byteOrder, 0.05);
        CommandContext context;
        context.serialNumber = c.serial;
        const auto writesBefore = writes();
        const ParamValue gain = device->value("GAIN");
        EXPECT_EQ(run([&](Sensor& s, std::ostream& o, std::ostream& e) {
                      return writeParameters(s, {"GAIN=3"}, false, o, e, context);
                  }),
                  EXIT_REFUSED);
        EXPECT_NE(err.str().find(c.reason), std::string::npos) << err.str();
        EXPECT_EQ(run([&](Sensor& s, std::ostream& o, std::ostream& e) {
                      return backupSensor(s, {file, false}, o, e, context);
                  }),
                  EXIT_REFUSED);
        EXPECT_NE(err.str().find(c.reason), std::string::npos) << err.str();
        EXPECT_FALSE(std::filesystem::exists(file));
        EXPECT_EQ(writes(), writesBefore);
        EXPECT_EQ(device->value("GAIN"), gain);
    }
    // The same sensor, DD and byte order pass.
    useDD(DD_XML, "ModbusEngine.KRV-D1_V02.03.00.xml");
    // A DD name with V02.03.00 passes against the sensor's V2.03.00, so the version comparison
    // does not depend on the leading zero.
    device->setValue("MB_NATT_FLOAT0", 0.13);
    sensor->ConfigMB(ADDRESS, 19200, "E", 1, 3, 0.05);
    CommandContext same;
    same.serialNumber = "VS000000000001";
    EXPECT_EQ(run([&](Sensor& s, std::ostream& o, std::ostream& e) {
                  return writeParameters(s, {"GAIN=3"}, false, o, e, same);
              }),
              EXIT_OK)
        << err.str();
}

// A restore leaves the sensor's own address (and baud rate, parity, stop
// bits) as they are unless asked for them: a backup of another sensor would
// otherwise put two devices at one address. Asked for, they go last.
TEST_F(CommandTest, LinkSettingsAreLeftOutOfARestoreUnlessAskedForAndThenWrittenLast) {
    ASSERT_EQ(backup(), EXIT_OK) << err.str();
    // After the backup, the sensor's address register and GAIN both change.
    device->setValue("MB_CFG_MODBUSADDRESS", std::int64_t{5});
    device->setValue("GAIN", 7.0);
    EXPECT_EQ(restore(false), EXIT_DIFFERENCES);
    // The dry run counts one parameter, GAIN, because the link settings are left out.
    EXPECT_NE(out.str().find("Nothing written; --yes writes this parameter\n"), std::string::npos)
        << out.str();
    EXPECT_EQ(restore(true), EXIT_OK) << err.str();
    EXPECT_NE(out.str().find("Left out (the sensor's link settings; --include-link-settings writes them):\n"),
              std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find("but the link settings left out"), std::string::npos) << out.str();
    EXPECT_EQ(device->value("GAIN"), ParamValue{2.5});
    // The restore with --yes names the left-out link settings, its summary says so, and the
    // address stays 5.
    EXPECT_EQ(device->value("MB_CFG_MODBUSADDRESS"), ParamValue{std::int64_t{5}});

    device->setValue("GAIN", 7.0);
    journal->frames.clear();
    EXPECT_EQ(restore(true, false, true), EXIT_OK) << err.str();
    EXPECT_EQ(device->value("MB_CFG_MODBUSADDRESS"), ParamValue{std::int64_t{ADDRESS}});
    const auto written = journal->framesWithFunction(16);
    ASSERT_EQ(written.size(), 2u);
    // With linkSettings both values are written, and the address, register 350, goes last. Bytes 2
    // and 3 of a write frame are its start register, high byte first.
    EXPECT_EQ((written.back()[2] << 8) | written.back()[3], 350) << "the address is written last";
    EXPECT_NE(out.str().find("  Modbus Address: 17\n"), std::string::npos) << out.str();

    // Only a link setting differs: 'restore' says so with the status of
    // 'review', with or without --yes, and writes nothing.
    device->setValue("MB_CFG_MODBUSADDRESS", std::int64_t{5});
    journal->frames.clear();
    // Only the left-out address differs, so both runs report differences and no write frame goes
    // out.
    EXPECT_EQ(restore(false), EXIT_DIFFERENCES) << out.str();
    EXPECT_EQ(restore(true), EXIT_DIFFERENCES) << out.str();
    EXPECT_TRUE(journal->framesWithFunction(16).empty());
    device->setValue("MB_CFG_MODBUSADDRESS", std::int64_t{ADDRESS});

    // A sensor that moves at once answers the address write at its new
    // address: the outcome is unknown, the new settings are shown, and the
    // hint points to them rather than to a review at the old ones.
    journal->loseReplyTo = [](const std::vector<std::uint8_t>& frame) {
        // Drops the reply to any write at register 350, as when the sensor answers at its new
        // address.
        return frame.size() > 3 && frame[1] == 16 && ((frame[2] << 8) | frame[3]) == 350;
    };
    EXPECT_EQ(run([&](Sensor& s, std::ostream& o, std::ostream& e) {
                  return writeParameters(s, {"MB_CFG_MODBUSADDRESS=5"}, false, o, e);
              }),
              EXIT_PARTIAL);
    journal->loseReplyTo = nullptr;
    // The address write ends as unknown, with EXIT_PARTIAL. The new settings are shown marked
    // unknown, and the hint points to a scan restricted to them, not to a review at the old ones.
    EXPECT_NE(out.str().find("  Modbus Address: 5 (unknown)\n"), std::string::npos) << out.str();
    EXPECT_NE(err.str().find("unknown: MB_CFG_MODBUSADDRESS\n"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("a scan restricted to them finds it"), std::string::npos) << err.str();
    EXPECT_EQ(err.str().find("'review' with the backup"), std::string::npos) << err.str();
    device->setValue("MB_CFG_MODBUSADDRESS", std::int64_t{ADDRESS});

    // write says the same, and does not read the address back at the old one.
    journal->frames.clear();
    EXPECT_EQ(run([&](Sensor& s, std::ostream& o, std::ostream& e) {
                  return writeParameters(s, {"MB_CFG_MODBUSADDRESS=5"}, false, o, e);
              }),
              EXIT_OK)
        << err.str();
    EXPECT_NE(out.str().find("it answers at them once it applies them:\n  Modbus Address: 5\n"), std::string::npos)
        << out.str();
    // With the reply arriving, the address write is the last frame: no read-back at the old
    // address follows it.
    EXPECT_EQ((journal->frames.back()[2] << 8) | journal->frames.back()[3], 350) << "the write came last";
}

TEST_F(CommandTest, ReadOnlyDifferencesAreShownAndNeverCalledNothingToRestore) {
    ASSERT_EQ(backup(), EXIT_OK) << err.str();
    // Only a read-only value differs: the restore writes nothing, yet it lists the value and does
    // not say there is nothing to restore.
    device->setValue("LIVE", 30.0);
    const auto before = writes();
    EXPECT_EQ(restore(true), EXIT_OK) << err.str();
    EXPECT_EQ(writes(), before);
    EXPECT_EQ(out.str().find("Nothing to restore"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("Read-only, never written:\n"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("LIVE"), std::string::npos) << out.str();
}

// What -o names is looked at before the sensor is read.
TEST_F(CommandTest, ABackupTargetThatIsAFolderOrADanglingLinkIsRefusedFirst) {
    // The folder itself, plus a link to a missing file where links can be made. Each is refused as
    // a usage error before any request.
    std::vector<std::filesystem::path> targets{folder_.path()};
    // Windows makes symbolic links only for privileged users.
    const auto dangling = folder_.path() / "gone.json";
    std::error_code noLinks;
    // The error_code overload reports a failure instead of throwing, and then only the folder is
    // tried.
    std::filesystem::create_symlink(folder_.path() / "nowhere" / "x.json", dangling, noLinks);
    if (!noLinks) targets.push_back(dangling);
    for (const auto& target : targets) {
        SCOPED_TRACE(target.string());
        const auto before = requests();
        EXPECT_EQ(run([&](Sensor& s, std::ostream& o, std::ostream& e) {
                      return backupSensor(s, {target, true}, o, e);
                  }),
                  EXIT_USAGE);
        EXPECT_FALSE(err.str().empty());
        EXPECT_EQ(requests(), before);
    }
}

// Two backup files side by side, with no sensor on the line.
TEST_F(CommandTest, TwoBackupFilesAreComparedWithoutTheSensor) {
    ASSERT_EQ(backup(), EXIT_OK) << err.str();
    const auto first = file;
    // Two backups of the same sensor: GAIN 2.5 in the first, 7.0 in the second.
    device->setValue("GAIN", 7.0);
    file = folder_.path() / "later.json";
    ASSERT_EQ(backup(), EXIT_OK) << err.str();
    auto before = requests();
    const auto compare = [&](const std::filesystem::path& a, const std::filesystem::path& b, bool json) {
        // The command gets the sensor but never asks it anything; the request count stays the same
        // throughout.
        return run([&](Sensor&, std::ostream& o, std::ostream& e) { return compareBackupFiles(a, b, json, o, e); });
    };
    EXPECT_EQ(compare(first, first, false), EXIT_OK);
    EXPECT_EQ(out.str(), "No difference: both files hold the same values\n");
    EXPECT_EQ(compare(first, file, true), EXIT_DIFFERENCES);
    EXPECT_EQ(out.str(),
              "{\"differences\":[{\"identifier\":\"GAIN\",\"name\":\"Gain\",\"type\":\"float\",\"first\":2.5,"
              "\"second\":7.0}]}\n");
    EXPECT_EQ(compare(first, file, false), EXIT_DIFFERENCES);
    EXPECT_NE(out.str().find("GAIN        Gain  2.5          7.0\n"), std::string::npos) << out.str();
    // A parameter only one file holds is a difference too; a broken file is refused.
    replaceInFile("\"identifier\": \"GAIN\"", "\"identifier\": \"GAIN2\"");
    // With GAIN renamed in the second file, GAIN exists only in the first, so it is listed with
    // second as null.
    EXPECT_EQ(compare(first, file, true), EXIT_DIFFERENCES);
    EXPECT_NE(out.str().find("{\"identifier\":\"GAIN\",\"name\":\"Gain\",\"type\":\"float\",\"first\":2.5,"
                             "\"second\":null}"),
              std::string::npos)
        << out.str();
    // Files of two sensor types pair only by identifier, and say so.
    EXPECT_EQ(requests(), before);
    // A fresh backup replaces the second file, bringing GAIN's identifier back before the type is
    // changed.
    ASSERT_EQ(backup(true), EXIT_OK) << err.str();
    before = requests();
    replaceInFile("\"type\": \"KRV-D1\"", "\"type\": \"PXT-I1\"");
    // Files of different types are still paired by identifier; the text starts by naming both
    // types, and the JSON lists them under "types".
    EXPECT_EQ(compare(first, file, false), EXIT_DIFFERENCES);
    EXPECT_EQ(out.str().rfind("The files are of different sensor types (\"KRV-D1\" and \"PXT-I1\")", 0), 0u)
        << out.str();
    EXPECT_EQ(compare(first, file, true), EXIT_DIFFERENCES);
    EXPECT_EQ(nlohmann::json::parse(out.str())["types"], nlohmann::json::array({"KRV-D1", "PXT-I1"}));
    // A file that is not complete JSON is refused.
    writeFile("{");
    EXPECT_EQ(compare(first, file, false), EXIT_REFUSED);
    EXPECT_EQ(requests(), before);
}

// The commissioning report: the sensor's identity, link and every value (the
// access code withheld), with a backup the differences from it; the target
// and the backup are looked at before the sensor is asked anything.
TEST_F(CommandTest, AReportHoldsTheSensorsIdentityValuesAndTheDifferencesFromABackup) {
    ASSERT_EQ(backup(), EXIT_OK) << err.str();
    // Against the backup the sensor now differs in GAIN and holds code 48226 in its access-code
    // parameter.
    device->setValue("GAIN", 7.25);
    device->setValue("MB_CFG_ENTERACCESSCODE", std::int64_t{48226});
    const auto report = [&](ReportOptions options) {
        return run(
            [&](Sensor& s, std::ostream& o, std::ostream& e) { return reportSensor(s, options, o, e); });
    };
    const auto text = [](const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };

    const auto csv = folder_.path() / "report.csv";
    // Fields: target, format, backup, a flag, and the "Found by" text. No format is given, so the
    // .csv name decides.
    ASSERT_EQ(report({csv, std::nullopt, std::nullopt, false, "settings file s.json"}), EXIT_OK) << err.str();
    // 13 parameters are read: the DD's 14 without the withheld access code.
    EXPECT_EQ(out.str(),
              "Report of sensor \"VS000000000001\" (13 parameters read) written to " + csv.string() + "\n");
    const std::string csvText = text(csv);
    // Semicolon-separated lines ending in CRLF; a choose value shows its number and option name.
    // There is no backup, so there is no Differences section.
    for (const char* expected :
         {"Serial number;VS000000000001\r\n", "Type;KRV-D1\r\n", "Firmware;V2.03.00\r\n", "Address;17\r\n",
          "Baud rate;19200\r\n", "Found by;settings file s.json\r\n",
          "DD file;ModbusEngine.KRV-D1_V2.03.00.xml\r\n", "GAIN;Gain;7.25;bar\r\n", "MODE;Mode;1 (On);\r\n",
          "MB_CFG_ENTERACCESSCODE;Enter Access Code;withheld (access code);\r\n"})
        EXPECT_NE(csvText.find(expected), std::string::npos) << expected << "\n" << csvText;
    EXPECT_EQ(csvText.find("48226"), std::string::npos);
    EXPECT_EQ(csvText.find("Differences"), std::string::npos);

    const auto html = folder_.path() / "report.html";
    // With the fixture's backup.json, the HTML gets a differences table with one difference: GAIN,
    // 2.5 against 7.25.
    ASSERT_EQ(report({html, std::nullopt, file, false, "options given on the command line"}), EXIT_OK)
        << err.str();
    EXPECT_NE(out.str().find("(13 parameters read, 1 difference from backup.json)"), std::string::npos)
        << out.str();
    const std::string htmlText = text(html);
    EXPECT_NE(htmlText.find("<th>Serial number</th><td>VS000000000001</td>"), std::string::npos) << htmlText;
    EXPECT_NE(htmlText.find("<h2>Differences from the backup backup.json</h2>"), std::string::npos);
    EXPECT_NE(htmlText.find("<td>GAIN</td><td>Gain</td><td>2.5</td><td>7.25</td>"), std::string::npos)
        << htmlText;
    EXPECT_EQ(htmlText.find("48226"), std::string::npos);

    // --format wins over the name.
    const auto named = folder_.path() / "report.txt";
    // The explicit format wins over the .txt name.
    EXPECT_EQ(report({named, ReportFormat::Html, std::nullopt, false, {}}), EXIT_OK) << err.str();
    EXPECT_EQ(text(named).rfind("<!DOCTYPE html>", 0), 0u);

    // Refused before anything is sent, and no file left behind.
    const auto before = requests();
    // Each refusal is found before the sensor is asked and leaves no file: an existing target, a
    // name of no known format with no format given, a folder as target, and the CSV report given
    // as a backup, which is not JSON.
    const struct {
        const char* name;
        ReportOptions options;
        int status;
        const char* complaint;
    } refused[] = {
        {"an existing file", {csv, std::nullopt, std::nullopt, false, {}}, EXIT_REFUSED, "exists already"},
        {"no format", {folder_.path() / "r.pdf", std::nullopt, std::nullopt, false, {}}, EXIT_USAGE,
         "give --format csv or --format html"},
        {"a folder", {folder_.path(), ReportFormat::Csv, std::nullopt, true, {}}, EXIT_USAGE, "is a folder"},
        {"a damaged backup", {folder_.path() / "r2.csv", std::nullopt, csv, false, {}}, EXIT_REFUSED,
         "not a complete JSON document"},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(report(c.options), c.status) << c.name;
        EXPECT_NE(err.str().find(c.complaint), std::string::npos) << c.name << ": " << err.str();
    }
    // None of the refusals sent a request.
    EXPECT_EQ(requests(), before);
    EXPECT_FALSE(std::filesystem::exists(folder_.path() / "r.pdf"));
    EXPECT_FALSE(std::filesystem::exists(folder_.path() / "r2.csv"));

    // Another sensor's backup is refused as review refuses it.
    replaceInFile("\"serial_number\": \"VS000000000001\"", "\"serial_number\": \"VS000000000099\"");
    // A backup of another serial number is refused as review refuses it, and no report is written.
    EXPECT_EQ(report({folder_.path() / "r3.csv", std::nullopt, file, false, {}}), EXIT_REFUSED);
    EXPECT_NE(err.str().find("the backup is of sensor \"VS000000000099\""), std::string::npos) << err.str();
    EXPECT_FALSE(std::filesystem::exists(folder_.path() / "r3.csv"));
}
