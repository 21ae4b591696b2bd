// Start, stop and follow the scan worker.

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QTimer>
#include <exception>
#include <string>

#include "log/Log.h"
#include "scan/ScanResult.h"
#include "sensor/ClassDefinition.h"
#include "service/LastFound.h"
#include "ui/DeviceScannerApp.h"
#include "ui/GUI.h"

namespace GUI {

void DeviceScannerApp::on_start_scan() {
    if (scan_in_progress) return;
    // The sensor page's operation holds the line (and the current DD).
    if (sensorPageBusy()) {
        progress_info_var.set(QStringLiteral("Wait: the sensor page is using the line"));
        return;
    }
    last_scan_.reset();
    awaiting_result_ = false;
    const std::string port = comport_var.get();
    SupportFunctions::CandidateSet candidates = SupportFunctions::CandidateSet::all();
    if (try_last_check->isChecked()) {
        try {
            if (const auto known = Service::lastFoundOn(Service::lastFoundPath(), port))
                candidates.first.push_back(*known);
            else
                Log::line("Nothing found on " + port + " before: the sweep starts at once");
        } catch (const std::exception& e) {
            Log::line(std::string("The settings found last cannot be read: ") + e.what());
        }
    }
    candidate_total_ = candidates.count();
    progress_bar->setRange(0, candidate_total_);
    found_ = find_all_check->isChecked() ? std::make_shared<SupportFunctions::FoundDevices>() : nullptr;
    device_list->clear();
    listed_devices_.clear();
    listed_conflicts_ = 0;
    resetTXTOutput(*device);
    progress_var.set(0);
    checked_address_var.set(counterText(0));
    progress_info_var.set(QStringLiteral("Scanning..."));
    scan_in_progress = true;
    // Behind a stopped worker that has not reached its next poll yet, the
    // worker queues this start and runs it once that one has ended.
    try {
        if (!worker_.start(device, port, folders_, std::move(candidates), found_)) {
            Log::line("Failed to start scan: a scan worker is still running");
            scan_in_progress = false;
            progress_info_var.set(QStringLiteral("Canceled"));
        }
    } catch (const std::exception& e) {
        Log::line(std::string("Failed to start scan: ") + e.what());
        scan_in_progress = false;
        progress_info_var.set(QStringLiteral("Canceled"));
    }
}

void DeviceScannerApp::on_stop_scan() {
    if (!scan_in_progress) return;
    worker_.requestStop();
    progress_info_var.set(QStringLiteral("Canceled"));
    progress_var.set(0);
    scan_in_progress = false;
    device->Counter.store(0, std::memory_order_relaxed);
    resetTXTOutput(*device);
    QTimer::singleShot(500, root.get(), [this] { _clear_stop_flag(); });
}

// The worker holds the request until its worker has seen it.
void DeviceScannerApp::_clear_stop_flag() { worker_.releaseStop(); }

void DeviceScannerApp::_periodic_update() {
    const auto began = std::chrono::steady_clock::now();

    _update_comports();

    if (scan_in_progress) {
        progress_info_var.set(QStringLiteral("Scanning..."));
        progress_var.set(device->Counter.load(std::memory_order_relaxed));
    }
    // Also after a stop: the worker may list one more before it ends.
    if (found_) _update_device_list();

    // Only the worker started for this scan may end it (not one still
    // finishing a stopped scan).
    const bool ownWorker = scan_in_progress && !worker_.startPending();
    // The sweep is over only once the worker itself has ended (Counter
    // reaches the maximum when the last probe begins). A worker that ended
    // without raising StopSearch has no result.
    if (ownWorker) {
        const auto end = worker_.ended();
        if (end && device->StopSearch.load(std::memory_order_acquire) == 0) {
            scan_in_progress = false;
            using SupportFunctions::ScanOutcome;
            if (found_) _update_device_list();  // what came after this tick's first look
            if (found_ && end->outcome == ScanOutcome::Found && !listed_devices_.empty()) {
                // The sweep of the bus has ended with devices: the first is shown.
                _bring_to_front();
                progress_var.set(candidate_total_);
                progress_info_var.set(QStringLiteral("Finished"));
                for (int row = 0; row < device_list->count(); ++row)
                    if (device_list->item(row)->data(Qt::UserRole).toInt() >= 0) {
                        device_list->setCurrentRow(row);
                        break;
                    }
                try {
                    Service::rememberFound(Service::lastFoundPath(), listed_devices_.front());
                } catch (const std::exception& e) {
                    Log::line(std::string("The settings found are not remembered: ") + e.what());
                }
            } else if (end->outcome == ScanOutcome::NotFound || end->outcome == ScanOutcome::PortLost) {
                _bring_to_front();
                label_device->setText(QString::fromUtf8(SupportFunctions::NOT_FOUND_TEXT));
                // A port that could not be opened (held by another program,
                // unplugged) or went away would otherwise look like a sensor
                // that does not answer: its reason goes where the result
                // message goes, to be read and copied. The "Not Connected"
                // placeholder is no port, and its not-found shows as ever.
                if (end->outcome == ScanOutcome::PortLost && device->Comport != GUI::NOT_CONNECTED)
                    showResultMessage(fromBytes(end->portFailure));
                progress_info_var.set(QStringLiteral("Finished"));
            } else {
                // The worker failed (logged by it); there is nothing to show.
                progress_info_var.set(QStringLiteral("Canceled"));
            }
        }
    }

    if (ownWorker && scan_in_progress && device->StopSearch.load(std::memory_order_acquire) == 1) {
        writeTXTOutput(*device);
        progress_info_var.set(QStringLiteral("Finished"));
        progress_var.set(candidate_total_);
        scan_in_progress = false;
        worker_.clearResultSignal();
        awaiting_result_ = true;
    }
    // The result as the sensor page takes it, once the worker has ended.
    if (awaiting_result_ && !scan_in_progress) {
        if (const auto end = worker_.ended()) {
            last_scan_ = SupportFunctions::readScanResult(*device, *end);
            awaiting_result_ = false;
            // For the next scan of this port ('devicescanner-cli scan PORT --try-first last').
            try {
                Service::rememberFound(Service::lastFoundPath(), *last_scan_);
            } catch (const std::exception& e) {
                Log::line(std::string("The settings found are not remembered: ") + e.what());
            }
            if (open_page_on_find && last_scan_->outcome == SupportFunctions::ScanOutcome::Found) {
                open_page_on_find = false;
                open_sensor_page();
            }
        }
    }
    updateSensorActions();

    checked_address_var.set(counterText(device->Counter.load(std::memory_order_relaxed)));

    if (periodic_timer_) periodic_timer_->start();

    const auto spent = std::chrono::steady_clock::now() - began;
    ++tick_stats_.count;
    tick_stats_.total += spent;
    if (spent > tick_stats_.longest) tick_stats_.longest = spent;
}

void DeviceScannerApp::_update_device_list() {
    const auto devices = found_->devices();
    const auto conflicts = found_->conflicts();
    // In the order of the sweep, however many came since the last tick.
    while (listed_conflicts_ < conflicts.size() || listed_devices_.size() < devices.size()) {
        if (listed_conflicts_ < conflicts.size() &&
            conflicts[listed_conflicts_].afterDevices <= listed_devices_.size()) {
            const auto& c = conflicts[listed_conflicts_];
            auto* item = new QListWidgetItem(QStringLiteral("\u26A0 Suspected address conflict: address %1, %2 baud, %3")
                                                 .arg(c.address)
                                                 .arg(c.baudrate)
                                                 .arg(fromBytes(SupportFunctions::parityLabel(c.parity))));
            item->setData(Qt::UserRole, -1 - static_cast<int>(listed_conflicts_));
            item->setToolTip(fromBytes(SupportFunctions::conflictText(c)));
            device_list->addItem(item);
            ++listed_conflicts_;
            continue;
        }
        const auto& d = devices[listed_devices_.size()];
        QString text = QStringLiteral("%1 \u2014 address %2, %3 baud, %4")
                           .arg(fromBytes(d.device))
                           .arg(d.address)
                           .arg(d.baudrate)
                           .arg(fromBytes(SupportFunctions::parityLabel(d.parity)));
        if (d.outcome != SupportFunctions::ScanOutcome::Found) text += QStringLiteral(" (no DD)");
        auto* item = new QListWidgetItem(text);
        item->setData(Qt::UserRole, static_cast<int>(listed_devices_.size()));
        device_list->addItem(item);
        listed_devices_.push_back(d);
    }
}

void DeviceScannerApp::show_listed_device(int row) {
    if (row < 0 || row >= device_list->count()) return;
    const int index = device_list->item(row)->data(Qt::UserRole).toInt();
    if (index < 0) {
        const auto conflicts = found_ ? found_->conflicts() : std::vector<SupportFunctions::AddressConflict>{};
        const auto at = static_cast<std::size_t>(-1 - index);
        SupportFunctions::ScanResult none;
        none.texts = SupportFunctions::ResultTexts::initial();
        if (at < conflicts.size()) none.message = SupportFunctions::conflictText(conflicts[at]);
        showResult(none);
        return;
    }
    const auto& chosen = listed_devices_.at(static_cast<std::size_t>(index));
    showResult(chosen);
    // The sensor page opens for the device shown, once the sweep is over.
    if (!scan_in_progress) {
        last_scan_ = chosen;
        updateSensorActions();
    }
}

void DeviceScannerApp::_bring_to_front() {
    try {
        if (root->isMinimized()) root->setWindowState(root->windowState() & ~Qt::WindowMinimized);
        if (!root->isVisible()) root->show();
        root->raise();
        root->activateWindow();
        root->setFocus(Qt::ActiveWindowFocusReason);
    } catch (const std::exception& e) {
        Log::line(std::string("Error bringing to front: ") + e.what());
    }
}

}  // namespace GUI
