// getAccessCode and the two access-level operations. The codes are secrets:
// besides the outcome lines, every test checks that no log line and no
// failure text carries the code.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "SensorTestSupport.h"
#include "log/DebugLogger.h"
#include "scan/SupportFunctions.h"
#include "sim/ExampleDDs.h"

using sensortest::ScopedEnv;
using sensortest::SensorFixture;

namespace {

// Read by getAccessCode for the level word "Service"; every test sets it only through ScopedEnv,
// so the environment as it was comes back when each scope ends.
constexpr const char* SERVICE_VAR = "DEVICESCANNER_SERVICE_CODE";
// Read for the level word "Maintenace", spelled as getAccessCode matches it; "Maintenance" spelled
// out gets no code.
constexpr const char* MAINTENANCE_VAR = "DEVICESCANNER_MAINTENANCE_CODE";

// Returns the runtime_error message that getAccessCode throws for level. If the call returns
// instead, a non-fatal failure is recorded and an empty string comes back, so the callers'
// searches in it find nothing.
std::string failureText(const std::string& level) {
    const Sensor s("dd", "port", 1);
    try {
        SupportFunctions::getAccessCode(s, level);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    ADD_FAILURE() << "getAccessCode(" << level << ") did not fail";
    return {};
}

// The access-code parameter as one register, so that a long code does not fit.
const char* const ONE_REGISTER_CODE_DD = R"(<DDEngine>
  <DDEngineParameter Name="Enter Access Code" Type="uint16">
    <ModbusOptions QuarnName="MB_CFG_ENTERACCESSCODE" Address="260"/>
    <Properties WriteLevel="false"/>
  </DDEngineParameter>
</DDEngine>)";

}  // namespace

TEST(AccessCodes, ComeFromTheEnvironmentAsWholeNumbers) {
    const ScopedEnv service(SERVICE_VAR, "52817");
    // The leading plus sign is accepted: "+613" yields 613, so a signed whole number passes, not
    // digits alone.
    const ScopedEnv maintenance(MAINTENANCE_VAR, "+613");
    const Sensor s("dd", "port", 1);
    EXPECT_EQ(SupportFunctions::getAccessCode(s, "Service"), 52817);
    EXPECT_EQ(SupportFunctions::getAccessCode(s, "Maintenace"), 613);
}

TEST(AccessCodes, FailNamingTheVariableButNeverItsValue) {
    struct Case {
        const char* level;
        const char* variable;
        std::optional<std::string> value;
    };
    // Unset, trailing blank, decimal point, empty, letters before the digits, and an 11-digit
    // number. On Windows, ScopedEnv's empty value removes the variable, so there the empty case is
    // the unset one.
    const Case cases[] = {
        {"Service", SERVICE_VAR, std::nullopt},
        {"Service", SERVICE_VAR, "52817 "},
        {"Service", SERVICE_VAR, "5281.7"},
        {"Service", SERVICE_VAR, ""},
        {"Maintenace", MAINTENANCE_VAR, std::nullopt},
        {"Maintenace", MAINTENANCE_VAR, "code-86421"},
        {"Maintenace", MAINTENANCE_VAR, "99999999999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.level) + " = " + c.value.value_or("(unset)"));
        const ScopedEnv env(c.variable, c.value);
        const std::string text = failureText(c.level);
        EXPECT_NE(text.find(c.variable), std::string::npos) << text;
        // Unset and empty values are skipped because a search for an empty string finds it at
        // position 0, so the check could never pass.
        if (c.value && !c.value->empty()) {
            EXPECT_EQ(text.find(*c.value), std::string::npos) << text;
            // Nor a recognisable part of it.
            EXPECT_EQ(text.find(c.value->substr(0, 4)), std::string::npos) << text;
        }
    }
}

// The level word must match exactly: "Maintenance", lower-case "service", "User" and the empty
// word all fail. failureText flags any of them that yields a code, and the text must carry neither
// configured code.
TEST(AccessCodes, ExistOnlyForTheTwoLevelWords) {
    const ScopedEnv service(SERVICE_VAR, "52817");
    const ScopedEnv maintenance(MAINTENANCE_VAR, "86421");
    for (const char* level : {"Maintenance", "service", "User", ""}) {
        SCOPED_TRACE(level);
        const std::string text = failureText(level);
        EXPECT_EQ(text.find("52817"), std::string::npos);
        EXPECT_EQ(text.find("86421"), std::string::npos);
    }
}

// Turns on DebugLogger::DEBUG for each test so the verbose lines are captured and checked too. The
// flag is process-wide, so SetUp saves it and TearDown puts it back before the base fixture drops
// the port.
class AccessLevels : public SensorFixture {
protected:
    void SetUp() override {
        SensorFixture::SetUp();
        savedDebug_ = DebugLogger::DEBUG.load();
        DebugLogger::DEBUG = true;  // verbose lines must not carry the code either
    }
    void TearDown() override {
        DebugLogger::DEBUG = savedDebug_;
        SensorFixture::TearDown();
    }

private:
    bool savedDebug_ = false;
};

// SetToService and SetToMaintenance each write their own code to MB_CFG_ENTERACCESSCODE and log
// one line each, the second spelled "Maintenace", with exactly one write request per operation.
TEST_F(AccessLevels, EnteringALevelWritesItsCodeToTheKrvAccessCodeParameter) {
    useDD(*Sim::exampleDD("ModbusEngine.KRV-D1_V2.03.00.xml"));
    const ScopedEnv service(SERVICE_VAR, "52817");
    const ScopedEnv maintenance(MAINTENANCE_VAR, "86421");

    LogCapture log;
    sensor->SetToService();
    EXPECT_EQ(device->value("MB_CFG_ENTERACCESSCODE"), ParamValue{std::int64_t{52817}});
    sensor->SetToMaintenance();
    EXPECT_EQ(device->value("MB_CFG_ENTERACCESSCODE"), ParamValue{std::int64_t{86421}});

    EXPECT_EQ(log.lines(), (std::vector<std::string>{"Set to Service", "Set to Maintenace"}));
    EXPECT_EQ(writes(), 2u);
}

// In every case both operations fail, yet neither throws. The log holds, in order, the Service
// failure, the note that the sensor may already be at that level, and the Maintenace failure.
TEST_F(AccessLevels, FailuresAreLoggedWithoutTheCodeAndNotPassedOn) {
    struct Case {
        const char* label;
        const char* dd;  // example DD file name, or "" for the one-register DD
        std::optional<std::string> service, maintenance;
    };
    const Case cases[] = {
        // The PXT DD has no KRV access-code identifier.
        {"identifier missing", "ModbusEngine.PXT-I1_V15.01.00.xml", "52817", "86421"},
        {"variables unset", "ModbusEngine.KRV-D1_V2.03.00.xml", std::nullopt, std::nullopt},
        {"not whole numbers", "ModbusEngine.KRV-D1_V2.03.00.xml", "52817x", "86421.0"},
        // The link's own failure text would name the value that does not fit.
        {"code does not fit the register", "", "952817", "986421"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // *c.dd is the name's first character, so an empty name picks ONE_REGISTER_CODE_DD. useDD
        // also loads the DD into the virtual sensor, replacing the previous case's DD.
        useDD(*c.dd ? std::string(*Sim::exampleDD(c.dd)) : std::string(ONE_REGISTER_CODE_DD));
        // Both ScopedEnvs end with the iteration, so each case starts from the environment as it
        // was before the loop; a nullopt unsets the variable.
        const ScopedEnv service(SERVICE_VAR, c.service);
        const ScopedEnv maintenance(MAINTENANCE_VAR, c.maintenance);

        LogCapture log;
        EXPECT_NO_THROW(sensor->SetToService());
        EXPECT_NO_THROW(sensor->SetToMaintenance());
        EXPECT_EQ(log.lines(), (std::vector<std::string>{"Failed to set sensor to Service level",
                                                         "Sensor is possible already in Service level",
                                                         "Failed to set sensor to Maintenace"}));
        const std::string text = log.text();
        for (const auto& code : {c.service, c.maintenance}) {
            if (code) {
                // Five characters suffice to catch a leak: for "952817" the text must not carry
                // "95281", and for "86421.0" not "86421".
                EXPECT_EQ(text.find(code->substr(0, 5)), std::string::npos);
            }
        }
    }
}

// Only SetToService runs, so only the two Service lines appear. The silent sensor still counts the
// request it received, and that count is what writes() shows.
TEST_F(AccessLevels, ASilentSensorLogsTheFailureLines) {
    useDD(*Sim::exampleDD("ModbusEngine.KRV-D1_V2.03.00.xml"));
    const ScopedEnv service(SERVICE_VAR, "52817");
    device->setSilent(true);
    LogCapture log;
    sensor->SetToService();
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"Failed to set sensor to Service level",
                                                     "Sensor is possible already in Service level"}));
    // The example DD gives the code parameter no Length, so only the
    // fallback with count 0 reaches the line.
    EXPECT_EQ(writes(), 1u);
}
