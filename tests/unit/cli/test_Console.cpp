// Ctrl-C reaches the scan as a request to stop (the process goes on), and on
// Windows the console is switched to UTF-8 output.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>

#include "WaitFor.h"
#include "cli/Console.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

#ifdef _WIN32
// True when this process has a console (its own, or one it now makes).
bool haveConsole() {
    return ::AllocConsole() || ::GetLastError() == ERROR_ACCESS_DENIED;  // denied: one is attached
}
#endif

// Delivers the platform's Ctrl-C to this process.
bool pressCtrlC() {
#ifdef _WIN32
    // Sent to every process on this console: here only this one (the runner
    // starts the test on a console of its own).
    return ::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0;
#else
    return std::raise(SIGINT) == 0;
#endif
}

TEST(Console, CtrlCSetsTheFlagAndTheProcessGoesOn) {
#ifdef _WIN32
    // Without a console there is nothing to press Ctrl-C on.
    if (!haveConsole()) GTEST_SKIP() << "no console";
#endif
    std::atomic<bool> interrupted{false};
    Cli::installInterruptHandler(interrupted);
    ASSERT_TRUE(pressCtrlC());
    // On Windows the handler runs on a thread of its own.
    EXPECT_TRUE(waitFor([&] { return interrupted.load(); }));
}

#ifdef _WIN32
TEST(Console, OutputIsUtf8) {
    if (!haveConsole()) GTEST_SKIP() << "no console";
    Cli::prepareConsoleOutput();
    EXPECT_EQ(::GetConsoleOutputCP(), static_cast<UINT>(CP_UTF8));
}
#endif

}  // namespace
