#pragma once
// Typed values in holding registers: which registers a data-type name covers
// and how a value travels in them. Pure functions; failures are
// Modbus::InvalidArgumentError, raised before anything is sent.
//
// Data-type names are matched exactly: "float", "int32", "uint32" (two
// registers, bytes in the order of a byte-order code), "string" (two
// characters per register, first in the high byte), "rawdata" (a register
// run); any other name is one unsigned 16-bit register.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "link/Value.h"

namespace Modbus {

// Registers a Read of this type asks for: 2 for the 32-bit types, count/2
// rounded up for "string" and "rawdata", 1 otherwise. A negative count fails.
int readQuantity(const std::string& type, int count);

// Fails when `type` is a 32-bit type and the code is not 0-3 (so that a
// read fails before it is sent, not after).
void checkByteOrder(const std::string& type, int byteorder);

// The value of the registers read for `type`.
ParamValue decodeRegisters(const std::string& type, std::span<const std::uint16_t> registers,
                           int byteorder);

// The registers a Write of `value` as `type` sends. "string" pads its text
// with NUL bytes to count/2 rounded up registers and fails for a longer text;
// "rawdata" takes its registers from the value (a register run, or one whole
// number); a text converts under the lenient number rule (text/Parsing.h);
// values that do not convert or do not fit fail.
std::vector<std::uint16_t> encodeValue(const std::string& type, int count, const ParamValue& value,
                                       int byteorder);

// A 32-bit pattern in two registers (register at the address first) under a
// byte-order code 0-3, and back. Another code fails.
std::vector<std::uint16_t> toRegisters(std::uint32_t bits, int byteorder);
std::uint32_t fromRegisters(std::span<const std::uint16_t> registers, int byteorder);

}  // namespace Modbus
