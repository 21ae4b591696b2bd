#pragma once
// Starts the scan worker (findMBSettings on a detached thread) and tells
// when it has ended.
//
// Thread contract: start/running/waitUntilEnded are called from one
// controlling thread (the UI thread, the CLI's main thread). The worker holds
// the Sensor and the end flag by shared_ptr, so neither dies under it even
// when the ScanWorker or the window is gone first. The worker catches
// everything; nothing escapes the thread.
//
// Contract with the controller, which keeps a stop request and a scan from
// getting lost or doubled:
// - Before start(), the controller sets Comport, clears StopSearch and the
//   result message; the thread start publishes these writes to the worker.
// - A stop request is StopSearch = 1. The worker sees it only at its next
//   poll, which may come seconds later (a probe, DD matching and framing run
//   between polls). So the controller clears StopSearch again only once
//   running() is false: clearing it earlier would let the worker sweep on.
// - After a result (the worker raised StopSearch), the controller may clear
//   StopSearch at once: the worker polls no more after an outcome.
// - start() refuses while the previous worker still runs; the controller
//   starts the next scan once running() is false (two workers must never
//   share one Sensor and one link).
// - Result fields are read only after StopSearch == 1 was loaded with
//   acquire ordering, or after running() returned false.
// - When running() turns false, the worker has released its share of the
//   Sensor and touches nothing of it any more.

#include <chrono>
#include <memory>

class Sensor;

class ScanWorker {
public:
    ScanWorker();

    // Starts a worker on the sensor. Returns false and starts nothing while a
    // previous worker of this ScanWorker is still running: two workers must
    // never share one Sensor and one link. A null sensor starts nothing
    // either. Throws std::system_error (nothing started) when the platform
    // cannot create a thread.
    bool start(std::shared_ptr<Sensor> sensor);

    // True from start() until the worker's very last step (acquire load).
    bool running() const;

    // True once a worker has been started at least once.
    bool started() const;

    // Waits until the worker has ended or the bound has passed; true if ended
    // (also when no worker was ever started).
    bool waitUntilEnded(std::chrono::milliseconds bound) const;

private:
    struct State;
    std::shared_ptr<State> state_;
};
