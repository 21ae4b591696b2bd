// devicescanner-cli's command line: what it accepts, what it refuses with
// exit status 2, and a port that cannot be opened.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ChildProcess.h"

namespace {

// Path of the program under test, taken from the DEVICESCANNER_CLI macro.
const std::string CLI = DEVICESCANNER_CLI;

// Every argument list here must be refused the same way: exit status 2, nothing on standard
// output, and the usage text on standard error.
TEST(CliArguments, BadArgumentsExitWithTwoAndTheUsage) {
    // The cases cover no command, an unknown command, a missing port, --demo together with a port,
    // two ports, a misspelt or repeated option, an empty port, an extra argument to ports, an
    // unsupported baud rate, an unknown parity, an address range starting at 0, and --address
    // without a value.
    const std::vector<std::vector<std::string>> cases{
        {},
        {"bogus"},
        {"scan"},
        {"scan", "--json"},
        {"scan", "--demo", "/dev/ttyS0"},
        {"scan", "/dev/ttyS0", "/dev/ttyS1"},
        {"scan", "--jsn", "/dev/ttyS0"},
        {"scan", "--json", "--json", "/dev/ttyS0"},
        {"scan", ""},
        {"ports", "extra"},
        {"scan", "/dev/ttyS0", "--baud", "12345"},
        {"scan", "/dev/ttyS0", "--parity", "X"},
        {"scan", "/dev/ttyS0", "--address", "0-10"},
        {"scan", "/dev/ttyS0", "--address"},
    };
    for (const auto& args : cases) {
        std::string shown;
        // Each argument is quoted so an empty one shows as '' in the failure trace.
        for (const auto& a : args) shown += "'" + a + "' ";
        SCOPED_TRACE(shown);
        const auto r = ChildProcess::run(CLI, args);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_NE(r.err.find("Usage:"), std::string::npos) << r.err;
    }
}

// The general help must name every command form, the JSON keys, exit statuses 130 and 4, and each
// option. The scan help must list its own options and the exit statuses.
TEST(CliArguments, HelpDocumentsEveryForm) {
    const auto r = ChildProcess::run(CLI, {"--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* form : {"devicescanner-cli ports", "devicescanner-cli scan PORT [--all] [--json]",
                             "devicescanner-cli scan --demo [--all] [--json]", "\"outcome\"", "130",
                             "\"port_lost\"", "4 the port was lost", "--baud", "--parity", "--address", "--quiet",
                             "--try-first", "\"devices\":[", "\"conflicts\":["})
        EXPECT_NE(r.out.find(form), std::string::npos) << form;

    const auto scan = ChildProcess::run(CLI, {"scan", "--help"});
    EXPECT_EQ(scan.status, 0);
    for (const char* option : {"--demo", "--json", "--quiet", "--baud", "--parity", "--address", "Exit status"})
        EXPECT_NE(scan.out.find(option), std::string::npos) << option;
}

// A missing port fails with status 2 and the path on standard error. No "Checking baudrate" log
// line may appear, which shows no sweep started.
TEST(CliArguments, PortThatCannotBeOpenedExitsWithTwoBeforeAnySweep) {
    const auto r = ChildProcess::run(CLI, {"scan", "/nonexistent/ttyUSB9", "--json"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_NE(r.err.find("/nonexistent/ttyUSB9"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Checking baudrate"), std::string::npos) << r.err;
}

}  // namespace

// The demo bus answers without line delays: its whole sweep lists the three
// devices with their own settings and the pair at one address as a conflict.
TEST(CliDemo, AllSweepsTheDemoBus) {
    // The demo bus needs no serial line. The bound is 120 s, and the first assertion, by its
    // message, catches a program still running at that bound.
    const auto r = ChildProcess::run(CLI, {"scan", "--demo", "--all", "--json"}, {}, std::chrono::seconds(120));
    ASSERT_TRUE(r.status) << "still running at the bound";
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char* found : {"\"address\":3,\"baudrate\":19200,\"parity\":\"E\",\"stopbits\":1,",
                              "\"address\":50,\"baudrate\":19200,\"parity\":\"N\",\"stopbits\":2,",
                              "\"address\":21,\"baudrate\":9600,\"parity\":\"O\",\"stopbits\":1,",
                              "\"conflicts\":[{\"address\":9,\"baudrate\":19200,\"parity\":\"E\","})
        EXPECT_NE(r.out.find(found), std::string::npos) << found << "\n" << r.out;
    // rfind(prefix, 0) == 0 tests that the JSON output starts with the prefix, including the total
    // candidate count and the virtual port name.
    EXPECT_EQ(r.out.rfind("{\"outcome\":\"found\",\"candidates\":5928,\"comport\":\"VIRTUAL-BUS\",", 0), 0u)
        << r.out;
}
