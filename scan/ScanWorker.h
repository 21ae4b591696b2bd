#pragma once
// The scan's lifecycle: starts findMBSettings on a detached thread, holds a
// stop request until the worker has seen it, queues a start behind a worker
// that is still finishing, and publishes how the scan ended. A controller
// (the window, the CLI) asks and is told; it does not touch StopSearch,
// Comport or the result message to run the handshake.
//
// Thread contract:
// - Every member function is called from one controlling thread (the UI
//   thread, the CLI's main thread). The worker thread takes the internal lock
//   only for its last step.
// - The worker holds the Sensor and the internal state by shared_ptr, so
//   neither dies under it when the ScanWorker or the window goes first. The
//   worker catches everything; nothing escapes the thread.
// - start() writes Comport, StopSearch = 0, the cleared result message and
//   Counter = 0 before the thread starts, which publishes them to it. A queued
//   start does the same on the old worker's thread as its last step, before
//   startPending() turns false.
// - The worker raises StopSearch (release) once per result, after every
//   result field and the message are final; the controller reads the result
//   fields only after loading StopSearch == 1 (acquire) while its scan runs
//   and no start is pending, or once ended() has a value.
// - When running() turns false, the worker has released its share of the
//   Sensor and touches nothing of it any more.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "scan/Candidates.h"
#include "scan/DDSearchFolders.h"
#include "scan/FoundDevices.h"
#include "scan/ScanResult.h"

class Sensor;

class ScanWorker {
public:
    ScanWorker();
    // A queued start is dropped; a running worker runs on by itself.
    ~ScanWorker();
    ScanWorker(const ScanWorker&) = delete;
    ScanWorker& operator=(const ScanWorker&) = delete;

    // Starts a scan of `port` on the sensor. It resets what a new scan resets
    // (Comport = port, StopSearch = 0, the result message, Counter = 0) and
    // starts the worker. While a worker that was asked to stop, or whose
    // result was taken, is still finishing, the start is queued (replacing an
    // earlier queued one) and runs once that worker has ended: two workers
    // never share one Sensor and one link. Returns true when started or
    // queued; false, changing nothing, for a null sensor or while a worker is
    // still sweeping. Throws std::system_error (nothing started) when the
    // platform cannot create a thread.
    // `candidates` is the whole sweep unless the caller knows better.
    // With `bus`, the sweep of the whole bus: devices go to `bus` as they are
    // found, the worker raises no result signal, and ended() tells the end
    // (findMBSettings in scan/ScanLoop.h).
    bool start(std::shared_ptr<Sensor> sensor, std::string port,
               SupportFunctions::DDSearchFolders folders = {},
               SupportFunctions::CandidateSet candidates = SupportFunctions::CandidateSet::all(),
               std::shared_ptr<SupportFunctions::FoundDevices> bus = nullptr);

    // Stop request: raises StopSearch and holds it until the worker has seen
    // it (a worker sees it only at its next poll, which may come seconds
    // later). Drops a queued start.
    void requestStop();

    // Lowers a held stop request: at once when no worker runs, otherwise as
    // the worker's last step. Does nothing when no stop is held (a start since
    // the request has settled it).
    void releaseStop();

    // The controller has read the result that the worker signalled with
    // StopSearch == 1: lowers StopSearch (the worker polls no more after an
    // outcome), and a start from now on waits for the worker's last step.
    void clearResultSignal();

    // True while a worker runs (acquire load).
    bool running() const;
    // True while a start waits for a stopped worker to end.
    bool startPending() const;
    // True once a worker has been started at least once.
    bool started() const;

    // How the last scan ended; empty while its worker runs or its start is
    // pending, and before any scan.
    std::optional<SupportFunctions::ScanEnd> ended() const;

    // Waits until no worker runs and no start is pending, or the bound has
    // passed; true if so (also when no worker was ever started).
    bool waitUntilEnded(std::chrono::milliseconds bound) const;

    // Shared with the worker threads; defined where they are.
    struct State;

private:
    std::shared_ptr<State> state_;
};
