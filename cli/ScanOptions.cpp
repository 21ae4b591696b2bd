/*
 * Turns the --baud, --parity and --address items into a restricted CandidateSet, and estimates and
 * formats a scan's progress over that set. restrictCandidates starts from CandidateSet::all(). For
 * each option that has items, it marks the entries of the sweep's own table that the items cover,
 * then rebuilds that list in table order. scanProgress maps the Counter's value onto the candidate
 * order to name the current setting and to price what remains; progressLine formats the result.
 */
#include "cli/ScanOptions.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <optional>

#include "text/Parsing.h"

namespace Cli {

namespace {

using SupportFunctions::BAUD_STEPS;
using SupportFunctions::FIRST_ADDRESS;
using SupportFunctions::LAST_ADDRESS;
using SupportFunctions::PARITIES;

// Both ends are included; a single value N becomes {N, N}.
struct Range {
    int low;
    int high;
};

// "N" or "LOW-HIGH"; signs are not allowed, so '-' only separates.
Range parseRange(const std::string& option, const std::string& item) {
    // Only plain digits are accepted before parsing, so "+5", " 5" and "" fail here with the same
    // message as text that parseStrictWholeNumber refuses.
    const auto number = [&](const std::string& text) {
        const bool digits = !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
            return std::isdigit(c) != 0;
        });
        const std::optional<int> value = digits ? Text::parseStrictWholeNumber(text) : std::nullopt;
        if (!value) throw CandidateOptionError(option + ": '" + item + "' is not a number or a range LOW-HIGH");
        return *value;
    };
    // Only the first dash splits the item. "-5" leaves an empty low part and "1-2-3" leaves "2-3"
    // as the high part; both fail as not a number.
    const auto dash = item.find('-');
    if (dash == std::string::npos) {
        const int value = number(item);
        return {value, value};
    }
    const Range range{number(item.substr(0, dash)), number(item.substr(dash + 1))};
    if (range.low > range.high) throw CandidateOptionError(option + ": the range '" + item + "' runs backwards");
    return range;
}

std::string sweptBauds() {
    std::string out;
    for (const auto& step : BAUD_STEPS) out += (out.empty() ? "" : ", ") + std::to_string(step.baudrate);
    return out;
}

}  // namespace

CandidateSet restrictCandidates(const std::vector<std::string>& bauds, const std::vector<std::string>& parities,
                                const std::vector<std::string>& addresses) {
    CandidateSet set = CandidateSet::all();

    if (!bauds.empty()) {
        // One flag per sweep entry, so the result keeps BAUD_STEPS order and timeouts whatever
        // order the items come in.
        std::vector<bool> keep(BAUD_STEPS.size(), false);
        for (const auto& item : bauds) {
            const Range r = parseRange("--baud", item);
            bool any = false;
            for (std::size_t i = 0; i < BAUD_STEPS.size(); ++i) {
                if (BAUD_STEPS[i].baudrate < r.low || BAUD_STEPS[i].baudrate > r.high) continue;
                keep[i] = true;
                any = true;
            }
            // Each item must match at least one swept rate, even if other items match. A single
            // value gets the "not one of" message, and a range gets the "none ... is in" message.
            if (!any && r.low == r.high)
                throw CandidateOptionError("--baud: " + item + " is not one of the baud rates a scan tries (" +
                                           sweptBauds() + ")");
            if (!any)
                throw CandidateOptionError("--baud: none of the baud rates a scan tries (" + sweptBauds() +
                                           ") is in " + item);
        }
        set.bauds.clear();
        for (std::size_t i = 0; i < BAUD_STEPS.size(); ++i)
            if (keep[i]) set.bauds.push_back(BAUD_STEPS[i]);
    }

    if (!parities.empty()) {
        std::vector<bool> keep(PARITIES.size(), false);
        for (const auto& item : parities) {
            bool known = false;
            for (std::size_t i = 0; i < PARITIES.size(); ++i) {
                // Only a one-character item can match. It is compared upper-cased with the first
                // character of each PARITIES entry, so "e" keeps E and "even" is refused.
                if (item.size() == 1 && std::toupper(static_cast<unsigned char>(item[0])) == PARITIES[i][0]) {
                    keep[i] = true;
                    known = true;
                }
            }
            if (!known) throw CandidateOptionError("--parity: '" + item + "' is not E, N or O");
        }
        set.parities.clear();
        for (std::size_t i = 0; i < PARITIES.size(); ++i)
            if (keep[i]) set.parities.push_back(PARITIES[i]);
    }

    if (!addresses.empty()) {
        // Indexed by the address itself, so the entries below FIRST_ADDRESS stay unused.
        std::vector<bool> keep(LAST_ADDRESS + 1, false);
        for (const auto& item : addresses) {
            const Range r = parseRange("--address", item);
            // The bounds check comes before the marking loop, so keep[a] never goes past
            // LAST_ADDRESS.
            if (r.low < FIRST_ADDRESS || r.high > LAST_ADDRESS)
                throw CandidateOptionError("--address: " + item + " is outside " + std::to_string(FIRST_ADDRESS) +
                                           "-" + std::to_string(LAST_ADDRESS));
            for (int a = r.low; a <= r.high; ++a) keep[a] = true;
        }
        set.addresses.clear();
        for (int a = FIRST_ADDRESS; a <= LAST_ADDRESS; ++a)
            if (keep[a]) set.addresses.push_back(a);
    }
    return set;
}

ScanProgress scanProgress(const CandidateSet& candidates, int done, double elapsedSeconds, double addedSeconds) {
    ScanProgress p;
    p.total = candidates.count();
    p.done = std::clamp(done, 0, p.total);
    p.elapsedSeconds = elapsedSeconds;
    if (p.total == 0) return p;

    // Candidates run through the known settings first. The sweep follows: each baud rate, each
    // parity within it, and each address within that, so division by perBaud and perParity
    // recovers the setting.
    const int known = static_cast<int>(candidates.first.size());
    const int perBaud = static_cast<int>(candidates.parities.size() * candidates.addresses.size());
    const int perParity = static_cast<int>(candidates.addresses.size());
    // Counter counts a candidate when it begins: the one being tried is the
    // last one counted. The known settings come before the sweep.
    const int current = std::max(p.done, 1) - 1;
    // Worked example with no known settings, 3 parities and 247 addresses, so perBaud is 741. done
    // = 1000 gives current 999, baud index 999 / 741 = 1, and parity index 999 % 741 / 247 = 258 /
    // 247 = 1. A done of 0 is treated as 1.
    if (current < known) {
        p.baudrate = candidates.first[static_cast<std::size_t>(current)].baud.baudrate;
        p.parity = candidates.first[static_cast<std::size_t>(current)].parity;
    } else if (perBaud > 0) {
        p.baudrate = candidates.bauds[static_cast<std::size_t>((current - known) / perBaud)].baudrate;
        p.parity = candidates.parities[static_cast<std::size_t>((current - known) % perBaud / perParity)];
    }

    double modelDone = 0, modelLeft = 0;
    for (int k = 0; k < known; ++k) {
        // Each candidate costs its baud rate's timeout plus addedSeconds, with a negative value
        // taken as 0. Candidates already begun go into modelDone and the rest into modelLeft.
        const double perCandidate = candidates.first[static_cast<std::size_t>(k)].baud.timeout + std::max(addedSeconds, 0.0);
        (k < p.done ? modelDone : modelLeft) += perCandidate;
    }
    for (std::size_t b = 0; b < candidates.bauds.size(); ++b) {
        const int first = known + static_cast<int>(b) * perBaud;
        // Example: with perBaud 741 and done 1000, the first baud block (starting at 0) counts 741
        // done, the second counts 259, and any later block counts 0.
        const int doneHere = std::clamp(p.done - first, 0, perBaud);
        const double perCandidate = candidates.bauds[b].timeout + std::max(addedSeconds, 0.0);
        modelDone += doneHere * perCandidate;
        modelLeft += (perBaud - doneHere) * perCandidate;
    }
    // Until one second of the model has passed, pace is 1 and the raw model is shown. After that,
    // for example, 30 s elapsed against 20 s modelled gives pace 1.5, so 100 s left in the model
    // is shown as 150 s.
    const double pace = modelDone >= 1.0 ? std::max(elapsedSeconds / modelDone, 0.0) : 1.0;
    p.leftSeconds = modelLeft * pace;
    return p;
}

namespace {

std::string minutes(double seconds) {
    // Rounds to whole seconds, taking negative values as 0: 125.4 gives "2:05". Minutes are not
    // capped, so 3600 s gives "60:00".
    const long whole = std::lround(std::max(seconds, 0.0));
    char buf[32];
    std::snprintf(buf, sizeof buf, "%ld:%02ld", whole / 60, whole % 60);
    return buf;
}

}  // namespace

std::string progressLine(const ScanProgress& p, int columns) {
    std::string line = "Scanning " + std::to_string(p.done) + "/" + std::to_string(p.total);
    if (p.baudrate != 0) line += " | " + std::to_string(p.baudrate) + " baud, parity " + p.parity;
    if (p.devicesFound >= 0)
        line += " | " + std::to_string(p.devicesFound) + (p.devicesFound == 1 ? " device" : " devices") + " found";
    line += " | " + minutes(p.elapsedSeconds) + " elapsed, about " + minutes(p.leftSeconds) + " left";
    // With 80 columns at most 79 characters remain. A width of 0 or 1 leaves the line whole.
    if (columns > 1 && line.size() > static_cast<std::size_t>(columns - 1))
        line.resize(static_cast<std::size_t>(columns - 1));
    return line;
}

}  // namespace Cli
