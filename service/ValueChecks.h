#pragma once
// The one check of a value against its DD parameter, for every way a value
// reaches the sensor (typed by a person, taken from a backup file): type,
// text length, register count, Min/Max, choose options. Pure DD data; no I/O.

#include <optional>
#include <stdexcept>
#include <string>

#include "link/Value.h"
#include "service/DDParameters.h"

namespace Service {

// Why the DD does not take a value. Only a refusal of the range or of the
// options may be lifted (forceable), and only by a person who asks for it;
// never one of a slave address outside 1 to 247.
struct Refusal {
    std::string reason;
    bool forceable = false;
};

// `shown` is the value as the reason quotes it. Whether the parameter may be
// written at all is the caller's concern.
std::optional<Refusal> refusal(const DDParameter& p, const ParamValue& value, const std::string& shown);

// A refusal that `force` would lift (outside Min/Max, none of the options):
// each program says in its own words how to ask for it.
class ForceableRefusal : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// A value typed for this parameter: a choose option's Name or the text form
// of its type, then checked; `force` lifts a forceable refusal. Throws
// std::invalid_argument with the reason (the parameter named), a
// ForceableRefusal where force would lift it.
ParamValue parseValue(const DDParameter& p, const std::string& text, bool force);

// A text as the sensor holds it: a write fills its registers with NUL bytes
// and a read returns them all, so a shorter text from a file is compared and
// written in that form (or it would differ again after every restore).
ParamValue asHeld(const DDParameter& p, ParamValue value);

// Whether a read-back shows the written value: a float as single precision,
// a text padded with NUL bytes to its registers.
bool holdsWritten(const ParamValue& readBack, const ParamValue& written);

// "register" for a parameter without Type.
std::string typeLabel(const DDParameter& p);

// A value for people (displayValue), with a choose parameter's option Name
// beside its number: "1 (On)".
std::string displayWithOption(const DDParameter& p, const ParamValue& value);

}  // namespace Service
