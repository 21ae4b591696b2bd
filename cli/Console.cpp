#include "cli/Console.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include <cstdio>
#else
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#endif

namespace Cli {

namespace {
std::atomic<bool>* g_interrupted = nullptr;
std::atomic<int>* g_firstSignal = nullptr;
static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);

void requestStop(int signal) {
    int none = 0;
    g_firstSignal->compare_exchange_strong(none, signal);
    g_interrupted->store(true);
}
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

// Set when the command's record is complete; a close, logoff or shutdown
// handler waits for it.
HANDLE g_finished = nullptr;

BOOL WINAPI onStopEvent(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            requestStop(2);
            return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            requestStop(event == CTRL_CLOSE_EVENT ? 1 : 15);
            // The process ends when this returns: first the write on the
            // line, the outcome lists and the journal. Windows grants about
            // five seconds before it ends the process anyway.
            if (g_finished != nullptr) ::WaitForSingleObject(g_finished, 4500);
            return TRUE;
        default:
            return FALSE;
    }
}
}  // namespace

void installStopHandler(std::atomic<bool>& stop, std::atomic<int>& firstSignal) {
    g_interrupted = &stop;
    g_firstSignal = &firstSignal;
    if (g_finished == nullptr) g_finished = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ::SetConsoleCtrlHandler(nullptr, FALSE);
    ::SetConsoleCtrlHandler(onStopEvent, TRUE);
}

void commandFinished() {
    if (g_finished != nullptr) ::SetEvent(g_finished);
}

void prepareConsoleOutput() { ::SetConsoleOutputCP(CP_UTF8); }

std::vector<std::string> utf8Arguments(int argc, char** argv) {
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!wide) return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
    std::vector<std::string> out;
    for (int i = 1; i < count; ++i) {
        const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string arg(bytes > 0 ? static_cast<std::size_t>(bytes) : 1, '\0');
        if (bytes > 0) ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, arg.data(), bytes, nullptr, nullptr);
        arg.resize(arg.size() - 1);  // the terminating NUL
        out.push_back(std::move(arg));
    }
    ::LocalFree(wide);
    return out;
}

bool standardErrorIsTerminal() { return ::_isatty(::_fileno(stderr)) != 0; }

int terminalColumns() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (::GetConsoleScreenBufferInfo(::GetStdHandle(STD_ERROR_HANDLE), &info))
        return info.srWindow.Right - info.srWindow.Left + 1;
    return 80;
}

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
extern "C" void onStopSignal(int signal) { requestStop(signal); }
}  // namespace

void installStopHandler(std::atomic<bool>& stop, std::atomic<int>& firstSignal) {
    g_interrupted = &stop;
    g_firstSignal = &firstSignal;
    // Not reset after the first: a second Ctrl-C must not cut the record short.
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

void commandFinished() {}

void prepareConsoleOutput() {}

std::vector<std::string> utf8Arguments(int argc, char** argv) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

bool standardErrorIsTerminal() { return ::isatty(STDERR_FILENO) != 0; }

int terminalColumns() {
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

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
