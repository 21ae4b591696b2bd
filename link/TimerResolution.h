#pragma once
// Holds the system timer at 1 ms resolution while a scan runs.
//
// Windows wakes waiting threads on its scheduler tick, about 15.6 ms by
// default: the 17 ms and 20 ms reply timeouts would end only at the second
// tick, about 31 ms, and the sweep of 5928 candidates would take half as long
// again. timeBeginPeriod(1) makes the tick 1 ms for as long as someone asks
// for it; it costs power, so it is asked for only during a scan and given
// back afterwards. Elsewhere this is a no-op.
//
// Thread safety: any thread; holds nest and may overlap across threads.

namespace Modbus {

class TimerResolutionHold {
public:
    TimerResolutionHold();
    ~TimerResolutionHold();
    TimerResolutionHold(const TimerResolutionHold&) = delete;
    TimerResolutionHold& operator=(const TimerResolutionHold&) = delete;

    // Holds alive in this process whose request the system granted (for tests).
    static int granted();

private:
    bool granted_ = false;
};

}  // namespace Modbus
