/*
 * Builds what the window and the CLI show from a Sensor's fields: outcome names, byte-order and
 * parity labels, the eight result texts and the full ScanResult. readScanResult always copies the
 * outcome, port failure, candidate count and port. It fills in the settings, texts and message
 * only when the sensor answered.
 */
#include "scan/ScanResult.h"

#include <atomic>

#include "link/ByteOrderCode.h"
#include "log/RegisterText.h"
#include "sensor/ClassDefinition.h"

namespace SupportFunctions {

const char* outcomeName(ScanOutcome outcome) {
    switch (outcome) {
        case ScanOutcome::Found:
            return "found";
        case ScanOutcome::NoDD:
            return "no_dd";
        case ScanOutcome::NotFound:
            return "not_found";
        case ScanOutcome::Stopped:
            return "stopped";
        case ScanOutcome::Failed:
            return "failed";
        case ScanOutcome::PortLost:
            return "port_lost";
    }
    // Reached only for a value outside the enumerators, which then reads as "failed".
    return "failed";
}

std::string byteOrderLabel(int code) {
    return ByteOrderCode::isValid(code) ? std::string(ByteOrderCode::label(code)) : "Not valid!";
}

std::string parityLabel(const std::string& parity) {
    if (parity == "O") return "Odd";
    if (parity == "E") return "Even";
    if (parity == "N") return "None";
    // Only the single capitals "O", "E" and "N" are known; lower case or an empty parity gives
    // "Not valid!".
    return "Not valid!";
}

ResultTexts ResultTexts::initial() {
    return {"Found Device: ", "Comport: ",  "Address: ",   "Baudrate: ",
            "Parity: ",       "StopBits: ", "ByteOrder: ", "String ByteOrder: "};
}

ResultTexts resultTexts(const Sensor& sensor) {
    // Each value is appended to its label from initial(), so address 5 gives "Address: 5".
    ResultTexts t = ResultTexts::initial();
    // The serial number is register bytes, one character each.
    t.device += Format::registerText(sensor.Device);
    t.comport += sensor.Comport;
    t.address += std::to_string(sensor.Address);
    t.baudrate += std::to_string(sensor.Baudrate);
    t.parity += parityLabel(sensor.Parity);
    t.stopbits += toText(sensor.StopBits);
    t.byteorder += byteOrderLabel(sensor.ByteOrder);
    t.stringByteOrder += sensor.StringByteOrder;
    return t;
}

ScanResult readScanResult(const Sensor& sensor, const ScanEnd& end) {
    ScanResult r;
    r.outcome = end.outcome;
    r.portFailure = end.portFailure;
    // Counts every candidate begun, including those whose port configuration failed.
    r.candidates = sensor.Counter.load(std::memory_order_acquire);
    r.comport = sensor.Comport;
    // NotFound, Stopped, Failed and PortLost keep default settings, empty texts and no message.
    if (!r.hasSettings()) return r;
    r.texts = resultTexts(sensor);
    r.device = Format::registerText(sensor.Device);
    r.address = sensor.Address;
    r.baudrate = sensor.Baudrate;
    r.parity = sensor.Parity;
    r.stopbits = sensor.StopBits;
    r.byteorder = sensor.ByteOrder;
    r.stringByteOrder = sensor.StringByteOrder;
    // NoDD leaves the DD location empty, since no DD matched.
    if (r.outcome == ScanOutcome::Found) r.ddLocation = sensor.DDLocation;
    r.message = sensor.Exceptionmessage.get();
    return r;
}

}  // namespace SupportFunctions
