// CreateBackup, ReviewSensorValues and LoadBackup against the virtual sensor.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "SensorTestSupport.h"
#include "dd/XMLReadDD.h"
#include "link/Errors.h"
#include "sim/ExampleDDs.h"

using sensortest::SensorFixture;

namespace {

// Positions: 0 serial (read-only), 1 tag, 2 reference float (no WriteLevel:
// writable), 3 raw data, 4 density (read-only process value), 5 parity.
const char* const BACKUP_DD = R"(<DDEngine>
  <DDEngineParameter Name="Serial Number" Type="string">
    <ModbusOptions QuarnName="MB_INFO_SERIALNUMBER" Address="101"/>
    <Properties Length="14" Size="14" WriteLevel="false"/>
  </DDEngineParameter>
  <DDEngineParameter Name="Device Tag" Type="string">
    <ModbusOptions QuarnName="MB_CFG_DEVICETAG" Address="300"/>
    <Properties Length="8" Size="8" WriteLevel="Service"/>
  </DDEngineParameter>
  <DDEngineParameter Name="Float0" Type="float">
    <ModbusOptions QuarnName="MB_NATT_FLOAT0" Address="400"/>
    <Properties Min="0.12" Max="0.14"/>
  </DDEngineParameter>
  <DDEngineParameter Name="Module Hardware ID" Type="rawdata">
    <ModbusOptions QuarnName="MB_NATT_ModuleHardwareID" Address="610"/>
    <Properties Length="8" Size="8" WriteLevel="Service"/>
  </DDEngineParameter>
  <DDEngineParameter Name="Density" Type="float">
    <ModbusOptions QuarnName="MB_PROC_DENSITY" Address="700"/>
    <Properties Min="0" Max="2000" WriteLevel="false"/>
  </DDEngineParameter>
  <DDEngineParameter Name="Parity" Type="uint16">
    <ModbusOptions QuarnName="MB_CFG_PARITY" Address="202"/>
    <Properties WriteLevel="Service"/>
  </DDEngineParameter>
</DDEngine>)";

// The tag as the sensor holds it: NUL-padded to its 8 characters.
std::string padded(const char* tag) {
    std::string text(tag);
    // Appends NULs up to 8 characters: "TANK-01" has 7, so one NUL is added; a longer tag would be
    // cut to 8.
    text.resize(8, '\0');
    return text;
}

// Loads BACKUP_DD and gives each parameter but the serial number a known value, so a backup holds
// six values in DD order. The serial number keeps what the default sensor settings give it.
class BackupFixture : public SensorFixture {
protected:
    void SetUp() override {
        SensorFixture::SetUp();
        useDD(BACKUP_DD);
        device->setValue("MB_CFG_DEVICETAG", std::string("TANK-01"));
        // Lies within Min 0.12 and Max 0.14. Held as a single-precision float, it reads back as
        // 0.12999999523162842, the figure the review lines print.
        device->setValue("MB_NATT_FLOAT0", 0.13);
        device->setValue("MB_NATT_ModuleHardwareID", std::vector<std::uint16_t>{1, 2, 3, 4});
        // 998.25 is exact in single precision, so it prints unchanged.
        device->setValue("MB_PROC_DENSITY", 998.25);
        device->setValue("MB_CFG_PARITY", std::int64_t{1});
    }

    // A change on the sensor for every parameter but the serial number.
    void changeSensor() {
        // Every value differs from SetUp's. 0.125 and 1000.5 are exact in single precision, and
        // the raw data differs only in its third word.
        device->setValue("MB_CFG_DEVICETAG", std::string("TANK-02"));
        device->setValue("MB_NATT_FLOAT0", 0.125);
        device->setValue("MB_NATT_ModuleHardwareID", std::vector<std::uint16_t>{1, 2, 9, 4});
        device->setValue("MB_PROC_DENSITY", 1000.5);
        device->setValue("MB_CFG_PARITY", std::int64_t{3});
    }
};

}  // namespace

// The KRV example DD gets one read request (function 3) per identifier, and StartingValue matches
// getAllQuarnname position for position.
TEST_F(SensorFixture, ABackupHoldsOneValuePerIdentifierInDDOrder) {
    useDD(*Sim::exampleDD("ModbusEngine.KRV-D1_V2.03.00.xml"));
    LogCapture log;
    sensor->CreateBackup();
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"Creating a Backup of the sensor, please wait",
                                                     "Backup successfully created"}));

    // Sets the process-wide DD location; the fixture's ProcessStateGuard puts the current DD back
    // after the test.
    XMLReadDD::setDDlocation(sensor->DDLocation);
    const auto identifiers = XMLReadDD::getAllQuarnname();
    ASSERT_GT(identifiers.size(), 30u);
    ASSERT_EQ(sensor->StartingValue.size(), identifiers.size());
    for (std::size_t i = 0; i < identifiers.size(); ++i) {
        SCOPED_TRACE(*identifiers[i]);
        EXPECT_TRUE(sameValue(sensor->StartingValue[i], device->value(*identifiers[i])));
    }
    EXPECT_EQ(reads(), identifiers.size());
}

// CreateBackup catches the failure and logs "Backup failed". The leftover entry is gone, and the
// two values read before the failure stay, in DD order.
TEST_F(BackupFixture, ABackupThatFailsKeepsTheValuesReadBeforeTheFailure) {
    sensor->StartingValue = {ParamValue{std::string("left over from an earlier backup")}};
    // The sensor stops answering after the second read: the third identifier fails.
    journal->afterWrite = [this](const std::vector<std::uint8_t>&) {
        // Runs after each frame. Once the second read frame has been handled the sensor goes
        // silent, so that read still gets its reply and the third read, the float at 400, times
        // out.
        if (journal->framesWithFunction(3).size() == 2) device->setSilent(true);
    };
    LogCapture log;
    sensor->CreateBackup();  // must not throw
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"Creating a Backup of the sensor, please wait", "Backup failed"}));
    ASSERT_EQ(sensor->StartingValue.size(), 2u);
    EXPECT_EQ(toText(sensor->StartingValue[0]), "VS000000000001");
    EXPECT_EQ(toText(sensor->StartingValue[1]), padded("TANK-01"));
}

TEST_F(BackupFixture, ABackupOfAnUnreadableDDLogsBackupFailed) {
    // No DD file exists at this path, so nothing is read and StartingValue stays empty.
    sensor->DDLocation = folder_.path("missing.xml");
    LogCapture log;
    sensor->CreateBackup();
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"Creating a Backup of the sensor, please wait", "Backup failed"}));
    EXPECT_TRUE(sensor->StartingValue.empty());
}

// Nothing has changed since the backup, so with or without write levels the review logs its
// heading alone.
TEST_F(BackupFixture, ReviewRightAfterABackupLogsOnlyItsHeading) {
    sensor->CreateBackup();
    for (bool useWriteLevel : {false, true}) {
        LogCapture log;
        sensor->ReviewSensorValues(useWriteLevel);
        EXPECT_EQ(log.lines(), std::vector<std::string>{"Changed parameter in reference to the Backup:"});
    }
}

TEST_F(BackupFixture, ReviewListsEveryChangeInDDOrder) {
    sensor->CreateBackup();
    changeSensor();
    // Zeroed after the backup so that reads() counts only the review's requests.
    device->resetCounters();

    LogCapture log;
    sensor->ReviewSensorValues();
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "Changed parameter in reference to the Backup:",
                               "Value from MB_CFG_DEVICETAG changed from: " + padded("TANK-01") + " to: " + padded("TANK-02"),
                               "Value from MB_NATT_FLOAT0 changed from: 0.12999999523162842 to: 0.125",
                               "Value from MB_NATT_ModuleHardwareID changed from: [1, 2, 3, 4] to: [1, 2, 9, 4]",
                               "Value from MB_PROC_DENSITY changed from: 998.25 to: 1000.5",
                               "Value from MB_CFG_PARITY changed from: 1 to: 3",
                           }));
    // Six reads: without write levels every parameter is read, including the unchanged serial
    // number, though only changed values get a line.
    EXPECT_EQ(reads(), 6u);
}

// NaN is unequal to every value, itself included, yet the review logs no line and the restore
// writes nothing, so a NaN float is passed over in both.
TEST_F(BackupFixture, AFloatThatHoldsNaNIsNeitherReportedNorRestored) {
    device->setValue("MB_NATT_FLOAT0", std::numeric_limits<double>::quiet_NaN());
    sensor->CreateBackup();
    LogCapture log;
    sensor->ReviewSensorValues();
    sensor->LoadBackup();
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"Changed parameter in reference to the Backup:",
                                                     "Loaded Backup to sensor"}));
    EXPECT_EQ(writes(), 0u);
}

TEST_F(BackupFixture, ReviewWithWriteLevelsNeverReadsAReadOnlyParameter) {
    sensor->CreateBackup();
    changeSensor();
    device->resetCounters();

    LogCapture log;
    // With write levels, the parameters whose WriteLevel is "false" (serial number, density) are
    // skipped without a read. That gives 4 reads, and a heading plus tag, float, raw data and
    // parity lines, which puts the float at index 2.
    sensor->ReviewSensorValues(true);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Changed parameter in reference to the Backup:");
    // The reference float has no WriteLevel and is compared.
    EXPECT_EQ(lines[2], "Value from MB_NATT_FLOAT0 changed from: 0.12999999523162842 to: 0.125");
    for (const auto& l : lines) EXPECT_EQ(l.find("MB_PROC_DENSITY"), std::string::npos) << l;
    EXPECT_EQ(reads(), 4u) << "serial number and density are not read";
}

TEST_F(BackupFixture, ASecondBackupReplacesTheFirst) {
    sensor->CreateBackup();
    changeSensor();
    sensor->CreateBackup();
    // Six, not twelve: StartingValue is rebuilt. The review then compares against the changed
    // values and finds nothing.
    EXPECT_EQ(sensor->StartingValue.size(), 6u);

    LogCapture log;
    sensor->ReviewSensorValues();
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Changed parameter in reference to the Backup:"});
}

TEST_F(BackupFixture, ReviewAndRestoreWithoutABackupFailAfterWhatTheyAlreadyLogged) {
    // Each reads the first parameter it compares and then finds no backup value for it.
    {
        LogCapture log;
        // StartingValue is empty: the review logs its heading, reads the serial number (1 read)
        // and throws when it looks up the backup value.
        EXPECT_THROW(sensor->ReviewSensorValues(), std::out_of_range);
        EXPECT_EQ(log.lines(), std::vector<std::string>{"Changed parameter in reference to the Backup:"});
        EXPECT_EQ(reads(), 1u);
    }
    {
        LogCapture log;
        // LoadBackup skips the read-only serial number and reads the tag, which makes reads() 2
        // since it is not reset. It then throws before its only log line, which comes at the end.
        EXPECT_THROW(sensor->LoadBackup(), std::out_of_range);
        EXPECT_TRUE(log.lines().empty());
        EXPECT_EQ(reads(), 2u) << "the read-only serial number is skipped, the tag is read";
    }
    EXPECT_EQ(writes(), 0u);
}

// The read comes before the lookup of the backup value, so with a silent sensor it is the
// TimeoutError, not out_of_range, that reaches the caller.
TEST_F(BackupFixture, WithoutABackupAFailedReadIsWhatReachesTheCaller) {
    device->setSilent(true);
    EXPECT_THROW(sensor->ReviewSensorValues(), Modbus::TimeoutError);
    EXPECT_THROW(sensor->LoadBackup(), Modbus::TimeoutError);
}

TEST_F(BackupFixture, ReviewPassesOnAFailedRead) {
    sensor->CreateBackup();
    device->setSilent(true);
    LogCapture log;
    // The review does not catch a failed read; its heading was logged before the first read.
    EXPECT_THROW(sensor->ReviewSensorValues(), Modbus::TimeoutError);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Changed parameter in reference to the Backup:"});
}

// Every value matches the backup, so LoadBackup writes nothing and logs only its final line.
TEST_F(BackupFixture, RestoreWhenNothingDiffersWritesNothing) {
    sensor->CreateBackup();
    LogCapture log;
    sensor->LoadBackup();
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Loaded Backup to sensor"});
    EXPECT_EQ(writes(), 0u);
}

TEST_F(BackupFixture, RestoreWritesBackWhatDiffersRawDataIncludedAndLeavesReadOnlyParameters) {
    sensor->CreateBackup();
    // Copied before changeSensor so the sensor's values can be compared with it after the restore.
    const auto backup = sensor->StartingValue;
    changeSensor();

    LogCapture log;
    sensor->LoadBackup();
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Loaded Backup to sensor"});
    // Tag, float, raw data and parity differ and are writable. Serial number and density have
    // WriteLevel "false", so density keeps 1000.5.
    EXPECT_EQ(writes(), 4u) << "tag, float, raw data and parity, once each";
    EXPECT_TRUE(sameValue(device->value("MB_CFG_DEVICETAG"), backup[1]));
    EXPECT_TRUE(sameValue(device->value("MB_NATT_FLOAT0"), backup[2]));
    EXPECT_TRUE(sameValue(device->value("MB_NATT_ModuleHardwareID"), backup[3]));
    EXPECT_TRUE(sameValue(device->value("MB_CFG_PARITY"), backup[5]));
    EXPECT_EQ(device->value("MB_PROC_DENSITY"), ParamValue{1000.5});

    log.clear();
    // With write levels the read-only density, though still different, is not compared, so the
    // review finds nothing.
    sensor->ReviewSensorValues(true);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Changed parameter in reference to the Backup:"});
}

TEST_F(BackupFixture, RestoreWritesAParameterThatDoesNotTakeTheValueAtMostTwice) {
    sensor->CreateBackup();
    changeSensor();
    // The sensor acknowledges writes to the reference float but keeps 0.125,
    // as a device does for a parameter locked at the current access level.
    journal->afterWrite = [this](const std::vector<std::uint8_t>& frame) {
        // Bytes 2 and 3 of a function-16 frame hold the register address, high byte first: 0x01
        // 0x90 gives 400. The size check makes sure both bytes are there.
        if (frame.size() > 3 && frame[1] == 16 && (frame[2] << 8 | frame[3]) == 400)
            device->setValue("MB_NATT_FLOAT0", 0.125);
    };

    LogCapture log;
    sensor->LoadBackup();
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Loaded Backup to sensor"});
    std::size_t floatWrites = 0;
    for (const auto& f : journal->framesWithFunction(16)) floatWrites += (f[2] << 8 | f[3]) == 400;
    // The float is written once in the first pass and once more because it still differs. That
    // makes 3 other writes plus 2 float writes, 5 in all, and the restore still logs success.
    EXPECT_EQ(floatWrites, 2u);
    EXPECT_EQ(writes(), 5u) << "the other three parameters are written in the first pass only";
}

TEST_F(BackupFixture, RestorePassesOnTheFirstFailureWithoutItsFinalLine) {
    sensor->CreateBackup();
    changeSensor();
    // Writes of the tag fail: the sensor stops answering after it.
    journal->afterWrite = [this](const std::vector<std::uint8_t>& frame) {
        // Silences the sensor after the first write frame, the tag's. Its reply is lost, so
        // LoadBackup throws TimeoutError before logging anything.
        if (frame[1] == 16) device->setSilent(true);
    };
    LogCapture log;
    EXPECT_THROW(sensor->LoadBackup(), Modbus::TimeoutError);
    EXPECT_TRUE(log.lines().empty());
    // The tag was written (the sensor took it before falling silent) and stays written.
    EXPECT_EQ(toText(device->value("MB_CFG_DEVICETAG")), padded("TANK-01"));
}

TEST_F(SensorFixture, RestoreRefusesAWriteLevelListThatDoesNotCoverEveryIdentifier) {
    // The second parameter has no Properties element, so the write levels do
    // not line up with the identifiers.
    useDD(R"(<DDEngine>
      <DDEngineParameter Name="A" Type="uint16">
        <ModbusOptions QuarnName="MB_A" Address="300"/><Properties WriteLevel="Service"/>
      </DDEngineParameter>
      <DDEngineParameter Name="B" Type="uint16">
        <ModbusOptions QuarnName="MB_B" Address="301"/>
      </DDEngineParameter>
    </DDEngine>)");
    // Two values, one per identifier, so the backup itself is complete. The single write level for
    // two identifiers is what makes both calls throw out_of_range.
    sensor->StartingValue = {ParamValue{std::int64_t{0}}, ParamValue{std::int64_t{0}}};
    EXPECT_THROW(sensor->LoadBackup(), std::out_of_range);
    EXPECT_THROW(sensor->ReviewSensorValues(true), std::out_of_range);
}
