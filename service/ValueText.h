#pragma once
// Parameter values as people type and read them on the command line, and as
// the sensor's log lines print them. Pure: no I/O.
//
// Register texts are bytes (one char per byte, 0-255). Wherever they meet
// UTF-8 (a terminal, a JSON document) each byte is the character of the same
// number (the Latin-1 reading), so every byte, 0x00 and 0xFF included,
// survives the trip.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "link/Value.h"

namespace Service {

// The kind of value a read of this DD data-type name returns.
enum class ValueKind { Float, Whole, Text, Registers };
ValueKind kindOf(const std::string& ddType);

// Inclusive range of a whole-number type: int32, uint32, else one register.
std::pair<std::int64_t, std::int64_t> wholeRange(const std::string& ddType);

// True when the value is of the kind a read of this type returns.
bool fitsKind(const std::string& ddType, const ParamValue& value);

std::string latin1ToUtf8(std::string_view bytes);
// The bytes of a UTF-8 text whose characters are all U+0000 to U+00FF;
// nullopt for invalid UTF-8 or a character above U+00FF.
std::optional<std::string> utf8ToLatin1(std::string_view utf8);

// For a person at a terminal: numbers in their log form, texts in double
// quotes with control bytes, quotes and backslashes escaped (\0, \n, \xNN)
// and other bytes as their Latin-1 character, register runs as [1, 2].
std::string displayValue(const ParamValue& value);

// A value typed on the command line for a parameter of this type: a decimal
// number for "float" (finite, within single precision), a whole decimal
// number within the type's range, a UTF-8 text of characters up to U+00FF
// for "string", registers as "1,2,3" or "[1, 2, 3]" for "rawdata". Throws
// std::invalid_argument with the reason.
ParamValue parseUserValue(const std::string& ddType, const std::string& text);

// Back from the log lines' text form (toText) to the value; nullopt when the
// text is no such form.
std::optional<ParamValue> fromTextForm(const std::string& ddType, const std::string& text);

}  // namespace Service
