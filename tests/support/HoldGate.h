#pragma once
// Holds a worker thread at a chosen call (the n-th pass after holdAt) until
// the test releases it, so that the test acts while the worker is certainly
// at that point. Every wait is bounded, so a failing test cannot leave the
// worker hanging.

#include <chrono>
#include <condition_variable>
#include <mutex>

class HoldGate {
public:
    // `holdBound`: the longest a held worker waits for release().
    explicit HoldGate(std::chrono::milliseconds holdBound = std::chrono::seconds(60))
        : holdBound_(holdBound) {}

    // Holds the `pass`-th pass from now on (1: the next one).
    void holdAt(int pass = 1) {
        std::lock_guard lock(mutex_);
        holdAt_ = pass;
        count_ = 0;
        held_ = released_ = false;
    }
    // On the worker: waits while this is the held pass.
    void pass() {
        std::unique_lock lock(mutex_);
        if (count_ >= holdAt_) return;  // not armed, or past the held pass
        if (++count_ != holdAt_) return;
        held_ = true;
        changed_.notify_all();
        changed_.wait_for(lock, holdBound_, [&] { return released_; });
    }
    // Without waiting: has the held pass been reached (for polling waits)?
    bool held() const {
        std::lock_guard lock(mutex_);
        return held_;
    }
    bool waitUntilHeld(std::chrono::milliseconds bound) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, bound, [&] { return held_; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    const std::chrono::milliseconds holdBound_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int holdAt_ = 0, count_ = 0;
    bool held_ = false, released_ = false;
};
