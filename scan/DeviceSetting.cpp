// Framing and numeric byte order of a sensor whose DD has matched: the byte
// order is the first code under which the reference parameter reads inside
// its DD range; stop bits come from the sensor's own framing parameter. The
// parity is the one the sensor answered at: the KRV framing parameter may hold
// a value written since, which the sensor takes up only when it restarts.

#include "scan/DeviceSetting.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "link/ByteOrderCode.h"
#include "link/Value.h"
#include "log/Format.h"
#include "log/Log.h"
#include "log/RegisterText.h"
#include "scan/ByteOrderConversions.h"
#include "sensor/ClassDefinition.h"

namespace SupportFunctions {

namespace {

using Format::registerText;

// The value as a number, or nothing when it is a text or a register run.
std::optional<double> asNumber(const ParamValue& value) {
    if (const auto* d = std::get_if<double>(&value)) return *d;
    if (const auto* w = std::get_if<std::int64_t>(&value)) return static_cast<double>(*w);
    return std::nullopt;
}

// The first code of the test order whose reference value lies in the range
// (bounds included; NaN never does), or nothing.
std::optional<int> detectNumericByteOrder(Sensor& sensor, int hint) {
    std::vector<int> order{hint};
    for (const int c : ByteOrderCode::ALL)
        if (c != hint) order.push_back(c);
    Log::line("Byteorder test order: " + Format::list(order));

    for (const int c : order) {
        sensor.ByteOrder = c;
        ParamValue value;
        try {
            value = sensor.ReadMB(sensor.DDLoactionFloat0);
        } catch (const std::exception& e) {
            Log::line("Error reading Float0 with byteorder " + Format::number(c) + ": " + e.what());
            continue;
        }
        Log::line(
            "Testing numeric byteorder " + Format::number(c) + ": Float0 = " + registerText(toText(value)) +
            " (range: " + Format::number(sensor.Float0Min) + " to " + Format::number(sensor.Float0Max) + ")");
        const auto number = asNumber(value);
        if (!number) {
            // A value that cannot be compared with the range says nothing about
            // any code; the remaining ones are not tried.
            Log::line("Error during byteorder detection: Float0 value '" + registerText(toText(value)) +
                      "' is not a number");
            sensor.Exceptionmessage.append("Error - Failed to read ByteOrder\n");
            return std::nullopt;
        }
        if (sensor.Float0Min <= *number && *number <= sensor.Float0Max) {
            Log::line("Numeric byteorder " + Format::number(c) + " matched!");
            return c;
        }
        Log::line("Byteorder " + Format::number(c) + " did not match (Float0 out of range)");
    }
    return std::nullopt;
}

// PXT: the stop-bits parameter indexes list_StopBits (0 -> first, 1 -> second).
void readPxtStopBits(Sensor& sensor, const std::vector<int>& list_StopBits) {
    const ParamValue adjusted =
        UseByteOrderOnData(sensor.ReadMB(sensor.DDLocationStopBits), sensor.ByteOrder);
    const auto* index = std::get_if<std::int64_t>(&adjusted);
    if (index == nullptr || (*index != 0 && *index != 1))
        throw std::invalid_argument("stop-bits value " + registerText(toText(adjusted)) +
                                    " is neither 0 nor 1");
    sensor.StopBits = list_StopBits.at(static_cast<std::size_t>(*index));
}

// KRV: one parameter holds parity and stop bits; other values change nothing.
// A parity setting other than the line's is told, not taken.
std::optional<std::string> readKrvParityAndStopBits(Sensor& sensor) {
    const ParamValue adjusted =
        UseByteOrderOnData(sensor.ReadMB(sensor.DDLocationParityANDStopBits), sensor.ByteOrder);
    const auto number = asNumber(adjusted);
    if (!number) return std::nullopt;
    std::string setting;
    if (*number == 0) {
        setting = "N";
        sensor.StopBits = 2;
    } else if (*number == 1) {
        setting = "E";
        sensor.StopBits = 1;
    } else if (*number == 2) {
        setting = "O";
        sensor.StopBits = 1;
    } else if (*number == 3) {
        setting = "N";
        sensor.StopBits = 1;
    } else {
        return std::nullopt;
    }
    if (setting == sensor.Parity) return std::nullopt;
    std::string note = "The sensor's parity setting reads " + setting +
                       ", which differs from the parity it answers at (" + sensor.Parity +
                       "); the setting takes effect when the sensor restarts";
    Log::line(note);
    return note;
}

}  // namespace

std::optional<std::string> findDeviceSetting(Sensor& sensor, const std::vector<int>& list_StopBits) {
    Log::line("Determining numeric byteorder by testing Float0 values...");
    const int hint = sensor.byteorder.value_or(3);
    Log::line("Starting byteorder detection with string byteorder hint: " + Format::number(hint));

    if (const auto found = detectNumericByteOrder(sensor, hint)) {
        sensor.ByteOrder = *found;
        Log::line("SUCCESS: Final numeric byteorder set to: " + Format::number(sensor.ByteOrder));
    } else {
        Log::line("WARNING: No valid numeric byteorder found!");
        Log::line("Using string byteorder as fallback: " + Format::number(hint));
        sensor.ByteOrder = hint;
        sensor.Exceptionmessage.append("Warnung: Numerische Byteorder konnte nicht eindeutig bestimmt werden\n");
    }

    std::optional<std::string> parityNote;
    try {
        readPxtStopBits(sensor, list_StopBits);
    } catch (const std::exception& pxtError) {
        Log::line(std::string("PXT StopBits read failed, trying KRV logic. Error: ") + pxtError.what());
        try {
            parityNote = readKrvParityAndStopBits(sensor);
        } catch (const std::exception& krvError) {
            Log::line(std::string("Error in findDeviceSetting (StopBits/Parity): ") + krvError.what());
            sensor.Exceptionmessage.append("Error - Failed to read StopBit ");
            sensor.StopBits = std::string("Not valid!");
        }
    }

    sensor.Disconnect();
    return parityNote;
}

}  // namespace SupportFunctions
