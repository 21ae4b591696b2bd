#pragma once
// The one place where a parameter's registers become the value a person
// means and back: numbers of every width in the sensor's numeric byte order
// (a sensor in byte order 1 or 2 swaps the bytes of a one-register number
// too), texts in the order the sensor lays out its strings. Everything above
// (files, comparisons, reports, the window) sees meant values only.
//
// A read asks for exactly the parameter's registers, once: a value that
// cannot be read whole is a failure, never a shorter value. A write sends
// once; whether a failed one may have reached the sensor is the link's
// typed answer (Modbus::LinkError::requestSent), never a guess from a text.
//
// Thread contract: that of Session.

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "link/Value.h"
#include "service/DDParameters.h"
#include "service/SensorCheck.h"

namespace Service {

struct ByteOrders {
    int numeric = 3;  // byte-order code 0-3
    // The reordering (from, to) that makes the sensor's texts read right;
    // nullopt: they read right as they come.
    std::optional<std::pair<int, int>> text;
};

// The registers the parameter covers: 2 for "float", "int32" and "uint32";
// its Size (else Length) in bytes, rounded up to registers, for "string" and
// "rawdata"; 1 otherwise. Throws std::invalid_argument when the DD does not
// say how many.
int registerCount(const DDParameter& p);

// The parameter's register address. Throws std::invalid_argument.
int registerAddress(const DDParameter& p);

// Pure conversions. fromRegisters throws std::invalid_argument for a run of
// another length than registerCount; toRegisters for a value that is not of
// the parameter's kind or does not fit (nothing is sent then).
ParamValue fromRegisters(const DDParameter& p, std::span<const std::uint16_t> registers,
                         const ByteOrders& orders);
std::vector<std::uint16_t> toRegisters(const DDParameter& p, const ParamValue& meant, const ByteOrders& orders);

// The orders of the session's sensor: its numeric byte order, and the text
// order read off its identity (which is read once, if no check has read it).
ByteOrders byteOrdersOf(Session& session);

// Over the line, with the session's sensor's link settings. Failures as the
// link's (Modbus::Read / Modbus::Write); std::invalid_argument before anything
// is sent.
ParamValue readValue(Session& session, const DDParameter& p);
void writeValue(Session& session, const DDParameter& p, const ParamValue& meant);

}  // namespace Service
