#include "scan/ScanWorker.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "log/Log.h"
#include "scan/SupportFunctions.h"
#include "sensor/ClassDefinition.h"

struct ScanWorker::State {
    std::atomic<bool> running{false};
    std::atomic<bool> started{false};
    // Only for waitUntilEnded; running() never takes it.
    std::mutex mutex;
    std::condition_variable ended;
};

namespace {

void runScan(Sensor& sensor) {
    try {
        SupportFunctions::findMBSettings(sensor);
    } catch (const std::exception& e) {
        // findMBSettings handles the failures of a candidate itself; what gets
        // here is exceptional (out of memory, a failing log sink).
        try {
            Log::line(std::string("Error in scan worker: ") + e.what());
        } catch (...) {
        }
    } catch (...) {
        try {
            Log::line("Error in scan worker: unknown failure");
        } catch (...) {
        }
    }
}

}  // namespace

ScanWorker::ScanWorker() : state_(std::make_shared<State>()) {}

bool ScanWorker::start(std::shared_ptr<Sensor> sensor) {
    if (!sensor) return false;
    if (state_->running.load(std::memory_order_acquire)) return false;

    state_->running.store(true, std::memory_order_release);
    try {
        std::thread([state = state_, sensor = std::move(sensor)]() mutable {
            runScan(*sensor);
            // Drop the share first, so that "ended" also means "no longer
            // holds the Sensor".
            sensor.reset();
            {
                std::lock_guard<std::mutex> lock(state->mutex);
                state->running.store(false, std::memory_order_release);
            }
            state->ended.notify_all();
        }).detach();
    } catch (...) {
        state_->running.store(false, std::memory_order_release);
        throw;
    }
    state_->started.store(true, std::memory_order_release);
    return true;
}

bool ScanWorker::running() const { return state_->running.load(std::memory_order_acquire); }

bool ScanWorker::started() const { return state_->started.load(std::memory_order_acquire); }

bool ScanWorker::waitUntilEnded(std::chrono::milliseconds bound) const {
    std::unique_lock<std::mutex> lock(state_->mutex);
    return state_->ended.wait_for(lock, bound, [this] {
        return !state_->running.load(std::memory_order_acquire);
    });
}
