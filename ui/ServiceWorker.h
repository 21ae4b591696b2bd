#pragma once
// The sensor page's one worker thread: runs the service operations
// (service/Operations.h) one after another, so the window never waits on the
// line. The page hands it jobs and is told their results on the UI thread.
//
// Thread contract:
// - post(), requestStop(), busy() and progress() are called on the UI thread.
// - Jobs run on the worker thread, in order; each is handed the Session
//   (owned by the worker, created by the first job) and a Control whose
//   progress lands in atomics the UI thread polls and whose stop request
//   is the page's Cancel.
// - A job reports back through `deliver`, which runs on the UI thread
//   (QMetaObject::invokeMethod on `context`); when `context` has gone, Qt
//   drops the call.
// - The destructor asks the running job to stop and waits for it: a
//   transaction on the line always finishes, so that is bounded by its
//   timeout.

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "service/Operations.h"
#include "service/SensorAccess.h"

class Sensor;

namespace GUI {

class ServiceWorker {
public:
    // The sensor record is built and its DD read by the first job, on the
    // worker thread. `context` must outlive this object.
    ServiceWorker(QObject* context, const Service::SensorSetup& setup);
    ~ServiceWorker();
    ServiceWorker(const ServiceWorker&) = delete;
    ServiceWorker& operator=(const ServiceWorker&) = delete;

    struct Job {
        // Worker thread. Whatever it throws is caught and handed to `failed`.
        std::function<void(Service::Session&, const Service::Control&)> run;
        // UI thread, after run: the UI-thread part of the result.
        std::function<void()> done;
        std::function<void(const QString& error)> failed;
    };
    void post(Job job);

    // A job queued or running.
    bool busy() const { return pending_.load() > 0; }
    void requestStop() { stop_.store(true); }
    struct Progress {
        std::size_t done = 0, total = 0;
    };
    Progress progress() const { return {done_.load(), total_.load()}; }

    // Runs fn on the UI thread (from a job).
    void deliver(std::function<void()> fn);

private:
    void loop();

    Service::SensorSetup setup_;
    std::unique_ptr<Sensor> sensor_;
    std::unique_ptr<Service::Session> session_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> queue_;
    bool quit_ = false;
    std::atomic<int> pending_{0};
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> done_{0}, total_{0};
    // Outlives the worker: its owner's destructor destroys this first.
    QObject* context_;
    std::thread thread_;
};

}  // namespace GUI
