#pragma once
// The switch for the scan's verbose log lines. The window sets it at start-up;
// tests set it as they need. Read on the scan worker, so it is atomic.

#include <atomic>

namespace DebugLogger {
extern std::atomic<bool> DEBUG;
}
