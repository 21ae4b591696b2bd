/*
 * Builds the Sensor record and drives the link from its fields: ConfigMB overwrites six settings
 * and hands all seven, with Comport, to Modbus::Config, while Disconnect closes the link without
 * throwing and logs any failure.
 */
#include "sensor/ClassDefinition.h"

#include <exception>
#include <string>
#include <utility>

#include "link/Modbus.h"
#include "log/Log.h"

// Baudrate, Parity, StopBits, ByteOrder and MBTimeout keep their header defaults until ConfigMB
// replaces them.
Sensor::Sensor(std::string DDLocation_, std::string Comport_, int Address_)
    : Comport(std::move(Comport_)), Address(Address_), DDLocation(std::move(DDLocation_)) {}

void Sensor::ConfigMB(int Address_, int Baudrate_, std::string Parity_, StopBitsValue StopBits_,
                      int ByteOrder_, double MBTimeout_) {
    Address = Address_;
    Baudrate = Baudrate_;
    Parity = std::move(Parity_);
    StopBits = std::move(StopBits_);
    ByteOrder = ByteOrder_;
    MBTimeout = MBTimeout_;
    pushLinkSettings();
}

void Sensor::Disconnect() {
    try {
        Modbus::disconnectInstrument();
    } catch (const std::exception& e) {
        // disconnectInstrument promises not to throw; should that ever break,
        // the failure is still reported the way the link reports it.
        Log::line(std::string("Error disconnecting instrument: ") + e.what());
    } catch (...) {
        Log::line("Error disconnecting instrument: unknown failure");
    }
    // This line is logged after a failure too, so every call ends with it.
    Log::line("Sensor disconnected");
}

void Sensor::pushLinkSettings() {
    Modbus::Config(Comport, Address, Baudrate, Parity, StopBits, ByteOrder, MBTimeout);
}
