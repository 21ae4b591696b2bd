// getComport runs on the UI thread every 100 ms, also while the scan worker
// is inside a transaction that opens a port through the virtual-port registry.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "FakeLine.h"

namespace {

TEST(LinkThreads, PortListingAndRegistrationRunBesideTransactions) {
    auto wire = std::make_shared<FakeWire>();
    FakeSlave sensor{3, {{1, 42}}};
    wire->respond = [&sensor](const Bytes& r) { return sensor.answer(r); };
    Modbus::setPortEnumerator([] { return std::vector<std::string>{"COM1"}; });
    Modbus::registerVirtualPort("VIRTUAL-SENSOR",
                                [wire](const std::string& name) { return std::make_unique<FakeLine>(name, wire); });

    constexpr int transactions = 2000;
    std::atomic<bool> go{false};
    std::atomic<int> failures{0};
    std::thread worker([&] {
        while (!go) std::this_thread::yield();
        Modbus::Config("VIRTUAL-SENSOR", 3, 19200, "E", 1, 3, 0.04);
        for (int i = 0; i < transactions; ++i) {
            try {
                if (std::get<std::int64_t>(Modbus::Read("uint16", 1, 1)) != 42) ++failures;
            } catch (...) {
                ++failures;
            }
            Modbus::disconnectInstrument();  // the next read opens through the registry again
        }
    });
    go = true;
    for (int i = 0; i < transactions; ++i) {
        Modbus::registerVirtualPort("VIRTUAL-OTHER", nullptr);
        const auto ports = Modbus::getComport();
        EXPECT_EQ(ports.front(), "VIRTUAL-SENSOR");
        EXPECT_EQ(ports.back(), "COM1");
        Modbus::unregisterVirtualPort("VIRTUAL-OTHER");
    }
    worker.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(wire->opens, transactions);

    Modbus::unregisterVirtualPort("VIRTUAL-SENSOR");
    Modbus::setPortEnumerator(nullptr);
    Modbus::closeAllConnections();
}

}  // namespace
