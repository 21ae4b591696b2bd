#pragma once
// The user-interface module: constants, the process-wide state (active
// window, log sink), the entry point and the result display.
//
// Thread contract: everything here runs on the UI thread, except that the
// log sink (_redirector) is written to by any thread through Log::line.

#include <QString>
#include <string>

#include "scan/Candidates.h"
#include "scan/DDSearchFolders.h"

class Sensor;

namespace GUI {

class DeviceScannerApp;
class Redirector;

inline constexpr const char* PRIMARY_COLOR = "#025268";
inline constexpr const char* BACKGROUND_COLOR = "#ffffff";
inline constexpr const char* TEXT_COLOR = "#000000";
inline constexpr bool ENABLE_DEBUG_CONSOLE = true;
// Every candidate of the sweep: 8 baud rates x 3 parities x 247 addresses.
inline constexpr int MAX_ADDRESS_COUNT = SupportFunctions::CANDIDATE_COUNT;

inline constexpr const char* NOT_CONNECTED = "Not Connected";

// The running main window; null until Start has built it (and again once it
// is gone, so nothing acts on a destroyed window).
extern DeviceScannerApp* _active_app;
// The one log sink; null until load().
extern Redirector* _redirector;

// What loading the module does: sets DebugLogger::DEBUG, creates the log sink
// and, with ENABLE_DEBUG_CONSOLE, sets it as the log's sink. Idempotent.
void load();

// Builds the main window over the current port list and runs it until it is
// closed. Creates the QApplication unless one exists. Returns the event
// loop's exit code. With scanAtOnce (the demo) the window presses Start Scan
// itself as soon as its event loop runs. folders: where scans look for DD
// files (main passes the fixed folder and the directory it started in).
// openPageOnFind: the sensor page opens by itself once a scan found a
// sensor with its DD (the demo's second half). findAll: "Find all devices"
// is ticked from the start; selectPort: the port chosen first, where it is
// listed (otherwise the first).
int Start(bool scanAtOnce = false, SupportFunctions::DDSearchFolders folders = {}, bool openPageOnFind = false,
          bool findAll = false, const std::string& selectPort = {});

// True when the window closed while a scan worker was still running; the
// process must then end without running static destructors.
bool scanWorkerOutlivedWindow();

// Path of a resource file: next to the program when it is there, otherwise
// the copy compiled into the program (":/resources/...").
QString resource_path0(const QString& relative_path);

// Reset and fill the result labels of _active_app; no-ops without a window.
void resetTXTOutput(Sensor& Device);
void writeTXTOutput(Sensor& Device);

// A program text, which is UTF-8 (register bytes are converted where they
// enter one, see log/RegisterText.h). A byte that is not part of a UTF-8
// sequence shows as U+FFFD and leaves the rest of the text as it is.
QString fromBytes(const std::string& bytes);

}  // namespace GUI
