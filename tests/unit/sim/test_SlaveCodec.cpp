// The slave's framing, against frames written out by hand.

#include <gtest/gtest.h>

#include <vector>

#include "sim/SlaveCodec.h"

using Bytes = std::vector<std::uint8_t>;

// A function-3 request with four data bytes. parseRequest separates the address and function,
// checks the two CRC bytes, and returns what lies between them as data.
TEST(SlaveCodec, ParsesARequestAndChecksItsCrc) {
    const Bytes request = {0x01, 0x03, 0x00, 0x00, 0x00, 0x0A, 0xC5, 0xCD};
    const auto parsed = Sim::parseRequest(request);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->address, 0x01);
    EXPECT_EQ(parsed->function, 0x03);
    EXPECT_EQ(parsed->data, (Bytes{0x00, 0x00, 0x00, 0x0A}));

    // Each bad frame must give an empty result: a CRC with its bytes in the wrong order, a changed
    // data byte under the old CRC, a three-byte fragment, and an empty frame.
    for (const Bytes& bad : {Bytes{0x01, 0x03, 0x00, 0x00, 0x00, 0x0A, 0xCD, 0xC5},  // CRC bytes swapped
                             Bytes{0x01, 0x03, 0x00, 0x00, 0x00, 0x0B, 0xC5, 0xCD},  // a bit flipped
                             Bytes{0x01, 0x03, 0xC5}, Bytes{}})
        EXPECT_FALSE(Sim::parseRequest(bad)) << bad.size() << " bytes";
}

TEST(SlaveCodec, BuildsRepliesWithTheCrcLowByteFirst) {
    EXPECT_EQ(Sim::buildException(0x01, 0x03, 0x02), (Bytes{0x01, 0x83, 0x02, 0xC0, 0xF1}));

    const Bytes data = {0x04, 0x12, 0x34, 0x00, 0x00};
    const Bytes reply = Sim::buildFrame(0xF7, 0x03, data);
    // A built frame is address, function, the data, then two CRC bytes. Parsing it back shows that
    // the CRC checks out.
    ASSERT_EQ(reply.size(), 2 + data.size() + 2);
    const auto back = Sim::parseRequest(reply);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->address, 0xF7);
    EXPECT_EQ(back->function, 0x03);
    EXPECT_EQ(back->data, data);
}
