// The byte-order table: what the conversions and the link rely on.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>

#include "link/ByteOrderCode.h"

TEST(ByteOrderCode, OnlyZeroToThreeAreValid) {
    for (int code : {-1, 4, 10, -2147483647 - 1}) EXPECT_FALSE(ByteOrderCode::isValid(code)) << code;
    for (int code : ByteOrderCode::ALL) EXPECT_TRUE(ByteOrderCode::isValid(code)) << code;
}

TEST(ByteOrderCode, LabelsAreTheOrdersAndEachIsItsOwnInverse) {
    EXPECT_EQ(ByteOrderCode::label(0), "3210");  // the Modbus standard's own order
    EXPECT_EQ(ByteOrderCode::label(2), "2301");
    for (int code : ByteOrderCode::ALL) {
        SCOPED_TRACE(code);
        const auto order = ByteOrderCode::order(code);
        std::array<std::size_t, 4> sorted = order;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, (std::array<std::size_t, 4>{0, 1, 2, 3}));
        std::string digits;
        for (std::size_t p = 0; p < 4; ++p) {
            digits += static_cast<char>('0' + order[p]);
            // Reordering twice gives the bytes back: the conversions rely on it.
            EXPECT_EQ(order[order[p]], p);
        }
        EXPECT_EQ(digits, ByteOrderCode::label(code));
    }
}
