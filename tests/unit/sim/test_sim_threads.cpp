// A test thread pokes the sensor while the link's thread reads from it.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "SimFixture.h"
#include "link/Errors.h"

class SensorUnderLoad : public SimFixture {};

TEST_F(SensorUnderLoad, ValuesChangedMidTransactionAreNeverTorn) {
    makeSensor();
    // Both values are exactly representable as float, so a whole read through the 32-bit "float"
    // register compares equal to a or b, while a read that mixes halves of the two matches
    // neither.
    const double a = static_cast<double>(123.456f), b = static_cast<double>(-654.321f);
    sensor->setValue("F0", a);
    configureAtSensor();

    constexpr int kReads = 3000;
    std::atomic<int> torn{0}, answered{0}, timeouts{0};
    std::atomic<bool> done{false};
    std::thread link([&] {
        for (int i = 0; i < kReads; ++i) {
            try {
                const double v = std::get<double>(Modbus::Read("float", 600, 0));
                if (v != a && v != b) ++torn;
                ++answered;
            } catch (const Modbus::TimeoutError&) {
                ++timeouts;
            }
        }
        done = true;
    });
    std::uint64_t polls = 0;
    // The main thread flips F0 between a and b on every pass until the link thread finishes. Every
    // 64th pass toggles silence: it is silent at i = 0, 128, 256 and answers again at 64, 192, so
    // some reads time out.
    for (int i = 0; !done; ++i) {
        sensor->setValue("F0", i % 2 ? a : b);
        if (i % 64 == 0) sensor->setSilent(i % 128 == 0);
        polls += sensor->requestsReceived(3);
    }
    link.join();

    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(answered + timeouts, kReads);
    // The sensor's count must equal kReads: each read, answered or timed out, reached the sensor
    // as exactly one request.
    EXPECT_EQ(sensor->requestsReceived(3), static_cast<std::uint64_t>(kReads));
    (void)polls;
}
