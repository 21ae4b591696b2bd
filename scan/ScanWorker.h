#pragma once
// Starts the scan worker (findMBSettings on a detached thread) and tells
// when it has ended.
//
// Thread contract: start/running/waitUntilEnded are called from one
// controlling thread (the UI thread, the CLI's main thread). The worker holds
// the Sensor and the end flag by shared_ptr, so neither dies under it even
// when the ScanWorker or the window is gone first. The worker catches
// everything; nothing escapes the thread.

#include <chrono>
#include <memory>

class Sensor;

class ScanWorker {
public:
    ScanWorker();

    // Starts a worker on the sensor. Returns false and starts nothing while a
    // previous worker of this ScanWorker is still running: two workers must
    // never share one Sensor and one link.
    bool start(std::shared_ptr<Sensor> sensor);

    // True from start() until the worker's very last step (acquire load).
    bool running() const;

    // True once a worker has been started at least once.
    bool started() const;

    // Waits until the worker has ended or the bound has passed; true if ended.
    bool waitUntilEnded(std::chrono::milliseconds bound) const;

private:
    struct State;
    std::shared_ptr<State> state_;
};
