// Which DD parameter is an access code, an access level or a link setting,
// in every DD family the catalogs know: the families name them differently.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "TempDir.h"
#include "service/DDParameters.h"
#include "sim/ExampleDDs.h"

using namespace Service;

// Each example DD is written to a temporary file and listed. The test then collects every
// identifier flagged as access code or access level, and the single identifier for each link role,
// and compares them with the row's expectation.
TEST(DDParameters, AccessCodesLevelsAndLinkSettingsAreKnownByMeaningInEveryExampleDD) {
    struct Expected {
        const char* file;
        const char* accessCode;
        const char* accessLevel;
        // Roles missing from this map, such as StopBits and Termination in the first three rows,
        // must be given to no parameter, because the whole map is compared.
        std::map<LinkRole, std::string> link;
    };
    const Expected cases[] = {
        {"ModbusEngine.KRV-D1_V2.01.00.xml",
         "CFG_ACCESS_CODE",
         "INFO_ACCESS",
         {{LinkRole::Address, "CFG_ADDRESS"},
          {LinkRole::Baudrate, "CFG_BAUD"},
          {LinkRole::Parity, "CFG_PARITY_STOPBITS"},
          {LinkRole::ByteOrder, "CFG_BYTEORDER"}}},
        {"ModbusEngine.KRV-D1_V2.03.00.xml",
         "MB_CFG_ENTERACCESSCODE",
         "MB_INFO_ACCESSLEVEL",
         {{LinkRole::Address, "MB_CFG_MODBUSADDRESS"},
          {LinkRole::Baudrate, "MB_CFG_BAUDRATE"},
          {LinkRole::Parity, "MB_CFG_PARITY"},
          {LinkRole::ByteOrder, "MB_CFG_BYTEORDER"}}},
        {"ModbusEngine.MDX-4_V03.10.00.xml",
         "MB_CFG_ENTERACCESSCODE",
         "MB_INFO_ACCESSLEVEL",
         {{LinkRole::Address, "MB_CFG_MODBUSADDRESS"},
          {LinkRole::Baudrate, "MB_CFG_BAUDRATE"},
          {LinkRole::Parity, "MB_CFG_PARITY"},
          {LinkRole::ByteOrder, "MB_CFG_BYTEORDER"}}},
        {"ModbusEngine.PXT-I1_V15.01.00.xml",
         "Access Code",
         "Access Level",
         {{LinkRole::Address, "Modbus Address"},
          {LinkRole::Baudrate, "Baudrate"},
          {LinkRole::Parity, "Parity"},
          {LinkRole::StopBits, "Stop Bits"},
          {LinkRole::ByteOrder, "MB ByteOrder"},
          {LinkRole::Termination, "Enable Modbus Termination"}}},
        {"ModbusEngine.PXT-I1_V15.02.00.xml",
         "Access Code",
         "Access Level",
         {{LinkRole::Address, "Modbus Address"},
          {LinkRole::Baudrate, "Baudrate"},
          {LinkRole::Parity, "Parity"},
          {LinkRole::StopBits, "MB_CONFIG_STOP_BITS"},
          {LinkRole::ByteOrder, "MB ByteOrder"},
          {LinkRole::Termination, "Enable Modbus Termination"}}},
    };
    // One temporary directory serves all rows, and each DD is written into it under its own file
    // name.
    const TempDir dir;
    for (const auto& c : cases) {
        // Adds the DD file name to every failure in this iteration, so the family that failed can
        // be told apart.
        SCOPED_TRACE(c.file);
        const auto text = Sim::exampleDD(c.file);
        // Stops the test if an example DD is missing, before the next line dereferences the empty
        // optional.
        ASSERT_TRUE(text);
        // listDDParameters works on a file, so the example text is first written to disk, and the
        // result of dir.write is handed over as its location.
        const auto params = listDDParameters(dir.write(c.file, std::string(*text)));
        std::vector<std::string> codes, levels;
        std::map<LinkRole, std::string> link;
        for (const auto& p : params) {
            if (p.accessCode) codes.push_back(p.identifier);
            if (p.accessLevel) levels.push_back(p.identifier);
            if (p.link != LinkRole::None) {
                // A second parameter with the same role fails here. The message names both
                // identifiers, and the later one then replaces the earlier in the map.
                EXPECT_FALSE(link.contains(p.link)) << p.identifier << " and " << link[p.link];
                link[p.link] = p.identifier;
            }
        }
        // Comparing with a one-element vector demands exactly one flagged parameter, not merely
        // that the expected one is among several.
        EXPECT_EQ(codes, std::vector<std::string>{c.accessCode});
        EXPECT_EQ(levels, std::vector<std::string>{c.accessLevel});
        EXPECT_EQ(link, c.link);
    }
}

TEST(DDParameters, WordsOfAccessCodesAndLinkSettingsInIdentifiersOrNames) {
    // With an empty name, the identifier alone decides.
    EXPECT_TRUE(meansAccessCode("X_PASSWORD", ""));
    // The identifier says nothing here, so the name decides.
    EXPECT_TRUE(meansAccessCode("P17", "Enter access code"));
    // The word access alone is not enough: an access status is not a code.
    EXPECT_FALSE(meansAccessCode("MB_INFO_ACCESSSTATUSTOOLING", "Access status tooling"));
    // A secret by any of its names; a connector's pin or a code that is a
    // setting is none.
    const struct {
        const char* identifier;
        const char* name;
        bool secret;
    } codes[] = {
        {"CFG_SERVICE_PIN", "Enter Service PIN", true},
        {"P40", "Enter Service PIN", true},
        {"CFG_SERVICE_PIN", "", true},
        {"MB_CFG_SERVICEPIN", "", true},
        {"ServicePin", "", true},
        {"P41", "PIN", true},
        {"P42", "Pin code", true},
        {"MB_CFG_PINCODE", "", true},
        {"P43", "Maintenance PIN", true},
        {"P44", "user pin", true},
        {"MB_CFG_PASSCODE", "", true},
        {"P45", "Service Passcode", true},
        {"P46", "Passwort", true},
        {"P47", "Kennwort Service", true},
        {"P48", "Zugangscode", true},
        {"P49", "Unlock Code", true},
        {"MB_CFG_PIN_DIAMETER", "Pin Diameter", false},
        {"P50", "Connector Pin", false},
        {"P51", "Output Pin Count", false},
        {"P52", "Input Pin", false},
        {"MB_PROC_SPINDLESPEED", "Spindle Speed", false},
        {"P53", "Spin", false},
        {"MB_CFG_PINCHVALVE", "Pinch Valve", false},
        {"MB_CFG_ENCODERCODETYPE", "Encoder Code Type", false},
        {"MB_INFO_ERRORCODE", "Error Code", false},
        {"MB_CFG_MAPPINGCODE", "Mapping Code", false},
        {"PIN_STATE", "Pin State", false},
    };
    // Each row is checked by identifier and name together, and a failure prints both.
    for (const auto& c : codes) {
        EXPECT_EQ(meansAccessCode(c.identifier, c.name), c.secret) << c.identifier << " / " << c.name;
        // A code is never taken for the level it selects.
        if (c.secret) {
            // Only the secret rows are checked against access level; the other rows make no claim
            // about levels.
            EXPECT_FALSE(meansAccessLevel(c.identifier, c.name)) << c.identifier;
        }
    }
    // A name that mentions a level still does not turn the code parameter into a level.
    EXPECT_FALSE(meansAccessLevel("MB_CFG_ENTERACCESSCODE", "Access level code"));
    // With a generic identifier, the name alone gives the link role.
    EXPECT_EQ(linkRoleOf("P3", "Slave Address"), LinkRole::Address);
    // A process value has no link role.
    EXPECT_EQ(linkRoleOf("MB_PROC_DENSITY", "Density"), LinkRole::None);
}
