#pragma once
// The real serial line: a Boost.Asio serial_port. Opens any tty, pseudo-
// terminals included, and changes baud rate, parity and stop bits on the open
// port. Asio itself stays inside AsioSerialLine.cpp (it is slow to compile).
//
// Thread safety: one thread at a time, as every SerialLine; successive calls
// may come from different threads (one scan worker after another).

#include <memory>
#include <string>

#include "link/SerialLine.h"

namespace Modbus {

class AsioSerialLine final : public SerialLine {
public:
    explicit AsioSerialLine(std::string portName);
    ~AsioSerialLine() override;
    AsioSerialLine(const AsioSerialLine&) = delete;
    AsioSerialLine& operator=(const AsioSerialLine&) = delete;

    void open() override;
    bool isOpen() const override;
    void configure(const LineSettings& settings) override;
    void write(std::span<const std::uint8_t> bytes) override;
    std::size_t read(std::span<std::uint8_t> buf, Clock::time_point deadline) override;
    void discardInput() override;
    void close() override;
    std::optional<AdapterLatency> adapterLatency() const override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The default LineFactory.
std::unique_ptr<SerialLine> makeAsioSerialLine(const std::string& portName);

}  // namespace Modbus
