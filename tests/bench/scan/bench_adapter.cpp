// Figures for the scan behind a USB-serial adapter, no assertions: the
// in-process virtual sensor behind the adapter model (each reply held until
// the next tick of a free-running latency timer, random phase, real clock),
// scanned on its own candidate (as `scan --baud B --parity E --address 5`)
// with the latency unknown and known (given). Per baud rate and latency:
// found / trials, the other outcomes by kind, and the median time to the
// result. Then what a known latency adds to the whole sweep.
//
//   bench_adapter [TRIALS]     (default 20)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <streambuf>
#include <string>
#include <vector>

#include "ProcessStateGuard.h"
#include "QuietLog.h"
#include "ScanTestSupport.h"
#include "TempDir.h"
#include "link/Modbus.h"
#include "log/Log.h"
#include "scan/SupportFunctions.h"
#include "sensor/ClassDefinition.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using SupportFunctions::ScanOutcome;

namespace {

constexpr int ADDRESS = 5;
// A sensor that takes its time to answer, as real ones do: with the model's
// 2 ms default most replies would beat the timeout even behind 16 ms.
constexpr auto TURNAROUND = 5ms;
const std::string SERIAL = "SN123456789012";

struct Cell {
    int found = 0;      // with every field right
    int notFound = 0;
    int wrong = 0;      // anything else: no DD, a wrong field, a failure
    std::vector<double> seconds;
    std::vector<std::string> wrongs;  // what each wrong result was
};

Cell run(const TempDir& workDir, int baudrate, std::chrono::milliseconds latency, bool known,
         int trials) {
    Cell cell;
    Modbus::setAdapterLatency(known ? std::optional(latency) : std::nullopt);
    for (int t = 0; t < trials; ++t) {
        Sim::SensorSettings s = scantest::simAt(ADDRESS, baudrate, Modbus::Parity::Even);
        s.firmwareVersion = "02.03.00";
        s.deviceType = "KRV-D1";
        s.serialNumber = SERIAL;
        s.turnaround = TURNAROUND;
        SimPort sim(s, SimPort::Options{scantest::ddXml(scantest::krvNewParams()), Sim::ClockMode::Real, {}, {},
                                        Sim::AdapterModel{latency, std::nullopt, std::nullopt}});
        sim.sensor->setValue("MB_CFG_PARITY", std::int64_t{1});

        SupportFunctions::CandidateSet only;
        for (const auto& step : SupportFunctions::BAUD_STEPS)
            if (step.baudrate == baudrate) only.bauds.push_back(step);
        only.parities = {"E"};
        only.addresses = {ADDRESS};
        SupportFunctions::DDSearchFolders folders;
        folders.workingDir = workDir.path();
        Sensor sensor{"not yet defined", "not yet definded", 247};
        sensor.Comport = sim.name;

        const auto start = Clock::now();
        const ScanOutcome outcome = SupportFunctions::findMBSettings(sensor, folders, only).outcome;
        cell.seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        const bool right = sensor.Device == SERIAL && sensor.Address == ADDRESS && sensor.Baudrate == baudrate &&
                           sensor.Parity == "E" && sensor.StopBits == StopBitsValue(1) && sensor.ByteOrder == 3;
        if (outcome == ScanOutcome::Found && right) ++cell.found;
        else if (outcome == ScanOutcome::NotFound) ++cell.notFound;
        else {
            ++cell.wrong;
            cell.wrongs.push_back("outcome " + std::to_string(static_cast<int>(outcome)) + ", address " +
                                  std::to_string(sensor.Address) + ", parity " + sensor.Parity + ", stop bits " +
                                  toText(sensor.StopBits) + ", byte order " + std::to_string(sensor.ByteOrder) +
                                  ", message " + sensor.Exceptionmessage.get());
        }
    }
    return cell;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int trials = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    ProcessStateGuard restore;
    TempDir workDir;
    workDir.write("ModbusEngine.KRV-D1_V02.03.00.xml", scantest::ddXml(scantest::krvNewParams()));
    QuietLog quiet;

    std::printf("(d) scan on the sensor's own candidate behind an adapter, sensor turnaround %lld ms, %d trials "
                "per cell; found / trials, not found (nf), wrong results (anything else), median time to the result\n",
                static_cast<long long>(TURNAROUND.count()), trials);
    std::printf("    %-6s %-6s | %-32s | %s\n", "baud", "adapter", "latency unknown", "latency known (given)");
    std::vector<std::string> wrongs;
    for (const int baud : {115200, 57600, 38400, 19200}) {
        for (const auto latency : {0ms, 1ms, 4ms, 16ms}) {
            char unknown[64], known[64];
            const Cell u = run(workDir, baud, latency, false, trials);
            const Cell k = run(workDir, baud, latency, true, trials);
            std::snprintf(unknown, sizeof unknown, "%2d/%d found, %d nf, %d wrong, %4.0f ms", u.found, trials,
                          u.notFound, u.wrong, 1000 * median(u.seconds));
            std::snprintf(known, sizeof known, "%2d/%d found, %d nf, %d wrong, %4.0f ms", k.found, trials, k.notFound,
                          k.wrong, 1000 * median(k.seconds));
            std::printf("    %-6d %2lld ms  | %-32s | %s\n", baud, static_cast<long long>(latency.count()), unknown,
                        known);
            for (const auto& w : u.wrongs) wrongs.push_back(std::to_string(baud) + " baud, latency unknown: " + w);
            for (const auto& w : k.wrongs) wrongs.push_back(std::to_string(baud) + " baud, latency known: " + w);
            std::fflush(stdout);
        }
    }
    for (const auto& w : wrongs) std::printf("    wrong: %s\n", w.c_str());

    // A silent candidate costs its baud rate's timeout; a known latency is
    // added to each.
    double sweep = 0;
    int candidates = 0;
    for (const auto& step : SupportFunctions::BAUD_STEPS) {
        const int n = static_cast<int>(SupportFunctions::PARITIES.size()) *
                      (SupportFunctions::LAST_ADDRESS - SupportFunctions::FIRST_ADDRESS + 1);
        sweep += n * step.timeout;
        candidates += n;
    }
    for (const int ms : {1, 4, 16})
        std::printf("(e) full sweep, %d silent candidates: %.1f s of timeouts; a known %d ms latency adds %.1f s "
                    "(+%.0f %%)\n",
                    candidates, sweep, ms, candidates * ms / 1000.0, 100.0 * candidates * ms / 1000.0 / sweep);
    Modbus::setAdapterLatency(std::nullopt);
    return 0;
}
