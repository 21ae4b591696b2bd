// devicescanner: the desktop window. "--demo" adds the built-in virtual
// sensor as the first port, with example DDs in the working directory.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <string>

#include "log/Log.h"
#ifndef DEVICESCANNER_NO_SIM
#include "sim/Demo.h"
#endif
#include "ui/GUI.h"

int main(int argc, char** argv) {
    bool demo = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--demo") {
            demo = true;
        } else {
            std::cerr << "devicescanner: unknown argument '" << arg << "'\n"
                      << "usage: devicescanner [--demo]\n";
            return 2;
        }
    }

    if (demo) {
        try {
#ifdef DEVICESCANNER_NO_SIM
            throw std::runtime_error("this build has no virtual sensor");
#else
            Sim::startDemo();
#endif
        } catch (const std::exception& e) {
            Log::line(std::string("Failed to start the demo: ") + e.what());
        }
    }

    const int rc = GUI::Start();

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
