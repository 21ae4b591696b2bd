// ReadMB, WriteMB and Connect against the virtual sensor: what each call
// costs in transactions, and which failure reaches the caller.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "LogCapture.h"
#include "SensorTestSupport.h"
#include "dd/XMLReadDD.h"
#include "link/Errors.h"
#include "sim/ExampleDDs.h"

using sensortest::SensorFixture;

namespace {

// One parameter per fallback path of ReadMB/WriteMB.
const char* const ACCESS_DD = R"(<DDEngine>
  <DDEngineParameter Name="Serial Number" Type="string">
    <ModbusOptions QuarnName="MB_INFO_SERIALNUMBER" Address="101"/>
    <Properties Length="14" Size="14" WriteLevel="false"/>
  </DDEngineParameter>
  <DDEngineParameter Name="Device Tag" Type="string">
    <ModbusOptions QuarnName="MB_CFG_DEVICETAG" Address="300"/>
    <Properties Length="8"/>
  </DDEngineParameter>
  <DDEngineParameter Name="User Text" Type="string">
    <ModbusOptions QuarnName="MB_CONC_USERCONCTEXT" Address="330"/>
    <Properties Size="6" Length="10"/>
  </DDEngineParameter>
  <DDEngineParameter Name="Short Tag" Type="string">
    <ModbusOptions QuarnName="MB_CFG_SHORTTAG" Address="310"/>
    <Properties/>
  </DDEngineParameter>
  <DDEngineParameter Name="Reference Float" Type="float">
    <ModbusOptions QuarnName="MB_NATT_FLOAT0" Address="400"/>
    <Properties Min="0.12" Max="0.14" Length="4" Size="4"/>
  </DDEngineParameter>
  <DDEngineParameter Name="Float0" Type="float">
    <ModbusOptions QuarnName="Float0" Address="402"/>
    <Properties Min="0.12" Max="0.14" Length="4" Size="4"/>
  </DDEngineParameter>
  <DDEngineParameter Name="Float1" Type="float">
    <ModbusOptions QuarnName="MB_NATT_FLOAT1" Address="404"/>
    <Properties Min="0" Max="10"/>
  </DDEngineParameter>
  <DDEngineParameter Name="Parity" Type="uint16">
    <ModbusOptions QuarnName="MB_CFG_PARITY" Address="202"/>
    <Properties/>
  </DDEngineParameter>
  <DDEngineParameter Name="Untyped" >
    <ModbusOptions QuarnName="MB_NATT_INT0" Address="410"/>
    <Properties/>
  </DDEngineParameter>
  <DDEngineParameter Name="Blank Address" Type="uint16">
    <ModbusOptions QuarnName="MB_BLANK_ADDRESS" Address="500 "/>
    <Properties/>
  </DDEngineParameter>
  <DDEngineParameter Name="Fraction Address" Type="uint16">
    <ModbusOptions QuarnName="MB_FRACTION_ADDRESS" Address="1.0"/>
    <Properties/>
  </DDEngineParameter>
  <DDEngineParameter Name="Spaced Size" Type="string">
    <ModbusOptions QuarnName="MB_SPACED_SIZE" Address="320"/>
    <Properties Size="12 " Length="6"/>
  </DDEngineParameter>
  <DDEngineParameter Name="Float2" Type="float">
    <ModbusOptions QuarnName="MB_NATT_FLOAT2" Address="406"/>
    <Properties Min="0" Max="10"/>
  </DDEngineParameter>
  <DDEngineParameter Name="MB_NATT_FLOAT2" Type="uint16">
    <ModbusOptions QuarnName="MB_FLOAT2_TWIN"/>
    <Properties/>
  </DDEngineParameter>
</DDEngine>)";

}  // namespace

// Each row: what ReadMB of the argument costs in function-code-3 requests
// and what it returns or throws.
struct ReadCase {
    // Test name shown by gtest through PrintTo and the name generator below, so it must be unique
    // within the suite and made only of letters, digits and underscores.
    const char* label;
    const char* argument;
    // When true, the virtual device answers no request, so every attempt ends in a timeout and the
    // request count shows how many fallbacks ReadMB walked through before giving up.
    bool silent;
    // Number of function-code-3 transactions that reads() must report after the call, whether the
    // call returned or threw; 0 means the argument was refused before any frame reached the line.
    std::uint64_t requests;
    // Expected value as text, or the failure kind.
    std::optional<std::string> value;
    // Defaults to None so that rows which succeed can leave it out; a row that names a failure
    // kind leaves value empty, since no value comes back.
    enum class Failure { None, Timeout, InvalidArgument } failure = Failure::None;
};

// Prints only the label, so a failing row is named in the output instead of being dumped byte by
// byte.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.label; }

// gtest builds a fresh fixture for each ReadCase row, so device values, silence and the request
// journal never carry over from one row to the next.
class ReadMBFallbacks : public SensorFixture, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadMBFallbacks, CostsExactlyTheAttemptsItNeeds) {
    const ReadCase& c = GetParam();
    useDD(ACCESS_DD);
    // The device is seeded before it is silenced, so rows that succeed have known text to compare
    // against; MB_NATT_INT0 is not seeded, and the AbsentTypeIsOneRegister row expects it to read
    // back as 0.
    device->setValue("MB_CFG_DEVICETAG", std::string("TAG-1234"));
    device->setValue("MB_CFG_SHORTTAG", std::string("ab"));
    device->setValue("MB_CONC_USERCONCTEXT", std::string("ABCDEFGHIJ"));
    device->setValue("MB_CFG_PARITY", std::int64_t{3});
    device->setValue("MB_SPACED_SIZE", std::string("SIXCHR"));
    // Silence is set last and applies to every request from here on, including each fallback
    // attempt inside the single ReadMB call.
    device->setSilent(c.silent);

    if (c.failure == ReadCase::Failure::None) {
        const ParamValue v = sensor->ReadMB(c.argument);
        // A row that succeeds must carry a value; ASSERT ends the test here rather than
        // dereferencing an empty optional on the next line.
        ASSERT_TRUE(c.value);
        EXPECT_EQ(toText(v), *c.value);
    } else if (c.failure == ReadCase::Failure::Timeout) {
        EXPECT_THROW(sensor->ReadMB(c.argument), Modbus::TimeoutError);
    } else {
        EXPECT_THROW(sensor->ReadMB(c.argument), std::invalid_argument);
    }
    // Checked on every path, so a row that throws also proves how many attempts were made before
    // its failure reached the caller.
    EXPECT_EQ(reads(), c.requests);
}

// Rows trace the lookup order: by identifier with Size (in registers, half the bytes), then
// Length, then a count of one; then, for reads only, a second run by Name. Float0 is both an
// identifier and a Name, so a silent device sees three attempts in each run, six in all. The
// addresses "500 " and "1.0" are not whole numbers and are refused before any request, and the
// Size "12 " falls through to Length 6.
INSTANTIATE_TEST_SUITE_P(
    Sensor, ReadMBFallbacks,
    ::testing::Values(
        ReadCase{"IdentifierWithSize", "MB_INFO_SERIALNUMBER", false, 1, "VS000000000001"},
        ReadCase{"SizeComesBeforeLength", "MB_CONC_USERCONCTEXT", false, 1, "ABCDEF"},
        ReadCase{"StringWithoutSizeIsReadWithLength", "MB_CFG_DEVICETAG", false, 1, "TAG-1234"},
        ReadCase{"StringWithoutSizeOrLengthIsReadWithCountOne", "MB_CFG_SHORTTAG", false, 1, "ab"},
        ReadCase{"SizeThatIsNoWholeNumberFallsToLength", "MB_SPACED_SIZE", false, 1, "SIXCHR"},
        ReadCase{"NameOnlyIsReadInTheSecondRun", "Parity", false, 1, "3"},
        ReadCase{"AbsentTypeIsOneRegister", "MB_NATT_INT0", false, 1, "0"},
        ReadCase{"UnknownArgumentCostsNothing", "MB_NOT_IN_THIS_DD", false, 0, std::nullopt,
                 ReadCase::Failure::InvalidArgument},
        ReadCase{"AddressWithBlankCostsNothing", "MB_BLANK_ADDRESS", false, 0, std::nullopt,
                 ReadCase::Failure::InvalidArgument},
        ReadCase{"FractionalAddressCostsNothing", "MB_FRACTION_ADDRESS", false, 0, std::nullopt,
                 ReadCase::Failure::InvalidArgument},
        ReadCase{"SilentFloatIsAskedThreeTimes", "MB_NATT_FLOAT0", true, 3, std::nullopt,
                 ReadCase::Failure::Timeout},
        ReadCase{"SilentFloatWithoutSizeOrLengthIsAskedOnce", "MB_NATT_FLOAT1", true, 1, std::nullopt,
                 ReadCase::Failure::Timeout},
        ReadCase{"SilentStringIsAskedWithSizeLengthAndOne", "MB_INFO_SERIALNUMBER", true, 3, std::nullopt,
                 ReadCase::Failure::Timeout},
        ReadCase{"SilentIdentifierThatIsAlsoANameIsAskedSixTimes", "Float0", true, 6, std::nullopt,
                 ReadCase::Failure::Timeout},
        // The by-name run finds a parameter of that Name without an address:
        // its own failure is the last attempt's, not the first run's timeout.
        ReadCase{"SilentIdentifierWhoseNameTwinHasNoAddress", "MB_NATT_FLOAT2", true, 1, std::nullopt,
                 ReadCase::Failure::InvalidArgument}),
    [](const ::testing::TestParamInfo<ReadCase>& p) { return std::string(p.param.label); });

// Reads the quantity field out of each journaled request, so the test pins the order of the
// fallbacks and not only how many there were.
TEST_F(SensorFixture, ASilentStringIsAskedWithSizeThenLengthThenOneRegister) {
    useDD(ACCESS_DD);
    device->setSilent(true);
    EXPECT_THROW(sensor->ReadMB("MB_CONC_USERCONCTEXT"), Modbus::TimeoutError);

    // Quantity field of each read request: Size 6 asks for 3 registers,
    // Length 10 for 5, count 1 for one.
    std::vector<int> quantities;
    // In a Modbus RTU read request, byte 0 is the unit address, byte 1 the function and bytes 2
    // and 3 the start register, so bytes 4 and 5 are the big-endian quantity; the bytes 0x00 0x03
    // give 3. at() throws if a frame is shorter than that.
    for (const auto& f : journal->framesWithFunction(3)) quantities.push_back(f.at(4) << 8 | f.at(5));
    EXPECT_EQ(quantities, (std::vector<int>{3, 5, 1}));
}

TEST_F(SensorFixture, ReadMBWithAnUnreadableDDFailsWithTheDDErrorAndNoTransaction) {
    // DDLocation points at a file that does not exist, so both calls fail with the DD loader's
    // error; the empty journal shows the DD is read before the link is touched.
    sensor->DDLocation = folder_.path("missing.xml");
    EXPECT_THROW(sensor->ReadMB("MB_INFO_SERIALNUMBER"), XMLReadDD::DDError);
    EXPECT_THROW(sensor->WriteMB("MB_NATT_FLOAT0", 0.13), XMLReadDD::DDError);
    EXPECT_TRUE(journal->frames.empty());
}

// Even a read that has to fall back to a Name leaves the record as it was: Device keeps its
// "unknown" default, StartingValue stays empty and Address keeps the fixture's value.
TEST_F(SensorFixture, ReadMBChangesNoFieldOfTheRecord) {
    useDD(ACCESS_DD);
    sensor->ReadMB("Parity");
    EXPECT_EQ(sensor->Device, "unknown");
    EXPECT_TRUE(sensor->StartingValue.empty());
    EXPECT_EQ(sensor->Address, ADDRESS);
}

// Both writes succeed at the first attempt, which makes two function-16 transactions. The tag is
// compared only on its first six characters because the written register span can hold more than
// the text, and the float is stored in single precision, hence the expected value is cast to float
// and back.
TEST_F(SensorFixture, WriteMBWritesWithTheLength) {
    useDD(ACCESS_DD);
    sensor->WriteMB("MB_CFG_DEVICETAG", std::string("NEWTAG"));
    sensor->WriteMB("MB_NATT_FLOAT0", 0.1325);
    EXPECT_EQ(writes(), 2u);
    EXPECT_EQ(toText(device->value("MB_CFG_DEVICETAG")).substr(0, 6), "NEWTAG");
    EXPECT_EQ(device->value("MB_NATT_FLOAT0"), ParamValue{static_cast<double>(0.1325f)});
}

struct WriteCase {
    const char* label;
    const char* identifier;
    ParamValue value;
    bool silent;
    // Number of function-16 frames expected in the journal, checked against both the journal and
    // writes().
    std::size_t requests;
    // There is no None value: every row expects WriteMB to throw.
    enum class Failure { Timeout, InvalidArgument } failure;
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.label; }

class WriteMBFallbacks : public SensorFixture, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteMBFallbacks, CostsExactlyTheAttemptsItNeeds) {
    const WriteCase& c = GetParam();
    useDD(ACCESS_DD);
    device->setSilent(c.silent);
    if (c.failure == WriteCase::Failure::Timeout) {
        EXPECT_THROW(sensor->WriteMB(c.identifier, c.value), Modbus::TimeoutError);
    } else {
        EXPECT_THROW(sensor->WriteMB(c.identifier, c.value), std::invalid_argument);
    }

    // The journal's function-16 frames give both the count, which must agree with writes(), and
    // the frame contents, which are compared below.
    const auto sent = journal->framesWithFunction(16);
    ASSERT_EQ(sent.size(), c.requests);
    EXPECT_EQ(writes(), c.requests);
    // The fallback with count 0 repeats the very same request.
    if (sent.size() == 2) {
        EXPECT_EQ(sent[0], sent[1]);
    }
}

// A silent device times out the write that uses the Length and then its count-0 repeat. Float1 has
// no Length, so it is written only once. Every refused row sends nothing at all.
INSTANTIATE_TEST_SUITE_P(
    Sensor, WriteMBFallbacks,
    ::testing::Values(
        WriteCase{"SilentFloatGetsTheSameWriteTwice", "MB_NATT_FLOAT0", 0.13, true, 2,
                  WriteCase::Failure::Timeout},
        WriteCase{"SilentFloatWithoutLengthIsWrittenOnce", "MB_NATT_FLOAT1", 1.5, true, 1,
                  WriteCase::Failure::Timeout},
        // Writes never fall back to names.
        WriteCase{"NameInsteadOfIdentifier", "Reference Float", 0.13, false, 0,
                  WriteCase::Failure::InvalidArgument},
        WriteCase{"UnknownIdentifier", "MB_NOT_IN_THIS_DD", 1.0, false, 0, WriteCase::Failure::InvalidArgument},
        WriteCase{"AddressWithBlank", "MB_BLANK_ADDRESS", std::int64_t{1}, false, 0,
                  WriteCase::Failure::InvalidArgument},
        // Count 0 leaves no register for a string.
        WriteCase{"StringWithoutLength", "MB_CFG_SHORTTAG", std::string("xy"), false, 0,
                  WriteCase::Failure::InvalidArgument}),
    [](const ::testing::TestParamInfo<WriteCase>& p) { return std::string(p.param.label); });

struct ConnectCase {
    const char* label;
    const char* ddFile;  // an example DD, or "" for the inline DD below
    const char* device;
    // The single line that Connect must log; the test compares the captured lines against exactly
    // this one.
    const char* logLine;
};

void PrintTo(const ConnectCase& c, std::ostream* os) { *os << c.label; }

class ConnectFamilies : public SensorFixture, public ::testing::WithParamInterface<ConnectCase> {};

TEST_P(ConnectFamilies, SetsTheFamilyAndLogsTheConnectionTest) {
    const ConnectCase& c = GetParam();
    // A non-empty file name loads that example DD; otherwise an inline DD is used that holds only
    // a float parameter.
    if (*c.ddFile) {
        const auto text = Sim::exampleDD(c.ddFile);
        // Fails with the file name when the example DD cannot be found, instead of dereferencing
        // an empty result.
        ASSERT_TRUE(text) << c.ddFile;
        useDD(*text);
    } else {
        // Holds neither family's serial-number identifier.
        useDD(R"(<DDEngine><DDEngineParameter Name="X" Type="float">
                   <ModbusOptions QuarnName="MB_NATT_FLOAT0" Address="400"/><Properties/>
                 </DDEngineParameter></DDEngine>)");
    }
    // The capture starts after the DD is set up and just before Connect, so the lines compared are
    // the ones Connect logs.
    LogCapture log;
    sensor->Connect();
    EXPECT_EQ(sensor->Device, c.device);
    EXPECT_EQ(log.lines(), std::vector<std::string>{c.logLine});
}

// The KRV and PXT example DDs connect and set their family. A PXT DD that lacks the catalog
// identifier still gets PXT but logs the error line, and a DD that has neither family's identifier
// also ends up as PXT with the error line.
INSTANTIATE_TEST_SUITE_P(
    Sensor, ConnectFamilies,
    ::testing::Values(
        ConnectCase{"Krv", "ModbusEngine.KRV-D1_V2.03.00.xml", "KRV", "Sensor connected: VS000000000001"},
        ConnectCase{"Pxt", "ModbusEngine.PXT-I1_V15.01.00.xml", "PXT", "Sensor connected: VS000000000001"},
        ConnectCase{"PxtDDWithoutTheCatalogIdentifier", "ModbusEngine.PXT-I1_V15.02.00.xml", "PXT",
                    "Error - sensor not connected"},
        ConnectCase{"Neither", "", "PXT", "Error - sensor not connected"}),
    [](const ::testing::TestParamInfo<ConnectCase>& p) { return std::string(p.param.label); });

// The KRV identifier's address is not a whole number, so Connect takes the PXT route. There the
// parameter whose identifier is "Serial Number" has address 101 and is read in one request.
TEST_F(SensorFixture, ConnectTakesAKrvIdentifierWithoutAWholeAddressForPxt) {
    useDD(R"(<DDEngine>
      <DDEngineParameter Name="Serial Number" Type="string">
        <ModbusOptions QuarnName="MB_INFO_SERIALNUMBER" Address="one-oh-one"/><Properties Length="14"/>
      </DDEngineParameter>
      <DDEngineParameter Name="Serial Number" Type="string">
        <ModbusOptions QuarnName="Serial Number" Address="101"/><Properties Length="14"/>
      </DDEngineParameter>
    </DDEngine>)");
    LogCapture log;
    sensor->Connect();
    EXPECT_EQ(sensor->Device, "PXT");
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Sensor connected: VS000000000001"});
    EXPECT_EQ(reads(), 1u);
}

// A silent sensor still gets the KRV family from the DD. Connect logs the error line and spends
// exactly one read, with none of the fallbacks that ReadMB would try.
TEST_F(SensorFixture, ConnectSetsTheFamilyEvenWhenTheSensorIsSilentAndTriesOnce) {
    useDD(*Sim::exampleDD("ModbusEngine.KRV-D1_V2.03.00.xml"));
    device->setSilent(true);
    LogCapture log;
    sensor->Connect();
    EXPECT_EQ(sensor->Device, "KRV");
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Error - sensor not connected"});
    EXPECT_EQ(reads(), 1u);
}

// A DD that cannot be read is not logged like a connection failure: the error reaches the caller,
// the log stays empty and Device keeps its "unknown" default.
TEST_F(SensorFixture, ConnectPassesOnTheFailureOfAnUnreadableDDAndKeepsDevice) {
    sensor->DDLocation = folder_.path("missing.xml");
    LogCapture log;
    EXPECT_THROW(sensor->Connect(), XMLReadDD::DDError);
    EXPECT_EQ(sensor->Device, "unknown");
    EXPECT_TRUE(log.lines().empty());
}
