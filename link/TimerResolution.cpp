#include "link/TimerResolution.h"

#include <atomic>

#ifdef _WIN32
#include <windows.h>
// After windows.h, whose types it uses.
#include <timeapi.h>
#endif

namespace Modbus {

namespace {
std::atomic<int> g_granted{0};
#ifdef _WIN32
// The period asked for, in milliseconds.
constexpr unsigned PERIOD_MS = 1;
#endif
}  // namespace

TimerResolutionHold::TimerResolutionHold() {
#ifdef _WIN32
    granted_ = ::timeBeginPeriod(PERIOD_MS) == TIMERR_NOERROR;
#else
    granted_ = true;
#endif
    if (granted_) g_granted.fetch_add(1, std::memory_order_relaxed);
}

TimerResolutionHold::~TimerResolutionHold() {
    if (!granted_) return;
#ifdef _WIN32
    // Every granted timeBeginPeriod needs its own timeEndPeriod.
    ::timeEndPeriod(PERIOD_MS);
#endif
    g_granted.fetch_sub(1, std::memory_order_relaxed);
}

int TimerResolutionHold::granted() { return g_granted.load(std::memory_order_relaxed); }

}  // namespace Modbus
