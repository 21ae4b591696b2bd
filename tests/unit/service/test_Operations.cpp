// The service operations themselves, values in and values out, against the
// in-process virtual sensor: every byte order, replies lost on the way back,
// values no register takes, ambiguous names, and what a restore leaves to
// the end.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "SensorTestSupport.h"
#include "link/Errors.h"
#include "service/AccessLevel.h"
#include "service/BackupFile.h"
#include "service/Operations.h"
#include "service/SensorCheck.h"
#include "service/ValueChecks.h"
#include "service/ValueText.h"

using namespace Service;

namespace {

// Runs the service operations against the in-process virtual sensor described by a small DD in
// which "Float0" is both a parameter's name and another's identifier. OperationsTest loads the DD,
// fills the device with known values and configures the sensor's link. Each test then opens a
// Session, mostly through checkSensor, and hands it to readParameters, planWrites and
// writeParameters, or to backupSensor, checkBackup, planRestore and runRestore. The journal can
// drop replies to chosen request frames, act after a write and count the frames sent.
// ByteOrderTest repeats two tests for five pairs of numeric and string byte order.
constexpr const char* DD_XML = R"(<?xml version="1.0" encoding="UTF-8"?>
<DDEngine DeviceType="KRV-D1" FirmwareVersion="V2.03.00" Family="KRV">
  <DDEngineParameter Name="Serial Number" Type="string">
    <ModbusOptions QuarnName="SERIAL" Address="101"/><Properties Length="14" Size="14" WriteLevel="false"/>
  </DDEngineParameter>
  <DDEngineParameter Name="Tag" Type="string">
    <ModbusOptions QuarnName="TAG" Address="300"/><Properties Length="11" Size="11" WriteLevel="User"/>
  </DDEngineParameter>
  <DDEngineParameter Name="Gain" Type="float">
    <ModbusOptions QuarnName="GAIN" Address="310"/><Properties Min="0" Max="10" WriteLevel="User"/>
  </DDEngineParameter>
  <DDEngineParameter Name="Count" Type="int32">
    <ModbusOptions QuarnName="COUNT" Address="320"/><Properties WriteLevel="User"/>
  </DDEngineParameter>
  <DDEngineParameter Name="Density Unit" Type="choose">
    <ModbusOptions QuarnName="UNIT" Address="324"/><Properties WriteLevel="User"/>
    <ChooseOptions><ChooseOption Name="kg/m3" Value="0"/><ChooseOption Name="g/cm3" Value="1"/>
      <ChooseOption Name="lb/ft3" Value="2"/></ChooseOptions>
  </DDEngineParameter>
  <DDEngineParameter Name="Byte Order" Type="choose">
    <ModbusOptions QuarnName="MB_CFG_BYTEORDER" Address="203"/><Properties WriteLevel="User"/>
    <ChooseOptions><ChooseOption Name="0123" Value="0"/><ChooseOption Name="3210" Value="3"/></ChooseOptions>
  </DDEngineParameter>
  <DDEngineParameter Name="Modbus Address" Type="uint16">
    <ModbusOptions QuarnName="MB_CFG_MODBUSADDRESS" Address="350"/><Properties Min="1" Max="247" WriteLevel="User"/>
  </DDEngineParameter>
  <DDEngineParameter Name="Float0" Type="float">
    <ModbusOptions QuarnName="MB_NATT_FLOAT0" Address="340"/><Properties Min="0.12" Max="0.14" WriteLevel="false"/>
  </DDEngineParameter>
  <DDEngineParameter Name="Float0 Reference" Type="float">
    <ModbusOptions QuarnName="Float0" Address="344"/><Properties WriteLevel="User"/>
  </DDEngineParameter>
  <DDEngineParameter Name="Enter Access Code" Type="uint32">
    <ModbusOptions QuarnName="MB_CFG_ENTERACCESSCODE" Address="260"/><Properties WriteLevel="User"/>
  </DDEngineParameter>
  <DDEngineParameter Name="Access Level" Type="choose">
    <ModbusOptions QuarnName="MB_INFO_ACCESSLEVEL" Address="124"/><Properties WriteLevel="false"/>
    <ChooseOptions><ChooseOption Name="User" Value="0"/><ChooseOption Name="Service" Value="1"/>
      <ChooseOption Name="Maintenance" Value="2"/></ChooseOptions>
  </DDEngineParameter>
</DDEngine>
)";

// The file name handed to useDD with the XML; it names the same device type and firmware as the
// DD's root element.
constexpr const char* DD_FILE = "ModbusEngine.KRV-D1_V2.03.00.xml";

// In a Modbus request byte 1 is the function and bytes 2 and 3 are the start register, high byte
// first: a read of the tag at 300 carries 0x01 0x2C there. The size check keeps short frames from
// being indexed past their end.
bool isRequestFor(const std::vector<std::uint8_t>& frame, std::uint8_t function, int address) {
    return frame.size() > 3 && frame[1] == function && ((frame[2] << 8) | frame[3]) == address;
}

class OperationsTest : public sensortest::SensorFixture {
protected:
    // The base SetUp runs first, since device and sensor are used only after it; the byte-order
    // and address registers are filled from sensorSettings and ADDRESS so the device agrees with
    // the link ConfigMB sets up.
    void SetUp() override {
        SensorFixture::SetUp();
        useDD(DD_XML, DD_FILE);
        device->setValue("TAG", std::string("TANK8"));
        device->setValue("GAIN", 2.5);
        // A negative int32, so a sign lost in any byte order shows.
        device->setValue("COUNT", std::int64_t{-17});
        // Choose value 2 of the DD, "lb/ft3".
        device->setValue("UNIT", std::int64_t{2});
        device->setValue("MB_CFG_BYTEORDER", std::int64_t{sensorSettings.numericOrder});
        device->setValue("MB_CFG_MODBUSADDRESS", std::int64_t{ADDRESS});
        // Inside the DD's range of 0.12 to 0.14 for this parameter.
        device->setValue("MB_NATT_FLOAT0", 0.13);
        // "Float0" here is the identifier of the parameter named "Float0 Reference", not the one
        // named "Float0".
        device->setValue("Float0", 1.5);
        sensor->ConfigMB(ADDRESS, 19200, "E", 1, sensorSettings.numericOrder, 0.05);
    }

    Session checkedSession() {
        Session s = openSession(*sensor);
        checkSensor(s, {});
        return s;
    }

    // Matches the identifier alone, never the name, so it is not caught by the Float0 ambiguity;
    // it throws when nothing matches.
    const DDParameter& param(const Session& s, const std::string& identifier) {
        for (const auto& p : s.params)
            if (p.identifier == identifier) return p;
        throw std::logic_error("no " + identifier);
    }
};

// Each byte order is a pair: (numeric, string) as the virtual sensor lays
// them out (sim/RegisterLayout.h).
class ByteOrderTest : public OperationsTest, public ::testing::WithParamInterface<std::pair<int, int>> {
protected:
    // gtest builds the fixture before calling SetUp, so setting sensorSettings here makes SetUp
    // and ConfigMB use the orders of this parameter pair.
    ByteOrderTest() {
        sensorSettings.numericOrder = GetParam().first;
        sensorSettings.stringOrder = GetParam().second;
        // As firmware holds it: without the "V", so that the version tells
        // the string order.
        sensorSettings.firmwareVersion = "02.03.00";
        // The code that AnAccessLevelEnteredIsConfirmedInEveryOrder enters for Service.
        sensorSettings.accessCodes = {{"Service", 4711}};
    }
};

}  // namespace

TEST_P(ByteOrderTest, ReadWriteAndBackupSeeTheValuesTheSensorMeans) {
    Session session = checkedSession();
    // An empty list reads every parameter of the DD.
    const auto readings = readParameters(session, {});
    std::map<std::string, ParamValue> read;
    for (const auto& r : readings) {
        // A parameter that could not be read fails the test and shows its error.
        ASSERT_TRUE(r.value) << r.param->identifier << ": " << r.error;
        read[r.param->identifier] = *r.value;
    }
    EXPECT_EQ(read["SERIAL"], ParamValue{std::string("VS000000000001")});
    // The tag comes back as 12 bytes, the whole span of its registers, NUL-padded and not cut to
    // the DD's Length of 11.
    EXPECT_EQ(read["TAG"], ParamValue{std::string("TANK8\0\0\0\0\0\0\0", 12)});
    EXPECT_EQ(read["UNIT"], ParamValue{std::int64_t{2}});
    EXPECT_EQ(read["COUNT"], ParamValue{std::int64_t{-17}});
    EXPECT_EQ(read["MB_CFG_MODBUSADDRESS"], ParamValue{std::int64_t{ADDRESS}});

    // Parameters are named by identifier or by DD name, and a choose value by its option name.
    const auto plan = planWrites(session, {"TAG=PUMP-2 in", "Density Unit=g/cm3", "GAIN=7.25"}, false);
    const auto report = writeParameters(session, plan);
    EXPECT_TRUE(report.complete());
    EXPECT_EQ(device->value("TAG"), ParamValue{std::string("PUMP-2 in\0\0\0", 12)});
    // The option "g/cm3" is stored as its Value, 1.
    EXPECT_EQ(device->value("UNIT"), ParamValue{std::int64_t{1}});
    EXPECT_EQ(device->value("GAIN"), ParamValue{7.25});

    // The file holds what the sensor means, so backups of two sensors in
    // different orders holding the same values do not differ.
    const Backup b = backupSensor(session, "test");
    EXPECT_EQ(b.format, BACKUP_FORMAT);
    // Rendering and parsing must give back the same values; sameValue is used rather than ==.
    const Backup again = parseBackup(renderBackup(b));
    for (std::size_t i = 0; i < b.parameters.size(); ++i) {
        SCOPED_TRACE(b.parameters[i].identifier);
        EXPECT_TRUE(sameValue(again.parameters[i].value, b.parameters[i].value));
    }
    // The indexes follow the DD's order: SERIAL 0, TAG 1, GAIN 2, COUNT 3, UNIT 4.
    EXPECT_EQ(b.parameters[4].value, ParamValue{std::int64_t{1}});  // UNIT
    EXPECT_EQ(b.parameters[1].value, ParamValue{std::string("PUMP-2 in\0\0\0", 12)});
    // A backup checked against the sensor straight after it was taken shows no differences.
    EXPECT_TRUE(compareWithSensor(session, checkBackup(session, b, {}), {}).empty());
}

// The access level is a one-register number like any other: a sensor that
// swaps its registers confirms the level it entered.
TEST_P(ByteOrderTest, AnAccessLevelEnteredIsConfirmedInEveryOrder) {
    Session session = openSession(*sensor);
    // The level is confirmed only when the access-level register read back says Service, whatever
    // the word order.
    auto result = enterAccessLevel(session, AccessLevel::Service, {}, 4711);
    EXPECT_EQ(result.kind, AccessResult::Kind::Confirmed) << result.detail;
    EXPECT_NE(result.detail.find("reads Service"), std::string::npos) << result.detail;
    result = enterAccessLevel(session, AccessLevel::Service, {}, 1234);
    EXPECT_EQ(result.kind, AccessResult::Kind::Refused) << result.detail;
    // A wrong code is refused, and the detail must not echo the code entered.
    EXPECT_EQ(result.detail.find("1234"), std::string::npos) << result.detail;
}

// Five (numeric, string) pairs, three of them with the two orders differing.
INSTANTIATE_TEST_SUITE_P(EveryOrder, ByteOrderTest,
                         ::testing::Values(std::make_pair(3, 3), std::make_pair(1, 2), std::make_pair(2, 1),
                                           std::make_pair(0, 0), std::make_pair(3, 2)));

TEST_F(OperationsTest, AValueThatCannotBeReadWholeIsAFailureNeverAShorterValue) {
    Session session = checkedSession();
    // Two replies lost while the tag is read: there is no shorter retry
    // whose answer could pass for the tag.
    int lost = 0;
    journal->loseReplyTo = [&](const std::vector<std::uint8_t>& frame) {
        // Replies are dropped for the first two function-3 requests at register 300, the tag; the
        // post-increment lets every later one through.
        return isRequestFor(frame, 3, 300) && lost++ < 2;
    };
    // A backup does not carry on past a value it could not read; the whole backup throws.
    EXPECT_THROW(backupSensor(session, "test"), Modbus::LinkError);
    const auto readings = readParameters(session, {"TAG"});
    ASSERT_EQ(readings.size(), 1u);
    // readParameters instead reports the failure per reading: no value, and an error.
    EXPECT_FALSE(readings[0].value);
    EXPECT_NE(readings[0].error.find("no reply"), std::string::npos) << readings[0].error;
    // Every read of the tag asked for all of its six registers.
    for (const auto& f : journal->frames)
        if (isRequestFor(f, 3, 300)) {
            // f[5] is the low byte of the register count; 11 bytes of tag round up to 6 registers,
            // or 12 bytes.
            EXPECT_EQ(f[5], 6) << "a read of the tag asked for " << int(f[5]);
        }
}

TEST_F(OperationsTest, AWriteWhoseReplyWasLostIsSettledByReadingItBack) {
    Session session = checkedSession();
    // Function 16 at register 300: the device applies the write, but its reply is dropped.
    journal->loseReplyTo = [](const std::vector<std::uint8_t>& frame) { return isRequestFor(frame, 16, 300); };
    // The sensor took the text; only the acknowledgement was lost.
    auto report = writeParameters(session, planWrites(session, {"TAG=NEW"}, false));
    ASSERT_EQ(report.results.size(), 1u);
    // The read-back showed the new text, so the write counts as Written though no acknowledgement
    // came.
    EXPECT_EQ(report.results[0].outcome, Outcome::Written) << report.results[0].reason;
    EXPECT_TRUE(report.results[0].holds());
    EXPECT_EQ(device->value("TAG"), ParamValue{std::string("NEW\0\0\0\0\0\0\0\0\0", 12)});

    // Lost, and the sensor silent afterwards: nobody knows.
    journal->afterWrite = [&](const std::vector<std::uint8_t>& frame) {
        // The device has applied the write by this point, and silencing it makes the read-back go
        // unanswered as well.
        if (isRequestFor(frame, 16, 300)) device->setSilent(true);
    };
    report = writeParameters(session, planWrites(session, {"TAG=NEWER"}, false));
    device->setSilent(false);
    ASSERT_EQ(report.results.size(), 1u);
    // With neither acknowledgement nor read-back the outcome is Unknown, although the device does
    // hold NEWER.
    EXPECT_EQ(report.results[0].outcome, Outcome::Unknown) << report.results[0].reason;
    EXPECT_EQ(device->value("TAG"), ParamValue{std::string("NEWER\0\0\0\0\0\0\0", 12)});
    // Exactly one write request left for each.
    EXPECT_EQ(journal->framesWithFunction(16).size(), 2u);
}

TEST_F(OperationsTest, ARequestThatNeverLeftIsNotWrittenAndOneThatLeftIsUnknown) {
    Session session = checkedSession();
    const Backup b = backupSensor(session, "test");
    device->setValue("GAIN", 4.0);
    // GAIN was changed after the backup, so the plan holds one write.
    const auto plan = planRestore(session, checkBackup(session, b, {false, true}), {});
    ASSERT_EQ(plan.writes.size(), 1u);
    // The port cannot be opened: the restore's write never left.
    Modbus::closeAllConnections();
    const std::string port = sensor->Comport;
    sensor->Comport = "NO-SUCH-PORT-FOR-THIS-TEST";
    auto report = runRestore(session, plan);
    ASSERT_EQ(report.results.size(), 1u);
    // The failure came before anything was sent, so the sensor is known to have kept its value:
    // NotWritten.
    EXPECT_EQ(report.results[0].outcome, Outcome::NotWritten) << report.results[0].reason;
    // It left, and nothing came back, not even to the read-back.
    sensor->Comport = port;
    // With the real port back, the request goes out but neither its reply nor the read-back
    // returns.
    device->setSilent(true);
    report = runRestore(session, plan);
    device->setSilent(false);
    ASSERT_EQ(report.results.size(), 1u);
    EXPECT_EQ(report.results[0].outcome, Outcome::Unknown) << report.results[0].reason;
}

TEST_F(OperationsTest, NoFiniteNumberIsEverPlannedForAFloat) {
    Session session = checkedSession();
    Backup b = backupSensor(session, "test");
    // NaN is refused even though GAIN has a range it could be checked against.
    b.parameters[2].value = std::numeric_limits<double>::quiet_NaN();  // GAIN, Min 0 Max 10
    // "Float0 Reference" has no Min or Max, so no range applies to it; infinity must be refused
    // anyway.
    b.parameters[8].value = std::numeric_limits<double>::infinity();   // Float0 Reference, no range
    b.parameters[3].value = std::int64_t{5};                           // COUNT: a real difference
    const auto plan = planRestore(session, checkBackup(session, b, {false, true}), {});
    std::vector<std::string> writes, unwritable;
    for (const auto& w : plan.writes) writes.push_back(w.param->identifier);
    for (const auto& d : plan.unwritable) unwritable.push_back(d.param->identifier);
    EXPECT_EQ(writes, (std::vector<std::string>{"COUNT"}));
    // "Float0" in this list is the identifier of "Float0 Reference".
    EXPECT_EQ(unwritable, (std::vector<std::string>{"GAIN", "Float0"}));
    const auto report = runRestore(session, plan);
    EXPECT_TRUE(report.complete());
    // One function-16 frame, so only COUNT went out.
    EXPECT_EQ(journal->framesWithFunction(16).size(), 1u);
    // GAIN keeps the 2.5 set in SetUp.
    EXPECT_EQ(device->value("GAIN"), ParamValue{2.5});
    // And the one check every value passes says why.
    const auto& gain = param(session, "GAIN");
    const auto r = refusal(gain, std::numeric_limits<double>::quiet_NaN(), "nan");
    ASSERT_TRUE(r);
    // A refusal of NaN cannot be forced.
    EXPECT_FALSE(r->forceable);
}

TEST_F(OperationsTest, ANameThatIsAlsoAnotherParametersIdentifierIsRefusedWithBothNamed) {
    Session session = openSession(*sensor);
    try {
        // "Float0" is both the name of MB_NATT_FLOAT0 and the identifier of another parameter, so
        // the lookup must refuse rather than pick one.
        findParameter(session.params, "Float0");
        FAIL() << "Float0 names two parameters";
    } catch (const AmbiguousName& e) {
        const std::string what = e.what();
        // The message lists each match as its identifier followed by its quoted name.
        EXPECT_NE(what.find("Float0 (\"Float0 Reference\")"), std::string::npos) << what;
        EXPECT_NE(what.find("MB_NATT_FLOAT0 (\"Float0\")"), std::string::npos) << what;
    }
    // planWrites passes the ambiguity on instead of choosing.
    EXPECT_THROW(planWrites(session, {"Float0=2"}, false), AmbiguousName);
    // Each stays reachable by what it alone is called.
    EXPECT_EQ(findParameter(session.params, "Float0 Reference")->identifier, "Float0");
    EXPECT_EQ(findParameter(session.params, "MB_NATT_FLOAT0")->identifier, "MB_NATT_FLOAT0");
    // "Gain" is a name no other parameter has, so it resolves; an unknown name gives nullptr.
    EXPECT_EQ(findParameter(session.params, "Gain")->identifier, "GAIN");
    EXPECT_EQ(findParameter(session.params, "nothing"), nullptr);

    std::vector<DDParameter> twins(2);
    twins[0].identifier = "A";
    twins[1].identifier = "B";
    twins[0].name = twins[1].name = "Level";
    // Two parameters sharing a name make the name ambiguous, while their identifiers still
    // resolve.
    EXPECT_THROW(findParameter(twins, "Level"), AmbiguousName);
    EXPECT_EQ(findParameter(twins, "B"), &twins[1]);
}

TEST_F(OperationsTest, TheByteOrderIsLeftOutOfARestoreAndWhenAskedForWrittenAfterTheValues) {
    Session session = checkedSession();
    const Backup b = backupSensor(session, "test");
    // Byte order, GAIN and the Modbus address are changed on the device after the backup.
    device->setValue("MB_CFG_BYTEORDER", std::int64_t{0});
    device->setValue("GAIN", 4.0);
    device->setValue("MB_CFG_MODBUSADDRESS", std::int64_t{30});
    const Backup checked = checkBackup(session, b, {false, true});

    const auto plain = planRestore(session, checked, {});
    // By default only GAIN is planned; byte order and Modbus address go to leftOut, in DD order.
    ASSERT_EQ(plain.writes.size(), 1u);
    EXPECT_EQ(plain.writes[0].param->identifier, "GAIN");
    std::vector<std::string> leftOut;
    for (const auto& d : plain.leftOut) leftOut.push_back(d.param->identifier);
    EXPECT_EQ(leftOut, (std::vector<std::string>{"MB_CFG_BYTEORDER", "MB_CFG_MODBUSADDRESS"}));

    const auto all = planRestore(session, checked, {true});
    std::vector<std::string> order;
    for (const auto& w : all.writes) order.push_back(w.param->identifier);
    // With the option set they are planned too, after the ordinary values, byte order before the
    // address.
    EXPECT_EQ(order, (std::vector<std::string>{"GAIN", "MB_CFG_BYTEORDER", "MB_CFG_MODBUSADDRESS"}));
}
