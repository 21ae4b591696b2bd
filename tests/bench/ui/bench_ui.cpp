// bench_ui: how quickly the window comes up, what the 100 ms periodic update
// costs the UI thread while a demo scan runs (real timing, debug console
// open), and the process's peak memory. Runs on the offscreen platform unless
// QT_QPA_PLATFORM says otherwise.

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QtTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "link/Modbus.h"
#include "sim/Demo.h"
#include "ui/DebugConsole.h"
#include "ui/DeviceScannerApp.h"
#include "ui/GUI.h"

namespace {

// Serves the window's timers and queued log lines for a slice of time while
// a measurement polls its condition.
void serveEventsFor(int milliseconds) {
    // A nested event loop runs until the single-shot timer quits it. The measurement loops call
    // this in 20 ms slices, so their conditions are checked again between slices.
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}


using Clock = std::chrono::steady_clock;

// Converts to floating-point milliseconds, so sub-millisecond durations keep their fraction.
double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Returns everything after the first colon of the first line that starts with key, including the
// leading whitespace. That is why the fallback " n/a" also begins with a space when printed after
// "VmHWM):".
std::string procStatus(const char* key) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key, 0) == 0) return line.substr(line.find(':') + 1);
    return " n/a";
}

}  // namespace

int main(int argc, char** argv) {
    const auto entered = Clock::now();
    // This must be set before QApplication is constructed, because the platform plugin is chosen
    // at construction.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");

    // ---- Start-up -----------------------------------------------------------
    GUI::load();
    QApplication application(argc, argv);
    const auto appMade = Clock::now();
    // The real port enumeration is part of start-up.
    const auto ports = Modbus::getComport();
    const auto portsListed = Clock::now();
    auto first = std::make_unique<GUI::DeviceScannerApp>(
        ports.empty() ? std::vector<std::string>{"Not Connected"} : ports);
    const auto built = Clock::now();
    if (!QTest::qWaitForWindowExposed(first->root.get())) std::puts("warning: window never exposed");
    const auto shown = Clock::now();
    first.reset();

    std::vector<double> warm;
    for (int i = 0; i < 20; ++i) {
        const auto t0 = Clock::now();
        GUI::DeviceScannerApp app({"COM1"});
        if (!QTest::qWaitForWindowExposed(app.root.get())) std::puts("warning: window never exposed");
        warm.push_back(ms(Clock::now() - t0));
    }
    // After sorting, index size/2 (10 of 20, the upper middle value) serves as the median and
    // back() is the maximum.
    std::sort(warm.begin(), warm.end());

    std::printf("platform: %s\n", qgetenv("QT_QPA_PLATFORM").constData());
    std::printf("start-up, main() to first window shown: %.1f ms\n", ms(shown - entered));
    std::printf("  QApplication: %.1f ms, port list: %.1f ms, window built: %.1f ms, shown: %.1f ms\n",
                ms(appMade - entered), ms(portsListed - appMade), ms(built - portsListed), ms(shown - built));
    std::printf("window build to shown, again (20 runs): median %.1f ms, max %.1f ms\n",
                warm[warm.size() / 2], warm.back());

    // ---- Demo scan ----------------------------------------------------------
    const auto session = Sim::startDemo();
    {
        SupportFunctions::DDSearchFolders folders;
        folders.workingDir = session.ddFolder;
        GUI::DeviceScannerApp app(Modbus::getComport(), folders);
        // The pointer is set only while app lives and is reset to nullptr before app leaves this
        // block.
        GUI::_active_app = &app;
        if (!QTest::qWaitForWindowExposed(app.root.get())) std::puts("warning: window never exposed");
        // This takes an idle baseline of ten more ticks after exposure, or whatever 5 s allows,
        // before the debug console opens and the scan starts.
        const auto idleTicks = app.tickStats().count;
        const auto idleUntil = Clock::now() + std::chrono::seconds(5);
        while (app.tickStats().count < idleTicks + 10 && Clock::now() < idleUntil) serveEventsFor(20);
        const auto idle = app.tickStats();

        app.toggle_debug_console();
        const auto scanStart = Clock::now();
        app.on_start_scan();
        const auto deadline = scanStart + std::chrono::seconds(90);
        // The end of the scan is detected by the progress label reading "Finished". If it never
        // does, the loop gives up after 90 s, and the printout shows the label as it stands.
        while (app.progress_info_label->text() != QStringLiteral("Finished") && Clock::now() < deadline)
            serveEventsFor(20);
        const auto scanEnd = Clock::now();
        const auto total = app.tickStats();
        // The tick count and total are cumulative since the window was built, so subtracting the
        // idle snapshot leaves the scan's share. The longest tick cannot be split that way, so it
        // is reported for the whole run.
        const auto ticks = total.count - idle.count;
        const auto tickTime = total.total - idle.total;

        std::printf("demo scan: %s after %.1f s, %s, %s\n", qPrintable(app.progress_info_label->text()),
                    std::chrono::duration<double>(scanEnd - scanStart).count(),
                    qPrintable(app.checked_address_label->text()), qPrintable(app.label_device->text()));
        std::printf("periodic update while idle: %llu ticks, mean %.3f ms, longest %.3f ms\n",
                    static_cast<unsigned long long>(idle.count),
                    ms(idle.total) / double(std::max<std::uint64_t>(idle.count, 1)), ms(idle.longest));
        std::printf(
            "periodic update during the scan: %llu ticks, mean %.3f ms, longest %.3f ms (whole run)\n",
            static_cast<unsigned long long>(ticks), ms(tickTime) / double(std::max<std::uint64_t>(ticks, 1)),
            ms(total.longest));
        std::printf("debug console lines after the scan: %d\n",
                    app.debug_window->get_text_widget()->document()->blockCount());
        // Serves events still queued from the scan for 50 ms before the pointer is cleared and the
        // window destroyed.
        serveEventsFor(50);
        GUI::_active_app = nullptr;
    }
    std::printf("peak memory (VmHWM):%s\n", procStatus("VmHWM").c_str());

    std::error_code ec;
    // The error_code overload does not throw if removal fails; the result is ignored.
    std::filesystem::remove_all(session.ddFolder, ec);
    return 0;
}
