// Figures for the scan, no assertions:
//  (a) silent candidates over a pseudo-terminal through the real serial line:
//      wall time against the sum of the read timeouts (target <= 1.03);
//  (b) from the sensor's answer to the finished result (identity, DD
//      matching, framing) against virtual-sensor at 19200 baud;
//  (c) CPU time of a whole 5928-candidate sweep with the instant clock.

#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "ProcessStateGuard.h"
#include "QuietLog.h"
#include "ScanTestSupport.h"
#include "TempDir.h"
#include "link/Modbus.h"
#include "log/Log.h"
#include "scan/SupportFunctions.h"
#include "sensor/ClassDefinition.h"
#include "sim/ExampleDDs.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {


double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// (a) One candidate of the sweep as the scan runs it: ConfigMB, then the first
// identity read, which times out.
void silentCandidates(int baudrate, double timeout) {
    int master = -1, slave = -1;
    char name[256] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        std::printf("(a) openpty failed\n");
        return;
    }
    // Keep the master drained so the requests never fill the terminal's buffer.
    std::atomic<bool> done{false};
    std::thread drain([&] {
        char buf[256];
        while (!done.load()) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 50) > 0 && read(master, buf, sizeof buf) <= 0) break;
        }
    });

    Sensor sensor("not yet defined", name, 247);
    int answered = 0;
    const auto start = Clock::now();
    for (int address = 1; address <= 247; ++address) {
        sensor.ConfigMB(address, baudrate, "E", 1, 3, timeout);
        try {
            (void)Modbus::Read("string", 101, 14);
            ++answered;
        } catch (...) {
        }
    }
    const double wall = seconds(Clock::now() - start);
    Modbus::closeAllConnections();
    done.store(true);
    drain.join();
    close(slave);
    close(master);

    const double budget = 247 * timeout;
    std::printf("(a) 247 silent candidates at %6d baud, timeout %.3f s: wall %.3f s, sum of timeouts %.3f s, "
                "ratio %.4f (per candidate %.2f ms over the timeout)%s\n",
                baudrate, timeout, wall, budget, wall / budget, (wall - budget) / 247 * 1000.0,
                answered ? "  [unexpected answers]" : "");
}

// (b) The sensor answers the first candidate, so the whole run is the probe
// plus everything after it.
void answerToResult(int runs) {
    const TempDir work;
    const auto dd = Sim::exampleDD("ModbusEngine.KRV-D1_V2.03.00.xml");
    const std::string ddPath = work.write("ModbusEngine.KRV-D1_V02.03.00.xml", std::string(dd.value_or("")));
    ChildProcess vs(VIRTUAL_SENSOR_PROGRAM,
                    {"--address", "1", "--baud", "19200", "--parity", "E", "--type", "KRV-D1", "--version",
                     "02.03.00", "--dd", ddPath, "--numeric-order", "0", "--set", "MB_NATT_FLOAT0=123.456"});
    const auto first = vs.readLine(ChildProcess::Out, 20s);
    if (!first) {
        std::printf("(b) virtual-sensor did not start\n");
        return;  // killed as vs goes
    }
    const std::string port = *first;
    SupportFunctions::DDSearchFolders folders;
    folders.workingDir = work.path();

    std::vector<double> times;
    std::string outcome;
    for (int i = 0; i < runs; ++i) {
        Sensor sensor("not yet defined", port, 247);
        const auto start = Clock::now();
        {
            QuietLog quiet;
            SupportFunctions::findMBSettings(sensor, folders);
        }
        times.push_back(seconds(Clock::now() - start));
        outcome = "Counter " + std::to_string(sensor.Counter.load()) + ", StopSearch " +
                  std::to_string(sensor.StopSearch.load()) + ", ByteOrder " + std::to_string(sensor.ByteOrder) +
                  ", " + sensor.Exceptionmessage.get();
        if (!outcome.empty() && outcome.back() == '\n') outcome.pop_back();
    }
    Modbus::closeAllConnections();
    vs.signal(SIGTERM);
    vs.wait(10s);

    std::sort(times.begin(), times.end());
    std::printf("(b) answer to finished result at 19200 baud over a pty, %d runs: min %.1f ms, median %.1f ms, "
                "max %.1f ms  [%s]\n",
                runs, times.front() * 1000, times[times.size() / 2] * 1000, times.back() * 1000, outcome.c_str());
}

// (c) The whole sweep with nothing answering, and with the sensor at the last candidate.
void instantSweep(bool sensorAtLast) {
    ProcessStateGuard restore;
    const TempDir work;
    SupportFunctions::DDSearchFolders folders;
    folders.workingDir = work.path();
    const auto dd = Sim::exampleDD("ModbusEngine.KRV-D1_V2.03.00.xml");
    Sim::SensorSettings s = scantest::simAt(247, 1200, Modbus::Parity::Odd);
    s.firmwareVersion = "02.03.00";
    work.write("ModbusEngine.KRV-D1_V02.03.00.xml", std::string(dd.value_or("")));
    scantest::SimPort sim(s, std::string(dd.value_or("")));
    sim.sensor->setSilent(!sensorAtLast);

    Sensor sensor("not yet defined", sim.name, 247);
    const double cpu0 = cpuSeconds();
    const auto start = Clock::now();
    {
        QuietLog quiet;
        SupportFunctions::findMBSettings(sensor, folders);
    }
    const double wall = seconds(Clock::now() - start);
    const double cpu = cpuSeconds() - cpu0;
    std::printf("(c) instant-clock sweep, %s: %d candidates, CPU %.1f ms, wall %.1f ms, %.2f us CPU per candidate\n",
                sensorAtLast ? "sensor at the last candidate" : "nothing answering", sensor.Counter.load(),
                cpu * 1000, wall * 1000, cpu * 1e6 / sensor.Counter.load());
}

}  // namespace

int main() {
    silentCandidates(115200, 0.017);
    silentCandidates(19200, 0.04);
    answerToResult(5);
    instantSweep(false);
    instantSweep(true);
    return 0;
}
