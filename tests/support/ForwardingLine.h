#pragma once
// A serial line that passes every call on to another one. A test line derives
// from it and overrides only the calls it watches, holds or breaks.

#include <cstdint>
#include <memory>
#include <span>
#include <utility>

#include "link/SerialLine.h"

class ForwardingLine : public Modbus::SerialLine {
public:
    explicit ForwardingLine(std::unique_ptr<Modbus::SerialLine> inner) : inner_(std::move(inner)) {}

    void open() override { inner_->open(); }
    bool isOpen() const override { return inner_->isOpen(); }
    void configure(const Modbus::LineSettings& settings) override { inner_->configure(settings); }
    void write(std::span<const std::uint8_t> bytes) override { inner_->write(bytes); }
    std::size_t read(std::span<std::uint8_t> buf, Clock::time_point deadline) override {
        return inner_->read(buf, deadline);
    }
    void discardInput() override { inner_->discardInput(); }
    void close() override { inner_->close(); }

private:
    std::unique_ptr<Modbus::SerialLine> inner_;
};
