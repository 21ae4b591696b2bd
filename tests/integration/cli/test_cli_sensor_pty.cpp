// devicescanner-cli's sensor commands end to end, through a real serial line
// on a pseudo-terminal: scan, backup, change, review, restore, review.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "TempDir.h"
#include "WaitFor.h"
#include "sim/ExampleDDs.h"
#include "sim/PtyServer.h"
#include "sim/VirtualSensor.h"

using namespace std::chrono_literals;

namespace {

// Path of the command-line program, given as a macro by the build.
const std::string CLI = DEVICESCANNER_CLI;
// The example DD's text is written under this name, and every --dd in this file passes that path.
const std::string DD_NAME = "ModbusEngine.KRV-D1_V02.03.00.xml";

// Throws when the example is absent, so a test fails at setup instead of running the program
// without a DD.
std::string writeDD(const TempDir& dir) {
    const auto text = Sim::exampleDD("ModbusEngine.KRV-D1_V2.03.00.xml");
    if (!text) throw std::runtime_error("example DD missing");
    return dir.write(DD_NAME, std::string(*text));
}

// Identifiers from the differences array of a review's JSON, in its order, so a test can check
// both which parameters differ and their order.
std::vector<std::string> differenceIds(const std::string& json) {
    std::vector<std::string> ids;
    const auto doc = nlohmann::json::parse(json);
    for (const auto& d : doc["differences"]) ids.push_back(d["identifier"]);
    return ids;
}

// Runs the program in the test's folder, so relative names such as s.json and b.json resolve
// there; each command gets 60 seconds.
ChildProcess::Outcome cli(const TempDir& work, std::vector<std::string> args) {
    return ChildProcess::run(CLI, args, work.path().string(), 60s);
}

// The virtual sensor served by this process, so that its request counters
// can be read.
class ServedSensor {
public:
    // Address 9 and serial VS000000000009 are the values that link and the other-serial test rely
    // on. The sensor is shared with the server, so tests can change values and read counters while
    // the program talks to it.
    explicit ServedSensor(const std::string& ddPath) {
        Sim::SensorSettings s;
        s.address = 9;
        s.serialNumber = "VS000000000009";
        sensor = std::make_shared<Sim::VirtualSensor>(s);
        sensor->loadDD(ddPath);
        server_ = std::make_unique<Sim::PtyServer>(sensor);
        // The server thread reads the pipe's read end; one byte written to the other end tells it
        // to stop.
        if (::pipe(stop_) != 0) throw std::runtime_error("pipe failed");
        thread_ = std::thread([this] { server_->serve(stop_[0]); });
    }
    ~ServedSensor() {
        // Writes the stop byte first and joins next, since joining before the byte is written
        // would wait forever. Both ends are closed only after the thread no longer uses them.
        const char byte = 1;
        (void)!::write(stop_[1], &byte, 1);
        thread_.join();
        ::close(stop_[0]);
        ::close(stop_[1]);
    }
    // Options that let every command reach this sensor directly, without a settings file: its pty
    // path, address 9, 19200 baud, even parity, one stop bit and byte order 3.
    std::vector<std::string> link(const std::string& dd) const {
        return {"--port", server_->path(), "--address", "9",           "--baud", "19200", "--parity",
                "E",      "--stopbits",    "1",         "--byteorder", "3",      "--dd",  dd};
    }
    // requests counts every request; writes counts only those with Modbus function code 16, write
    // multiple registers, which the tests use to show that nothing was written.
    std::uint64_t requests() const { return sensor->requestsReceived(); }
    std::uint64_t writes() const { return sensor->requestsReceived(16); }

    std::shared_ptr<Sim::VirtualSensor> sensor;

private:
    std::unique_ptr<Sim::PtyServer> server_;
    // Stays -1 until pipe succeeds in the constructor.
    int stop_[2] = {-1, -1};
    std::thread thread_;
};

// Appends b to a copy of a, so a shared option list such as the settings can be added to each
// command.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

// Points the programs a test starts at a journal of its own, for as long as
// it lives: never the user's, also where the test runs outside CTest.
class JournalVariable {
public:
    // Saves any earlier value before pointing the variable at this test's file; the optional tells
    // an unset variable apart from one set to empty. Programs started afterwards inherit the new
    // value.
    explicit JournalVariable(const std::filesystem::path& file) {
        if (const char* old = std::getenv(NAME)) old_ = old;
        setenv(NAME, file.c_str(), 1);
    }
    // Puts back exactly what was there before: the earlier value, or no variable at all.
    ~JournalVariable() {
        if (old_)
            setenv(NAME, old_->c_str(), 1);
        else
            unsetenv(NAME);
    }
    // Not copyable, so a copy's destructor cannot restore the variable while the original still
    // expects its own file.
    JournalVariable(const JournalVariable&) = delete;
    JournalVariable& operator=(const JournalVariable&) = delete;

private:
    static constexpr const char* NAME = "DEVICESCANNER_JOURNAL";
    std::optional<std::string> old_;
};

// The journal's lines, each parsed.
std::vector<nlohmann::json> journalLines(const std::filesystem::path& file) {
    // One JSON object per line; a line that does not parse throws and fails the test.
    std::ifstream in(file, std::ios::binary);
    std::vector<nlohmann::json> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
    return lines;
}

// Each command runs as its own process in one folder and depends on the files the earlier commands
// left there: s.json from the scan, b.json from the backup.
TEST(CliSensorCommandsOverPty, ScanBackupChangeReviewRestoreWithTheVirtualSensorProgram) {
    const TempDir work;
    const std::string dd = writeDD(work);
    // The program's journal, for this test alone.
    const auto journal = work.path() / "journal.jsonl";
    // Set before the sensor program and the CLI start, so every command of this test journals to
    // this file.
    const JournalVariable journalVariable(journal);
    // The sensor program's first line of standard output is read below as the pty to scan. --set
    // gives the tag TANK-7, which the backup holds and the restore brings back.
    ChildProcess server(VIRTUAL_SENSOR_PROGRAM,
                        {"--address", "5", "--baud", "19200", "--parity", "E", "--type", "KRV-D1",
                         "--version", "02.03.00", "--serial", "VS000000000005", "--dd", dd, "--numeric-order",
                         "0", "--set", "MB_CFG_DEVICETAG=TANK-7"});
    const auto pty = server.readLine(ChildProcess::Out, 20s);
    ASSERT_TRUE(pty) << server.text(ChildProcess::Err);

    // The scan's JSON is saved as s.json and passed through --settings to every later command.
    const auto scan = cli(work, {"scan", *pty, "--json"});
    ASSERT_EQ(scan.status, 0) << scan.err;
    work.write("s.json", scan.out);
    const std::vector<std::string> settings{"--settings", "s.json"};

    const auto backup = cli(work, std::vector<std::string>{"backup", "-o", "b.json"} + settings);
    ASSERT_EQ(backup.status, 0) << backup.err;
    EXPECT_EQ(backup.out,
              "Backup of 42 parameters of sensor \"VS000000000005\" (\"KRV-D1\" \"V02.03.00\") written to "
              "b.json\n");

    const auto write =
        cli(work, std::vector<std::string>{"write", "MB_CFG_DEVICETAG=PUMP-2", "MB_CAL_C0=12.5"} + settings);
    ASSERT_EQ(write.status, 0) << write.err;
    // The tag is shown at its full width of 16 characters: six typed ones and ten NULs printed as
    // \0.
    EXPECT_EQ(write.out, "MB_CFG_DEVICETAG = \"PUMP-2\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\"\nMB_CAL_C0 = 12.5\n");

    const auto review =
        cli(work, std::vector<std::string>{"review", "b.json", "--write-level", "--json"} + settings);
    // Review exits with status 5 and lists the two written parameters as differences. stderr must
    // carry no raw NUL from the padded tag.
    EXPECT_EQ(review.status, 5) << review.err;
    EXPECT_EQ(differenceIds(review.out), (std::vector<std::string>{"MB_CFG_DEVICETAG", "MB_CAL_C0"}));
    EXPECT_EQ(review.err.find('\0'), std::string::npos);

    // Without --yes, restore only states what it would write, also with status 5, and sends
    // nothing.
    const auto dryRun = cli(work, std::vector<std::string>{"restore", "b.json"} + settings);
    EXPECT_EQ(dryRun.status, 5) << dryRun.err;
    EXPECT_NE(dryRun.out.find("Nothing written; --yes writes these 2 parameters"), std::string::npos)
        << dryRun.out;

    const auto restore = cli(work, std::vector<std::string>{"restore", "b.json", "--yes"} + settings);
    EXPECT_EQ(restore.status, 0) << restore.err;
    EXPECT_NE(restore.out.find("Written MB_CFG_DEVICETAG: \"TANK-7"), std::string::npos) << restore.out;
    EXPECT_NE(restore.out.find("Restored 2 parameters"), std::string::npos) << restore.out;

    const auto after = cli(work, std::vector<std::string>{"review", "b.json"} + settings);
    EXPECT_EQ(after.status, 0) << after.out << after.err;
    // After the restore, the review finds nothing and exits with 0.
    EXPECT_EQ(after.out, "No difference: the sensor holds every value of the backup\n");

    // Per write a line before it and one with its outcome, old -> new, from
    // the write and the restore.
    const auto all = journalLines(journal);
    // Two operations, write and restore, each of two parameters, make four writes. Each write has
    // a sending line and an outcome line, so there are eight.
    ASSERT_EQ(all.size(), 8u);
    std::vector<nlohmann::json> lines;
    // Pairs each sending line with the line after it, which must name the same write. Only the
    // outcome lines are kept for the checks below.
    for (std::size_t i = 0; i < all.size(); i += 2) {
        EXPECT_EQ(all[i]["outcome"], "sending") << all[i].dump();
        EXPECT_EQ(all[i]["write"], all[i + 1]["write"]);
        lines.push_back(all[i + 1]);
    }
    // The calibration value's old value is taken from the journal itself, because this test does
    // not fix the DD's initial value; it must at least be a number.
    const struct {
        const char* parameter;
        nlohmann::json old, now;
        const char* operation;
    } expected[] = {
        {"MB_CFG_DEVICETAG", std::string("TANK-7") + std::string(10, '\0'), "PUMP-2", "write"},
        {"MB_CAL_C0", lines[1]["old"], 12.5, "write"},
        {"MB_CFG_DEVICETAG", std::string("PUMP-2") + std::string(10, '\0'),
         std::string("TANK-7") + std::string(10, '\0'), "restore"},
        {"MB_CAL_C0", 12.5, lines[1]["old"], "restore"},
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i].dump());
        EXPECT_EQ(lines[i]["device"], "VS000000000005");
        EXPECT_EQ(lines[i]["parameter"], expected[i].parameter);
        EXPECT_EQ(lines[i]["old"], expected[i].old);
        EXPECT_EQ(lines[i]["new"], expected[i].now);
        EXPECT_EQ(lines[i]["outcome"], "written");
        EXPECT_EQ(lines[i]["operation"], expected[i].operation);
    }
    EXPECT_TRUE(lines[1]["old"].is_number());

    // The commissioning report through the program's own options.
    const auto report =
        cli(work, std::vector<std::string>{"report", "-o", "r.html", "--backup", "b.json"} + settings);
    EXPECT_EQ(report.status, 0) << report.err;
    EXPECT_EQ(report.out,
              "Report of sensor \"VS000000000005\" (41 parameters read, 0 differences from b.json) "
              "written to r.html\n");
    std::ifstream in(work.path() / "r.html", std::ios::binary);
    const std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The HTML names how the sensor was found, through the settings file, and shows its serial
    // number.
    EXPECT_NE(html.find("<th>Found by</th><td>settings file s.json</td>"), std::string::npos) << html;
    EXPECT_NE(html.find("<th>Serial number</th><td>VS000000000005</td>"), std::string::npos) << html;
    EXPECT_NE(html.find("No difference: the sensor holds every value of the backup"), std::string::npos);

    server.signal(SIGTERM);
    server.wait(20s);
}

// A sensor in byte order 1 holds its one-register numbers byte-swapped, and
// its strings swapped in every register: every command and the backup file
// hold the values it means (its address 7, not the register 1792; its
// serial number as the scan read it), a text written is held as typed, and
// a restore brings the backup back.
TEST(CliSensorCommandsOverPty, ASensorInByteOrderOneHoldsMeantValuesInEveryCommandAndFile) {
    const TempDir work;
    const std::string dd = writeDD(work);
    const JournalVariable journal(work.path() / "journal.jsonl");
    ChildProcess server(VIRTUAL_SENSOR_PROGRAM, {"--address",
                                                 "7",
                                                 "--baud",
                                                 "19200",
                                                 "--parity",
                                                 "E",
                                                 "--type",
                                                 "KRV-D1",
                                                 "--version",
                                                 "02.03.00",
                                                 "--serial",
                                                 "VS000000000007",
                                                 "--dd",
                                                 dd,
                                                 "--string-order",
                                                 "2",
                                                 "--numeric-order",
                                                 "1",
                                                 "--set",
                                                 "MB_CFG_PARITY=1"});
    const auto pty = server.readLine(ChildProcess::Out, 20s);
    ASSERT_TRUE(pty) << server.text(ChildProcess::Err);
    // The scan is given baud, parity and address, and must find byte order 1 on its own.
    const auto scan =
        cli(work, {"scan", *pty, "--json", "--baud", "19200", "--parity", "E", "--address", "7"});
    ASSERT_EQ(scan.status, 0) << scan.err;
    EXPECT_NE(scan.out.find("\"byteorder\":1,"), std::string::npos) << scan.out;
    work.write("s.json", scan.out);
    const std::vector<std::string> settings{"--settings", "s.json"};

    ASSERT_EQ(cli(work, std::vector<std::string>{"backup", "-o", "b.json"} + settings).status, 0);
    std::ifstream in(work.path() / "b.json");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Searching for the value only after the address's identifier ties the 7 to that parameter.
    const auto address = text.find("\"identifier\": \"MB_CFG_MODBUSADDRESS\"");
    ASSERT_NE(address, std::string::npos);
    EXPECT_NE(text.find("\"value\": 7\n", address), std::string::npos) << text.substr(address, 300);
    EXPECT_NE(text.find("\"value\": \"VS000000000007"), std::string::npos) << text;

    // read and write take a one-register number as the sensor means it: the
    // address reads 7, and a unit written as option 1 is held as this sensor
    // holds a 1 (the register 0x0100, which byte order 3 would read as 256).
    const auto readAddress = cli(work, std::vector<std::string>{"read", "MB_CFG_MODBUSADDRESS"} + settings);
    EXPECT_EQ(readAddress.out, "MB_CFG_MODBUSADDRESS = 7 (uint16)\n") << readAddress.err;
    const auto unit = cli(work, std::vector<std::string>{"write", "MB_CFG_DENSITIYUNIT=1"} + settings);
    EXPECT_EQ(unit.status, 0) << unit.err;
    EXPECT_EQ(unit.out, "MB_CFG_DENSITIYUNIT = 1\n");
    // --byteorder 3 on the command line takes precedence over the settings file's 1 for this read,
    // so the raw register is shown.
    const auto raw =
        cli(work, std::vector<std::string>{"read", "MB_CFG_DENSITIYUNIT", "--byteorder", "3"} + settings);
    EXPECT_EQ(raw.out, "MB_CFG_DENSITIYUNIT = 256 (choose)\n") << raw.err;

    ASSERT_EQ(cli(work, std::vector<std::string>{"write", "MB_CFG_DEVICETAG=TANK8"} + settings).status, 0);
    const auto tag = cli(work, std::vector<std::string>{"read", "MB_CFG_DEVICETAG"} + settings);
    // rfind at position 0 checks that the output starts with the tag as typed, followed by its
    // padding.
    EXPECT_EQ(tag.out.rfind("MB_CFG_DEVICETAG = \"TANK8\\0", 0), 0u) << tag.out << tag.err;
    const auto restore = cli(work, std::vector<std::string>{"restore", "b.json", "--yes"} + settings);
    EXPECT_EQ(restore.status, 0) << restore.out << restore.err;
    // Two parameters differ from the backup: the unit and the tag written since it was made.
    EXPECT_NE(restore.out.find("Restored 2 parameters;"), std::string::npos) << restore.out;
    const auto after = cli(work, std::vector<std::string>{"review", "b.json"} + settings);
    EXPECT_EQ(after.status, 0) << after.out << after.err;

    server.signal(SIGTERM);
    server.wait(20s);
}

TEST(CliSensorCommandsOverPty, RestoreWritesOnlyWithYesAndRefusedFilesSendNothing) {
    const TempDir work;
    const std::string dd = writeDD(work);
    const JournalVariable journal(work.path() / "journal.jsonl");
    ServedSensor served(dd);
    const auto link = served.link(dd);

    // The backup is taken through the link options, without a scan. Both values are then changed
    // on the sensor, so a restore has two writes to make.
    ASSERT_EQ(cli(work, std::vector<std::string>{"backup", "-o", "b.json"} + link).status, 0);
    served.sensor->setValue("MB_CFG_DEVICETAG", std::string("CHANGED"));
    served.sensor->setValue("MB_CAL_C0", 1.5);

    // Counted before the dry run, because a restore without --yes must send no write.
    auto writes = served.writes();
    const auto dryRun = cli(work, std::vector<std::string>{"restore", "b.json"} + link);
    EXPECT_EQ(dryRun.status, 5) << dryRun.err;
    EXPECT_EQ(served.writes(), writes);

    std::ifstream in(work.path() / "b.json");
    std::stringstream text;
    text << in.rdbuf();
    const std::string good = text.str();
    // Three bad copies of the good backup: another serial in place of the first occurrence of the
    // sensor's, the last 40 bytes cut off, and the format field changed from 2 to 7 (the 11
    // characters of "format": 2).
    std::string otherSerial = good;
    otherSerial.replace(otherSerial.find("VS000000000009"), 14, "VS000000000077");
    work.write("truncated.json", good.substr(0, good.size() - 40));
    work.write("edited.json", std::string(good).replace(good.find("\"format\": 2"), 11, "\"format\": 7"));
    work.write("other.json", otherSerial);

    // Both files are refused with status 4 and an error that starts with the file name. The
    // request counter shows they are refused before any request at all, not only before any write.
    for (const char* file : {"truncated.json", "edited.json"}) {
        const auto requests = served.requests();
        const auto r = cli(work, std::vector<std::string>{"restore", file, "--yes"} + link);
        EXPECT_EQ(r.status, 4) << file;
        EXPECT_EQ(r.err.rfind(std::string(file) + ":", 0), 0u) << r.err;
        EXPECT_EQ(served.requests(), requests) << file;
    }
    // Another sensor's backup is refused as well. The error names the connected sensor's serial,
    // so only writes are counted here.
    const auto other = cli(work, std::vector<std::string>{"restore", "other.json", "--yes"} + link);
    EXPECT_EQ(other.status, 4);
    EXPECT_EQ(
        other.err,
        "other.json: the backup is of sensor \"VS000000000077\", the connected sensor is \"VS000000000009\"; "
        "--other-sensor uses it anyway\n");
    EXPECT_EQ(served.writes(), writes);

    const auto restore = cli(work, std::vector<std::string>{"restore", "b.json", "--yes"} + link);
    EXPECT_EQ(restore.status, 0) << restore.err;
    // The real restore writes the two changed parameters, one write request each.
    EXPECT_EQ(served.writes() - writes, 2u);
    EXPECT_EQ(cli(work, std::vector<std::string>{"review", "b.json"} + link).status, 0);
}

TEST(CliSensorCommandsOverPty, AccessLevelsAreConfirmedByTheSensorAndCodesNeverAppear) {
    const TempDir work;
    const std::string dd = writeDD(work);
    ServedSensor served(dd);
    // A code wider than an int: the register is a uint32.
    served.sensor->setAccessModel(
        {"MB_CFG_ENTERACCESSCODE", "MB_INFO_ACCESSLEVEL", {{3000000000, 1}, {48226, 2}}, 0});
    const auto link = served.link(dd);
    // The codes come from the environment, never from the command line.
    setenv("DEVICESCANNER_SERVICE_CODE", "3000000000", 1);
    setenv("DEVICESCANNER_MAINTENANCE_CODE", "48226", 1);
    const auto service = cli(work, std::vector<std::string>{"service"} + link);
    const auto maintenance = cli(work, std::vector<std::string>{"maintenance"} + link);
    // Counted after the two successful entries, so the too-wide code can be shown to send no
    // write.
    const std::uint64_t writesBefore = served.writes();
    // 4294967296 is 2^32, one above the largest uint32, 4294967295. 3000000000 fits a uint32,
    // which an int's maximum of 2147483647 would not hold.
    setenv("DEVICESCANNER_SERVICE_CODE", "4294967296", 1);  // does not fit the register
    const auto tooWide = cli(work, std::vector<std::string>{"service"} + link);
    const bool tooWideSentNothing = served.writes() == writesBefore;
    // A code that fits but is not in the access model: the sensor takes the write, and the level
    // read back stays User.
    setenv("DEVICESCANNER_SERVICE_CODE", "73915", 1);  // a code the sensor does not take
    const auto wrong = cli(work, std::vector<std::string>{"service"} + link);
    unsetenv("DEVICESCANNER_SERVICE_CODE");
    unsetenv("DEVICESCANNER_MAINTENANCE_CODE");
    // With neither variable set, the program refuses before sending anything.
    const auto missing = cli(work, std::vector<std::string>{"service"} + link);

    EXPECT_EQ(service.status, 0) << service.err;
    EXPECT_EQ(service.out, "Service level entered (MB_INFO_ACCESSLEVEL reads Service)\n");
    EXPECT_EQ(maintenance.status, 0) << maintenance.err;
    EXPECT_EQ(maintenance.out, "Maintenance level entered (MB_INFO_ACCESSLEVEL reads Maintenance)\n");
    EXPECT_EQ(tooWide.status, 2);
    EXPECT_NE(tooWide.err.find("nothing was sent: the code does not fit MB_CFG_ENTERACCESSCODE"),
              std::string::npos)
        << tooWide.err;
    EXPECT_TRUE(tooWideSentNothing);
    EXPECT_EQ(wrong.status, 1);
    EXPECT_EQ(wrong.err,
              "the sensor did not take the Service access code: the sensor took the write, but "
              "MB_INFO_ACCESSLEVEL reads User\n");
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(
        missing.err,
        "nothing was sent: the access code for Service is not configured: set DEVICESCANNER_SERVICE_CODE\n");
    // The codes did reach the sensor, and nothing printed them.
    EXPECT_EQ(served.sensor->value("MB_CFG_ENTERACCESSCODE"), ParamValue{std::int64_t{73915}});
    // Scans stdout and stderr of all five runs for every code.
    for (const auto* r : {&service, &maintenance, &tooWide, &wrong, &missing})
        for (const std::string& text : {r->out, r->err})
            for (const char* code : {"3000000000", "48226", "4294967296", "73915"})
                EXPECT_EQ(text.find(code), std::string::npos) << text;
}

// SIGTERM, SIGHUP or Ctrl-C pressed twice while a restore writes: the write
// on the line finishes, nothing more is sent, the outcome lists are printed
// and the journal holds every write, with an exit status of 128 + the first
// signal.
TEST(CliSensorCommandsOverPty, ASignalDuringARestoreStopsItWithItsListsAndItsJournal) {
    const TempDir work;
    const std::string dd = writeDD(work);
    ServedSensor served(dd);
    // A slow sensor, so that the signal lands part way; replies still come
    // well inside the reply timeout.
    const auto link = served.link(dd) + std::vector<std::string>{"--adapter-latency", "200"};
    // The backup is taken once, and every case restores from it.
    ASSERT_EQ(cli(work, std::vector<std::string>{"backup", "-o", "b.json"} + link).status, 0);
    std::ifstream in(work.path() / "b.json");
    const auto backup = nlohmann::json::parse(in);
    // Writable floats with numeric values. At least eight are needed so that some are still left
    // to stop after three writes.
    std::vector<std::pair<std::string, double>> floats;
    for (const auto& p : backup["parameters"])
        if (p["type"] == "float" && p["write_level"] != "false" && p["value"].is_number())
            floats.emplace_back(p["identifier"], p["value"].get<double>());
    ASSERT_GE(floats.size(), 8u);

    // Exit statuses are 128 plus the signal's number: SIGTERM 15 gives 143, SIGHUP 1 gives 129,
    // SIGINT 2 gives 130.
    const struct {
        const char* name;
        std::vector<int> signals;
        int status;
    } cases[] = {
        {"SIGTERM", {SIGTERM}, 143},
        {"SIGHUP", {SIGHUP}, 129},
        {"Ctrl-C twice", {SIGINT, SIGINT}, 130},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto journal = work.path() / (std::string(c.name) + ".jsonl");
        // A journal per case, so each case's lines are checked on their own.
        const JournalVariable journalVariable(journal);
        served.sensor->setTurnaround(2ms);
        // Every float is set 0.5 off its backup value, so 12.5 becomes 13.0, for example; the
        // restore then has each of them to write.
        for (const auto& [identifier, value] : floats) served.sensor->setValue(identifier, value + 0.5);
        // A 40 ms turnaround while the restore runs, set back to 2 ms once it has ended.
        served.sensor->setTurnaround(40ms);
        const auto writesBefore = served.writes();

        ChildProcess restore(CLI, std::vector<std::string>{"restore", "b.json", "--yes"} + link,
                             work.path().string());
        // Signals only after three writes have arrived, so the written list holds at least three.
        ASSERT_TRUE(waitFor([&] { return served.writes() >= writesBefore + 3; }, 60s));
        for (const int signal : c.signals) restore.signal(signal);
        const auto status = restore.wait(60s);
        served.sensor->setTurnaround(2ms);
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(*status, c.status);

        // The lists, each parameter once.
        const std::string err = restore.text(ChildProcess::Err);
        // Finds a line "<label>: a, b" in stderr and splits it at commas, trimming spaces and
        // dropping none. The newline before the label keeps "written" from matching inside "not
        // written". from skips the newline and the ": ", so for the label "written" it is at + 10.
        const auto listed = [&](const std::string& label) {
            std::vector<std::string> ids;
            const auto at = err.find("\n" + label + ": ");
            if (at == std::string::npos) return ids;
            const auto from = at + label.size() + 3;
            std::stringstream line(err.substr(from, err.find('\n', from) - from));
            for (std::string id; std::getline(line, id, ',');) {
                id.erase(0, id.find_first_not_of(' '));
                if (id != "none") ids.push_back(id);
            }
            return ids;
        };
        const auto written = listed("written");
        const auto notWritten = listed("not written");
        // The same stop message appears for each of the three signals.
        EXPECT_NE(err.find("stopped (Ctrl-C) before every write was sent\n"), std::string::npos) << err;
        EXPECT_GE(written.size(), 3u) << err;
        EXPECT_FALSE(notWritten.empty()) << err;
        // Every float is in exactly one of the two lists, and none is unknown, since the write on
        // the line finished.
        EXPECT_EQ(written.size() + notWritten.size(), floats.size()) << err;
        EXPECT_EQ(listed("unknown"), std::vector<std::string>{}) << err;
        // The sensor's own count agrees: nothing beyond the written list was sent.
        EXPECT_EQ(served.writes() - writesBefore, written.size());

        // Every write sent has its line before and its outcome; the rest
        // one line each.
        std::vector<std::string> journalWritten, journalNotWritten;
        // Sending lines are collected in order, and an outcome line that names a write must match
        // the latest of them. The number of sending lines must equal the number written.
        std::vector<std::string> sending;
        for (const auto& line : journalLines(journal)) {
            if (line["outcome"] == "sending") {
                sending.push_back(line["write"]);
                continue;
            }
            if (line.contains("write")) {
                ASSERT_FALSE(sending.empty());
                EXPECT_EQ(line["write"], sending.back());
            }
            (line["outcome"] == "written" ? journalWritten : journalNotWritten).push_back(line["parameter"]);
        }
        EXPECT_EQ(journalWritten, written);
        EXPECT_EQ(journalNotWritten, notWritten);
        EXPECT_EQ(sending.size(), written.size());
    }
}

// A sensor with access levels (virtual-sensor --access-code): the program's
// code enters the level, and a parameter of that write level is taken only
// then; a wrong code is refused and the parameter stays protected.
TEST(CliSensorCommandsOverPty, AServiceCodeEntersTheLevelThatProtectedWritesNeed) {
    const TempDir work;
    const std::string dd = writeDD(work);
    const JournalVariable journal(work.path() / "journal.jsonl");
    // Access codes for two levels are given to the sensor program on its command line.
    ChildProcess server(VIRTUAL_SENSOR_PROGRAM,
                        {"--address", "6", "--type", "KRV-D1", "--version", "02.03.00", "--dd", dd,
                         "--access-code", "Service=3000000000", "--access-code", "maintenance=48226"});
    const auto pty = server.readLine(ChildProcess::Out, 20s);
    ASSERT_TRUE(pty) << server.text(ChildProcess::Err);
    const std::vector<std::string> link{"--port",   *pty, "--address",  "6", "--baud",      "19200",
                                        "--parity", "E",  "--stopbits", "1", "--byteorder", "3",
                                        "--dd",     dd};
    const auto command = [&](std::vector<std::string> args) { return cli(work, args + link); };
    const std::vector<std::string> serviceWrite{"write", "MB_CFG_DENSITYOFFSET=2.5"};

    // The wrong code first: the service command fails, and a protected write is refused at the
    // level the sensor stays in.
    setenv("DEVICESCANNER_SERVICE_CODE", "73915", 1);
    const auto wrong = command({"service"});
    const auto refusedAtUser = command(serviceWrite);
    // With the right code the level is entered and the density offset write is taken, while the
    // MB_CAL_C0 write is still refused.
    setenv("DEVICESCANNER_SERVICE_CODE", "3000000000", 1);
    const auto service = command({"service"});
    const auto taken = command(serviceWrite);
    const auto maintenanceWrite = command({"write", "MB_CAL_C0=12.5"});
    const auto read = command({"read", "MB_CFG_DENSITYOFFSET", "MB_INFO_ACCESSLEVEL"});
    unsetenv("DEVICESCANNER_SERVICE_CODE");

    EXPECT_EQ(wrong.status, 1);
    EXPECT_EQ(
        wrong.err.rfind("the sensor did not take the Service access code: the sensor refused the code: ", 0),
        0u)
        << wrong.err;
    // Each refusal carries the sensor's exception code: 3 for the code, 1 for the protected
    // writes.
    EXPECT_NE(wrong.err.find("exception 3"), std::string::npos) << wrong.err;
    for (const auto* refused : {&refusedAtUser, &maintenanceWrite}) {
        EXPECT_NE(refused->status, 0) << refused->out;
        EXPECT_NE(refused->err.find("exception 1"), std::string::npos) << refused->err;
    }
    EXPECT_EQ(service.status, 0) << service.err;
    EXPECT_EQ(service.out, "Service level entered (MB_INFO_ACCESSLEVEL reads Service)\n");
    EXPECT_EQ(taken.status, 0) << taken.err;
    EXPECT_EQ(taken.out, "MB_CFG_DENSITYOFFSET = 2.5 kg/m3\n");
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(read.out, "MB_CFG_DENSITYOFFSET = 2.5 kg/m3 (float)\nMB_INFO_ACCESSLEVEL = 1 (choose)\n");
    // No output of any run shows any of the three codes.
    for (const auto* r : {&wrong, &refusedAtUser, &service, &taken, &maintenanceWrite, &read})
        for (const std::string& text : {r->out, r->err})
            for (const char* code : {"3000000000", "73915", "48226"})
                EXPECT_EQ(text.find(code), std::string::npos) << text;
}
