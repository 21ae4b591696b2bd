/*
 * Emulates a Modbus RTU slave: a map of holding registers is filled from the parameters of a DD's
 * XML and served through handle, which answers reads (function 3) and multi-register writes
 * (function 16). The constructor lays the identity strings. loadDDText replaces the parameter
 * list, gives every parameter a default chosen so that reading it back agrees with the sensor's
 * own line and byte order, and then lays the identity again. Writes can be gated by access codes
 * that set a level, or mapped through an AccessModel onto a level parameter. One mutex guards all
 * state: the entry points lock it, and the helpers that don't lock run inside a locked caller or
 * the constructor.
 */
#include "sim/VirtualSensor.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <pugixml.hpp>
#include <sstream>
#include <stdexcept>

#include "sim/RegisterLayout.h"

namespace Sim {

namespace {

// Standard Modbus exception codes: unsupported function (also sent for a write above the current
// access level), unmapped register, and malformed request or wrong access code.
constexpr std::uint8_t EX_ILLEGAL_FUNCTION = 1;
constexpr std::uint8_t EX_ILLEGAL_ADDRESS = 2;
constexpr std::uint8_t EX_ILLEGAL_VALUE = 3;

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Locale-independent: a GUI may have switched the C locale to a decimal comma.
std::optional<double> parseDouble(std::string_view text) {
    text = trim(text);
    // std::from_chars takes no leading plus sign, so it is dropped here; the check below demands
    // that the whole trimmed text be consumed, so "2.5 m" gives nullopt, not 2.5.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

// Same rules as parseDouble for a 64-bit whole number; a value past the int64 range makes
// from_chars report an error, and "3.0" is refused because its dot is left unconsumed.
std::optional<std::int64_t> parseWhole(std::string_view text) {
    text = trim(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::int64_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

// Types held in two registers; string and rawdata take their size from the DD, and every other
// type keeps the Parameter's own register count.
bool isTwoRegisterType(const std::string& type) {
    return type == "float" || type == "int32" || type == "uint32";
}
bool isCountedType(const std::string& type) { return type == "string" || type == "rawdata"; }

// Big-endian 16-bit value from d[at] and d[at + 1]; callers check the data length first.
std::uint16_t be16(const std::vector<std::uint8_t>& d, std::size_t at) {
    return static_cast<std::uint16_t>((d[at] << 8) | d[at + 1]);
}

// The word looked for in a DD option name; any parity other than Even or Odd gives "none".
std::string parityWord(Modbus::Parity p) {
    switch (p) {
        case Modbus::Parity::Even:
            return "even";
        case Modbus::Parity::Odd:
            return "odd";
        default:
            return "none";
    }
}

// Indexed by the byte-order code; applyDefaults looks for this text in the option names of a
// byte-order parameter.
const char* const kOrderText[] = {"3210", "0123", "2301", "1032"};

// The access levels, lowest first, as the example DDs' Access Level options
// order them.
const char* const kLevels[] = {"User", "Service", "Maintenance"};

// The rank of a WriteLevel or a level word; 0 (User) for any other word
// ("User", "false", none).
int levelRank(std::string_view word) {
    // Starts at 1, so only Service and Maintenance are recognised; the match ignores case, so
    // "service" also ranks 1.
    for (int k = 1; k < 3; ++k)
        if (lower(word) == lower(kLevels[k])) return k;
    return 0;
}

// Letters and digits only, lower case: "Access Level" and "MB_INFO_ACCESSLEVEL"
// both hold "accesslevel".
std::string squeezed(const Parameter& p) {
    // Identifier and name are joined, so a marker found in either one counts.
    std::string out;
    for (const char c : p.identifier + " " + p.name)
        if (std::isalnum(static_cast<unsigned char>(c)))
            out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return out;
}

// A float inside [lo, hi] whose registers, read under any other byte-order
// code, fall outside the range (or are not a number): the scan's numeric
// byte-order test must not be fooled by the sensor's defaults. Under another
// code one of the three lower bytes becomes the exponent byte, so the lowest
// two are set to large values (a change below 1 % of the value) and the
// candidates are walked until the third one is large as well.
float unambiguousFloat(double lo, double hi, int numericOrder) {
    const auto inRange = [&](float v) { return v >= lo && v <= hi; };
    const auto clear = [&](float v) {
        const auto regs = encodeFloat(v, numericOrder);
        for (int other = 0; other < 4; ++other)
            if (other != numericOrder && inRange(decodeFloat(regs[0], regs[1], other))) return false;
        return true;
    };
    // Odd steps use step % of the range and even steps 100 - step %: step 30 gives 70 %, 31 gives
    // 31 %, 32 gives 68 %, and so on up to step 99.
    for (int step = 30; step < 100; ++step) {
        const float v = static_cast<float>(lo + (hi - lo) * (step % 2 ? step : 100 - step) / 100.0);
        for (std::uint32_t low : {0x6A5Du, 0x5E6Bu, 0x7255u}) {
            // Keeps the upper 16 bits of v and swaps in one of three fixed low halves; inRange is
            // checked again because the change can push a value at the edge of the range outside
            // it.
            const float candidate =
                std::bit_cast<float>((std::bit_cast<std::uint32_t>(v) & 0xFFFF0000u) | low);
            if (inRange(candidate) && clear(candidate)) return candidate;
        }
    }
    // No candidate passed: about 41 % of the range is used, with no check against the other
    // orders.
    return static_cast<float>(lo + (hi - lo) * 0.4142);
}

}  // namespace

// Every setting is checked before any register is laid, so a refused SensorSettings throws
// std::invalid_argument and no sensor is made.
VirtualSensor::VirtualSensor(SensorSettings settings) : settings_(std::move(settings)) {
    if (settings_.address < 1 || settings_.address > 247)
        throw std::invalid_argument("slave address must be 1 to 247, not " +
                                    std::to_string(settings_.address));
    checkOrder(settings_.stringOrder, "string order");
    checkOrder(settings_.numericOrder, "numeric byte order");
    const auto checkLength = [](const std::string& text, std::size_t max, const char* what) {
        if (text.size() > max)
            throw std::invalid_argument(std::string(what) + " \"" + text + "\" is longer than " +
                                        std::to_string(max) + " characters");
    };
    checkLength(settings_.serialNumber, SERIAL_NUMBER_CHARS, "serial number");
    checkLength(settings_.deviceType, DEVICE_TYPE_CHARS, "device type");
    checkLength(settings_.firmwareVersion, FIRMWARE_CHARS, "firmware version");
    // A code's level must be spelled exactly "Service" or "Maintenance": rank 0 refuses "User" and
    // any other word, and because levelRank ignores case the second test refuses "service".
    for (const auto& [level, code] : settings_.accessCodes)
        if (levelRank(level) == 0 || level != kLevels[levelRank(level)])
            throw std::invalid_argument("an access code is for Service or Maintenance, not \"" + level +
                                        "\"");
    // The identity registers can be read even before a DD is loaded.
    layIdentity();
}

void VirtualSensor::loadDD(const std::filesystem::path& file) {
    // Read in binary so that pugixml gets the file's bytes unchanged.
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read DD " + file.string());
    std::ostringstream text;
    text << in.rdbuf();
    // Parse and structure errors from loadDDText gain the file path; std::invalid_argument from
    // encodeInto is not a runtime_error and passes through unchanged.
    try {
        loadDDText(text.str());
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(file.string() + ": " + e.what());
    }
}

// The new list is built without the lock, so the sensor keeps answering from its old registers
// until the swap below.
void VirtualSensor::loadDDText(std::string_view xml) {
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(xml.data(), xml.size());
    if (!parsed) throw std::runtime_error(std::string("DD is not well-formed XML: ") + parsed.description());

    std::vector<Parameter> params;
    // A lambda that takes itself as self: it finds DDEngineParameter elements at any depth,
    // including ones nested inside another parameter, since it descends into every child after
    // handling it.
    const auto walk = [&](const auto& self, const pugi::xml_node& node) -> void {
        for (pugi::xml_node child : node.children()) {
            if (child.type() != pugi::node_element) continue;
            if (std::string_view(child.name()) == "DDEngineParameter") {
                Parameter p;
                p.name = child.attribute("Name").value();
                p.type = child.attribute("Type").value();
                const pugi::xml_node options = child.child("ModbusOptions");
                const pugi::xml_node props = child.child("Properties");
                p.identifier = options.attribute("QuarnName").value();
                const auto address = parseWhole(options.attribute("Address").value());
                if (props) {
                    p.min = parseDouble(props.attribute("Min").value());
                    p.max = parseDouble(props.attribute("Max").value());
                    p.writeLevel = props.attribute("WriteLevel").value();
                    // Only the literal word "false" makes a parameter read-only; any other
                    // WriteLevel leaves it writable, and judgeWrite ranks that word.
                    p.writable = p.writeLevel != "false";
                }
                if (isTwoRegisterType(p.type)) {
                    p.registerCount = 2;
                } else if (isCountedType(p.type) && props) {
                    std::int64_t chars = 0;
                    for (const char* attr : {"Size", "Length"})
                        if (auto n = parseWhole(props.attribute(attr).value())) chars = std::max(chars, *n);
                    // Size and Length are both read and the larger wins; two characters fit in
                    // each register, rounded up, with at least one register: Size 9 gives 5
                    // registers.
                    p.registerCount = static_cast<std::size_t>(std::max<std::int64_t>(1, (chars + 1) / 2));
                }
                // Gathers ChooseOption entries anywhere inside this parameter but does not descend
                // into nested parameters, which keep their own options; an option whose Value is
                // not a whole number is skipped.
                const auto collect = [&](const auto& again, const pugi::xml_node& n) -> void {
                    for (pugi::xml_node c : n.children()) {
                        if (std::string_view(c.name()) == "ChooseOption") {
                            if (auto v = parseWhole(c.attribute("Value").value()))
                                p.options.emplace_back(c.attribute("Name").value(), *v);
                        } else if (std::string_view(c.name()) != "DDEngineParameter") {
                            again(again, c);
                        }
                    }
                };
                collect(collect, child);
                // A parameter without a parsable Address, or whose registers would run past 65535,
                // is dropped: address 65535 with 2 registers needs 65537, which is more than
                // 65536.
                if (address && *address >= 0 &&
                    *address + static_cast<std::int64_t>(p.registerCount) <= 0x10000) {
                    p.address = static_cast<int>(*address);
                    params.push_back(std::move(p));
                }
            }
            self(self, child);
        }
    };
    walk(walk, doc);

    // From here the old parameters and registers are replaced under the lock. Defaults are laid
    // first and identity last, so the identity strings win over any DD parameter on the same
    // registers.
    std::lock_guard lock(mutex_);
    params_ = std::move(params);
    registers_.clear();
    applyDefaults();
    layIdentity();
    // A new DD also drops any access level that was entered earlier.
    level_ = 0;
    if (!settings_.accessCodes.empty()) {
        const Parameter* code = accessCodeParameter();
        // Without a code parameter the sensor falls back to its identity alone before the error is
        // thrown, so no DD parameters remain.
        if (code == nullptr) {
            params_.clear();
            registers_.clear();
            layIdentity();
            throw std::runtime_error("the sensor has access codes, but the DD has no access-code parameter");
        }
        // The code register reads 0 until a code is written, and the level parameter shows User.
        encodeInto(*code, std::int64_t{0});
        showAccessLevel();
    }
}

// The first parameter whose joined identifier and name contain "accesscode"; nullptr if there is
// none.
const Parameter* VirtualSensor::accessCodeParameter() const {
    for (const Parameter& p : params_)
        if (squeezed(p).find("accesscode") != std::string::npos) return &p;
    return nullptr;
}

// Writes the current level into the first access-level parameter, using the option whose name
// equals the level name, case ignored. If that parameter has no such option it is left as it was,
// and any later access-level parameter is never touched.
void VirtualSensor::showAccessLevel() {
    for (const Parameter& p : params_) {
        if (squeezed(p).find("accesslevel") == std::string::npos) continue;
        for (const auto& [optName, optValue] : p.options)
            if (lower(optName) == lower(kLevels[level_])) encodeInto(p, optValue);
        return;
    }
}

// Runs inside handle with the lock held and the new register values already in place; a returned
// exception code makes handle restore the old values. A touched parameter other than the code
// parameter whose WriteLevel ranks above the current level refuses the whole write.
std::optional<std::uint8_t> VirtualSensor::judgeWrite(int start, int count) {
    const auto touches = [&](const Parameter& p) {
        // Overlap of [start, start + count) with the parameter's registers: a float at 10
        // (registers 10 and 11) is touched by a one-register write at 11.
        return p.address < start + count && start < p.address + static_cast<int>(p.registerCount);
    };
    const Parameter* code = accessCodeParameter();
    for (const Parameter& p : params_)
        if (&p != code && touches(p) && levelRank(p.writeLevel) > level_) return EX_ILLEGAL_FUNCTION;
    if (code == nullptr || !touches(*code)) return std::nullopt;
    const ParamValue written = decode(*code);
    const auto* n = std::get_if<std::int64_t>(&written);
    int entered = 0;
    // The highest level whose code matches wins; a value from the code parameter that is not a
    // whole number matches none.
    for (const auto& [level, value] : settings_.accessCodes)
        if (n && *n == value) entered = std::max(entered, levelRank(level));
    if (entered == 0) return EX_ILLEGAL_VALUE;
    // The level is set, not only raised: entering the Service code while at Maintenance drops the
    // level to Service.
    level_ = entered;
    // The code register is put back to 0, so reading it returns 0 instead of the code.
    encodeInto(*code, std::int64_t{0});
    showAccessLevel();
    return std::nullopt;
}

std::string VirtualSensor::accessLevel() const {
    std::lock_guard lock(mutex_);
    return kLevels[level_];
}

// Gives every parameter a value through encodeInto, in DD order, so a later parameter on the same
// registers overwrites an earlier one.
void VirtualSensor::applyDefaults() {
    const int order = settings_.numericOrder;
    for (const Parameter& p : params_) {
        // Keywords are searched in identifier and name together, in lower case.
        const std::string id = lower(p.identifier + " " + p.name);
        ParamValue v = std::int64_t{0};
        if (p.type == "float") {
            // A missing bound is put 100 from the other, and with both missing the range is 0 to
            // 100: Min 5 alone gives 5 to 105. std::max makes a Min above Max collapse the range
            // to Min.
            const double lo = p.min.value_or(p.max ? *p.max - 100.0 : 0.0);
            const double hi = p.max.value_or(p.min ? *p.min + 100.0 : 100.0);
            v = static_cast<double>(unambiguousFloat(lo, std::max(lo, hi), order));
        } else if (p.type == "int32" || p.type == "uint32") {
            // Midpoint rounded down: Min -3 and Max 4 give 0. Without both bounds the value is
            // 100.
            v = (p.min && p.max) ? static_cast<std::int64_t>(std::floor((*p.min + *p.max) / 2))
                                 : std::int64_t{100};
        } else if (p.type == "string") {
            std::string text = p.name.empty() ? p.identifier : p.name;
            // Cut to fit the registers: 4 registers hold 8 characters.
            text.resize(std::min(text.size(), p.registerCount * 2));
            v = text;
        } else if (p.type == "rawdata") {
            std::vector<std::uint16_t> regs(p.registerCount);
            for (std::size_t i = 0; i < regs.size(); ++i)
                regs[i] = static_cast<std::uint16_t>(0x1A2B + 0x0F0F * (p.address % 7 + i));
            v = regs;
        } else if (!p.options.empty()) {
            // An option list starts at its first value; the line settings below may replace it.
            v = p.options.front().second;
            // A framing or line setting shows the sensor's own line, so that the
            // scan's reading of it agrees with where it found the sensor.
            const auto pick = [&](auto&& matches) {
                // pick keeps the first option that matches; if none matches, the first option's
                // value stays.
                for (const auto& [optName, optValue] : p.options) {
                    if (matches(lower(optName))) {
                        v = optValue;
                        return;
                    }
                }
            };
            const auto& line = settings_.line;
            // Option names are compared in lower case, so "1 stop" finds "1 Stop Bit".
            const std::string stop = line.stopbits == 2 ? "2 stop" : "1 stop";
            // Parity is tested before stop bits. A combined option such as "Even, 1 Stop" must
            // name both the parity and the sensor's stop count; one that names no stop count needs
            // the parity only.
            if (id.find("parity") != std::string::npos) {
                pick([&](const std::string& o) {
                    const bool hasStop = o.find("stop") != std::string::npos;
                    return o.find(parityWord(line.parity)) != std::string::npos &&
                           (!hasStop || o.find(stop) != std::string::npos);
                });
            } else if (id.find("stop") != std::string::npos) {
                pick([&](const std::string& o) { return o.find(stop) != std::string::npos; });
            } else if (id.find("baud") != std::string::npos) {
                // A baud option must be exactly the decimal rate, such as "9600".
                pick([&](const std::string& o) { return o == std::to_string(line.baudrate); });
            } else if (id.find("byteorder") != std::string::npos) {
                pick([&](const std::string& o) { return o.find(kOrderText[order]) != std::string::npos; });
            }
        } else if (id.find("address") != std::string::npos && id.find("modbus") != std::string::npos) {
            v = std::int64_t{settings_.address};
        } else if (p.min && p.max && *p.min >= 0 && *p.max <= 65535) {
            v = static_cast<std::int64_t>(std::floor((*p.min + *p.max) / 2));
        }
        encodeInto(p, v);
    }
}

// Each identity field takes chars / 2 registers at its fixed address and uses the string order,
// not the numeric one.
void VirtualSensor::layIdentity() {
    const auto lay = [&](int at, const std::string& text, std::size_t chars) {
        const auto regs = encodeString(text, chars / 2, settings_.stringOrder);
        for (std::size_t i = 0; i < regs.size(); ++i) registers_[at + static_cast<int>(i)] = regs[i];
    };
    lay(SERIAL_NUMBER_REGISTER, settings_.serialNumber, SERIAL_NUMBER_CHARS);
    lay(DEVICE_TYPE_REGISTER, settings_.deviceType, DEVICE_TYPE_CHARS);
    lay(FIRMWARE_REGISTER, settings_.firmwareVersion, FIRMWARE_CHARS);
}

SensorSettings VirtualSensor::settings() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

std::vector<Parameter> VirtualSensor::parameters() const {
    std::lock_guard lock(mutex_);
    return params_;
}

void VirtualSensor::setAddress(int address) {
    // Checked before the lock is taken; the new address applies from the next request that handle
    // sees.
    if (address < 1 || address > 247)
        throw std::invalid_argument("slave address must be 1 to 247, not " + std::to_string(address));
    std::lock_guard lock(mutex_);
    settings_.address = address;
}

void VirtualSensor::setLine(const Modbus::LineSettings& line) {
    std::lock_guard lock(mutex_);
    // Nothing is checked here; handle compares only baud rate and parity with it, and replyDelay
    // times replies from it.
    settings_.line = line;
}

void VirtualSensor::setTurnaround(std::chrono::microseconds turnaround) {
    std::lock_guard lock(mutex_);
    settings_.turnaround = turnaround;
}

// Identifiers are searched before names over the whole list, so an identifier match wins over an
// earlier parameter that has the key as its name. Takes no lock; callers hold the mutex.
const Parameter& VirtualSensor::find(const std::string& key) const {
    for (const Parameter& p : params_)
        if (!p.identifier.empty() && p.identifier == key) return p;
    for (const Parameter& p : params_)
        if (!p.name.empty() && p.name == key) return p;
    throw std::invalid_argument("the sensor has no parameter \"" + key + "\"");
}

void VirtualSensor::setValue(const std::string& key, const ParamValue& value) {
    std::lock_guard lock(mutex_);
    encodeInto(find(key), value);
}

void VirtualSensor::setAccessModel(AccessModel model) {
    // Both parameters must exist in the loaded DD; find throws std::invalid_argument before
    // anything is stored, leaving any earlier model in place.
    std::lock_guard lock(mutex_);
    (void)find(model.codeParameter);
    (void)find(model.levelParameter);
    access_ = std::move(model);
}

ParamValue VirtualSensor::value(const std::string& key) const {
    std::lock_guard lock(mutex_);
    return decode(find(key));
}

// Converts the value by the parameter's type and stores the registers at its address. Every check
// comes before the final store loop, so a value that throws changes no register. Takes no lock.
void VirtualSensor::encodeInto(const Parameter& p, const ParamValue& value) {
    const auto fail = [&](const std::string& why) -> std::invalid_argument {
        return std::invalid_argument("value " + toText(value) + " for \"" +
                                     (p.identifier.empty() ? p.name : p.identifier) + "\" (" +
                                     (p.type.empty() ? "one register" : p.type) + "): " + why);
    };
    // A number may come from a double, a whole number, or text that parses as one.
    const auto asDouble = [&]() -> double {
        if (auto d = std::get_if<double>(&value)) return *d;
        if (auto i = std::get_if<std::int64_t>(&value)) return static_cast<double>(*i);
        if (auto s = std::get_if<std::string>(&value))
            if (auto d = parseDouble(*s)) return *d;
        throw fail("not a number");
    };
    // Doubles are cut toward zero (2.9 gives 2, -2.9 gives -2); the 9e18 bound keeps the cast
    // inside int64. Text is parsed as a number first, then matched exactly, case included, against
    // the option names.
    const auto asWhole = [&](std::int64_t lo, std::int64_t hi) -> std::int64_t {
        std::optional<std::int64_t> n;
        if (auto i = std::get_if<std::int64_t>(&value))
            n = *i;
        else if (auto d = std::get_if<double>(&value)) {
            if (std::isfinite(*d) && std::abs(*d) < 9.0e18) n = static_cast<std::int64_t>(std::trunc(*d));
        } else if (auto s = std::get_if<std::string>(&value)) {
            n = parseWhole(*s);
            for (const auto& [optName, optValue] : p.options)
                if (!n && optName == *s) n = optValue;
        }
        if (!n) throw fail("not a whole number");
        if (*n < lo || *n > hi)
            throw fail("out of range " + std::to_string(lo) + " to " + std::to_string(hi));
        return *n;
    };

    std::vector<std::uint16_t> regs;
    const int order = settings_.numericOrder;
    if (p.type == "float") {
        const auto r = encodeFloat(static_cast<float>(asDouble()), order);
        regs.assign(r.begin(), r.end());
    } else if (p.type == "int32") {
        const auto n =
            asWhole(std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
        // A negative value keeps its two's-complement bits: -1 is stored as 0xFFFFFFFF.
        const auto r = encode32(static_cast<std::uint32_t>(static_cast<std::int32_t>(n)), order);
        regs.assign(r.begin(), r.end());
    } else if (p.type == "uint32") {
        const auto r = encode32(static_cast<std::uint32_t>(asWhole(0, 0xFFFFFFFF)), order);
        regs.assign(r.begin(), r.end());
    } else if (p.type == "string") {
        const auto* s = std::get_if<std::string>(&value);
        if (!s) throw fail("not a text");
        // Text longer than the registers hold throws instead of being cut.
        if (s->size() > p.registerCount * 2)
            throw fail("longer than " + std::to_string(p.registerCount * 2) + " characters");
        regs = encodeString(*s, p.registerCount, settings_.stringOrder);
    } else if (p.type == "rawdata") {
        if (auto v = std::get_if<std::vector<std::uint16_t>>(&value)) {
            regs = *v;
        } else if (auto s = std::get_if<std::string>(&value)) {
            // Text such as "[1, 2, 3]" is read as a comma list; brackets become spaces, and
            // parseWhole trims each item.
            std::string list(*s);
            std::replace(list.begin(), list.end(), '[', ' ');
            std::replace(list.begin(), list.end(), ']', ' ');
            std::istringstream in(list);
            for (std::string item; std::getline(in, item, ',');) {
                const auto n = parseWhole(item);
                if (!n || *n < 0 || *n > 0xFFFF) throw fail("not a list of register values");
                regs.push_back(static_cast<std::uint16_t>(*n));
            }
        } else {
            throw fail("not a list of register values");
        }
        if (regs.size() > p.registerCount)
            throw fail("more than " + std::to_string(p.registerCount) + " registers");
        // Fewer values than registers are padded with zeros.
        regs.resize(p.registerCount, 0);
    } else {
        // Any other type is one register holding 0 to 65535.
        regs.push_back(encode16(static_cast<std::uint16_t>(asWhole(0, 0xFFFF)), order));
    }
    for (std::size_t i = 0; i < regs.size(); ++i) registers_[p.address + static_cast<int>(i)] = regs[i];
}

// The inverse of encodeInto: reads the parameter's registers and returns a double, a whole number
// (int32 sign-extended), text or the raw register list.
ParamValue VirtualSensor::decode(const Parameter& p) const {
    std::vector<std::uint16_t> regs(p.registerCount);
    for (std::size_t i = 0; i < regs.size(); ++i) regs[i] = registers_.at(p.address + static_cast<int>(i));
    const int order = settings_.numericOrder;
    if (p.type == "float") return static_cast<double>(decodeFloat(regs[0], regs[1], order));
    if (p.type == "int32") return std::int64_t{static_cast<std::int32_t>(decode32(regs[0], regs[1], order))};
    if (p.type == "uint32") return std::int64_t{decode32(regs[0], regs[1], order)};
    if (p.type == "string") return decodeString(regs, settings_.stringOrder);
    if (p.type == "rawdata") return regs;
    return std::int64_t{decode16(regs[0], order)};
}

std::optional<std::uint16_t> VirtualSensor::holdingRegister(int address) const {
    std::lock_guard lock(mutex_);
    const auto it = registers_.find(address);
    // nullopt for an address that no parameter or identity field covers.
    if (it == registers_.end()) return std::nullopt;
    return it->second;
}

void VirtualSensor::setSilent(bool silent) {
    std::lock_guard lock(mutex_);
    silent_ = silent;
}

bool VirtualSensor::silent() const {
    std::lock_guard lock(mutex_);
    return silent_;
}

// Counts only frames that passed handle's line and address checks, including those the sensor
// stayed silent for.
std::uint64_t VirtualSensor::requestsReceived(int functionCode) const {
    std::lock_guard lock(mutex_);
    const auto it = received_.find(functionCode);
    return it == received_.end() ? 0 : it->second;
}

std::uint64_t VirtualSensor::requestsReceived() const {
    std::lock_guard lock(mutex_);
    std::uint64_t total = 0;
    for (const auto& [fc, n] : received_) total += n;
    return total;
}

void VirtualSensor::resetCounters() {
    std::lock_guard lock(mutex_);
    received_.clear();
}

// Applies one parsed request to the registers and says what to send back; an empty Response means
// silence.
Response VirtualSensor::handle(const Modbus::LineSettings& masterLine, const Request& request) {
    std::lock_guard lock(mutex_);
    // A UART at another baud rate or parity receives garbage (or reports a
    // parity error) and drops the frame; stop bits do not matter to it.
    if (masterLine.baudrate != settings_.line.baudrate || masterLine.parity != settings_.line.parity)
        return {};
    // A broadcast (address 0) is acted on but never answered.
    const bool broadcast = request.address == 0;
    if (!broadcast && request.address != settings_.address) return {};
    // Counted before the silent check, so a silent sensor still records what reached it.
    ++received_[request.function];
    if (silent_) return {};

    const auto exception = [](std::uint8_t code) {
        Response r;
        r.kind = Response::Kind::Exception;
        r.exceptionCode = code;
        return r;
    };
    // Every register in the range must belong to a parameter or identity field, or the request is
    // refused as an illegal address.
    const auto mapped = [&](int start, int count) {
        for (int a = start; a < start + count; ++a)
            if (!registers_.contains(a)) return false;
        return true;
    };
    const std::vector<std::uint8_t>& d = request.data;
    Response reply;
    reply.kind = Response::Kind::Reply;

    switch (request.function) {
        case 3: {
            if (d.size() != 4) return broadcast ? Response{} : exception(EX_ILLEGAL_VALUE);
            const int start = be16(d, 0), count = be16(d, 2);
            if (broadcast) return {};
            // Up to 125 registers per read. Start 0x0010 with count 2 gives data {4, hi, lo, hi,
            // lo}, each register high byte first.
            if (count < 1 || count > 125) return exception(EX_ILLEGAL_VALUE);
            if (!mapped(start, count)) return exception(EX_ILLEGAL_ADDRESS);
            reply.data.push_back(static_cast<std::uint8_t>(count * 2));
            for (int a = start; a < start + count; ++a) {
                const std::uint16_t r = registers_.at(a);
                reply.data.push_back(static_cast<std::uint8_t>(r >> 8));
                reply.data.push_back(static_cast<std::uint8_t>(r & 0xFF));
            }
            return reply;
        }
        case 16: {
            // Write data: start, count, byte count, then the values; count must be 1 to 123, the
            // byte count exactly twice the count, and no bytes may be left over.
            if (d.size() < 5) return broadcast ? Response{} : exception(EX_ILLEGAL_VALUE);
            const int start = be16(d, 0), count = be16(d, 2), bytes = d[4];
            if (count < 1 || count > 123 || bytes != count * 2 ||
                d.size() != 5 + static_cast<std::size_t>(bytes))
                return broadcast ? Response{} : exception(EX_ILLEGAL_VALUE);
            if (!mapped(start, count)) return broadcast ? Response{} : exception(EX_ILLEGAL_ADDRESS);
            // The old values are kept so that a refused write can be undone after judgeWrite has
            // judged the new ones.
            std::vector<std::uint16_t> before;
            for (int i = 0; i < count; ++i) {
                before.push_back(registers_.at(start + i));
                registers_[start + i] = be16(d, 5 + 2 * static_cast<std::size_t>(i));
            }
            if (!settings_.accessCodes.empty()) {
                if (const auto refused = judgeWrite(start, count)) {
                    for (int i = 0; i < count; ++i)
                        registers_[start + i] = before[static_cast<std::size_t>(i)];
                    return broadcast ? Response{} : exception(*refused);
                }
            }
            // The access model reacts only when the write covers the code parameter's first
            // register: the written value picks a level from the map, or otherwise, and that level
            // is encoded into the level parameter.
            if (access_) {
                const Parameter& code = find(access_->codeParameter);
                if (start <= code.address && code.address < start + count) {
                    const ParamValue written = decode(code);
                    const auto* n = std::get_if<std::int64_t>(&written);
                    const auto level = n ? access_->levels.find(*n) : access_->levels.end();
                    encodeInto(
                        find(access_->levelParameter),
                        ParamValue{level == access_->levels.end() ? access_->otherwise : level->second});
                }
            }
            // A broadcast write is applied but gets no reply.
            if (broadcast) return {};
            // The reply echoes the start and the count.
            reply.data.assign(d.begin(), d.begin() + 4);
            return reply;
        }
        default:
            // Any other function code is refused as an illegal function.
            return broadcast ? Response{} : exception(EX_ILLEGAL_FUNCTION);
    }
}

std::optional<std::vector<std::uint8_t>> VirtualSensor::handleFrame(const Modbus::LineSettings& masterLine,
                                                                    std::span<const std::uint8_t> frame) {
    // A frame that is too short or has a bad CRC never reaches handle, so it is not counted.
    const auto request = parseRequest(frame);
    if (!request) return std::nullopt;
    const Response r = handle(masterLine, *request);
    switch (r.kind) {
        case Response::Kind::Reply:
            // The reply carries the request's address and function; any kind other than Reply or
            // Exception gives no frame.
            return buildFrame(request->address, request->function, r.data);
        case Response::Kind::Exception:
            return buildException(request->address, request->function, r.exceptionCode);
        default:
            return std::nullopt;
    }
}

std::chrono::nanoseconds VirtualSensor::replyDelay(std::size_t replyBytes) const {
    std::lock_guard lock(mutex_);
    const auto& line = settings_.line;
    // Bits per character are the start bit, 8 data bits, a parity bit if any, and the stop bits.
    // At 9600 baud with even parity and 1 stop bit, an 8-byte reply is 88 bits, about 9.17 ms,
    // plus the turnaround. std::max keeps a zero baud rate from dividing by zero.
    const int bitsPerChar = 1 + 8 + (line.parity == Modbus::Parity::None ? 0 : 1) + line.stopbits;
    const double seconds = static_cast<double>(replyBytes) * bitsPerChar / std::max(1, line.baudrate);
    return settings_.turnaround + std::chrono::nanoseconds(static_cast<std::int64_t>(seconds * 1e9));
}

}  // namespace Sim
