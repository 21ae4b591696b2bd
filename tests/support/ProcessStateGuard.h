#pragma once
// Saves what a scan or a sensor operation changes process-wide (the link
// settings and connections, the given adapter latency, the current DD and
// the DEBUG flag) and puts it
// back when the object goes.

#include <chrono>
#include <optional>
#include <string>

#include "dd/XMLReadDD.h"
#include "link/Modbus.h"
#include "log/DebugLogger.h"

class ProcessStateGuard {
public:
    ProcessStateGuard()
        : settings_(Modbus::currentSettings()),
          dd_(XMLReadDD::getDDlocation()),
          debug_(DebugLogger::DEBUG.load()),
          latency_(Modbus::givenAdapterLatency()) {}
    ~ProcessStateGuard() {
        Modbus::closeAllConnections();
        Modbus::Config(settings_.comport, settings_.MBadress, settings_.baudrate, settings_.parity,
                       settings_.stopbits, settings_.byteorder, settings_.MBTimeout);
        if (dd_) XMLReadDD::setDDlocation(*dd_);
        DebugLogger::DEBUG.store(debug_);
        Modbus::setAdapterLatency(latency_);
    }
    ProcessStateGuard(const ProcessStateGuard&) = delete;
    ProcessStateGuard& operator=(const ProcessStateGuard&) = delete;

private:
    Modbus::Settings settings_;
    std::optional<std::string> dd_;
    bool debug_;
    std::optional<std::chrono::milliseconds> latency_;
};
