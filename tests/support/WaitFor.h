#pragma once
// A bounded wait on a condition that another thread makes true.

#include <chrono>
#include <thread>

// Polls until pred() holds or the bound passes, yielding between polls;
// never sleeps. Asks once more at the bound, so a condition that became true
// just then still counts.
template <typename Pred>
bool waitFor(Pred pred, std::chrono::milliseconds bound = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return pred();
        std::this_thread::yield();
    }
    return true;
}
