/*
 * Reads a DD's parameters into DDParameter records and classifies each one as an access code, an
 * access level or a link setting by matching words in its identifier and Name. listDDParameters
 * points the shared XMLReadDD reader at the DD, so XMLReadDD queries made afterwards refer to it.
 * It then queries each identifier's attributes, choose options and write level, in the order
 * getAllQuarnname returns. findParameter and the two access lookups search the resulting list and
 * do not touch the DD.
 */
#include "service/DDParameters.h"

#include <cctype>
#include <stdexcept>

#include "dd/DDError.h"
#include "dd/XMLReadDD.h"
#include "text/Utf8Path.h"
#include "service/ValueText.h"

namespace Service {

namespace {

// Upper-case letters and digits only: "MB_CFG_ENTERACCESSCODE", "Access Code"
// and "CFG_ACCESS_CODE" all hold "ACCESSCODE".
std::string folded(const std::string& text) {
    // Separators and case are dropped, so one substring search finds a word however the DD spells
    // it.
    std::string out;
    for (const char c : text)
        if (std::isalnum(static_cast<unsigned char>(c)))
            out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    return out;
}

bool eitherHolds(const std::string& identifier, const std::string& name, const char* word) {
    // A plain substring search on folded text, so `word` must itself be given upper case without
    // separators.
    return folded(identifier).find(word) != std::string::npos || folded(name).find(word) != std::string::npos;
}

std::optional<std::vector<ChooseOption>> readOptions(const DDParameter& p) {
    // Only whole-number parameters are asked for options. Every other kind gets nullopt without a
    // DD query.
    if (kindOf(p.type) != ValueKind::Whole) return std::nullopt;
    std::optional<XMLReadDD::OptTextList> names, values;
    try {
        names = XMLReadDD::getChooseOptionsQuarn(p.identifier, "ChooseOptions", "Name");
        values = XMLReadDD::getChooseOptionsQuarn(p.identifier, "ChooseOptions", "Value");
    } catch (const XMLReadDD::DDError&) {
        // A choose parameter without its options: any number of its type.
        return std::nullopt;
    }
    // An empty Value list counts as no options at all, so the parameter then takes any number of
    // its type.
    if (!names || !values || values->empty()) return std::nullopt;
    std::vector<ChooseOption> out;
    for (std::size_t k = 0; k < values->size(); ++k) {
        // Values and Names are paired by index k. For example, Value "3" with Name "On" gives {On,
        // 3}. A Value that is absent or no int32 text drops that option together with its Name,
        // and a missing Name leaves the option's name as nullopt.
        const auto v = (*values)[k] ? fromTextForm("int32", *(*values)[k]) : std::nullopt;
        if (v) out.push_back({k < names->size() ? (*names)[k] : std::nullopt, std::get<std::int64_t>(*v)});
    }
    return out;
}

}  // namespace

namespace {

// The words of an identifier or a Name, upper case: "CFG_SERVICE_PIN",
// "Enter Service PIN" and "ServicePin" all hold SERVICE and PIN.
std::vector<std::string> wordsOf(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    // Closes the current word, if any. Called at a separator, at a lower-to-upper step and at the
    // end.
    const auto end = [&] {
        if (!word.empty()) words.push_back(word);
        word.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!std::isalnum(c)) {
            end();
            continue;
        }
        // A camel-case step starts a new word: "ServicePin" gives SERVICE, PIN. A run of capitals
        // stays one word: "MB_CFG_SERVICEPIN" gives MB, CFG, SERVICEPIN.
        if (std::isupper(c) && i > 0 && std::islower(static_cast<unsigned char>(text[i - 1]))) end();
        word.push_back(static_cast<char>(std::toupper(c)));
    }
    end();
    return words;
}

// Words that make a PIN the person's secret rather than a connector's pin.
bool qualifiesPin(const std::string& word) {
    // Compared as whole words, exactly; "ENTERED" does not qualify.
    for (const char* q : {"ENTER", "SERVICE", "MAINTENANCE", "ACCESS", "USER", "ADMIN", "LOGIN", "UNLOCK",
                          "SECURITY", "OPERATOR", "NEW"})
        if (word == q) return true;
    return false;
}

// "PIN" is a secret in "Enter Service PIN", "CFG_SERVICE_PIN", "PIN code" or
// "MB_CFG_SERVICEPIN", but a part of the hardware in "Pin Diameter",
// "Connector Pin" or "Output Pin Count": it counts as the last word after a
// word of access, or before "CODE", or alone.
bool holdsSecretPin(const std::string& text) {
    const auto words = wordsOf(text);
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (w.size() < 3 || w.compare(w.size() - 3, 3, "PIN") != 0) continue;
        const std::string before = w.substr(0, w.size() - 3);
        // "SERVICEPIN" passes, with SERVICE before the PIN. "SPIN" fails, because S qualifies
        // nothing.
        if (!before.empty() && !qualifiesPin(before)) continue;  // SPIN, PIN inside another word
        // "PIN code" gives words PIN and CODE, so it is true wherever the pair stands.
        if (i + 1 < words.size() && words[i + 1] == "CODE") return true;
        if (i + 1 != words.size()) continue;
        // "Connector Pin": PIN is last and has no prefix, and CONNECTOR does not qualify, so it is
        // false. "Output Pin Count": PIN is not last and is not followed by CODE, so it is false.
        if (!before.empty() || words.size() == 1) return true;
        // Any earlier qualifying word counts, not only the one directly before: "Enter Service
        // PIN" qualifies through ENTER.
        for (std::size_t k = 0; k < i; ++k)
            if (qualifiesPin(words[k])) return true;
    }
    return false;
}

}  // namespace

bool meansAccessCode(const std::string& identifier, const std::string& name) {
    // Words that mean a secret wherever they stand (German ones too: the
    // makers' DDs are not all in English).
    for (const char* word : {"ACCESSCODE", "PASSWORD", "PASSCODE", "PINCODE", "UNLOCKCODE", "SECURITYCODE",
                             "PASSWORT", "KENNWORT", "ZUGANGSCODE"})
        if (eitherHolds(identifier, name, word)) return true;
    // The PIN rule runs on identifier and Name separately, so their words are never mixed.
    return holdsSecretPin(identifier) || holdsSecretPin(name);
}

bool meansAccessLevel(const std::string& identifier, const std::string& name) {
    // Checking for an access code first means no parameter is ever both code and level.
    if (meansAccessCode(identifier, name)) return false;
    // INFOACCESS counts only as the whole folded identifier, never inside a Name.
    return eitherHolds(identifier, name, "ACCESSLEVEL") || folded(identifier) == "INFOACCESS";
}

LinkRole linkRoleOf(const std::string& identifier, const std::string& name) {
    const auto has = [&](const char* word) { return eitherHolds(identifier, name, word); };
    // The tests run in this order and the first match decides. Address needs one of three compound
    // words or one of two exact identifiers, so a bare ADDRESS elsewhere (ModbusOptions, say) does
    // not count.
    if (has("MODBUSADDRESS") || has("SLAVEADDRESS") || has("DEVICEADDRESS") ||
        folded(identifier) == "CFGADDRESS" || folded(identifier) == "MBCFGADDRESS")
        return LinkRole::Address;
    if (has("BAUD")) return LinkRole::Baudrate;
    if (has("PARITY")) return LinkRole::Parity;
    if (has("STOPBITS")) return LinkRole::StopBits;
    if (has("BYTEORDER")) return LinkRole::ByteOrder;
    if (has("TERMINATION")) return LinkRole::Termination;
    return LinkRole::None;
}

std::vector<DDParameter> listDDParameters(const std::filesystem::path& dd) {
    // Changes the reader's current DD for every later XMLReadDD call, not only for this one.
    XMLReadDD::setDDlocation(Utf8Path::toText(dd));
    const auto identifiers = XMLReadDD::getAllQuarnname();
    // Write levels are paired with identifiers by position. If the list is shorter, writeLevel
    // stays nullopt, which writable() treats as writable.
    const auto levels = XMLReadDD::getAllWriteLevel();
    std::vector<DDParameter> out;
    out.reserve(identifiers.size());
    for (std::size_t i = 0; i < identifiers.size(); ++i) {
        // One parameter without an identifier fails the whole list. The position in the message
        // counts from 1.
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
        // An access code never gets a link role, whatever words its name also holds.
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
        // The first identifier match is kept. Every Name match is collected, so duplicates show up
        // below.
        if (p.identifier == identifierOrName && byIdentifier == nullptr) byIdentifier = &p;
        if (!p.name.empty() && p.name == identifierOrName) byName.push_back(&p);
    }
    std::vector<const DDParameter*> others;
    for (const DDParameter* p : byName)
        if (p != byIdentifier) others.push_back(p);
    // A text matching one parameter by both identifier and Name returns it; matching nothing
    // returns nullptr.
    if (others.empty()) return byIdentifier != nullptr ? byIdentifier : nullptr;
    // A Name alone picks a parameter only when exactly one holds it and no identifier matches.
    if (byIdentifier == nullptr && others.size() == 1) return others.front();
    const auto described = [](const DDParameter& p) {
        return p.identifier + (p.name.empty() ? std::string() : " (\"" + p.name + "\")");
    };
    std::string reason = "\"" + identifierOrName + "\" names ";
    if (byIdentifier != nullptr) reason += "the parameter " + described(*byIdentifier) + " by its identifier and ";
    for (std::size_t k = 0; k < others.size(); ++k)
        reason += (k == 0 ? "" : k + 1 == others.size() ? " and " : ", ") + described(*others[k]);
    reason += " by its Name; give the identifier of the one you mean";
    // Reached when an identifier and another's Name match, or several Names match.
    throw AmbiguousName(reason);
}

const DDParameter* accessCodeParameter(const std::vector<DDParameter>& params) {
    // The first one in DD order wins when several qualify.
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
