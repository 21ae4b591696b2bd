#pragma once
// A scripted SerialLine for link tests, and a small register-map slave that
// answers function codes 3 and 16 on it. The line runs on an instant clock:
// a read with nothing to hand over returns 0 at once, as if its deadline had
// passed.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "link/Errors.h"
#include "link/Modbus.h"
#include "link/RtuCodec.h"
#include "link/SerialLine.h"

using Bytes = std::vector<std::uint8_t>;

// What the test sees of a line that the link owns.
struct FakeWire {
    int opens = 0;
    int closes = 0;
    int discards = 0;
    bool open = false;
    std::vector<Modbus::LineSettings> configured;
    std::vector<Bytes> written;
    // Bytes waiting to be read now.
    std::deque<std::uint8_t> input;
    // Bytes that arrive after each write (the peer's answer), appended to input.
    std::function<Bytes(const Bytes& request)> respond;
    std::size_t chunk = 0;  // at most this many bytes per read; 0: no limit
    std::optional<std::string> openError;
    std::optional<std::string> closeError;
    // What the line reports of its adapter once open.
    std::optional<Modbus::AdapterLatency> latency;
    std::optional<std::string> configureError;
    // Deadline handed to the first read after each write, minus the time the
    // write returned: the time the link grants the reply.
    std::vector<Modbus::SerialLine::Clock::duration> granted;
    Modbus::SerialLine::Clock::time_point lastWriteReturned{};
    // The deadline of every read since the last write.
    std::vector<Modbus::SerialLine::Clock::time_point> readDeadlines;
    bool awaitingFirstRead = false;

    void feed(const Bytes& bytes) { input.insert(input.end(), bytes.begin(), bytes.end()); }
};

class FakeLine : public Modbus::SerialLine {
public:
    FakeLine(std::string name, std::shared_ptr<FakeWire> wire) : name_(std::move(name)), wire_(std::move(wire)) {}

    void open() override {
        if (wire_->openError) throw Modbus::PortError("cannot open " + name_ + ": " + *wire_->openError);
        ++wire_->opens;
        wire_->open = true;
    }
    bool isOpen() const override { return wire_->open; }
    void configure(const Modbus::LineSettings& s) override {
        if (wire_->configureError)
            throw Modbus::PortError("cannot set baud rate on " + name_ + ": " + *wire_->configureError);
        wire_->configured.push_back(s);
    }
    void write(std::span<const std::uint8_t> bytes) override {
        Bytes request(bytes.begin(), bytes.end());
        wire_->written.push_back(request);
        if (wire_->respond) wire_->feed(wire_->respond(request));
        wire_->lastWriteReturned = Clock::now();
        wire_->readDeadlines.clear();
        wire_->awaitingFirstRead = true;
    }
    std::size_t read(std::span<std::uint8_t> buf, Clock::time_point deadline) override {
        wire_->readDeadlines.push_back(deadline);
        if (wire_->awaitingFirstRead) {
            wire_->granted.push_back(deadline - wire_->lastWriteReturned);
            wire_->awaitingFirstRead = false;
        }
        std::size_t n = std::min(buf.size(), wire_->input.size());
        if (wire_->chunk) n = std::min(n, wire_->chunk);
        for (std::size_t i = 0; i < n; ++i) {
            buf[i] = wire_->input.front();
            wire_->input.pop_front();
        }
        return n;
    }
    std::optional<Modbus::AdapterLatency> adapterLatency() const override { return wire_->latency; }
    void discardInput() override {
        ++wire_->discards;
        wire_->input.clear();
    }
    void close() override {
        if (wire_->closeError) throw Modbus::PortError("cannot close " + name_ + ": " + *wire_->closeError);
        ++wire_->closes;
        wire_->open = false;
    }

private:
    std::string name_;
    std::shared_ptr<FakeWire> wire_;
};

// Appends the CRC (low byte first) to a frame written by hand in a test.
inline Bytes withCrc(Bytes frame) {
    const std::uint16_t crc = Rtu::crc16(frame);
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    return frame;
}

// A register-map slave decoding requests by their fixed offsets (not with the
// codec under test).
struct FakeSlave {
    int address = 17;
    std::map<int, std::uint16_t> registers;

    Bytes answer(const Bytes& request) {
        if (request.size() < 8 || request[0] != address) return {};
        const int start = (request[2] << 8) | request[3];
        const int quantity = (request[4] << 8) | request[5];
        if (request[1] == 3) {
            Bytes reply{request[0], 3, static_cast<std::uint8_t>(2 * quantity)};
            for (int i = 0; i < quantity; ++i) {
                const std::uint16_t value = registers[start + i];
                reply.push_back(static_cast<std::uint8_t>(value >> 8));
                reply.push_back(static_cast<std::uint8_t>(value & 0xFF));
            }
            return withCrc(reply);
        }
        if (request[1] == 16) {
            for (int i = 0; i < quantity; ++i)
                registers[start + i] = static_cast<std::uint16_t>((request[7 + 2 * i] << 8) | request[8 + 2 * i]);
            return withCrc(Bytes(request.begin(), request.begin() + 6));
        }
        return {};
    }
};
