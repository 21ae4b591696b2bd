#pragma once
// What the fault and soak tests share: a scratch folder that holds the DD and
// is the working directory while a scan runs (the scan looks for DDs there),
// the process-wide state a scan changes put back afterwards, and a bounded
// wait on a condition.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "dd/XMLReadDD.h"
#include "link/Modbus.h"
#include "log/DebugLogger.h"
#include "sim/ExampleDDs.h"

namespace robust {

inline constexpr const char* KRV_DD = "ModbusEngine.KRV-D1_V2.03.00.xml";

// A fresh folder that is the working directory for the object's lifetime,
// with the link settings, connections, current DD and DEBUG flag restored at
// the end.
class ScanWorkspace {
public:
    ScanWorkspace()
        : settings_(Modbus::currentSettings()),
          dd_(XMLReadDD::getDDlocation()),
          cwd_(std::filesystem::current_path()),
          debug_(DebugLogger::DEBUG.load()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "robust.XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        dir_ = pattern;
        std::filesystem::current_path(dir_);
    }
    ~ScanWorkspace() {
        Modbus::closeAllConnections();
        Modbus::Config(settings_.comport, settings_.MBadress, settings_.baudrate, settings_.parity,
                       settings_.stopbits, settings_.byteorder, settings_.MBTimeout);
        if (dd_) XMLReadDD::setDDlocation(*dd_);
        std::error_code ignored;
        std::filesystem::current_path(cwd_, ignored);
        std::filesystem::remove_all(dir_, ignored);
        DebugLogger::DEBUG.store(debug_);
    }
    ScanWorkspace(const ScanWorkspace&) = delete;
    ScanWorkspace& operator=(const ScanWorkspace&) = delete;

    // Puts a built-in example DD into the folder under its own name.
    void addExampleDD(const std::string& name) const {
        const auto text = Sim::exampleDD(name);
        if (!text) throw std::runtime_error("no built-in DD " + name);
        std::ofstream out(dir_ / name, std::ios::binary);
        out << *text;
        if (!out) throw std::runtime_error("cannot write " + name);
    }
    const std::filesystem::path& path() const { return dir_; }

private:
    Modbus::Settings settings_;
    std::optional<std::string> dd_;
    std::filesystem::path cwd_;
    bool debug_;
    std::filesystem::path dir_;
};

// Polls until pred() holds or the bound passes; never sleeps.
template <typename Pred>
bool waitFor(Pred pred, std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return pred();
        std::this_thread::yield();
    }
    return true;
}

}  // namespace robust
