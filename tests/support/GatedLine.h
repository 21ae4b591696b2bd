#pragma once
// A line that holds the thread using it (the scan worker) at a HoldGate,
// before each read or before each write, so that a test acts while the worker
// is certainly at that call. Which pass is held is the gate's business; a
// filter can let only some calls count as passes.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>

#include "ForwardingLine.h"
#include "HoldGate.h"
#include "SimPort.h"
#include "link/Modbus.h"

class GatedLine : public ForwardingLine {
public:
    enum class At { Read, Write };
    // Which calls count: by the line settings and the slave address of the
    // request under way. Empty: every call.
    using Filter = std::function<bool(const Modbus::LineSettings&, int slave)>;

    GatedLine(std::unique_ptr<Modbus::SerialLine> inner, std::shared_ptr<HoldGate> gate, At at = At::Read,
              Filter only = {})
        : ForwardingLine(std::move(inner)), gate_(std::move(gate)), at_(at), only_(std::move(only)) {}

    void configure(const Modbus::LineSettings& settings) override {
        settings_ = settings;
        ForwardingLine::configure(settings);
    }
    void write(std::span<const std::uint8_t> bytes) override {
        if (!bytes.empty()) slave_ = bytes[0];
        if (at_ == At::Write && counts()) gate_->pass();
        ForwardingLine::write(bytes);
    }
    std::size_t read(std::span<std::uint8_t> buf, Clock::time_point deadline) override {
        if (at_ == At::Read && counts()) gate_->pass();
        return ForwardingLine::read(buf, deadline);
    }

    // For a port: every line it makes is gated.
    static Modbus::LineFactory around(Modbus::LineFactory inner, std::shared_ptr<HoldGate> gate,
                                      At at = At::Read, Filter only = {}) {
        return [inner = std::move(inner), gate = std::move(gate), at,
                only = std::move(only)](const std::string& port) -> std::unique_ptr<Modbus::SerialLine> {
            return std::make_unique<GatedLine>(inner(port), gate, at, only);
        };
    }
    // The same as a SimPort's wrap.
    static LineWrap wrap(std::shared_ptr<HoldGate> gate, At at = At::Read, Filter only = {}) {
        return [gate = std::move(gate), at, only = std::move(only)](Modbus::LineFactory inner) {
            return around(std::move(inner), gate, at, only);
        };
    }

private:
    bool counts() const { return !only_ || only_(settings_, slave_); }

    std::shared_ptr<HoldGate> gate_;
    At at_;
    Filter only_;
    Modbus::LineSettings settings_{};
    int slave_ = -1;
};
