#pragma once
// The main window: port chooser, scan buttons, progress, result labels, the
// Settings and Help menus, F9 for the debug console, and the 100 ms periodic
// update that follows the scan worker.
//
// Thread contract: every member runs on the UI thread. The only thing shared
// with another thread is the Sensor in `device`, which the scan worker holds
// by shared_ptr and uses through its atomics (Counter, StopSearch), its
// guarded result message, and the result fields, which are read only in the
// tick that first loads StopSearch == 1 (acquire) while a scan is running.
// The scan's handshake (resets, the held stop, a start queued behind a
// stopped worker) is the ScanWorker's; the window asks it and is told.

#include <QPixmap>
#include <QPointer>
#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "scan/DDSearchFolders.h"
#include "scan/ScanWorker.h"
#include "service/SensorAccess.h"
#include "ui/BoundValue.h"
#include "ui/ResultMessageLabel.h"
#include "ui/Windows.h"

class QAction;
class QComboBox;
class QEventLoop;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class Sensor;

namespace GUI {

class DebugConsole;
class SensorPage;

class DeviceScannerApp {
public:
    // folders: where the scan looks for DD files (by default the fixed folder
    // and the current directory).
    explicit DeviceScannerApp(std::vector<std::string> comports,
                              SupportFunctions::DDSearchFolders folders = {});
    ~DeviceScannerApp();
    DeviceScannerApp(const DeviceScannerApp&) = delete;
    DeviceScannerApp& operator=(const DeviceScannerApp&) = delete;

    // Runs the event loop until on_close, then destroys the window.
    int run();
    void on_close();
    void _update_comports();

    void on_start_scan();
    void on_stop_scan();
    void _periodic_update();
    void _clear_stop_flag();
    void _bring_to_front();

    void toggle_debug_console();
    void hide_debug_console();

    void open_manual_window();
    void _close_manual_window();

    // The sensor page (SensorPage.h) for the sensor the last scan found, or
    // for a saved scan's settings ("Open settings…", the JSON of
    // 'devicescanner-cli scan --json'). One page at a time: opening another
    // closes the first once it is idle.
    void open_sensor_page();
    void open_settings_file(const QString& file);
    bool sensorPageBusy() const;
    bool open_page_on_find = false;  // once, at the next find
    // The last scan's result, once its worker has ended (nullopt before).
    const std::optional<SupportFunctions::ScanResult>& lastScan() const { return last_scan_; }

    // Settings, "Adapter latency…": asks for the milliseconds an adapter
    // holds a reply (0-255, or automatic: what the port reports), keeps the
    // answer between runs (QSettings) and hands it to the link. The window
    // hands the kept value to the link when it is built.
    void open_adapter_latency_dialog();
    void set_adapter_latency(std::optional<std::chrono::milliseconds> latency);
    std::optional<std::chrono::milliseconds> adapter_latency() const { return adapter_latency_; }

    // For tests and the benchmark.
    bool workerRunning() const { return worker_.running(); }
    bool startPending() const { return worker_.startPending(); }
    struct TickStats {
        std::uint64_t count = 0;
        std::chrono::nanoseconds total{0};
        std::chrono::nanoseconds longest{0};
    };
    const TickStats& tickStats() const { return tick_stats_; }

    // Fields in the order the window sets them up.
    std::shared_ptr<Sensor> device;
    // The bare port names, as the scan opens them; each combo entry shows
    // "name — description" where something is known and holds the name as
    // its data.
    std::vector<std::string> comports;
    bool scan_in_progress = false;
    std::unique_ptr<CloseRoutedWindow> root;
    std::optional<QPixmap> logo_image;
    BoundValue<int> progress_var{0};
    BoundValue<std::string> comport_var{std::string()};
    BoundValue<QString> checked_address_var{QString()};
    BoundValue<QString> progress_info_var{QString()};

    QComboBox* comport_combo = nullptr;
    QPushButton* refresh_button = nullptr;
    QPushButton* start_button = nullptr;
    QPushButton* stop_button = nullptr;
    QProgressBar* progress_bar = nullptr;
    QLabel* progress_info_label = nullptr;  // the status line
    QLabel* checked_address_label = nullptr;
    QLabel* logo_label = nullptr;
    QLabel* label_device = nullptr;
    QLabel* label_comport = nullptr;
    QLabel* label_address = nullptr;
    QLabel* label_baudrate = nullptr;
    QLabel* label_parity = nullptr;
    QLabel* label_stopbits = nullptr;
    QLabel* label_byteorder = nullptr;
    QLabel* label_string_byteorder = nullptr;
    ResultMessageLabel* label_exception = nullptr;

    QPointer<CloseRoutedWindow> manual_window;
    QPointer<DebugConsole> debug_window;  // debug_console_, while there is one
    QPointer<SensorPage> sensor_page;

    // Sets label_exception: lines wider than 380 pixels are broken for
    // display only; copying gives the message as it is.
    void showResultMessage(const QString& message);

private:
    // "{counter} / {MAX_ADDRESS_COUNT} Addresses checked"
    static QString counterText(int counter);
    void _build_menu();
    void _build_layout();
    // Makes the combo's entries from `comports`, described as the system knows them.
    void _fill_comport_combo();

    // A window of its own (see DebugConsole.h), destroyed with root.
    std::unique_ptr<DebugConsole> debug_console_;
    SupportFunctions::DDSearchFolders folders_;
    ScanWorker worker_;

    std::optional<std::chrono::milliseconds> adapter_latency_;
    void showSensorPage(const Service::ScanSettings& settings, const QString& foundBy);
    void updateSensorActions();
    std::optional<SupportFunctions::ScanResult> last_scan_;
    bool awaiting_result_ = false;  // a find whose worker has not ended yet
    QAction* open_page_action_ = nullptr;
    QTimer* periodic_timer_ = nullptr;
    QEventLoop* loop_ = nullptr;
    TickStats tick_stats_;
};

}  // namespace GUI
