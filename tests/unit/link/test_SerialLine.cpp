// The RTU silent interval: 3.5 character times of 11 bits, 1.75 ms above
// 19200 baud.

#include <gtest/gtest.h>

#include <chrono>

#include "link/SerialLine.h"

// At 9600 baud, 3.5 characters of 11 bits take 38.5/9600 s, or 4010416.67 ns, which is expected
// truncated to 4010416. From 19201 baud up, and for zero or negative rates, the fixed 1.75 ms
// applies.
TEST(SilentInterval, ThreeAndAHalfCharactersUpTo19200ThenFixed) {
    using std::chrono::nanoseconds;
    struct Case {
        int baudrate;
        nanoseconds expected;
    };
    const Case cases[] = {
        {1200, nanoseconds(32'083'333)}, {9600, nanoseconds(4'010'416)},  {19200, nanoseconds(2'005'208)},
        {19201, nanoseconds(1'750'000)}, {38400, nanoseconds(1'750'000)}, {115200, nanoseconds(1'750'000)},
        {0, nanoseconds(1'750'000)},     {-9600, nanoseconds(1'750'000)},
    };
    for (const Case& c : cases) EXPECT_EQ(Modbus::silentInterval(c.baudrate), c.expected) << c.baudrate;
}
