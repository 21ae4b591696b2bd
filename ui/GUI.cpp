#include "ui/GUI.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <memory>
#include <string_view>
#include <vector>

#include "link/Modbus.h"
#include "log/DebugLogger.h"
#include "log/Log.h"
#include "ui/DeviceScannerApp.h"
#include "ui/Redirector.h"

namespace GUI {

DeviceScannerApp* _active_app = nullptr;
Redirector* _redirector = nullptr;

namespace {
bool workerOutlivedWindow = false;
}

bool scanWorkerOutlivedWindow() { return workerOutlivedWindow; }

void load() {
    static bool loaded = false;
    if (loaded) return;
    loaded = true;
    DebugLogger::DEBUG = ENABLE_DEBUG_CONSOLE;
    _active_app = nullptr;
    // Lives until the process ends: a detached scan worker may log at any
    // time, also while the process winds down.
    auto* redirector = new Redirector();
    _redirector = redirector;
    if (ENABLE_DEBUG_CONSOLE)
        Log::setSink([redirector](std::string_view wholeLine) { redirector->write(wholeLine); });
}

int Start(bool scanAtOnce, SupportFunctions::DDSearchFolders folders, bool openPageOnFind, bool findAll,
          const std::string& selectPort) {
    load();

    static int argc = 1;
    static char programName[] = "devicescanner";
    static char* argv[] = {programName, nullptr};
    std::unique_ptr<QApplication> application;
    if (!QCoreApplication::instance()) application = std::make_unique<QApplication>(argc, argv);
    // on_close ends the loop itself; a help window or console left open must
    // not keep the program running, nor closing them end it.
    QApplication::setQuitOnLastWindowClosed(false);

    std::vector<std::string> comports;
    try {
        comports = Modbus::getComport();
    } catch (...) {
        comports = {NOT_CONNECTED};
    }
    if (comports.empty()) {
        try {
            (void)comports.at(0);
        } catch (const std::exception& e) {
            Log::line(std::string("Error checking comports list validity: ") + e.what());
        }
        comports = {NOT_CONNECTED};
    }

    int rc = 0;
    {
        DeviceScannerApp app(comports, std::move(folders));
        _active_app = &app;
        app.open_page_on_find = openPageOnFind;
        app.find_all_check->setChecked(findAll);
        if (std::find(app.comports.begin(), app.comports.end(), selectPort) != app.comports.end())
            app.comport_var.set(selectPort);
        if (scanAtOnce) QTimer::singleShot(0, app.root.get(), [&app] { app.on_start_scan(); });
        rc = app.run();
        _active_app = nullptr;
        workerOutlivedWindow = app.workerRunning();
    }
    // The console is gone and the application object goes next: later log
    // lines of a still-running worker reach standard output only.
    if (_redirector) Log::withLock([] { _redirector->detach(); });
    return rc;
}

QString resource_path0(const QString& relative_path) {
    if (QCoreApplication::instance()) {
        const QString nextToProgram = QDir(QCoreApplication::applicationDirPath()).filePath(relative_path);
        if (QFileInfo::exists(nextToProgram)) return nextToProgram;
    }
    return QStringLiteral(":/resources/") + relative_path;
}

QString fromBytes(const std::string& bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace GUI
