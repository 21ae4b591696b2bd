/*
 * Gives each test a virtual sensor on the port "SIM", reached through the real Modbus link.
 * makeSensor builds a SimPort from the sensor settings, clock mode, DD text and adapter model, and
 * keeps a shared handle to the sensor. configureAtSensor then points the link at that sensor's
 * address, baud and parity, so it must follow makeSensor. TearDown drops the port, and the port
 * removes the sensor.
 */
#pragma once
// A virtual sensor on the virtual port "SIM", reached through the real link.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "SimPort.h"
#include "link/Modbus.h"
#include "sim/VirtualSensor.h"

// A small DD with one parameter of each kind the link knows.
inline constexpr const char* kFixtureDD = R"(<?xml version="1.0"?>
<DD>
  <DDEngineParameter Name="Float0" Type="float">
    <ModbusOptions QuarnName="F0" Address="600"/><Properties Min="-1000" Max="1000"/>
  </DDEngineParameter>
  <DDEngineParameter Name="Unsigned" Type="uint32">
    <ModbusOptions QuarnName="U32" Address="610"/><Properties/>
  </DDEngineParameter>
  <DDEngineParameter Name="Signed" Type="int32">
    <ModbusOptions QuarnName="I32" Address="612"/><Properties Min="-5000" Max="5000"/>
  </DDEngineParameter>
  <DDEngineParameter Name="Mode" Type="choose">
    <ModbusOptions QuarnName="MODE" Address="620"/><Properties/>
    <ChooseOptions><ChooseOption Name="Off" Value="7"/><ChooseOption Name="On" Value="9"/></ChooseOptions>
  </DDEngineParameter>
  <DDEngineParameter Name="Tag" Type="string">
    <ModbusOptions QuarnName="TAG" Address="630"/><Properties Length="9"/>
  </DDEngineParameter>
  <DDEngineParameter Name="Raw" Type="rawdata">
    <ModbusOptions QuarnName="RAW" Address="640"/><Properties Size="4" Length="4"/>
  </DDEngineParameter>
  <DDEngineParameter Name="Plain" Type="uint16">
    <ModbusOptions QuarnName="PLAIN" Address="650"/><Properties Min="10" Max="20"/>
  </DDEngineParameter>
  <DDEngineParameter Name="No address" Type="uint16">
    <ModbusOptions QuarnName="NOADDR" Address="six"/><Properties/>
  </DDEngineParameter>
</DD>
)";

class SimFixture : public ::testing::Test {
protected:
    static constexpr const char* kPort = "SIM";

    // Makes the sensor and puts it on the port; call again to replace it.
    void makeSensor(Sim::SensorSettings s = {}, Sim::ClockMode clock = Sim::ClockMode::Instant,
                    const char* dd = kFixtureDD, Sim::AdapterModel adapter = {}) {
        // The previous port and every open connection are dropped before a new SimPort takes the
        // same name.
        port_.reset();
        Modbus::closeAllConnections();
        port_ = std::make_unique<SimPort>(
            std::move(s), SimPort::Options{dd ? dd : "", clock, kPort, {}, std::move(adapter)});
        sensor = port_->sensor;
    }

    // The link at the sensor's own settings, with another byte-order code.
    void configureAtSensor(int byteorder = 3, double timeout = 0.04) {
        const auto s = sensor->settings();
        // Maps the parity enum to the letter Config takes; anything neither Even nor Odd becomes
        // "N".
        const char* parity = s.line.parity == Modbus::Parity::Even  ? "E"
                             : s.line.parity == Modbus::Parity::Odd ? "O"
                                                                    : "N";
        // Stop bits are always passed as 1, whatever the sensor's line settings say. The timeout
        // is in seconds.
        Modbus::Config(kPort, s.address, s.line.baudrate, parity, 1, byteorder, timeout);
    }

    void TearDown() override { port_.reset(); }

    // Shared with the port, so tests can read and change the sensor's state directly.
    std::shared_ptr<Sim::VirtualSensor> sensor;

private:
    std::unique_ptr<SimPort> port_;
};
