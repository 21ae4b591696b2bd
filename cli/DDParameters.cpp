/*
 * Builds the list of a DD's parameters from XMLReadDD queries and looks one up by identifier or
 * Name. listDDParameters makes the given file the current DD. It then pairs each identifier with
 * its write level by position and fills the other fields with attribute queries per identifier.
 * findParameter searches the list that listDDParameters returns.
 */
#include "cli/DDParameters.h"

#include <stdexcept>

#include "dd/QuarnNames.h"
#include "dd/XMLReadDD.h"
#include "log/Utf8Path.h"

namespace Cli {

std::vector<DDParameter> listDDParameters(const std::filesystem::path& dd) {
    // Every query below reads the DD set here, so this call must come first.
    XMLReadDD::setDDlocation(Utf8Path::toText(dd));
    const auto identifiers = XMLReadDD::getAllQuarnname();
    const auto levels = XMLReadDD::getAllWriteLevel();
    std::vector<DDParameter> out;
    out.reserve(identifiers.size());
    for (std::size_t i = 0; i < identifiers.size(); ++i) {
        if (!identifiers[i])
            throw std::runtime_error("the DD lists a parameter without QuarnName at position " +
                                     std::to_string(i + 1));
        DDParameter p;
        p.identifier = *identifiers[i];
        const auto attr = [&](const std::optional<std::string>& element, const char* name) {
            return XMLReadDD::getParameterAttributeQuarn(p.identifier, element, name);
        };
        p.name = attr(std::nullopt, "Name").value_or("");
        p.type = attr(std::nullopt, "Type").value_or("");
        // If the write level list is shorter than the identifier list, writeLevel stays empty, and
        // writable() then treats the parameter as writable.
        if (i < levels.size()) p.writeLevel = levels[i];
        p.unit = attr(std::string("Properties"), "Unit");
        p.min = attr(std::string("Properties"), "Min");
        p.max = attr(std::string("Properties"), "Max");
        p.length = attr(std::string("Properties"), "Length");
        p.accessCode = p.identifier == PreDefQuarnNameKRV.ENTERACCESSCODE ||
                       p.identifier == PreDefQuarnNamePXT.AccessCode;
        out.push_back(std::move(p));
    }
    return out;
}

const DDParameter* findParameter(const std::vector<DDParameter>& params,
                                 const std::string& identifierOrName) {
    // Identifiers are searched before Names, so a Name that equals another parameter's identifier
    // finds that other parameter. The pointer refers into params and stays valid only while that
    // vector is unchanged.
    for (const auto& p : params)
        if (p.identifier == identifierOrName) return &p;
    for (const auto& p : params)
        if (!p.name.empty() && p.name == identifierOrName) return &p;
    return nullptr;
}

}  // namespace Cli
