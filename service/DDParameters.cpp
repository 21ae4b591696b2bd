#include "service/DDParameters.h"

#include <cctype>
#include <stdexcept>

#include "dd/DDError.h"
#include "dd/XMLReadDD.h"
#include "log/Utf8Path.h"
#include "service/ValueText.h"

namespace Service {

namespace {

// Upper-case letters and digits only: "MB_CFG_ENTERACCESSCODE", "Access Code"
// and "CFG_ACCESS_CODE" all hold "ACCESSCODE".
std::string folded(const std::string& text) {
    std::string out;
    for (const char c : text)
        if (std::isalnum(static_cast<unsigned char>(c)))
            out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    return out;
}

bool eitherHolds(const std::string& identifier, const std::string& name, const char* word) {
    return folded(identifier).find(word) != std::string::npos || folded(name).find(word) != std::string::npos;
}

std::optional<std::vector<ChooseOption>> readOptions(const DDParameter& p) {
    if (kindOf(p.type) != ValueKind::Whole) return std::nullopt;
    std::optional<XMLReadDD::OptTextList> names, values;
    try {
        names = XMLReadDD::getChooseOptionsQuarn(p.identifier, "ChooseOptions", "Name");
        values = XMLReadDD::getChooseOptionsQuarn(p.identifier, "ChooseOptions", "Value");
    } catch (const XMLReadDD::DDError&) {
        // A choose parameter without its options: any number of its type.
        return std::nullopt;
    }
    if (!names || !values || values->empty()) return std::nullopt;
    std::vector<ChooseOption> out;
    for (std::size_t k = 0; k < values->size(); ++k) {
        const auto v = (*values)[k] ? fromTextForm("int32", *(*values)[k]) : std::nullopt;
        if (v) out.push_back({k < names->size() ? (*names)[k] : std::nullopt, std::get<std::int64_t>(*v)});
    }
    return out;
}

}  // namespace

bool meansAccessCode(const std::string& identifier, const std::string& name) {
    return eitherHolds(identifier, name, "ACCESSCODE") || eitherHolds(identifier, name, "PASSWORD");
}

bool meansAccessLevel(const std::string& identifier, const std::string& name) {
    if (meansAccessCode(identifier, name)) return false;
    return eitherHolds(identifier, name, "ACCESSLEVEL") || folded(identifier) == "INFOACCESS";
}

LinkRole linkRoleOf(const std::string& identifier, const std::string& name) {
    const auto has = [&](const char* word) { return eitherHolds(identifier, name, word); };
    if (has("MODBUSADDRESS") || has("SLAVEADDRESS") || has("DEVICEADDRESS") ||
        folded(identifier) == "CFGADDRESS")
        return LinkRole::Address;
    if (has("BAUD")) return LinkRole::Baudrate;
    if (has("PARITY")) return LinkRole::Parity;
    if (has("STOPBITS")) return LinkRole::StopBits;
    if (has("BYTEORDER")) return LinkRole::ByteOrder;
    if (has("TERMINATION")) return LinkRole::Termination;
    return LinkRole::None;
}

std::vector<DDParameter> listDDParameters(const std::filesystem::path& dd) {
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
        if (i < levels.size()) p.writeLevel = levels[i];
        p.unit = attr(std::string("Properties"), "Unit");
        p.min = attr(std::string("Properties"), "Min");
        p.max = attr(std::string("Properties"), "Max");
        p.length = attr(std::string("Properties"), "Length");
        p.size = attr(std::string("Properties"), "Size");
        p.address = attr(std::string("ModbusOptions"), "Address");
        p.options = readOptions(p);
        p.accessCode = meansAccessCode(p.identifier, p.name);
        p.accessLevel = meansAccessLevel(p.identifier, p.name);
        p.link = p.accessCode ? LinkRole::None : linkRoleOf(p.identifier, p.name);
        out.push_back(std::move(p));
    }
    return out;
}

const DDParameter* findParameter(const std::vector<DDParameter>& params,
                                 const std::string& identifierOrName) {
    const DDParameter* byIdentifier = nullptr;
    std::vector<const DDParameter*> byName;
    for (const auto& p : params) {
        if (p.identifier == identifierOrName && byIdentifier == nullptr) byIdentifier = &p;
        if (!p.name.empty() && p.name == identifierOrName) byName.push_back(&p);
    }
    std::vector<const DDParameter*> others;
    for (const DDParameter* p : byName)
        if (p != byIdentifier) others.push_back(p);
    if (others.empty()) return byIdentifier != nullptr ? byIdentifier : nullptr;
    if (byIdentifier == nullptr && others.size() == 1) return others.front();
    const auto described = [](const DDParameter& p) {
        return p.identifier + (p.name.empty() ? std::string() : " (\"" + p.name + "\")");
    };
    std::string reason = "\"" + identifierOrName + "\" names ";
    if (byIdentifier != nullptr) reason += "the parameter " + described(*byIdentifier) + " by its identifier and ";
    for (std::size_t k = 0; k < others.size(); ++k)
        reason += (k == 0 ? "" : k + 1 == others.size() ? " and " : ", ") + described(*others[k]);
    reason += " by its Name; give the identifier of the one you mean";
    throw AmbiguousName(reason);
}

const DDParameter* accessCodeParameter(const std::vector<DDParameter>& params) {
    for (const auto& p : params)
        if (p.accessCode) return &p;
    return nullptr;
}

const DDParameter* accessLevelParameter(const std::vector<DDParameter>& params) {
    for (const auto& p : params)
        if (p.accessLevel) return &p;
    return nullptr;
}

}  // namespace Service
