// Replies to every request the link sends (function code 3 reads, function
// code 16 writes), judged by the pure codec and gathered by the exchange over
// a scripted line that hands the bytes over in chunks, with or without an
// RS-485 echo in front.
//
// Input: flags, slave, address (2), quantity, then the reply bytes.
//   flags bit 0: fix the reply's CRC first (reaches the checks behind it)
//   flags bit 1: the request was a write (else a read)
//   flags bit 2: the line echoes the request before the reply
//   flags bits 4-7: chunk size of the line's reads, minus one

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

#include "FuzzInput.h"
#include "link/Errors.h"
#include "link/RtuCodec.h"
#include "link/SerialLine.h"
#include "link/Transaction.h"

namespace {

using Reason = Modbus::BadReplyError::Reason;
using Bytes = std::vector<std::uint8_t>;

// Hands over its script in fixed chunks, then nothing: the exchange sees its
// deadline pass without waiting for it.
class ScriptedLine : public Modbus::SerialLine {
public:
    ScriptedLine(Bytes script, std::size_t chunk) : script_(std::move(script)), chunk_(chunk) {}
    void open() override {}
    bool isOpen() const override { return true; }
    void configure(const Modbus::LineSettings&) override {}
    void write(std::span<const std::uint8_t>) override {}
    std::size_t read(std::span<std::uint8_t> buf, Clock::time_point) override {
        const std::size_t n = std::min({buf.size(), chunk_, script_.size() - at_});
        std::copy_n(script_.begin() + static_cast<std::ptrdiff_t>(at_), n, buf.begin());
        at_ += n;
        return n;
    }
    void discardInput() override {}
    void close() override {}

private:
    Bytes script_;
    std::size_t chunk_;
    std::size_t at_ = 0;
};

bool crcOk(std::span<const std::uint8_t> frame) {
    if (frame.size() < 2) return false;
    const std::size_t body = frame.size() - 2;
    return Rtu::crc16(frame.first(body)) == (frame[body] | (frame[body + 1] << 8));
}

void fixCrc(Bytes& frame) {
    if (frame.size() < 2) return;
    const std::size_t body = frame.size() - 2;
    const std::uint16_t crc = Rtu::crc16(std::span<const std::uint8_t>(frame).first(body));
    frame[body] = static_cast<std::uint8_t>(crc & 0xFF);
    frame[body + 1] = static_cast<std::uint8_t>(crc >> 8);
}

// Once the head tells the length, more bytes never change it.
void checkReplyLengthIsStable(std::span<const std::uint8_t> reply) {
    std::optional<std::size_t> known;
    for (std::size_t n = 0; n <= reply.size(); ++n) {
        const auto length = Rtu::replyLength(reply.first(n));
        if (known) FUZZ_CHECK(length == known);
        if (length) known = length;
        if (n >= 3) break;  // the header is at most three bytes
    }
    FUZZ_CHECK(Rtu::replyLength(reply) == known || (!known && reply.size() <= 3));
}

// The failure a reply got must be the one it deserves: a frame is judged on
// its length and CRC before any field is believed.
void checkFailure(const Modbus::BadReplyError& e, std::span<const std::uint8_t> reply, int slave) {
    switch (e.reason) {
        case Reason::Crc: FUZZ_CHECK(!crcOk(reply)); break;
        case Reason::WrongSlave: FUZZ_CHECK(crcOk(reply) && reply[0] != slave); break;
        case Reason::WrongFunction:
        case Reason::ByteCount:
        case Reason::WrongAddress:
        case Reason::WrongQuantity: FUZZ_CHECK(crcOk(reply) && reply[0] == slave); break;
        case Reason::TooShort:
        case Reason::TooLong: break;
        case Reason::Unspecified: FUZZ_CHECK(!"a reply failure without a reason"); break;
    }
}

// Returns whether the reply passed.
bool judge(std::span<const std::uint8_t> reply, bool write, int slave, int address, int quantity) {
    try {
        if (write) {
            Rtu::checkWriteReply(reply, slave, address, quantity);
            FUZZ_CHECK(reply.size() == 8 && crcOk(reply) && reply[0] == slave && reply[1] == 16);
            FUZZ_CHECK(((reply[2] << 8) | reply[3]) == address && ((reply[4] << 8) | reply[5]) == quantity);
        } else {
            const auto registers = Rtu::parseReadReply(reply, slave, quantity);
            FUZZ_CHECK(reply.size() == 5 + 2 * static_cast<std::size_t>(quantity) && crcOk(reply));
            FUZZ_CHECK(reply[0] == slave && reply[1] == 3 && reply[2] == 2 * quantity);
            FUZZ_CHECK(registers.size() == static_cast<std::size_t>(quantity));
            for (std::size_t i = 0; i < registers.size(); ++i)
                FUZZ_CHECK(registers[i] == ((reply[3 + 2 * i] << 8) | reply[4 + 2 * i]));
        }
        return true;
    } catch (const Modbus::DeviceExceptionError& e) {
        FUZZ_CHECK(reply.size() == 5 && crcOk(reply) && reply[0] == slave);
        FUZZ_CHECK(reply[1] == ((write ? 16 : 3) | 0x80) && e.code == reply[2]);
    } catch (const Modbus::BadReplyError& e) {
        checkFailure(e, reply, slave);
    }
    return false;
}

// True when `bytes` hold nothing but one copy of the request (an echo, at a
// frame boundary) and whole frames with a good CRC that do not answer it.
bool onlyEchoAndForeignFrames(Bytes bytes, const Bytes& request) {
    bool echoSeen = false;
    while (!bytes.empty()) {
        if (!echoSeen && bytes.size() >= request.size() && std::equal(request.begin(), request.end(), bytes.begin())) {
            bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(request.size()));
            echoSeen = true;
            continue;
        }
        const auto length = Rtu::replyLength(bytes);
        if (!length || *length == Rtu::unknownLength || bytes.size() < *length) return false;
        const std::span<const std::uint8_t> frame(bytes.data(), *length);
        if (!Rtu::crcIntact(frame) || Rtu::answers(request, frame)) return false;
        bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(*length));
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const std::uint8_t flags = in.byte();
    const int slave = 1 + in.byte() % 247;
    const int rawAddress = in.u16();
    const int rawQuantity = in.byte();
    const bool write = (flags & 2) != 0;
    const bool echo = (flags & 4) != 0;
    const std::size_t chunk = 1 + (flags >> 4);
    const auto payload = in.rest();
    Bytes reply(payload.begin(), payload.end());
    if (flags & 1) fixCrc(reply);

    checkReplyLengthIsStable(reply);
    // The codec on its own, with any quantity (also ones no request carries).
    const bool valid = judge(reply, write, slave, rawAddress, rawQuantity);

    // The exchange, for a request the link can actually send.
    const int quantity = 1 + rawQuantity % (write ? Rtu::MAX_WRITE_REGISTERS : Rtu::MAX_READ_REGISTERS);
    const int address = std::min(rawAddress, 0x10000 - quantity);
    const Bytes request =
        write ? Rtu::buildWriteRequest(slave, address, std::vector<std::uint16_t>(static_cast<std::size_t>(quantity), 0xA5A5))
              : Rtu::buildReadRequest(slave, address, quantity);
    Bytes script = echo ? request : Bytes{};
    script.insert(script.end(), reply.begin(), reply.end());
    // A complete, correct reply comes back unchanged behind an echo or
    // without one, unless it begins with the whole request itself: that is
    // indistinguishable from an echo.
    const bool looksLikeEcho =
        !echo && reply.size() >= request.size() && std::equal(request.begin(), request.end(), reply.begin());
    const bool mustPass = valid && address == rawAddress && quantity == rawQuantity && !looksLikeEcho;
    ScriptedLine line(script, chunk);
    try {
        const Bytes got = Modbus::exchange(line, request, slave, std::chrono::nanoseconds(0));
        FUZZ_CHECK(got.size() <= script.size());
        const bool gotValid = judge(got, write, slave, address, quantity);
        if (mustPass) FUZZ_CHECK(got == reply && gotValid);
    } catch (const Modbus::TimeoutError&) {
        // Silence is only what nothing came back as, or only an echo and
        // whole, intact frames that answer another request (late replies).
        FUZZ_CHECK(onlyEchoAndForeignFrames(script, request));
        FUZZ_CHECK(!mustPass);
    } catch (const Modbus::BadReplyError& e) {
        FUZZ_CHECK(e.reason == Reason::TooShort);
        FUZZ_CHECK(!mustPass);
    }
    return 0;
}
