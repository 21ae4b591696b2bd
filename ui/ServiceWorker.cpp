/*
 * Runs queued jobs one at a time on a single background thread, building the sensor and opening
 * its session on the first job and keeping both for later jobs. post appends under the mutex and
 * wakes the loop. The loop resets the stop and progress atomics before each job, catches whatever
 * the job throws, and hands done or failed back to the UI thread through deliver. pending_ counts
 * from post until that delivered call, so busy() stays true until the UI thread has the result.
 */
#include "ui/ServiceWorker.h"

#include <QMetaObject>
#include <exception>

#include "sensor/ClassDefinition.h"
#include "ui/GUI.h"

namespace GUI {

ServiceWorker::ServiceWorker(QObject* context, const Service::SensorSetup& setup)
    : setup_(setup), context_(context) {
    thread_ = std::thread([this] { loop(); });
}

// Queued jobs are dropped and only a running job goes on. stop_ is set so that job's stopRequested
// turns true, and join waits for it to return.
ServiceWorker::~ServiceWorker() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        queue_.clear();
    }
    stop_.store(true);
    wake_.notify_all();
    thread_.join();
    // The Sensor's link stays as it is: the next user pushes its own settings.
}

void ServiceWorker::post(Job job) {
    pending_.fetch_add(1);
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void ServiceWorker::deliver(std::function<void()> fn) {
    QMetaObject::invokeMethod(context_, std::move(fn), Qt::QueuedConnection);
}

void ServiceWorker::loop() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return quit_ || !queue_.empty(); });
            if (quit_) return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        // Cleared per job, so a stop requested before this job began does not carry into it.
        stop_.store(false);
        done_.store(0);
        total_.store(0);
        Service::Control control;
        control.progress = [this](std::size_t done, std::size_t total) {
            total_.store(total);
            done_.store(done);
        };
        control.stopRequested = [this] { return stop_.load(); };

        QString error;
        bool ok = false;
        try {
            // Each is assigned only after it was built without a throw, so a failed first attempt
            // stays null and the next job tries again.
            if (!sensor_) sensor_ = Service::makeSensor(setup_);
            if (!session_) {
                auto opened = std::make_unique<Service::Session>(Service::openSession(*sensor_));
                session_ = std::move(opened);
            }
            job.run(*session_, control);
            ok = true;
        } catch (const Service::OperationStopped&) {
            error = QStringLiteral("Canceled");
        } catch (const std::exception& e) {
            error = fromBytes(e.what());
        } catch (...) {
            error = QStringLiteral("unexpected failure");
        }
        // pending_ drops before done or failed runs, so busy() is already false inside them.
        deliver([this, ok, error, done = std::move(job.done), failed = std::move(job.failed)] {
            pending_.fetch_sub(1);
            if (ok && done) done();
            if (!ok && failed) failed(error);
        });
    }
}

}  // namespace GUI
