// How long a transaction that gets no answer really takes, against its
// timeout: the scan pays this once per silent candidate, down to 17 ms.
// A pseudo-terminal with nobody answering stands in for a silent bus.
//
// Usage: bench_link [runs]   (default 100 runs per timeout)

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "link/Modbus.h"

namespace {

struct Pty {
    int master = -1;
    int slave = -1;  // held open so the master never reads EIO between runs
    std::string path;
};

Pty openPty() {
    Pty p;
    p.master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (p.master < 0 || ::grantpt(p.master) != 0 || ::unlockpt(p.master) != 0) {
        std::perror("posix_openpt");
        std::exit(1);
    }
    p.path = ::ptsname(p.master);
    p.slave = ::open(p.path.c_str(), O_RDWR | O_NOCTTY);
    termios raw{};
    ::tcgetattr(p.slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(p.slave, TCSANOW, &raw);
    return p;
}

void drain(int fd) {
    char buf[256];
    while (::read(fd, buf, sizeof buf) > 0) {
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    const Pty pty = openPty();
    std::printf("silent transaction on %s, %d runs per timeout\n", pty.path.c_str(), runs);
    std::printf("%8s %10s %10s %10s %12s %10s %10s\n", "timeout", "median ms", "p95 ms", "max ms", "overhead ms",
                "ratio med", "ratio max");

    bool withinTarget = true;
    for (const int timeoutMs : {17, 40, 300}) {
        Modbus::Config(pty.path, 17, 19200, "E", 1, 3, timeoutMs / 1000.0);
        // One transaction first so that opening and configuring the port is not timed.
        try {
            Modbus::Read("uint16", 1, 1);
        } catch (const Modbus::TimeoutError&) {
        }
        std::vector<double> ms;
        ms.reserve(static_cast<std::size_t>(runs));
        for (int i = 0; i < runs; ++i) {
            drain(pty.master);
            const auto start = std::chrono::steady_clock::now();
            try {
                Modbus::Read("uint16", 1, 1);
                std::fprintf(stderr, "unexpected reply\n");
                return 1;
            } catch (const Modbus::TimeoutError&) {
            }
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        std::sort(ms.begin(), ms.end());
        const double median = ms[ms.size() / 2];
        const double p95 = ms[ms.size() * 95 / 100];
        const double max = ms.back();
        std::printf("%6d ms %10.3f %10.3f %10.3f %12.3f %10.4f %10.4f\n", timeoutMs, median, p95, max,
                    median - timeoutMs, median / timeoutMs, max / timeoutMs);
        if (median - timeoutMs >= 0.5) withinTarget = false;
    }
    std::printf("target (median overhead under 0.5 ms): %s\n", withinTarget ? "met" : "NOT met");
    Modbus::closeAllConnections();
    ::close(pty.slave);
    ::close(pty.master);
    return 0;
}
