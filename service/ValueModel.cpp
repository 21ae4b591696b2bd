/*
 * Turns a DD parameter's registers into the value a person means and back, and moves them over the
 * link. registerCount and registerAddress derive a parameter's size and place from the DD's text
 * fields. fromRegisters and toRegisters convert in each direction using a ByteOrders value.
 * readValue and writeValue validate and convert everything first, then push the sensor record's
 * line settings and do a single Modbus transfer of the whole run. byteOrdersOf caches the text
 * reordering in the Session, so only the first string parameter can cost an identity read.
 */
#include "service/ValueModel.h"

#include <stdexcept>
#include <string>
#include <variant>

#include "link/Modbus.h"
#include "link/RegisterValues.h"
#include "scan/ByteOrderConversions.h"
#include "sensor/ClassDefinition.h"
#include "service/SensorAccess.h"
#include "service/ValueText.h"
#include "text/Parsing.h"

namespace Service {

namespace {

// Two-register types; any type that is neither wide nor a run (see isRun) takes one register.
bool isWide(const std::string& type) { return type == "float" || type == "int32" || type == "uint32"; }
bool isRun(const std::string& type) { return type == "string" || type == "rawdata"; }

// A sensor in byte order 1 or 2 swaps the two bytes of every register, so a
// one-register number arrives swapped too (its address 7 reads as 1792).
bool swapsRegisterBytes(int numeric) { return numeric == 1 || numeric == 2; }

// Applying the swap twice gives back the original register, so the same function serves both reads
// and writes.
std::uint16_t swappedBytes(std::uint16_t r) { return static_cast<std::uint16_t>((r << 8) | (r >> 8)); }

// With no text reordering the bytes pass unchanged; for a write the (from, to) pair is used
// reversed, which undoes what a read applies.
std::string textInOrder(const std::string& bytes, const ByteOrders& orders, bool toSensor) {
    if (!orders.text) return bytes;
    const auto [from, to] = *orders.text;
    // Each code's order is its own inverse, and so is the reordering.
    return toSensor ? SupportFunctions::convert_register_text(bytes, to, from)
                    : SupportFunctions::convert_register_text(bytes, from, to);
}

// std::get throws std::bad_variant_access when the value holds another alternative; toRegisters
// calls this only after fitsKind has confirmed a register run.
std::vector<std::uint16_t> registersOf(const ParamValue& run) { return std::get<std::vector<std::uint16_t>>(run); }

}  // namespace

// Size is tried before Length, and the first one present decides: a malformed Size throws rather
// than falling back to Length. Example: Size "5" gives (5 + 1) / 2 = 3 registers, and "250" gives
// 125.
int registerCount(const DDParameter& p) {
    if (isWide(p.type)) return 2;
    if (!isRun(p.type)) return 1;
    for (const auto* bytes : {&p.size, &p.length}) {
        if (!*bytes) continue;
        const auto n = Text::parseStrictWholeNumber(**bytes);
        if (!n || *n <= 0 || *n > 250)
            throw std::invalid_argument(p.identifier + ": the DD's length \"" + **bytes +
                                        "\" is no number of bytes from 1 to 250");
        return (*n + 1) / 2;
    }
    throw std::invalid_argument(p.identifier + ": the DD gives no Size or Length for this " + p.type);
}

// A missing address and an unparsable or out-of-range one all end in the same exception.
int registerAddress(const DDParameter& p) {
    const auto n = p.address ? Text::parseStrictWholeNumber(*p.address) : std::nullopt;
    if (!n || *n < 0 || *n > 0xFFFF)
        throw std::invalid_argument(p.identifier + ": the DD gives no register address from 0 to 65535");
    return *n;
}

// The length check comes first, so every branch below can rely on exactly registerCount registers.
// A one-register number comes back as an int64 from 0 to 65535.
ParamValue fromRegisters(const DDParameter& p, std::span<const std::uint16_t> registers, const ByteOrders& orders) {
    const auto expected = static_cast<std::size_t>(registerCount(p));
    if (registers.size() != expected)
        throw std::invalid_argument(p.identifier + ": " + std::to_string(registers.size()) +
                                    " registers where it has " + std::to_string(expected));
    if (isWide(p.type)) return Modbus::decodeRegisters(p.type, registers, orders.numeric);
    if (p.type == "rawdata") return std::vector<std::uint16_t>(registers.begin(), registers.end());
    // Texts are decoded with byte-order code 3 and then put right by textInOrder, instead of by
    // the numeric order.
    if (p.type == "string")
        return textInOrder(std::get<std::string>(Modbus::decodeRegisters("string", registers, 3)), orders, false);
    // For orders 1 and 2 the register is swapped back, so 0x0700 becomes 7.
    const std::uint16_t r = swapsRegisterBytes(orders.numeric) ? swappedBytes(registers[0]) : registers[0];
    return static_cast<std::int64_t>(r);
}

// fitsKind runs first, so a value of the wrong kind, or a whole number outside the type's range,
// is refused before any encoding. Errors from Modbus encoding are rethrown with the parameter's
// identifier in front.
std::vector<std::uint16_t> toRegisters(const DDParameter& p, const ParamValue& meant, const ByteOrders& orders) {
    if (!fitsKind(p.type, meant))
        throw std::invalid_argument(p.identifier + ": " + displayValue(meant) + " is no value of its type");
    const int count = registerCount(p);
    try {
        if (isWide(p.type)) return Modbus::encodeValue(p.type, 2, meant, orders.numeric);
        if (p.type == "rawdata") {
            auto run = registersOf(meant);
            if (run.size() != static_cast<std::size_t>(count))
                throw std::invalid_argument(p.identifier + ": " + std::to_string(run.size()) +
                                            " register values where it has " + std::to_string(count));
            return run;
        }
        if (p.type == "string") {
            std::string text = std::get<std::string>(meant);
            const auto room = 2 * static_cast<std::size_t>(count);
            // The room is 2 * count bytes. A longer text is accepted only if everything beyond the
            // room is NUL. Example: count 3 gives room 6, so "abcdef\0\0" passes and is cut to 6
            // bytes, while "abcdefg" is refused.
            if (text.size() > room && text.find_first_not_of('\0', room) != std::string::npos)
                throw std::invalid_argument(p.identifier + ": the text has " + std::to_string(text.size()) +
                                            " bytes, the parameter holds " + std::to_string(room));
            // Pads a shorter text with NUL bytes, so the whole run is written and reads back in
            // the same form.
            text.resize(room, '\0');
            return Modbus::encodeValue("string", static_cast<int>(room), textInOrder(text, orders, true), 3);
        }
        // This mirrors fromRegisters: encode in order 3, then swap for orders 1 and 2, so a
        // written 7 reads back as 7.
        auto r = Modbus::encodeValue(p.type, 1, meant, 3);
        if (swapsRegisterBytes(orders.numeric)) r[0] = swappedBytes(r[0]);
        return r;
    } catch (const Modbus::InvalidArgumentError& e) {
        throw std::invalid_argument(p.identifier + ": " + e.what());
    }
}

// The text order is cached in the session. It is taken from an identity already held, or else read
// once from the sensor; later calls reuse it.
ByteOrders byteOrdersOf(Session& session) {
    if (!session.textConversion) {
        session.textConversion =
            session.identity ? session.identity->textConversion : readIdentity(session.sensor).textConversion;
    }
    return {session.sensor.ByteOrder, *session.textConversion};
}

namespace {

// The record's settings on the link, as every Sensor operation pushes them.
void pushSettings(Sensor& s) { s.ConfigMB(s.Address, s.Baudrate, s.Parity, s.StopBits, s.ByteOrder, s.MBTimeout); }

// The text order is needed only for texts: other parameters cost no
// identity read.
ByteOrders ordersFor(Session& session, const DDParameter& p) {
    if (p.type == "string") return byteOrdersOf(session);
    return {session.sensor.ByteOrder, std::nullopt};
}

}  // namespace

// The address, the count and the orders (possibly an identity read) are settled before the line is
// touched. The read asks for 2 * count, the run's length in bytes, and fromRegisters refuses a run
// of any other length.
ParamValue readValue(Session& session, const DDParameter& p) {
    const int address = registerAddress(p);
    const int count = registerCount(p);
    const ByteOrders orders = ordersFor(session, p);
    pushSettings(session.sensor);
    const auto run = registersOf(Modbus::Read("rawdata", address, 2 * count));
    return fromRegisters(p, run, orders);
}

// toRegisters converts and checks before pushSettings, so a refused value sends nothing.
void writeValue(Session& session, const DDParameter& p, const ParamValue& meant) {
    const int address = registerAddress(p);
    const auto registers = toRegisters(p, meant, ordersFor(session, p));
    pushSettings(session.sensor);
    Modbus::Write("rawdata", address, 2 * static_cast<int>(registers.size()), registers);
}

}  // namespace Service
