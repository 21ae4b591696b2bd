#pragma once
// What devicescanner-cli prints about a finished scan: the window's eight
// result lines and the result message, or one JSON object on one line.
// Pure: built from a Sensor after the worker has ended, no I/O.

#include <string>
#include <string_view>

#include "link/Value.h"

class Sensor;

namespace Cli {

enum class Outcome { Found, NoDD, NotFound };

struct ScanReport {
    Outcome outcome = Outcome::NotFound;
    int candidates = 0;
    std::string comport;
    // The rest is meaningful for Found and NoDD only.
    std::string device;  // UTF-8, converted from the register bytes
    int address = 0;
    int baudrate = 0;
    std::string parity;
    StopBitsValue stopbits = 1;
    int byteorder = 0;
    std::string stringByteOrder;
    std::string ddLocation;
    std::string message;
};

// Reads the Sensor after its worker has ended. stopSearchRaised: the worker
// raised StopSearch (loaded with acquire ordering).
ScanReport makeReport(const Sensor& sensor, bool stopSearchRaised);

// The window's labels.
std::string byteOrderLabel(int code);
std::string parityLabel(const std::string& parity);

// The eight result lines and the message, or the not-found line; ends with LF.
// Always UTF-8: the serial number's register bytes are one character each
// (makeReport converts them), and a stray byte that is not part of a UTF-8
// sequence reads as the character of the same number.
std::string renderText(const ScanReport& report);

// One JSON object and LF.
std::string renderJson(const ScanReport& report);

// A JSON string literal, quotes included. Valid UTF-8 passes through; control
// characters and bytes that are not UTF-8 become \u00XX escapes.
std::string jsonString(std::string_view text);

// Exit status of a scan: 0 found, 3 no DD, 1 not found.
int exitStatus(Outcome outcome);

}  // namespace Cli
