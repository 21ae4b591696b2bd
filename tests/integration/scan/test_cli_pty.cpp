// devicescanner-cli against virtual-sensor on a pseudo-terminal, through the
// real serial line and real timing.

#include <gtest/gtest.h>

#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "ScanTestSupport.h"
#include "TempDir.h"
#include "sim/ExampleDDs.h"

using namespace std::chrono_literals;

namespace {

// Paths of the scanner and of the simulated sensor program, both taken from macros.
const std::string CLI = DEVICESCANNER_CLI;
const std::string VIRTUAL_SENSOR = VIRTUAL_SENSOR_PROGRAM;

// A running virtual-sensor; its first line is the terminal's path.
class VirtualSensorProcess {
public:
    // Starts virtual-sensor and takes its first standard-output line, within 20 s, as the terminal
    // path. The constructor throws if no line comes, so a test never scans a path that was never
    // reported.
    explicit VirtualSensorProcess(const std::vector<std::string>& options) : child_(VIRTUAL_SENSOR, options) {
        const auto line = child_.readLine(ChildProcess::Out, 20s);
        if (!line) throw std::runtime_error("virtual-sensor did not report its terminal");
        path = *line;
    }
    // SIGTERM, then a wait of up to 20 s, so no sensor process outlives its test.
    ~VirtualSensorProcess() {
        child_.signal(SIGTERM);
        child_.wait(20s);
    }
    std::string path;

private:
    ChildProcess child_;
};

// The example KRV DD, under the name of a sensor that reports 02.03.00.
std::string writeDD(const TempDir& dir) {
    // The example DD is written under the name with version 02.03.00, the one the scanner is
    // expected to report for this sensor.
    const auto text = Sim::exampleDD("ModbusEngine.KRV-D1_V2.03.00.xml");
    if (!text) throw std::runtime_error("example DD missing");
    return dir.write("ModbusEngine.KRV-D1_V02.03.00.xml", std::string(*text));
}

TEST(CliOverPty, FindsTheSensorAFewHundredCandidatesIn) {
    const TempDir work;
    // A KRV-D1 sensor at address 60, 19200 baud, no parity, with one float register preset.
    const std::string dd = writeDD(work);
    VirtualSensorProcess sensor({"--address", "60", "--baud", "19200", "--parity", "N", "--type", "KRV-D1",
                                 "--version", "02.03.00", "--serial", "VS000000000060", "--dd", dd,
                                 "--numeric-order", "0", "--set", "MB_NATT_FLOAT0=123.456"});

    // The settings found are remembered in the test's folder (the child
    // inherits the variable).
    const std::string lastFound = (work.path() / "last-found.json").string();
    // Set in this process before the run, so the scanner child inherits it and keeps its file
    // inside the test folder.
    ASSERT_EQ(::setenv("DEVICESCANNER_LAST_FOUND", lastFound.c_str(), 1), 0);
    // The scanner runs with the temporary folder as its working directory and a bound of 180 s.
    const auto r = ChildProcess::run(CLI, {"scan", sensor.path, "--json"}, work.path().string(), 180s);

    ASSERT_TRUE(r.status) << "still running at the bound";
    // 247 candidates at even parity, then addresses 1 to 60 without parity, give the 307
    // candidates in the exact JSON line expected below.
    EXPECT_EQ(r.status, 0) << r.err;
    // 247 with even parity, then no parity up to address 60.
    EXPECT_EQ(r.out,
              "{\"outcome\":\"found\",\"candidates\":307,\"device\":\"VS000000000060\",\"comport\":\"" + sensor.path +
                  "\",\"address\":60,\"baudrate\":19200,\"parity\":\"N\",\"stopbits\":1,\"byteorder\":0,"
                  "\"string_byteorder\":\"1-0\",\"dd\":\"ModbusEngine.KRV-D1_V02.03.00.xml\","
                  "\"message\":\"Verwendete DD: ModbusEngine.KRV-D1_V02.03.00.xml\\n\"}\n");
    // The log went to standard error.
    EXPECT_NE(r.err.find("Checking baudrate: 19200\n"), std::string::npos);
    // The log goes to standard error, while standard output holds only the JSON result.
    EXPECT_NE(r.err.find(">>> SUCCESS: KRV >= V2.03.00 DD matched! ModbusEngine.KRV-D1_V02.03.00.xml\n"),
              std::string::npos);

    // The next scan of the port tries the settings found last first, and a
    // saved scan's settings likewise: one candidate each.
    const auto again = ChildProcess::run(CLI, {"scan", sensor.path, "--try-first", "last", "--json"},
                                         work.path().string(), 180s);
    ASSERT_TRUE(again.status);
    EXPECT_EQ(again.status, 0) << again.err;
    // The file written by the first scan puts the known settings first, so the sensor answers at
    // the first candidate.
    EXPECT_EQ(again.out.rfind("{\"outcome\":\"found\",\"candidates\":1,", 0), 0u) << again.out;
    EXPECT_NE(again.err.find("Trying known settings: address 60, 19200 baud, parity N\n"), std::string::npos);
    // The first scan's own JSON output, saved to a file, works as a --try-first source too.
    const std::string saved = work.write("sensor.json", r.out);
    const auto fromFile = ChildProcess::run(CLI, {"scan", sensor.path, "--try-first", saved, "--json"},
                                            work.path().string(), 180s);
    ASSERT_TRUE(fromFile.status);
    EXPECT_EQ(fromFile.out.rfind("{\"outcome\":\"found\",\"candidates\":1,", 0), 0u) << fromFile.out;
    // A --try-first file that does not exist is a usage error, status 2, and the message names the
    // option and the file.
    const auto refused = ChildProcess::run(CLI, {"scan", sensor.path, "--try-first", "missing.json"},
                                           work.path().string(), 60s);
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("--try-first missing.json: "), std::string::npos) << refused.err;
    ::unsetenv("DEVICESCANNER_LAST_FOUND");
}

// A damaged file of the settings found last costs the known candidate, not
// the scan: one line of warning naming the file, the sweep, and the find
// replaces the file, so the next scan tries it first again.
TEST(CliOverPty, ADamagedFileOfTheSettingsFoundLastIsWarnedAboutAndReplaced) {
    const TempDir work;
    const std::string dd = writeDD(work);
    VirtualSensorProcess sensor({"--address", "60", "--baud", "19200", "--parity", "N", "--type", "KRV-D1",
                                 "--version", "02.03.00", "--serial", "VS000000000060", "--dd", dd});
    // Truncated JSON stands in place of the file the scanner keeps of the settings found last.
    const std::string lastFound = work.write("last-found.json", "{\"format\":1,\"ports\":{");
    ASSERT_EQ(::setenv("DEVICESCANNER_LAST_FOUND", lastFound.c_str(), 1), 0);
    // Address 60 and 19200 baud are fixed, so only parity varies. Even is tried first, and no
    // parity finds the sensor at candidate 2.
    const std::vector<std::string> scan{"scan", sensor.path, "--try-first", "last",  "--address",
                                        "60",   "--baud",    "19200",       "--json"};
    // Both runs happen before the variable is unset, so the second one reads the file the first
    // one replaced.
    const auto damaged = ChildProcess::run(CLI, scan, work.path().string(), 60s);
    const auto again = ChildProcess::run(CLI, scan, work.path().string(), 60s);
    ::unsetenv("DEVICESCANNER_LAST_FOUND");

    ASSERT_TRUE(damaged.status);
    EXPECT_EQ(damaged.status, 0) << damaged.err;
    // The sweep of the three parities at address 60, even first.
    EXPECT_EQ(damaged.out.rfind("{\"outcome\":\"found\",\"candidates\":2,", 0), 0u) << damaged.out;
    const std::string warning = "devicescanner-cli: --try-first last: " + lastFound +
                                " is damaged: it is not JSON; the sweep runs without it\n";
    // The warning must be the very first thing on standard error, naming the file.
    EXPECT_EQ(damaged.err.rfind(warning, 0), 0u) << damaged.err;
    // It also appears only once, and no usage text follows, because a damaged file is not a usage
    // error.
    EXPECT_EQ(damaged.err.find("--try-first", warning.size()), std::string::npos) << damaged.err;
    EXPECT_EQ(damaged.err.find("Usage"), std::string::npos) << damaged.err;

    ASSERT_TRUE(again.status);
    EXPECT_EQ(again.status, 0) << again.err;
    // The replaced file is valid again: known settings are tried first and match at once, with no
    // warning.
    EXPECT_EQ(again.out.rfind("{\"outcome\":\"found\",\"candidates\":1,", 0), 0u) << again.out;
    EXPECT_NE(again.err.find("Trying known settings: address 60, 19200 baud, parity N\n"), std::string::npos)
        << again.err;
    EXPECT_EQ(again.err.find("--try-first last:"), std::string::npos) << again.err;
}

// A user who knows part of the settings: only those candidates, in the
// sweep's order; at a terminal a progress line below the log counts them, and
// is gone before the result.
TEST(CliOverPty, RestrictedScanAtATerminalShowsItsProgress) {
    const TempDir work;
    const std::string dd = writeDD(work);
    // The sensor sits at 9600 baud with odd parity, inside the restriction requested below.
    VirtualSensorProcess sensor({"--address", "60", "--baud", "9600", "--parity", "O", "--type", "KRV-D1",
                                 "--version", "02.03.00", "--serial", "VS000000000060", "--dd", dd,
                                 "--numeric-order", "0"});

    const auto r = ChildProcess::run(
        CLI, {"scan", sensor.path, "--json", "--baud", "1200,9600-19200", "--parity", "o", "--address", "50-70,3"},
        work.path().string(), 120s, true);

    ASSERT_TRUE(r.status) << "still running at the bound";
    // 19200 is swept first with 22 addresses at odd parity. At 9600, address 3 and then 50 to 60
    // add 12 more, so the sensor is found at candidate 34.
    EXPECT_EQ(r.status, 0) << r.err;
    // 22 addresses at 19200 (odd parity only), then 3 and 50 to 60 at 9600.
    EXPECT_EQ(r.out.rfind("{\"outcome\":\"found\",\"candidates\":34,", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\"address\":60,\"baudrate\":9600,\"parity\":\"O\""), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("Checking baudrate: 19200\n"), std::string::npos);
    EXPECT_EQ(r.err.find("Checking baudrate: 115200"), std::string::npos) << "a baud rate outside the restriction";
    EXPECT_NE(r.err.find("Scanning "), std::string::npos) << r.err;
    // The restricted total is 3 baud rates x 1 parity x 22 addresses (50-70 plus 3), which gives
    // the "/66" in the progress line.
    EXPECT_NE(r.err.find("/66 | "), std::string::npos) << "the restricted total: 3 x 1 x 22";
    // The last thing on the terminal is the wiped status line, not a status.
    const auto lastStatus = r.err.rfind("Scanning ");
    // The last progress text is followed by '\r' and then only spaces up to a final '\r', so the
    // line was blanked and the cursor returned to its start.
    ASSERT_NE(lastStatus, std::string::npos);
    const auto wipe = r.err.find('\r', lastStatus);
    ASSERT_NE(wipe, std::string::npos);
    EXPECT_EQ(r.err.find_first_not_of(' ', wipe + 1), r.err.size() - 1);
    EXPECT_EQ(r.err.back(), '\r');

    // --quiet: nothing of the log, the progress line still there.
    const auto quiet = ChildProcess::run(CLI, {"scan", sensor.path, "--quiet", "--baud", "9600", "--parity", "O"},
                                         work.path().string(), 120s, true);
    // Without --json the result is text beginning "Found Device:". --quiet removes the log but
    // keeps the progress line.
    EXPECT_EQ(quiet.status, 0) << quiet.out;
    EXPECT_EQ(quiet.err.find("Checking baudrate"), std::string::npos) << quiet.err;
    EXPECT_NE(quiet.err.find("Scanning "), std::string::npos) << quiet.err;
    EXPECT_EQ(quiet.out.rfind("Found Device: VS000000000060\n", 0), 0u) << quiet.out;
}

// Behind an adapter that holds every reply up to 16 ms (virtual-sensor's
// model of its latency timer) a 115200-baud sensor that answers in 5 ms is
// found every time once the latency is given: the log says so once, the
// timeouts carry it. A latency outside 0-1000 ms is refused.
TEST(CliOverPty, BehindASlowAdapterTheGivenLatencyFindsTheSensor) {
    const TempDir work;
    const std::string dd = writeDD(work);
    // The sensor answers in 5 ms, but the modelled adapter holds every reply up to 16 ms. Without
    // the latency in the timeouts, replies at 115200 baud could arrive too late.
    VirtualSensorProcess sensor({"--address", "5", "--baud", "115200", "--parity", "E", "--type", "KRV-D1",
                                 "--version", "02.03.00", "--serial", "VS000000000005", "--dd", dd,
                                 "--numeric-order", "0", "--set", "MB_CFG_PARITY=1", "--turnaround-ms", "5",
                                 "--adapter-latency", "16"});
    // Three runs check that the find repeats, not that it succeeds once by luck.
    for (int trial = 0; trial < 3; ++trial) {
        const auto r = ChildProcess::run(CLI,
                                         {"scan", sensor.path, "--json", "--baud", "115200", "--parity", "E",
                                          "--address", "5", "--adapter-latency", "16"},
                                         work.path().string(), 120s);
        ASSERT_TRUE(r.status) << "still running at the bound";
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("\"address\":5,\"baudrate\":115200,\"parity\":\"E\",\"stopbits\":1,\"byteorder\":0,"),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.err.find("Adapter latency: 16 ms (given by hand), added to every reply timeout\n"),
                  std::string::npos)
            << r.err;
    }
    // A negative value, one above 1000, and a non-number are each refused with status 2, and the
    // message names the option.
    for (const char* bad : {"-3", "1001", "fast"}) {
        const auto r = ChildProcess::run(CLI, {"scan", sensor.path, "--adapter-latency", bad}, work.path().string(),
                                         30s);
        EXPECT_EQ(r.status, 2) << bad << ": " << r.err;
        EXPECT_NE(r.err.find("--adapter-latency"), std::string::npos) << bad << ": " << r.err;
    }
}

// The sensor's type and version have no DD, so the scan still reports the device but exits with
// status 3. It uses the text format and ends with the DD file name to install.
TEST(CliOverPty, SensorWithoutDDExitsWithThree) {
    const TempDir work;
    VirtualSensorProcess sensor({"--address", "1", "--baud", "19200", "--parity", "E", "--type", "PXT-I1",
                                 "--version", "15.02.00", "--serial", "VS000000000001"});

    const auto r = ChildProcess::run(CLI, {"scan", sensor.path}, work.path().string(), 60s);

    ASSERT_TRUE(r.status) << "still running at the bound";
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_EQ(r.out,
              "Found Device: VS000000000001\n"
              "Comport: " +
                  sensor.path +
                  "\n"
                  "Address: 1\n"
                  "Baudrate: 19200\n"
                  "Parity: Even\n"
                  "StopBits: N/A (DD fehlt)\n"
                  "ByteOrder: 1032\n"
                  "String ByteOrder: 1-0\n"
                  "WARNUNG: Keine passende DD-Datei gefunden!\n"
                  "\n"
                  "Ger\xC3\xA4t erkannt: PXT-I1 V15.02.00\n"
                  "Seriennummer: VS000000000001\n"
                  "\n"
                  "Bitte DD-Datei installieren:\n"
                  "ModbusEngine.PXT-I1_V15.02.00.xml\n");
    // The log shows the name's NUL padding escaped, so the terminal (and grep) get text.
    EXPECT_NE(r.err.find("Name:PXT-I1\\x00\\x00"), std::string::npos) << r.err;
    // No raw NUL byte reaches standard error; the padding is written out as escapes.
    EXPECT_EQ(r.err.find('\0'), std::string::npos);
}

// Three devices on one bus: two found with their own settings, two more at
// one address whose replies collide, listed as a suspected conflict.
TEST(CliOverPty, AllFindsEveryDeviceOnTheBusAndAnAddressConflict) {
    const TempDir work;
    const std::string dd = writeDD(work);
    // Every simulated sensor is a KRV-D1 with the same DD. Each --next-sensor starts another
    // sensor on the same bus.
    const std::vector<std::string> krv{"--type", "KRV-D1", "--version", "02.03.00", "--dd", dd};
    std::vector<std::string> options{"--address", "4", "--serial", "VS000000000004"};
    options.insert(options.end(), krv.begin(), krv.end());
    for (const std::vector<std::string>& next :
         {std::vector<std::string>{"--address", "12", "--baud", "9600", "--parity", "N", "--serial", "VS000000000012"},
          std::vector<std::string>{"--address", "7", "--serial", "VS00000000007A"},
          std::vector<std::string>{"--address", "7", "--serial", "VS00000000007B"}}) {
        options.push_back("--next-sensor");
        options.insert(options.end(), next.begin(), next.end());
        options.insert(options.end(), krv.begin(), krv.end());
    }
    // Address 4 and both sensors at address 7 take virtual-sensor's default line settings, which
    // the expectations below show as 19200 baud, even parity. Address 12 runs at 9600 baud with no
    // parity.
    VirtualSensorProcess bus(options);
    const std::string lastFound = (work.path() / "last-found.json").string();
    ASSERT_EQ(::setenv("DEVICESCANNER_LAST_FOUND", lastFound.c_str(), 1), 0);

    const auto r = ChildProcess::run(
        CLI, {"scan", bus.path, "--all", "--json", "--baud", "19200,9600", "--parity", "E,N", "--address", "1-15"},
        work.path().string(), 180s);

    ASSERT_TRUE(r.status) << "still running at the bound";
    EXPECT_EQ(r.status, 0) << r.err;
    // 2 baud rates x 2 parities x 15 addresses = 60 candidates. With --all the whole sweep runs
    // even after a find.
    EXPECT_EQ(r.out.rfind("{\"outcome\":\"found\",\"candidates\":60,\"comport\":\"" + bus.path +
                              "\",\"message\":null,\"devices\":[{\"outcome\":\"found\",",
                          0),
              0u)
        << r.out;
    EXPECT_NE(r.out.find("\"device\":\"VS000000000004\",\"comport\":\"" + bus.path +
                         "\",\"address\":4,\"baudrate\":19200,\"parity\":\"E\",\"stopbits\":1,"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\"device\":\"VS000000000012\",\"comport\":\"" + bus.path +
                         "\",\"address\":12,\"baudrate\":9600,\"parity\":\"N\",\"stopbits\":1,"),
              std::string::npos)
        << r.out;
    // The two sensors at address 7 answer together. Neither is listed as a device; the address
    // appears under conflicts instead.
    EXPECT_EQ(r.out.find("VS00000000007"), std::string::npos) << "a colliding device listed";
    EXPECT_NE(r.out.find("\"conflicts\":[{\"address\":7,\"baudrate\":19200,\"parity\":\"E\",\"reason\":"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.err.find("Suspected address conflict: address 7, 19200 baud, parity Even"), std::string::npos);

    // The saved sweep's devices are tried first, one candidate each, and
    // still listed once.
    const std::string saved = work.write("bus.json", r.out);
    const auto again = ChildProcess::run(CLI,
                                         {"scan", bus.path, "--all", "--json", "--try-first", saved, "--baud",
                                          "19200,9600", "--parity", "E,N", "--address", "1-15"},
                                         work.path().string(), 180s);
    ASSERT_TRUE(again.status);
    EXPECT_EQ(again.status, 0) << again.err;
    // The saved result adds the two found devices as known candidates: 60 + 2 = 62.
    EXPECT_EQ(again.out.rfind("{\"outcome\":\"found\",\"candidates\":62,", 0), 0u) << again.out;
    EXPECT_NE(again.err.find("Trying known settings: address 12, 9600 baud, parity N\n"), std::string::npos);
    // The first and last occurrence coincide, so address 4 is listed at most once even though it
    // was both known and swept.
    EXPECT_EQ(again.out.find("\"address\":4,"), again.out.rfind("\"address\":4,")) << "listed twice";

    // Without --json: a block per device.
    const auto text = ChildProcess::run(
        CLI, {"scan", bus.path, "--all", "--baud", "19200,9600", "--parity", "E,N", "--address", "4,12"},
        work.path().string(), 180s);
    ASSERT_TRUE(text.status);
    EXPECT_EQ(text.status, 0) << text.err;
    // In text mode each device gets a numbered block, with a blank line between blocks.
    EXPECT_EQ(text.out.rfind("Device 1 of 2\nFound Device: VS000000000004\n", 0), 0u) << text.out;
    EXPECT_NE(text.out.find("\n\nDevice 2 of 2\nFound Device: VS000000000012\n"), std::string::npos) << text.out;

    // Ctrl-C after the first find: the sweep stops and lists it.
    ChildProcess stopped(CLI, {"scan", bus.path, "--all"}, work.path().string());
    // The scanner runs in the background until its log reports the first device.
    ASSERT_TRUE(stopped.waitForLine(ChildProcess::Err, "Device found: VS000000000004, address 4, 19200 baud, parity E",
                                    60s))
        << stopped.text(ChildProcess::Err);
    stopped.signal(SIGINT);
    const auto status = stopped.wait(60s);
    ASSERT_TRUE(status) << "still running at the bound";
    // Interrupted after a find, the scan exits 0 and prints what it found so far instead of
    // exiting with status 130.
    EXPECT_EQ(status, 0) << stopped.text(ChildProcess::Err);
    EXPECT_EQ(stopped.text(ChildProcess::Out).rfind("Scan stopped: 1 device found so far\n\nDevice 1 of 1\n"
                                                    "Found Device: VS000000000004\n",
                                                    0),
              0u)
        << stopped.text(ChildProcess::Out);
    ::unsetenv("DEVICESCANNER_LAST_FOUND");
}

TEST(CliOverPty, CtrlCStopsTheScanWithStatus130) {
    int master = -1, slave = -1;
    char name[256] = {};
    // A bare pseudo-terminal with nothing answering, so the scan keeps sweeping until it is
    // interrupted.
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    const TempDir work;

    ChildProcess cli(CLI, {"scan", name, "--json"}, work.path().string());
    // SIGINT is sent only once the sweep has started logging, so the signal is handled during the
    // scan.
    ASSERT_TRUE(cli.waitForLine(ChildProcess::Err, "Checking baudrate: 19200", 30s))
        << cli.text(ChildProcess::Err);
    cli.signal(SIGINT);
    const auto status = cli.wait(30s);

    EXPECT_TRUE(status) << "still running at the bound";
    // With nothing found, an interrupt gives status 130 and no output, even with --json; the stop
    // message appears on standard error.
    EXPECT_EQ(status, 130) << cli.text(ChildProcess::Err);
    EXPECT_TRUE(cli.text(ChildProcess::Out).empty()) << cli.text(ChildProcess::Out);
    EXPECT_NE(cli.text(ChildProcess::Err).find("Scan Stopped by User"), std::string::npos)
        << cli.text(ChildProcess::Err);
    // Both ends stay open until the scanner has ended, so the port existed for the whole scan.
    close(slave);
    close(master);
}

}  // namespace
