#include "scan/ScanWorker.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "link/TimerResolution.h"
#include "log/Log.h"
#include "scan/SupportFunctions.h"
#include "sensor/ClassDefinition.h"

using SupportFunctions::DDSearchFolders;
using SupportFunctions::ScanEnd;
using SupportFunctions::ScanOutcome;

namespace {

struct ScanRequest {
    std::shared_ptr<Sensor> sensor;
    std::string port;
    DDSearchFolders folders;
    SupportFunctions::CandidateSet candidates;
    std::shared_ptr<SupportFunctions::FoundDevices> bus;
};

}  // namespace

struct ScanWorker::State {
    // Written under the mutex; read without it by running().
    std::atomic<bool> running{false};
    mutable std::mutex mutex;
    std::condition_variable endedSignal;

    // Everything below is guarded by the mutex.
    bool started = false;
    // The Sensor of the last scan started; the controller's share keeps it.
    std::weak_ptr<Sensor> sensor;
    // Since the last start: the controller asked to stop / took the result.
    // Either way the worker sweeps no more, so a start may wait for it.
    bool stopRequested = false;
    bool resultTaken = false;
    // StopSearch raised by requestStop and not lowered yet; clearDue: the
    // release came while the worker ran, so its last step lowers it.
    bool stopHeld = false;
    bool clearDue = false;
    std::optional<ScanRequest> queued;
    std::optional<ScanEnd> last;
};

namespace {

ScanEnd runScan(Sensor& sensor, const DDSearchFolders& folders, const SupportFunctions::CandidateSet& candidates,
                SupportFunctions::FoundDevices* bus) {
    try {
        return SupportFunctions::findMBSettings(sensor, folders, candidates, bus);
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
    return {ScanOutcome::Failed, {}};
}

void launchLocked(const std::shared_ptr<ScanWorker::State>& state, ScanRequest request);

// The worker's last step, under the lock: publish the end, lower a stop
// request whose release is due, and start a queued scan. Returns the reason
// when the queued scan could not be started.
std::optional<std::string> finishLocked(const std::shared_ptr<ScanWorker::State>& state, ScanEnd end) {
    auto& st = *state;
    st.last = std::move(end);
    if (st.clearDue) {
        if (auto sensor = st.sensor.lock()) sensor->StopSearch.store(0, std::memory_order_release);
        st.stopHeld = false;
        st.clearDue = false;
    }
    if (st.queued) {
        ScanRequest next = std::move(*st.queued);
        st.queued.reset();
        try {
            launchLocked(state, std::move(next));
            return std::nullopt;
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
    }
    st.running.store(false, std::memory_order_release);
    return std::nullopt;
}

// Resets what a new scan resets and starts its worker. On failure nothing
// runs, the end reads Failed, and the failure passes on.
void launchLocked(const std::shared_ptr<ScanWorker::State>& state, ScanRequest request) {
    auto& st = *state;
    Sensor& sensor = *request.sensor;
    sensor.Comport = std::move(request.port);
    sensor.StopSearch.store(0, std::memory_order_release);
    // A stopped worker may have written a message after the controller's reset.
    sensor.Exceptionmessage.clear();
    // The previous count would otherwise show until the worker's first step.
    sensor.Counter.store(0, std::memory_order_relaxed);

    st.sensor = request.sensor;
    st.stopRequested = false;
    st.resultTaken = false;
    // A stop request from before is settled: the worker that had to see it
    // is gone, and a late release must not lower this scan's result signal.
    st.stopHeld = false;
    st.clearDue = false;
    st.last.reset();
    st.running.store(true, std::memory_order_release);
    try {
        std::thread([state, sensor = std::move(request.sensor),
                     folders = std::move(request.folders),
                     candidates = std::move(request.candidates), bus = std::move(request.bus)]() mutable {
            ScanEnd end;
            {
                // Windows' default tick would stretch every reply timeout.
                const Modbus::TimerResolutionHold fineTimer;
                end = runScan(*sensor, folders, candidates, bus.get());
            }
            // Drop the share first, so that "ended" also means "no longer
            // holds the Sensor".
            sensor.reset();
            std::optional<std::string> failedStart;
            {
                std::lock_guard<std::mutex> lock(state->mutex);
                failedStart = finishLocked(state, std::move(end));
            }
            state->endedSignal.notify_all();
            if (failedStart) {
                try {
                    Log::line("Failed to start scan: " + *failedStart);
                } catch (...) {
                }
            }
        }).detach();
    } catch (...) {
        st.running.store(false, std::memory_order_release);
        st.last = ScanEnd{ScanOutcome::Failed, {}};
        throw;
    }
    st.started = true;
}

}  // namespace

ScanWorker::ScanWorker() : state_(std::make_shared<State>()) {}

ScanWorker::~ScanWorker() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->queued.reset();
}

bool ScanWorker::start(std::shared_ptr<Sensor> sensor, std::string port, DDSearchFolders folders,
                       SupportFunctions::CandidateSet candidates,
                       std::shared_ptr<SupportFunctions::FoundDevices> bus) {
    if (!sensor) return false;
    std::lock_guard<std::mutex> lock(state_->mutex);
    ScanRequest request{std::move(sensor), std::move(port), std::move(folders), std::move(candidates),
                        std::move(bus)};
    if (state_->running.load(std::memory_order_acquire)) {
        if (!state_->stopRequested && !state_->resultTaken) return false;
        state_->queued = std::move(request);
        return true;
    }
    launchLocked(state_, std::move(request));
    return true;
}

void ScanWorker::requestStop() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->queued.reset();
    const auto sensor = state_->sensor.lock();
    if (!sensor) return;
    sensor->StopSearch.store(1, std::memory_order_release);
    state_->stopRequested = true;
    state_->stopHeld = true;
    state_->clearDue = false;
}

void ScanWorker::releaseStop() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (!state_->stopHeld) return;
    if (state_->running.load(std::memory_order_acquire)) {
        // Lowering it now would let the worker sweep on unseen.
        state_->clearDue = true;
        return;
    }
    if (const auto sensor = state_->sensor.lock()) sensor->StopSearch.store(0, std::memory_order_release);
    state_->stopHeld = false;
}

void ScanWorker::clearResultSignal() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (const auto sensor = state_->sensor.lock()) sensor->StopSearch.store(0, std::memory_order_release);
    state_->resultTaken = true;
}

bool ScanWorker::running() const { return state_->running.load(std::memory_order_acquire); }

bool ScanWorker::startPending() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->queued.has_value();
}

bool ScanWorker::started() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->started;
}

std::optional<ScanEnd> ScanWorker::ended() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->running.load(std::memory_order_acquire) || state_->queued) return std::nullopt;
    return state_->last;
}

bool ScanWorker::waitUntilEnded(std::chrono::milliseconds bound) const {
    std::unique_lock<std::mutex> lock(state_->mutex);
    return state_->endedSignal.wait_for(
        lock, bound, [this] { return !state_->running.load(std::memory_order_acquire) && !state_->queued; });
}
