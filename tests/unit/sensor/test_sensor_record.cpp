// The record itself: construction, ConfigMB, Disconnect, and the settings
// push that every parameter operation starts with.

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "LogCapture.h"
#include "SensorTestSupport.h"
#include "link/Errors.h"
#include "link/Modbus.h"
#include "sensor/ClassDefinition.h"

using sensortest::SensorFixture;

namespace {

// One float parameter at address 400, which is enough DD for any read or write in these tests.
const char* const SMALL_DD = R"(<DDEngine>
  <DDEngineParameter Name="Reference Float" Type="float">
    <ModbusOptions QuarnName="MB_NATT_FLOAT0" Address="400"/>
    <Properties Min="0.12" Max="0.14"/>
  </DDEngineParameter>
</DDEngine>)";

}  // namespace

// Constructed directly rather than through the fixture, so every field except the three
// constructor arguments shows the constructor's own default.
TEST(SensorRecord, TheWindowsRecordStartsAtItsDefaults) {
    const Sensor s("not yet defined", "not yet definded", 247);
    EXPECT_EQ(s.DDLocation, "not yet defined");
    EXPECT_EQ(s.Comport, "not yet definded");
    EXPECT_EQ(s.Address, 247);
    EXPECT_EQ(s.Baudrate, 19200);
    EXPECT_EQ(s.Parity, "E");
    EXPECT_EQ(s.StopBits, StopBitsValue{1});
    EXPECT_EQ(s.ByteOrder, 3);
    EXPECT_DOUBLE_EQ(s.MBTimeout, 0.3);
    EXPECT_EQ(s.Device, "unknown");
    EXPECT_EQ(s.StringByteOrder, "N/A");
    EXPECT_FALSE(s.byteorder.has_value());
    EXPECT_EQ(s.Exceptionmessage.get(), "");
    EXPECT_EQ(s.DDLocationSerialNumber, "unknown");
    EXPECT_EQ(s.DDLoactionFloat0, "unknown");
    EXPECT_EQ(s.DDLocationStopBits, "unknown");
    EXPECT_EQ(s.DDLocationParityANDStopBits, "unknown");
    EXPECT_DOUBLE_EQ(s.Float0Min, 0.12);
    EXPECT_DOUBLE_EQ(s.Float0Max, 0.14);
    EXPECT_TRUE(s.StartingValue.empty());
    EXPECT_EQ(s.Counter.load(), 0);
    EXPECT_EQ(s.StopSearch.load(), 0);
}

// ConfigMB takes address, baud rate, parity, stop bits, byte order and timeout but no port, so the
// Comport set beforehand must survive the call and still be pushed with the other six values.
TEST_F(SensorFixture, ConfigMBStoresSixValuesKeepsComportAndPushesAllSeven) {
    sensor->Comport = "COM-KEPT";
    sensor->ConfigMB(5, 9600, "O", 2, 1, 0.25);

    EXPECT_EQ(sensor->Comport, "COM-KEPT");
    EXPECT_EQ(sensor->Address, 5);
    EXPECT_EQ(sensor->Baudrate, 9600);
    EXPECT_EQ(sensor->Parity, "O");
    EXPECT_EQ(sensor->StopBits, StopBitsValue{2});
    EXPECT_EQ(sensor->ByteOrder, 1);
    EXPECT_DOUBLE_EQ(sensor->MBTimeout, 0.25);

    // currentSettings reads back what the link module now holds, which shows that ConfigMB pushed
    // the settings and did not only store them in the record.
    const Modbus::Settings pushed = Modbus::currentSettings();
    EXPECT_EQ(pushed.comport, "COM-KEPT");
    EXPECT_EQ(pushed.MBadress, 5);
    EXPECT_EQ(pushed.baudrate, 9600);
    EXPECT_EQ(pushed.parity, "O");
    EXPECT_EQ(pushed.stopbits, StopBitsValue{2});
    EXPECT_EQ(pushed.byteorder, 1);
    EXPECT_DOUBLE_EQ(pushed.MBTimeout, 0.25);
    EXPECT_TRUE(journal->frames.empty()) << "ConfigMB must not touch the line";
}

// Nothing has opened the line yet, so Disconnect only logs its line and the journal counts no
// open.
TEST_F(SensorFixture, DisconnectOnANeverOpenedPortLogsOnlyItsLine) {
    LogCapture log;
    sensor->Disconnect();
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Sensor disconnected"});
    EXPECT_EQ(journal->opens, 0);
}

// The first read opens the line. After Disconnect, the second read has to open it again, which
// brings the count to two.
TEST_F(SensorFixture, DisconnectClosesTheLineAndTheNextReadOpensItAgain) {
    useDD(SMALL_DD);
    sensor->ReadMB("MB_NATT_FLOAT0");
    ASSERT_EQ(journal->opens, 1);

    LogCapture log;
    sensor->Disconnect();
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Sensor disconnected"});

    sensor->ReadMB("MB_NATT_FLOAT0");
    EXPECT_EQ(journal->opens, 2);
}

// The link settings and the DD location are changed outside the record after ConfigMB. The read
// still returns the device's value, which shows that each operation pushes the record's own
// settings and DD location first.
TEST_F(SensorFixture, ParameterOperationsUseTheRecordsSettingsAndDDWhateverWasSetBefore) {
    useDD(SMALL_DD);
    sensor->ConfigMB(ADDRESS, 19200, "E", 2, 3, 0.05);
    Modbus::Config("ELSEWHERE", 99, 1200, "N", 1, 0, 1.0);
    XMLReadDD::setDDlocation(folder_.path("missing.xml"));

    EXPECT_EQ(sensor->ReadMB("MB_NATT_FLOAT0"), device->value("MB_NATT_FLOAT0"));

    // After the read, the link holds the record's values again and not those given to
    // Modbus::Config.
    const Modbus::Settings pushed = Modbus::currentSettings();
    EXPECT_EQ(pushed.comport, PORT);
    EXPECT_EQ(pushed.MBadress, ADDRESS);
    EXPECT_EQ(pushed.baudrate, 19200);
    EXPECT_EQ(pushed.parity, "E");
    EXPECT_EQ(pushed.stopbits, StopBitsValue{2});
    EXPECT_EQ(pushed.byteorder, 3);
    EXPECT_EQ(XMLReadDD::getDDlocation(), sensor->DDLocation);
}

// A failed framing determination leaves a text in StopBits; the record still
// pushes it, and the link refuses every operation until ConfigMB stores a
// count again.
TEST_F(SensorFixture, ATextInStopBitsFailsEveryOperationUntilConfigMBStoresACount) {
    useDD(SMALL_DD);
    // Each text gets its own trace. For both texts, neither a read nor a write may put a frame on
    // the line.
    for (const char* text : {"Not valid!", "N/A (DD fehlt)"}) {
        SCOPED_TRACE(text);
        sensor->StopBits = std::string(text);
        EXPECT_THROW(sensor->ReadMB("MB_NATT_FLOAT0"), Modbus::InvalidArgumentError);
        EXPECT_THROW(sensor->WriteMB("MB_NATT_FLOAT0", 0.13), Modbus::InvalidArgumentError);
        EXPECT_TRUE(journal->frames.empty());
    }

    // ConfigMB stores the count 1 again. The write and the read then both go through, and 0.125
    // comes back unchanged because it is exact in single precision.
    sensor->ConfigMB(ADDRESS, 19200, "E", 1, 3, 0.05);
    sensor->WriteMB("MB_NATT_FLOAT0", 0.125);
    EXPECT_EQ(sensor->ReadMB("MB_NATT_FLOAT0"), ParamValue{0.125});
}
