// A scan restricted by --baud, --parity and --address; the progress line's
// figures and text; the status line kept below the log at a terminal.

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/ScanOptions.h"
#include "cli/StatusLine.h"

using namespace Cli;
using Items = std::vector<std::string>;

namespace {

std::vector<int> bauds(const CandidateSet& set) {
    std::vector<int> out;
    for (const auto& step : set.bauds) out.push_back(step.baudrate);
    return out;
}

std::vector<std::string> parities(const CandidateSet& set) { return {set.parities.begin(), set.parities.end()}; }

TEST(ScanOptions, WithoutRestrictionsTheScanIsTheWholeSweep) {
    const CandidateSet set = restrictCandidates({}, {}, {});
    EXPECT_EQ(set.count(), SupportFunctions::CANDIDATE_COUNT);
    EXPECT_EQ(bauds(set), (std::vector<int>{19200, 115200, 38400, 57600, 9600, 4800, 2400, 1200}));
    EXPECT_EQ(parities(set), (std::vector<std::string>{"E", "N", "O"}));
    EXPECT_EQ(set.addresses.front(), 1);
    EXPECT_EQ(set.addresses.back(), 247);
}

TEST(ScanOptions, ValuesListsAndRangesKeepTheSweepOrderAndTimeouts) {
    // Given out of order, overlapping and repeated: the sweep's order stays.
    const CandidateSet set = restrictCandidates({"1200", "9600-38400", "19200"}, {"o", "E", "O"}, {"10-12", "3", "11"});
    EXPECT_EQ(bauds(set), (std::vector<int>{19200, 38400, 9600, 1200}));
    EXPECT_EQ(set.bauds[0].timeout, 0.04);
    EXPECT_EQ(set.bauds[3].timeout, 0.3);
    EXPECT_EQ(parities(set), (std::vector<std::string>{"E", "O"}));
    EXPECT_EQ(set.addresses, (std::vector<int>{3, 10, 11, 12}));
    EXPECT_EQ(set.count(), 4 * 2 * 4);

    const CandidateSet edges = restrictCandidates({"1-1000000"}, {}, {"1-247"});
    EXPECT_EQ(edges.count(), SupportFunctions::CANDIDATE_COUNT);
}

TEST(ScanOptions, ValuesOutsideTheSweepAreRefusedWithTheReason) {
    struct Case {
        Items bauds, parities, addresses;
        const char* reason;
    };
    const Case cases[] = {
        {{"12345"}, {}, {}, "--baud: 12345 is not one of the baud rates a scan tries (19200, 115200,"},
        {{"20000-30000"}, {}, {}, "--baud: none of the baud rates a scan tries"},
        {{"fast"}, {}, {}, "--baud: 'fast' is not a number or a range LOW-HIGH"},
        {{"-5"}, {}, {}, "--baud: '-5' is not a number"},
        {{""}, {}, {}, "--baud: '' is not a number"},
        {{}, {"X"}, {}, "--parity: 'X' is not E, N or O"},
        {{}, {"EN"}, {}, "--parity: 'EN' is not E, N or O"},
        {{}, {}, {"0"}, "--address: 0 is outside 1-247"},
        {{}, {}, {"200-248"}, "--address: 200-248 is outside 1-247"},
        {{}, {}, {"10-2"}, "--address: the range '10-2' runs backwards"},
        {{}, {}, {"1-"}, "--address: '1-' is not a number"},
        {{}, {}, {"99999999999"}, "--address: '99999999999' is not a number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        try {
            restrictCandidates(c.bauds, c.parities, c.addresses);
            ADD_FAILURE() << "accepted";
        } catch (const CandidateOptionError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.reason, 0), 0u) << e.what();
        }
    }
}

TEST(ScanProgress, NamesTheCandidateBeingTriedAndEstimatesFromTheTimeouts) {
    const CandidateSet all = CandidateSet::all();
    // Every candidate of the sweep at its baud rate's timeout: 741 each.
    double fullSweep = 0;
    for (const auto& step : all.bauds) fullSweep += 741 * step.timeout;

    const ScanProgress start = scanProgress(all, 0, 0.0);
    EXPECT_EQ(start.total, 5928);
    EXPECT_EQ(start.baudrate, 19200);
    EXPECT_STREQ(start.parity, "E");
    EXPECT_NEAR(start.leftSeconds, fullSweep, 1e-9);

    // The 1829th candidate begun is address 100 at 38400 baud, parity N.
    const ScanProgress middle = scanProgress(all, 1829, 0.0);
    EXPECT_EQ(middle.baudrate, 38400);
    EXPECT_STREQ(middle.parity, "N");

    // After all of 19200 (741 x 0.04 s = 29.64 s modelled) taking twice that,
    // the rest is expected to run twice as long as its timeouts too.
    const ScanProgress slow = scanProgress(all, 741, 2 * 29.64);
    EXPECT_EQ(slow.baudrate, 19200);
    EXPECT_STREQ(slow.parity, "O");
    EXPECT_NEAR(slow.leftSeconds, 2 * (fullSweep - 29.64), 1e-6);

    const ScanProgress done = scanProgress(all, 5928, 500.0);
    EXPECT_EQ(done.baudrate, 1200);
    EXPECT_STREQ(done.parity, "O");
    EXPECT_NEAR(done.leftSeconds, 0.0, 1e-9);

    // A restricted scan counts and estimates only its own candidates.
    const CandidateSet few = restrictCandidates({"1200"}, {"N"}, {"1-10"});
    const ScanProgress part = scanProgress(few, 4, 4 * 0.3);
    EXPECT_EQ(part.total, 10);
    EXPECT_EQ(part.baudrate, 1200);
    EXPECT_NEAR(part.leftSeconds, 6 * 0.3, 1e-9);

    // An adapter's latency, added to every timeout, is in the estimate too:
    // 5928 x 16 ms more for the whole sweep.
    EXPECT_NEAR(scanProgress(all, 0, 0.0, 0.016).leftSeconds, fullSweep + 5928 * 0.016, 1e-6);
    EXPECT_NEAR(scanProgress(few, 4, 4 * 0.316, 0.016).leftSeconds, 6 * 0.316, 1e-9);

    // Known settings tried first count as candidates of their own, before the sweep.
    CandidateSet known = few;
    known.first = {{{9600, 0.05}, "O", 7}};
    const ScanProgress first = scanProgress(known, 1, 0.05);
    EXPECT_EQ(first.total, 11);
    EXPECT_EQ(first.baudrate, 9600);
    EXPECT_STREQ(first.parity, "O");
    EXPECT_NEAR(first.leftSeconds, 10 * 0.3, 1e-9);
    const ScanProgress after = scanProgress(known, 2, 0.35);
    EXPECT_EQ(after.baudrate, 1200);
    EXPECT_STREQ(after.parity, "N");
    EXPECT_NEAR(after.leftSeconds, 9 * 0.3, 1e-9);
}

TEST(ScanProgress, TheLineShowsCountSettingsAndTimesAndNeverWraps) {
    ScanProgress p;
    p.done = 1829;
    p.total = 5928;
    p.baudrate = 38400;
    p.parity = "N";
    p.elapsedSeconds = 123.4;
    p.leftSeconds = 296.0;
    EXPECT_EQ(progressLine(p, 120), "Scanning 1829/5928 | 38400 baud, parity N | 2:03 elapsed, about 4:56 left");
    EXPECT_EQ(progressLine(p, 21), "Scanning 1829/5928 |");
    // A sweep of the whole bus counts its devices.
    for (const auto& [count, text] : {std::pair{0, "0 devices"}, std::pair{1, "1 device"}, std::pair{3, "3 devices"}}) {
        p.devicesFound = count;
        EXPECT_EQ(progressLine(p, 200), std::string("Scanning 1829/5928 | 38400 baud, parity N | ") + text +
                                            " found | 2:03 elapsed, about 4:56 left");
    }
}

// What reaches the terminal, with carriage returns made visible.
class Terminal : public std::stringbuf {
public:
    std::string shown() const {
        std::string out = str();
        for (auto& c : out)
            if (c == '\r') c = '^';
        return out;
    }
};

TEST(StatusLine, StaysBelowTheLogLinesAndGoesBeforeTheResult) {
    Terminal terminal;
    StatusLineBuffer status(&terminal);
    std::ostream log(&status);

    log << "first\n";
    status.show("Scanning 1/9");
    log << "second\n";
    // A log line written in parts gets the status only once it is complete.
    log << "thi";
    status.show("Scanning 2/9");
    log << "rd\n";
    status.clear();
    log.flush();

    EXPECT_EQ(terminal.shown(),
              "first\n"
              "Scanning 1/9"
              "^            ^second\n"
              "Scanning 1/9"
              "^            ^third\n"
              "Scanning 2/9"
              "^            ^");
}

}  // namespace
