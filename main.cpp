// devicescanner: the desktop window. "--demo" adds the built-in virtual
// sensor as the first port, with example DDs in a temporary folder that
// scans take for the working directory's, and scans it at once, so a
// newcomer sees a whole scan and its result. "--open-sensor-page" opens the
// sensor page by itself at the first find (with --demo: the demo sensor's).
// "--find-all" ticks "Find all devices"; with --demo the demo bus is scanned.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include <QCoreApplication>

#include "link/PortList.h"
#include "log/Log.h"
#include "scan/DDSearchFolders.h"
#include "sensor/AccessCodes.h"
#include "sim/Demo.h"
#include "ui/GUI.h"

int main(int argc, char** argv) {
    // DD files are looked for in the directory the program was started in.
    SupportFunctions::DDSearchFolders folders = SupportFunctions::DDSearchFolders::atStart();
    bool demo = false;
    bool openPage = false;
    bool findAll = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--demo") {
            demo = true;
        } else if (arg == "--open-sensor-page") {
            openPage = true;
        } else if (arg == "--find-all") {
            findAll = true;
        } else {
            std::cerr << "devicescanner: unknown argument '" << arg << "'\n"
                      << "usage: devicescanner [--demo] [--open-sensor-page] [--find-all]\n";
            return 2;
        }
    }

    // Where the window keeps its settings (QSettings): the registry's
    // HKCU\Software\Corvana Sensors AG\Device Scanner, ~/.config/Corvana Sensors AG/.
    QCoreApplication::setOrganizationName(QStringLiteral("Corvana Sensors AG"));
    QCoreApplication::setApplicationName(QStringLiteral("Device Scanner"));

    // Before the window lists the ports, so the virtual sensor comes first
    // and is selected.
    std::optional<std::filesystem::path> demoFolder;
    std::string selectPort;
    if (demo) {
        try {
            const Sim::DemoSession session = Sim::startDemo(AccessCodes::configuredAccessCodes());
            Modbus::describeVirtualPort(session.port, "virtual sensor");
            Modbus::describeVirtualPort(session.busPort, "virtual bus: three devices and an address conflict");
            if (findAll) selectPort = session.busPort;
            demoFolder = session.ddFolder;
            folders.workingDir = *demoFolder;
        } catch (const std::exception& e) {
            Log::line(std::string("Failed to start the demo: ") + e.what());
        }
    }

    const int rc = GUI::Start(demoFolder.has_value(), std::move(folders), openPage, findAll, selectPort);

    if (demoFolder) {
        std::error_code ec;
        std::filesystem::remove_all(*demoFolder, ec);
    }

    if (GUI::scanWorkerOutlivedWindow()) {
        // The worker keeps the Sensor alive by itself, but the process-wide
        // state it reaches (the link, the log stream) must not be torn down
        // under it by static destructors: end here without waiting for it.
        Log::withLock([] { std::cout.flush(); });
        std::fflush(nullptr);
        std::_Exit(rc);
    }
    return rc;
}
