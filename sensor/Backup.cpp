// Backup, review and restore of every DD parameter, through ReadMB/WriteMB.
//
// Position i of the backup, of the identifier list and of the write-level
// list belong to the same parameter; that holds for DDs in which every
// parameter has one ModbusOptions and one Properties element.

#include <cstddef>
#include <stdexcept>
#include <string>

#include "dd/XMLReadDD.h"
#include "log/Log.h"
#include "log/RegisterText.h"
#include "sensor/ClassDefinition.h"

namespace {

const std::string& identifierAt(const XMLReadDD::OptTextList& identifiers, std::size_t i) {
    if (!identifiers[i])
        throw std::invalid_argument("the DD lists a parameter without QuarnName at position " +
                                    std::to_string(i + 1));
    return *identifiers[i];
}

// A parameter whose WriteLevel is exactly "false" is never written back; a
// missing list entry means the DD does not line up, which we refuse rather
// than pair a value with the wrong parameter.
bool isReadOnly(const XMLReadDD::OptTextList& writeLevels, std::size_t i) {
    if (i >= writeLevels.size())
        throw std::out_of_range("the DD has fewer WriteLevel entries than identifiers (" +
                                std::to_string(writeLevels.size()) + ")");
    return writeLevels[i] && *writeLevels[i] == "false";
}

const ParamValue& backupAt(const std::vector<ParamValue>& backup, const std::string& identifier,
                           std::size_t i) {
    if (i >= backup.size())
        throw std::out_of_range("the backup holds no value for " + identifier + " (it holds " +
                                std::to_string(backup.size()) + " values)");
    return backup[i];
}

}  // namespace

void Sensor::CreateBackup() {
    XMLReadDD::setDDlocation(DDLocation);
    try {
        Log::line("Creating a Backup of the sensor, please wait");
        StartingValue.clear();
        const auto identifiers = XMLReadDD::getAllQuarnname();
        for (std::size_t i = 0; i < identifiers.size(); ++i)
            StartingValue.push_back(ReadMB(identifierAt(identifiers, i)));
        Log::line("Backup successfully created");
    } catch (...) {
        // The values read before the failure stay: a partial backup can still
        // be reviewed up to where it ends.
        Log::line("Backup failed");
    }
}

void Sensor::ReviewSensorValues(bool UseWriteLevel) {
    XMLReadDD::setDDlocation(DDLocation);
    Log::line("Changed parameter in reference to the Backup:");
    const auto identifiers = XMLReadDD::getAllQuarnname();
    XMLReadDD::OptTextList writeLevels;
    if (UseWriteLevel) writeLevels = XMLReadDD::getAllWriteLevel();

    for (std::size_t i = 0; i < identifiers.size(); ++i) {
        if (UseWriteLevel && isReadOnly(writeLevels, i)) continue;
        const std::string& identifier = identifierAt(identifiers, i);
        const ParamValue current = ReadMB(identifier);
        const ParamValue& saved = backupAt(StartingValue, identifier, i);
        if (!sameValue(current, saved))
            Log::line("Value from " + identifier + " changed from: " + Format::registerText(toText(saved)) +
                      " to: " + Format::registerText(toText(current)));
    }
}

void Sensor::LoadBackup() {
    XMLReadDD::setDDlocation(DDLocation);
    const auto identifiers = XMLReadDD::getAllQuarnname();
    const auto writeLevels = XMLReadDD::getAllWriteLevel();

    // The second pass catches parameters that the sensor changed again as a
    // consequence of writing others (units, ranges); it writes only what
    // still differs.
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t i = 0; i < identifiers.size(); ++i) {
            if (isReadOnly(writeLevels, i)) continue;
            const std::string& identifier = identifierAt(identifiers, i);
            const ParamValue current = ReadMB(identifier);
            const ParamValue& saved = backupAt(StartingValue, identifier, i);
            if (!sameValue(current, saved)) WriteMB(identifier, saved);
        }
    }
    Log::line("Loaded Backup to sensor");
}
