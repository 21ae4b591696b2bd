#pragma once
// The candidates of the sweep: every baud rate (with its read timeout), every
// parity and every slave address, in the order the sweep tries them. The
// count that the window's progress runs to is derived from these tables.

#include <array>
#include <cstddef>
#include <vector>

namespace SupportFunctions {

struct BaudStep {
    int baudrate;
    double timeout;  // seconds, for every read at this baud rate
};

// 19200, the usual factory setting, first. Each timeout covers the longest
// identity reply (8 registers) plus the sensor's turnaround at that rate.
inline constexpr std::array<BaudStep, 8> BAUD_STEPS{{
    {19200, 0.04},
    {115200, 0.017},
    {38400, 0.025},
    {57600, 0.02},
    {9600, 0.05},
    {4800, 0.08},
    {2400, 0.2},
    {1200, 0.3},
}};

inline constexpr std::array<const char*, 3> PARITIES{"E", "N", "O"};
inline constexpr int FIRST_ADDRESS = 1;
inline constexpr int LAST_ADDRESS = 247;

// Baud rates x parities x addresses: 5928.
inline constexpr int CANDIDATE_COUNT =
    static_cast<int>(BAUD_STEPS.size() * PARITIES.size()) * (LAST_ADDRESS - FIRST_ADDRESS + 1);

// One setting known beforehand (a sensor found earlier): tried as one
// candidate, with its baud rate's timeout, before the sweep.
struct KnownSetting {
    BaudStep baud;       // a member of BAUD_STEPS
    const char* parity;  // a member of PARITIES
    int address;
};

// The step of BAUD_STEPS for this baud rate; nullptr for another rate.
inline const BaudStep* baudStep(int baudrate) {
    for (const auto& step : BAUD_STEPS)
        if (step.baudrate == baudrate) return &step;
    return nullptr;
}

// The candidates one scan tries: the whole sweep, or the part of it that a
// user who knows some of the settings asks for. Each list keeps the sweep's
// order (baud rates as in BAUD_STEPS, with their timeouts; parities as in
// PARITIES; addresses rising), so a restricted scan tries its candidates in
// the same order and with the same timeouts as the full one. `first` are
// tried before the sweep, in their order; the sweep still tries them again
// in their place.
struct CandidateSet {
    std::vector<KnownSetting> first;
    std::vector<BaudStep> bauds;
    std::vector<const char*> parities;  // members of PARITIES
    std::vector<int> addresses;

    static CandidateSet all();
    int sweepCount() const { return static_cast<int>(bauds.size() * parities.size() * addresses.size()); }
    int count() const { return static_cast<int>(first.size()) + sweepCount(); }
};

inline CandidateSet CandidateSet::all() {
    CandidateSet set;
    set.bauds.assign(BAUD_STEPS.begin(), BAUD_STEPS.end());
    set.parities.assign(PARITIES.begin(), PARITIES.end());
    for (int a = FIRST_ADDRESS; a <= LAST_ADDRESS; ++a) set.addresses.push_back(a);
    return set;
}

}  // namespace SupportFunctions
