// The Windows adapter tuning against the real registry. tests/windows/run-wine-tests
// writes FTDI driver keys into its Wine prefix and names them in the
// environment; without them the registry test skips.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "link/AdapterLatency.h"
#include "text/Utf8Path.h"

namespace {

using Modbus::AdapterLatency;
using Modbus::LatencySource;

// _wgetenv: the names may lie outside the ANSI code page.
std::optional<std::string> environment(const wchar_t* name) {
    const wchar_t* value = ::_wgetenv(name);
    if (!value) return std::nullopt;
    return Utf8Path::toText(std::filesystem::path(value));
}

TEST(AdapterTuningWindows, ReadsThePortsFtdiTimerFromTheRegistry) {
    const auto port = environment(L"DEVICESCANNER_TEST_FTDI_PORT");
    const auto ms = environment(L"DEVICESCANNER_TEST_FTDI_LATENCY");
    const auto key = environment(L"DEVICESCANNER_TEST_FTDI_KEY");
    if (!port || !ms || !key)
        GTEST_SKIP() << "no FTDI driver keys named (tests/windows/run-wine-tests writes them)";

    const AdapterLatency expected{
        std::chrono::milliseconds(std::stoi(*ms)), LatencySource::Registry,
        "HKLM\\SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS\\" + *key + "\\Device Parameters\\LatencyTimer"};
    std::string lower = *port;
    for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    for (const std::string& name : {*port, lower, "\\\\.\\" + *port}) {
        SCOPED_TRACE(name);
        const auto tuning = Modbus::tuneAdapter(name);
        ASSERT_TRUE(tuning.latency);
        EXPECT_EQ(*tuning.latency, expected);
        EXPECT_FALSE(tuning.restore);
    }

    // A port whose LatencyTimer the script wrote as text: not a timer.
    if (const auto wrongType = environment(L"DEVICESCANNER_TEST_FTDI_WRONG_TYPE_PORT")) {
        EXPECT_FALSE(Modbus::tuneAdapter(*wrongType).latency);
    } else {
        ADD_FAILURE() << "DEVICESCANNER_TEST_FTDI_WRONG_TYPE_PORT is not set beside the others";
    }
}

TEST(AdapterTuningWindows, APortWithoutAnFtdiKeyHasNoLatencyAndNothingToRestore) {
    const auto tuning = Modbus::tuneAdapter("COM97");
    EXPECT_FALSE(tuning.latency);
    EXPECT_FALSE(tuning.restore);
}

}  // namespace
