// Start, stop and follow the scan worker.

#include <QLabel>
#include <QTimer>
#include <exception>
#include <string>

#include "log/Log.h"
#include "sensor/ClassDefinition.h"
#include "ui/DeviceScannerApp.h"
#include "ui/GUI.h"

namespace GUI {

void DeviceScannerApp::on_start_scan() {
    if (scan_in_progress) return;
    const std::string port = comport_var.get();
    resetTXTOutput(*device);
    progress_var.set(0);
    progress_info_var.set(QStringLiteral("Scanning..."));
    scan_in_progress = true;
    if (worker_.running()) {
        // A stopped worker has not reached its next poll yet. It still reads
        // Comport and must still see the raised StopSearch, so touch neither
        // until it has ended; the periodic update starts the new worker then.
        pending_start_ = true;
        pending_port_ = port;
        return;
    }
    startWorker(port);
}

void DeviceScannerApp::startWorker(const std::string& port) {
    device->Comport = port;
    device->StopSearch.store(0, std::memory_order_release);
    // A stop request from before is settled: the worker that had to see it
    // is gone, and a late clear must not erase this scan's result.
    stop_held_ = false;
    stop_clear_due_ = false;
    // A stopped worker may have written a message after the reset.
    device->Exceptionmessage.clear();
    // The previous count would otherwise show until the worker's first step.
    device->Counter.store(0, std::memory_order_relaxed);
    try {
        if (!worker_.start(device)) {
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
    device->StopSearch.store(1, std::memory_order_release);
    progress_info_var.set(QStringLiteral("Canceled"));
    progress_var.set(0);
    scan_in_progress = false;
    pending_start_ = false;
    device->Counter.store(0, std::memory_order_relaxed);
    resetTXTOutput(*device);
    stop_held_ = true;
    stop_clear_due_ = false;
    QTimer::singleShot(500, root.get(), [this] { _clear_stop_flag(); });
}

void DeviceScannerApp::_clear_stop_flag() {
    if (!stop_held_) return;
    if (worker_.running()) {
        // The worker sees the request only at its next poll; clearing it now
        // would let it sweep on behind a window that says "Canceled".
        stop_clear_due_ = true;
        return;
    }
    device->StopSearch.store(0, std::memory_order_release);
    stop_held_ = false;
}

void DeviceScannerApp::_periodic_update() {
    const auto began = std::chrono::steady_clock::now();

    _update_comports();

    if (!worker_.running()) {
        if (stop_clear_due_) {
            device->StopSearch.store(0, std::memory_order_release);
            stop_held_ = false;
            stop_clear_due_ = false;
        }
        if (pending_start_) {
            pending_start_ = false;
            startWorker(pending_port_);
        }
    }

    if (scan_in_progress) {
        progress_info_var.set(QStringLiteral("Scanning..."));
        progress_var.set(device->Counter.load(std::memory_order_relaxed));
    }

    // Only the worker started for this scan may end it (not one still
    // finishing a stopped scan).
    const bool ownWorker = scan_in_progress && !pending_start_;
    // Counter reaches the maximum when the last probe begins, not when it
    // ends: the sweep is over only once the worker itself has ended. Checking
    // running() before StopSearch sees any result raised before the end.
    if (ownWorker && device->Counter.load(std::memory_order_relaxed) >= MAX_ADDRESS_COUNT &&
        !worker_.running() && device->StopSearch.load(std::memory_order_acquire) == 0) {
        scan_in_progress = false;
        _bring_to_front();
        label_device->setText(QStringLiteral("Error - the device was not found"));
        progress_info_var.set(QStringLiteral("Finished"));
    }

    if (ownWorker && scan_in_progress && device->StopSearch.load(std::memory_order_acquire) == 1) {
        writeTXTOutput(*device);
        progress_info_var.set(QStringLiteral("Finished"));
        progress_var.set(MAX_ADDRESS_COUNT);
        scan_in_progress = false;
        device->StopSearch.store(0, std::memory_order_release);
    }

    checked_address_var.set(counterText(device->Counter.load(std::memory_order_relaxed)));

    if (periodic_timer_) periodic_timer_->start();

    const auto spent = std::chrono::steady_clock::now() - began;
    ++tick_stats_.count;
    tick_stats_.total += spent;
    if (spent > tick_stats_.longest) tick_stats_.longest = spent;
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
