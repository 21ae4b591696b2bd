#pragma once
// A Sensor record wired to an in-process virtual sensor on a port of its own,
// with its DD written to a temporary folder. Every piece of process-wide
// state the tests touch (link settings, connections, the virtual port, the
// current DD) is put back at the end of each test.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ForwardingLine.h"
#include "ProcessStateGuard.h"
#include "SimPort.h"
#include "TempDir.h"
#include "dd/XMLReadDD.h"
#include "link/Modbus.h"
#include "link/SerialLine.h"
#include "sensor/ClassDefinition.h"
#include "sim/VirtualSensor.h"

namespace sensortest {

// Every request frame the master sends, and how often the line was opened.
struct Journal {
    std::vector<std::vector<std::uint8_t>> frames;
    int opens = 0;
    // Runs after the sensor has handled a frame (a test can undo a write, as
    // a sensor does that acknowledges but keeps its value).
    std::function<void(const std::vector<std::uint8_t>&)> afterWrite;
    // The reply to a request for which this says true is lost on its way
    // back: the sensor has handled the request, the master hears nothing.
    std::function<bool(const std::vector<std::uint8_t>&)> loseReplyTo;

    std::vector<std::vector<std::uint8_t>> framesWithFunction(std::uint8_t fc) const {
        std::vector<std::vector<std::uint8_t>> out;
        for (const auto& f : frames)
            if (f.size() > 1 && f[1] == fc) out.push_back(f);
        return out;
    }
};

class RecordingLine : public ForwardingLine {
public:
    RecordingLine(std::unique_ptr<Modbus::SerialLine> inner, std::shared_ptr<Journal> journal)
        : ForwardingLine(std::move(inner)), journal_(std::move(journal)) {}
    void open() override {
        ForwardingLine::open();
        ++journal_->opens;
    }
    void write(std::span<const std::uint8_t> bytes) override {
        ForwardingLine::write(bytes);
        journal_->frames.emplace_back(bytes.begin(), bytes.end());
        losing_ = journal_->loseReplyTo && journal_->loseReplyTo(journal_->frames.back());
        if (journal_->afterWrite) journal_->afterWrite(journal_->frames.back());
    }
    std::size_t read(std::span<std::uint8_t> buf, Clock::time_point deadline) override {
        if (!losing_) return ForwardingLine::read(buf, deadline);
        while (ForwardingLine::read(buf, deadline) > 0) {
        }
        return 0;
    }

private:
    std::shared_ptr<Journal> journal_;
    bool losing_ = false;
};

class SensorFixture : public ::testing::Test {
protected:
    static constexpr const char* PORT = "SENSOR-UNIT-TEST";
    static constexpr int ADDRESS = 17;

    void SetUp() override {
        Sim::SensorSettings settings = sensorSettings;
        settings.address = ADDRESS;
        journal = std::make_shared<Journal>();
        port_ = std::make_unique<SimPort>(
            settings,
            SimPort::Options{{}, Sim::ClockMode::Instant, PORT, [j = journal](Modbus::LineFactory inner) {
                                 return [inner = std::move(inner), j](const std::string& name) {
                                     return std::make_unique<RecordingLine>(inner(name), j);
                                 };
                             }});
        device = port_->sensor;

        sensor = std::make_unique<Sensor>("not yet defined", PORT, ADDRESS);
        sensor->ConfigMB(ADDRESS, 19200, "E", 1, 3, 0.05);
    }

    void TearDown() override { port_.reset(); }

    // Writes the DD, loads it into the virtual sensor and makes it the
    // record's DD.
    std::string useDD(std::string_view xml, const std::string& fileName = "fixture.xml") {
        const std::string path = folder_.write(fileName, std::string(xml));
        device->loadDDText(xml);
        sensor->DDLocation = path;
        return path;
    }

    std::uint64_t reads() const { return device->requestsReceived(3); }
    // The virtual sensor's settings; a fixture may change them (byte orders,
    // identity) before SetUp. The address is always ADDRESS.
    Sim::SensorSettings sensorSettings;
    std::uint64_t writes() const { return device->requestsReceived(16); }

    TempDir folder_;
    std::shared_ptr<Sim::VirtualSensor> device;
    std::shared_ptr<Journal> journal;
    std::unique_ptr<Sensor> sensor;

private:
    std::unique_ptr<SimPort> port_;
    // Last, so that it goes first: the settings and the DD are put back
    // before the folder goes.
    ProcessStateGuard restore_;
};

// Sets (or unsets) an environment variable for a scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        set(name, value);
    }
    ~ScopedEnv() { set(name_, old_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    static void set(const char* name, const std::optional<std::string>& value) {
#ifdef _WIN32
        // An empty value removes the variable.
        _putenv_s(name, value ? value->c_str() : "");
#else
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
#endif
    }
    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace sensortest
