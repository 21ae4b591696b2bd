#pragma once
// The result of a scan as the window and devicescanner-cli show it: how the
// scan ended, the eight result texts exactly as the window's labels read
// them, and the values behind them. One model, so the window's labels, the
// CLI's text and its JSON cannot drift apart.
//
// Texts are UTF-8: the serial number's register bytes are converted here,
// one character each (log/RegisterText.h).

#include <string>

#include "link/Value.h"
#include "scan/Candidates.h"

class Sensor;

namespace SupportFunctions {

enum class ScanOutcome {
    Found,     // a DD matched; the result is complete
    NoDD,      // the sensor answered, but no DD matched
    NotFound,  // every candidate was tried without an answer
    Stopped,   // a stop request was seen at a poll
    Failed,    // the worker could not start or failed outside any candidate
    PortLost,  // not found, and the port failed during the sweep
};

// How one run of findMBSettings ended, as the run itself knows it.
struct ScanEnd {
    ScanOutcome outcome = ScanOutcome::Failed;
    // The first port failure of the run ("" when there was none); kept with
    // any outcome, decisive only for PortLost.
    std::string portFailure;
};

// "found", "no_dd", "not_found", "stopped", "failed", "port_lost".
const char* outcomeName(ScanOutcome outcome);

// "3210", "0123", "2301", "1032" for codes 0-3; "Not valid!" otherwise.
std::string byteOrderLabel(int code);
// "Even", "None", "Odd" for "E", "N", "O"; "Not valid!" otherwise.
std::string parityLabel(const std::string& parity);

// label_device's text after a sweep without an answer.
inline constexpr const char* NOT_FOUND_TEXT = "Error - the device was not found";

// The eight result labels, in the order the CLI prints them.
struct ResultTexts {
    std::string device;           // "Found Device: {Device}"
    std::string comport;          // "Comport: {Comport}"
    std::string address;          // "Address: {Address}"
    std::string baudrate;         // "Baudrate: {Baudrate}"
    std::string parity;           // "Parity: {parity label}"
    std::string stopbits;         // "StopBits: {StopBits}"
    std::string byteorder;        // "ByteOrder: {byte-order label}"
    std::string stringByteOrder;  // "String ByteOrder: {StringByteOrder}"

    // The labels before any result: "Found Device: " and so on.
    static ResultTexts initial();
};

// The labels of the result in the Sensor. Only where the result fields may be
// read: after StopSearch == 1 was loaded with acquire ordering, or once the
// worker has ended.
ResultTexts resultTexts(const Sensor& sensor);

struct ScanResult {
    ScanOutcome outcome = ScanOutcome::NotFound;
    int candidates = 0;  // Counter: candidates begun
    std::string comport;
    std::string portFailure;  // see ScanEnd
    // Found and NoDD only (otherwise as default-constructed).
    ResultTexts texts;
    std::string device;
    int address = 0;
    int baudrate = 0;
    std::string parity;
    StopBitsValue stopbits = 1;
    int byteorder = 0;
    std::string stringByteOrder;
    std::string ddLocation;  // Found only
    std::string message;

    // Found or NoDD: the sensor answered and its settings are in the result.
    bool hasSettings() const { return outcome == ScanOutcome::Found || outcome == ScanOutcome::NoDD; }
};

// Reads the Sensor once its worker has ended.
ScanResult readScanResult(const Sensor& sensor, const ScanEnd& end);

}  // namespace SupportFunctions
