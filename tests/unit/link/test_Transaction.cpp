/*
 * Checks Modbus::exchange, which writes a request to a line and gathers reply bytes for the codec.
 * It is tested against a FakeWire whose respond callback scripts what comes back and whose chunk
 * size splits the arrivals. The fixture holds a read of two registers from slave 3 and the 9-byte
 * reply FakeSlave gives to it. The tests cover stale input, request echoes, timeouts counted from
 * when the request has left, cut-off replies, trailing bytes and unparseable input.
 */
#include "link/Transaction.h"

#include <gtest/gtest.h>

#include "FakeLine.h"
#include "link/Errors.h"

namespace {

using namespace std::chrono_literals;
using Reason = Modbus::BadReplyError::Reason;

class Exchange : public testing::Test {
protected:
    std::shared_ptr<FakeWire> wire = std::make_shared<FakeWire>();
    FakeLine line{"FAKE", wire};
    FakeSlave slave{3, {{0x0100, 0x0A0B}, {0x0101, 0x0C0D}}};
    const Bytes request = Rtu::buildReadRequest(3, 0x0100, 2);
    const Bytes reply = withCrc({0x03, 0x03, 0x04, 0x0A, 0x0B, 0x0C, 0x0D});

    Bytes run(std::chrono::nanoseconds timeout = 40ms) { return Modbus::exchange(line, request, 3, timeout); }
    void answerWith(Bytes bytes) {
        // Every request gets back the same fixed bytes, whatever it asks.
        wire->respond = [bytes](const Bytes&) { return bytes; };
    }
    static Bytes concat(Bytes a, const Bytes& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }
};

TEST_F(Exchange, AssemblesAReplyThatArrivesByteByByte) {
    wire->respond = [this](const Bytes& r) { return slave.answer(r); };
    wire->chunk = 1;
    EXPECT_EQ(run(), reply);
    EXPECT_EQ(wire->written, std::vector<Bytes>{request});
}

TEST_F(Exchange, DropsStaleInputBeforeSending) {
    // The stale reply carries other register values. discards counts input flushes: one flush
    // before writing keeps this old reply from being taken as the answer.
    wire->feed(withCrc({0x03, 0x03, 0x04, 0xDE, 0xAD, 0xBE, 0xEF}));  // an earlier request's late reply
    wire->respond = [this](const Bytes& r) { return slave.answer(r); };
    EXPECT_EQ(run(), reply);
    EXPECT_EQ(wire->discards, 1);
}

TEST_F(Exchange, SkipsAnExactEchoOfTheRequest) {
    answerWith(concat(request, reply));
    wire->chunk = 3;  // the echo and the reply arrive split across reads
    EXPECT_EQ(run(), reply);
}

TEST_F(Exchange, EchoWithoutReplyIsSilence) {
    // An exact echo is skipped like any other, and with nothing after it the exchange waits out
    // its time and reports silence.
    answerWith(request);
    try {
        run();
        FAIL() << "echo taken as a reply";
    } catch (const Modbus::TimeoutError& e) {
        EXPECT_STREQ(e.what(), "no reply from slave 3 within 40 ms");
    }
}

TEST_F(Exchange, WriteReplyThatStartsLikeItsRequestIsNotMistakenForAnEcho) {
    const std::uint16_t regs[] = {0x0001};
    const Bytes write = Rtu::buildWriteRequest(3, 0x0100, regs);
    // The acknowledgement repeats the write's first six bytes under a new CRC, so it starts
    // exactly like its request. Only a match with the whole request may be skipped as an echo.
    const Bytes ack = withCrc(Bytes(write.begin(), write.begin() + 6));
    for (const Bytes& arriving : {ack, concat(write, ack)}) {
        wire->respond = [arriving](const Bytes&) { return arriving; };
        EXPECT_EQ(Modbus::exchange(line, write, 3, 40ms), ack);
    }
}

TEST_F(Exchange, SilenceTimesOutWithTheTimeoutInTheText) {
    for (const auto& [timeout, text] : {std::pair{40ms, "no reply from slave 3 within 40 ms"},
                                        std::pair{17ms, "no reply from slave 3 within 17 ms"}}) {
        try {
            run(timeout);
            ADD_FAILURE() << "silence accepted";
        } catch (const Modbus::TimeoutError& e) {
            EXPECT_STREQ(e.what(), text);
        }
    }
    // Whole milliseconds print without a fraction, and 2500 µs prints as 2.5.
    EXPECT_EQ(Modbus::millisecondsText(2500us), "2.5");
    EXPECT_EQ(Modbus::millisecondsText(300ms), "300");
}

TEST_F(Exchange, TheReplyTimeRunsFromWhenTheRequestHasLeft) {
    EXPECT_THROW(run(17ms), Modbus::TimeoutError);
    // granted records the waits passed to the line. The single wait must get at least the full 17
    // ms, so time spent sending is not taken from the reply time.
    ASSERT_EQ(wire->granted.size(), 1u);
    EXPECT_GE(wire->granted[0], 17ms);
}

TEST_F(Exchange, ACutOffReplyIsIncompleteNotSilence) {
    // Four of the nine bytes followed by silence are reported as TooShort with both counts, not as
    // a timeout. A lone byte, too little to know any length, still fails as a bad reply.
    answerWith(Bytes(reply.begin(), reply.begin() + 4));
    try {
        run();
        FAIL() << "partial reply accepted";
    } catch (const Modbus::BadReplyError& e) {
        EXPECT_EQ(e.reason, Reason::TooShort);
        EXPECT_STREQ(e.what(), "incomplete reply from slave 3 within 40 ms (4 of 9 bytes)");
    }
    answerWith({0x03});
    EXPECT_THROW(run(), Modbus::BadReplyError);
}

TEST_F(Exchange, TrailingBytesAreLeftForTheNextRequestToDrop) {
    // The two extra bytes are not returned. The next run must drop them as stale input and still
    // get a clean reply.
    answerWith(concat(reply, {0x55, 0x55}));
    EXPECT_EQ(run(), reply);
    wire->respond = [this](const Bytes& r) { return slave.answer(r); };
    EXPECT_EQ(run(), reply);
}

TEST_F(Exchange, GarbageGoesToTheCodecWhole) {
    // Function 0x42 has no known length, so the bytes received are handed over as they are for the
    // codec to reject.
    const Bytes garbage{0x03, 0x42, 0x17, 0x99, 0x00, 0x01};
    answerWith(garbage);
    EXPECT_EQ(run(), garbage);
    // A stream of garbage stops at the largest frame instead of growing.
    answerWith(Bytes(1000, 0x42));
    // Bytes of an unknown length are cut off at the largest frame size instead of being gathered
    // without end.
    EXPECT_LE(run().size(), 300u);
}

}  // namespace
