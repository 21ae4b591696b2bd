#include "cli/Console.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#endif

namespace Cli {

namespace {
std::atomic<bool>* g_interrupted = nullptr;
static_assert(std::atomic<bool>::is_always_lock_free);
}  // namespace

#ifdef _WIN32

namespace {
std::atomic<bool> g_seenOnce{false};

// Runs on a thread the system starts for the event.
BOOL WINAPI onConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    // The second press: not handled, so the default handler ends the process.
    if (g_seenOnce.exchange(true)) return FALSE;
    g_interrupted->store(true, std::memory_order_relaxed);
    return TRUE;
}
}  // namespace

void prepareConsoleOutput() { ::SetConsoleOutputCP(CP_UTF8); }

void installInterruptHandler(std::atomic<bool>& interrupted) {
    g_interrupted = &interrupted;
    g_seenOnce.store(false);
    // A process started with Ctrl-C ignored (CREATE_NEW_PROCESS_GROUP) gets
    // it back: an interactive scan must stop on it.
    ::SetConsoleCtrlHandler(nullptr, FALSE);
    ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

#else

namespace {
extern "C" void onInterrupt(int) { g_interrupted->store(true, std::memory_order_relaxed); }
}  // namespace

void prepareConsoleOutput() {}

void installInterruptHandler(std::atomic<bool>& interrupted) {
    g_interrupted = &interrupted;
    // A second Ctrl-C gets the default action and ends the process at once.
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
}

#endif

}  // namespace Cli
