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
class QCheckBox;
class QComboBox;
class QListWidget;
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

    // "Find all devices": the next scan sweeps the whole bus and lists every
    // device in `device_list` as it is found; selecting one shows it in the
    // result labels and makes it the sensor the page opens. "Try last found
    // settings first" (kept between runs): the settings last found on the
    // port are tried before the sweep.
    QCheckBox* find_all_check = nullptr;
    QCheckBox* try_last_check = nullptr;
    QWidget* device_panel = nullptr;  // shown while "Find all devices" is ticked
    QListWidget* device_list = nullptr;
    void show_listed_device(int row);
    // The candidates of the scan running or last run (the sweep, plus the
    // settings tried first).
    int candidateTotal() const { return candidate_total_; }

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
    // The result labels and message of one result (a device of the list).
    void showResult(const SupportFunctions::ScanResult& result);

private:
    // "{counter} / {candidates} Addresses checked"
    QString counterText(int counter) const;
    // Appends what the sweep of the bus has found since the last tick.
    void _update_device_list();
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
    int candidate_total_ = SupportFunctions::CANDIDATE_COUNT;
    // The sweep of the bus running or last run; null for a single scan.
    std::shared_ptr<SupportFunctions::FoundDevices> found_;
    std::vector<SupportFunctions::ScanResult> listed_devices_;
    std::size_t listed_conflicts_ = 0;
    bool awaiting_result_ = false;  // a find whose worker has not ended yet
    QAction* open_page_action_ = nullptr;
    QTimer* periodic_timer_ = nullptr;
    QEventLoop* loop_ = nullptr;
    TickStats tick_stats_;
};

}  // namespace GUI
