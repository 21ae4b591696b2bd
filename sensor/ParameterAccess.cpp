// ReadMB, WriteMB and Connect: one parameter of the sensor, located through
// the record's DD and run over the link with the record's own settings.
//
// The order of attempts is part of the behaviour (callers and the virtual
// sensor's transaction counters rely on it): a read tries the count from
// "Size", then "Length", then 1, first with the argument as identifier and
// then as parameter name; a write tries "Length", then count 0. There are no
// other retries. What reaches the caller is the last attempt's own failure
// (see readRun for the one case where that would misreport a silent sensor).

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

#include "dd/QuarnNames.h"
#include "dd/XMLReadDD.h"
#include "link/Modbus.h"
#include "log/Log.h"
#include "log/RegisterText.h"
#include "sensor/ClassDefinition.h"
#include "text/Parsing.h"

namespace {

using XMLReadDD::OptText;
using Lookup = OptText (*)(const std::string&, const std::optional<std::string>&,
                           const std::string&);

// What a DD says about one parameter, unconverted.
struct ParameterEntry {
    OptText address;
    OptText type;
    OptText length;
    OptText size;
};

int toWholeNumber(const OptText& text, const char* attribute, const std::string& parameter) {
    if (!text)
        throw std::invalid_argument(std::string("parameter '") + parameter + "' has no " +
                                    attribute + " in the DD");
    if (auto n = Text::parseStrictWholeNumber(*text)) return *n;
    throw std::invalid_argument(std::string(attribute) + " '" + *text + "' of parameter '" +
                                parameter + "' is not a whole number");
}

// An absent data-type name is no named type, so the link reads one register.
std::string typeName(const OptText& type) { return type.value_or(std::string()); }

ParamValue readWithCount(const ParameterEntry& entry, const OptText& count, const std::string& parameter,
                         const char* countAttribute) {
    const int address = toWholeNumber(entry.address, "Address", parameter);
    const int n = toWholeNumber(count, countAttribute, parameter);
    return Modbus::Read(typeName(entry.type), address, n);
}

// One run of look-ups and three reads. Throws the failure of the run's last
// step that was reached.
//
// When the by-name run finds no parameter of that Name at all, its three
// reads cannot send anything, and the by-identifier run's failure is passed on
// instead: for a sensor that does not answer, "no reply from slave 17" is what
// the caller must see, not that the identifier is no parameter Name. A
// parameter that has the Name but no usable address reports that.
ParamValue readRun(Lookup lookup, const std::string& parameter, std::exception_ptr earlierFailure) {
    ParameterEntry entry;
    entry.address = lookup(parameter, std::string("ModbusOptions"), "Address");
    entry.type = lookup(parameter, std::nullopt, "Type");
    entry.length = lookup(parameter, std::string("Properties"), "Length");
    entry.size = lookup(parameter, std::string("Properties"), "Size");
    if (!entry.address && earlierFailure && !lookup(parameter, std::nullopt, "Name"))
        std::rethrow_exception(earlierFailure);

    try {
        return readWithCount(entry, entry.size, parameter, "Size");
    } catch (...) {
    }
    try {
        return readWithCount(entry, entry.length, parameter, "Length");
    } catch (...) {
    }
    const int address = toWholeNumber(entry.address, "Address", parameter);
    return Modbus::Read(typeName(entry.type), address, 1);
}

}  // namespace

ParamValue Sensor::ReadMB(const std::string& identifier) {
    pushLinkSettings();
    XMLReadDD::setDDlocation(DDLocation);
    std::exception_ptr byIdentifier;
    try {
        return readRun(&XMLReadDD::getParameterAttributeQuarn, identifier, nullptr);
    } catch (...) {
        // The argument may be a parameter Name rather than an identifier.
        byIdentifier = std::current_exception();
    }
    return readRun(&XMLReadDD::getParameterAttribute, identifier, byIdentifier);
}

void Sensor::WriteMB(const std::string& identifier, const ParamValue& value) {
    pushLinkSettings();
    XMLReadDD::setDDlocation(DDLocation);
    const OptText address =
        XMLReadDD::getParameterAttributeQuarn(identifier, std::string("ModbusOptions"), "Address");
    const OptText type = XMLReadDD::getParameterAttributeQuarn(identifier, std::nullopt, "Type");
    const OptText length =
        XMLReadDD::getParameterAttributeQuarn(identifier, std::string("Properties"), "Length");

    try {
        const int a = toWholeNumber(address, "Address", identifier);
        const int n = toWholeNumber(length, "Length", identifier);
        Modbus::Write(typeName(type), a, n, value);
        return;
    } catch (...) {
    }
    // Count 0 leaves the request of a 32-bit or one-register type unchanged,
    // so this repeats the same write once.
    const int a = toWholeNumber(address, "Address", identifier);
    Modbus::Write(typeName(type), a, 0, value);
}

void Sensor::Connect() {
    pushLinkSettings();
    XMLReadDD::setDDlocation(DDLocation);

    OptText address, type, length;
    try {
        const std::string krv{PreDefQuarnNameKRV.SERIALNUMBER};
        address = XMLReadDD::getParameterAttributeQuarn(krv, std::string("ModbusOptions"), "Address");
        type = XMLReadDD::getParameterAttributeQuarn(krv, std::nullopt, "Type");
        length = XMLReadDD::getParameterAttributeQuarn(krv, std::string("Properties"), "Length");
        toWholeNumber(address, "Address", krv);
        Device = "KRV";
    } catch (...) {
        const std::string pxt{PreDefQuarnNamePXT.SerialNumber};
        address = XMLReadDD::getParameterAttributeQuarn(pxt, std::string("ModbusOptions"), "Address");
        type = XMLReadDD::getParameterAttributeQuarn(pxt, std::nullopt, "Type");
        length = XMLReadDD::getParameterAttributeQuarn(pxt, std::string("Properties"), "Length");
        Device = "PXT";
    }

    // One attempt with the length: this is a connection test, not a search.
    try {
        const ParamValue serial = Modbus::Read(typeName(type), toWholeNumber(address, "Address", Device),
                                               toWholeNumber(length, "Length", Device));
        Log::line("Sensor connected: " + Format::registerText(toText(serial)));
    } catch (...) {
        Log::line("Error - sensor not connected");
    }
}
