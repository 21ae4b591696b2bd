/*
 * Checks the two built-in QuarnName catalogs, KRV and PXT, and the generators that print such a
 * catalog from a DD file. Compile-time checks pin which symbolic members exist, while runtime
 * tests check entry counts, uniqueness, the symbolic-name rules and the layout of the PXT mixture
 * and gas runs. Each generator must log a heading, one member line per ModbusOptions element in
 * document order, a blank line and a closing line. The generator tests build minimal DD files with
 * ddWithIdentifiers, compare the captured log lines, and check the DD location that XMLReadDD
 * reports afterwards.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "TempDir.h"
#include "dd/QuarnNames.h"
#include "dd/XMLReadDD.h"

namespace {

// A wrong symbolic name must not compile; these prove the irregular ends at build time.
template <typename T>
concept HasMix19V6 = requires { T::Mix19V6; };
template <typename T>
concept HasGas11Z6 = requires { T::Gas11Z6; };
template <typename T>
concept HasMix18V6 = requires { T::Mix18V6; };
template <typename T>
concept HasORDERCODE = requires { T::ORDERCODE; };
// The PXT runs stop at Mix19 V5 and Gas11 Z5 while Mix18 reaches V6, and KRV spells its two
// order-code members apart, so only Mix18V6 of these may exist.
static_assert(!HasMix19V6<PXTQuarnNames> && !HasGas11Z6<PXTQuarnNames> && HasMix18V6<PXTQuarnNames>);
static_assert(!HasORDERCODE<KRVQuarnNames>);
// The string_view comparison is constexpr, so this identifier is also checked during the build.
static_assert(PreDefQuarnNameKRV.SERIALNUMBER == "MB_INFO_SERIALNUMBER");

template <typename Catalog>
std::map<std::string, std::string> asMap() {
    std::map<std::string, std::string> m;
    for (const auto& e : Catalog::entries) m.emplace(e.symbol, e.identifier);
    return m;
}

// Rebuilds the exact text a generator logs for one member, indented by four spaces, with the
// identifier quoted as given.
std::string memberLine(std::string_view symbol, std::string_view identifier) {
    return "    static constexpr std::string_view " + std::string(symbol) + " = \"" + std::string(identifier) + "\";";
}

// Each identifier becomes its own DDEngineParameter holding one ModbusOptions element, in the
// order given and with no escaping of the text.
std::string ddWithIdentifiers(const std::vector<std::string>& identifiers) {
    std::string xml = "<DD>\n";
    for (const auto& id : identifiers)
        xml += "  <DDEngineParameter><ModbusOptions QuarnName=\"" + id + "\"/></DDEngineParameter>\n";
    return xml + "</DD>\n";
}

}  // namespace

TEST(QuarnNamesCatalogs, HoldTheNamedEntries) {
    EXPECT_EQ(KRVQuarnNames::entries.size(), 128u);
    EXPECT_EQ(PXTQuarnNames::entries.size(), 500u);

    // Pairs each symbolic member with the identifier it must hold; despite the name, the table
    // covers PXT members too. KRV symbols lose the MB_ and group pieces, as MB_INFO_SERIALNUMBER
    // becomes SERIALNUMBER, and PXT symbols lose the spaces, as Gas0 Molar Mass becomes
    // Gas0MolarMass.
    const std::pair<std::string_view, const char*> krv[] = {
        {PreDefQuarnNameKRV.SERIALNUMBER, "MB_INFO_SERIALNUMBER"},
        {PreDefQuarnNameKRV.FLOAT0, "MB_NATT_FLOAT0"},
        {PreDefQuarnNameKRV.PARITY, "MB_CFG_PARITY"},
        {PreDefQuarnNameKRV.ENTERACCESSCODE, "MB_CFG_ENTERACCESSCODE"},
        {PreDefQuarnNameKRV.LOWERBOUNDDENSITYRANGE, "MB_CFG_LOWERBOUND_DENSITYRANGE"},
        {PreDefQuarnNameKRV.AMPLITUDECHECK, "MB_CFG_AMPLITUDE_CHECK_VALUE"},
        {PreDefQuarnNameKRV.KFAC, "MB_CAL_K_FAC_Q"},
        {PreDefQuarnNameKRV.Kp, "MB_CFG_Kp"},
        {PreDefQuarnNameKRV.ORDERCODELIQ, "MB_CFG_ORDER_CODE_LIQ"},
        {PreDefQuarnNameKRV.ORDERCODEGAS, "MB_CFG_ORDER_CODE_GAS"},
        {PreDefQuarnNameKRV.UPPERBOUNDCONCENTRATIONRERANGE, "MB_CFG_UPPERBOUND_CONCENTRATIONRERANGE"},
        {PreDefQuarnNameKRV.ModuleSerialNumber, "MB_NATT_ModuleSerialNumber"},
        {PreDefQuarnNamePXT.SerialNumber, "Serial Number"},
        {PreDefQuarnNamePXT.Float0, "Float0"},
        {PreDefQuarnNamePXT.StopBits, "Stop Bits"},
        {PreDefQuarnNamePXT.DensityoutofRange, "Density out of Range"},
        {PreDefQuarnNamePXT.Accessstatustooling, "Access status tooling"},
        {PreDefQuarnNamePXT.MBByteOrder, "MB ByteOrder"},
        {PreDefQuarnNamePXT.Mix0Gas1, "Mix0 Gas1"},
        {PreDefQuarnNamePXT.Mix12A3, "Mix12 A3"},
        {PreDefQuarnNamePXT.Mix19V5, "Mix19 V5"},
        {PreDefQuarnNamePXT.Gas0MolarMass, "Gas0 Molar Mass"},
        {PreDefQuarnNamePXT.Gas11Z5, "Gas11 Z5"},
        {PreDefQuarnNamePXT.ModbusConnect, "ModbusConnect"},
    };
    for (const auto& [got, expected] : krv) EXPECT_EQ(got, expected);
}

TEST(QuarnNamesCatalogs, NamesAndIdentifiersAreUniqueAndFollowTheNamingRules) {
    std::set<std::string_view> symbols, identifiers;
    std::map<std::string, int> groups;
    for (const auto& e : KRVQuarnNames::entries) {
        symbols.insert(e.symbol);
        identifiers.insert(e.identifier);
        const std::string rule = QuarnNames::krvSymbolicName(e.identifier);
        // The naming rule gives both order-code identifiers the same symbol ORDERCODE, so the
        // catalog names them apart by hand and only these two are exempt.
        if (e.identifier == "MB_CFG_ORDER_CODE_LIQ" || e.identifier == "MB_CFG_ORDER_CODE_GAS")
            EXPECT_EQ(rule, "ORDERCODE");
        else
            EXPECT_EQ(e.symbol, rule) << e.identifier;
        ASSERT_EQ(e.identifier.substr(0, 3), "MB_");
        // The group runs up to the second underscore, searched from index 3: MB_INFO_SERIALNUMBER
        // gives MB_INFO.
        ++groups[std::string(e.identifier.substr(0, e.identifier.find('_', 3)))];
    }
    // Sets drop duplicates, so a size of 128 means no symbol or identifier repeats.
    EXPECT_EQ(symbols.size(), 128u);
    EXPECT_EQ(identifiers.size(), 128u);
    // The seven counts add up to 128, so every identifier falls into one of these groups.
    const std::map<std::string, int> expectedGroups = {{"MB_INFO", 12}, {"MB_CFG", 43}, {"MB_CONC", 20},
                                                       {"MB_PROC", 14}, {"MB_CAL", 20}, {"MB_STAT", 8},
                                                       {"MB_NATT", 11}};
    EXPECT_EQ(groups, expectedGroups);

    symbols.clear();
    identifiers.clear();
    for (const auto& e : PXTQuarnNames::entries) {
        symbols.insert(e.symbol);
        identifiers.insert(e.identifier);
        EXPECT_EQ(e.symbol, QuarnNames::pxtSymbolicName(e.identifier));
    }
    EXPECT_EQ(symbols.size(), 500u);
    EXPECT_EQ(identifiers.size(), 500u);
}

TEST(QuarnNamesCatalogs, PxtMixtureAndGasRunsEndIrregularly) {
    std::vector<std::string> runs;
    // Each mixture holds Gas1, Gas2, A0 to A5 and V0 to V6, fifteen names, but Mix19 stops at V5,
    // giving 19 times 15 plus 14, which is 299.
    for (int m = 0; m < 20; ++m) {
        const std::string mix = "Mix" + std::to_string(m) + " ";
        runs.push_back(mix + "Gas1");
        runs.push_back(mix + "Gas2");
        for (int k = 0; k <= 5; ++k) runs.push_back(mix + "A" + std::to_string(k));
        for (int k = 0; k <= (m == 19 ? 5 : 6); ++k) runs.push_back(mix + "V" + std::to_string(k));
    }
    // Each gas holds Name, Molar Mass, S and Z0 to Z6, ten names, but Gas11 stops at Z5, giving 11
    // times 10 plus 9, which is 119.
    for (int g = 0; g < 12; ++g) {
        const std::string gas = "Gas" + std::to_string(g) + " ";
        runs.push_back(gas + "Name");
        runs.push_back(gas + "Molar Mass");
        runs.push_back(gas + "S");
        for (int k = 0; k <= (g == 11 ? 5 : 6); ++k) runs.push_back(gas + "Z" + std::to_string(k));
    }
    ASSERT_EQ(runs.size(), 299u + 119u);
    const auto& entries = PXTQuarnNames::entries;
    // The 418 run names fill entries 53 to 470 without a gap, bounded by Concentration Max at 52
    // and Raw Frequency at 471.
    for (std::size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(entries[53 + i].identifier, runs[i]) << i;
    EXPECT_EQ(entries[52].identifier, "Concentration Max");
    EXPECT_EQ(entries[53 + runs.size()].identifier, "Raw Frequency");
    EXPECT_EQ(entries.back().identifier, "ModbusConnect");
}

TEST(QuarnNamesGenerators, ListTheDDsIdentifiersInDocumentOrder) {
    TempDir files;
    const std::string dd = files.write(
        "krv.xml", ddWithIdentifiers({"MB_INFO_SERIALNUMBER", "MB_CFG_Kp", "MB_CAL_K_FAC_Q", "MB_CFG_ORDER_CODE_LIQ",
                                      "MB_INFO_SERIALNUMBER"}));
    LogCapture log;
    QuarnNames::PreDefQuarnnameCodeGeneratorKRV(dd);
    const std::vector<std::string> expected = {
        "struct KRVQuarnNames {",
        memberLine("SERIALNUMBER", "MB_INFO_SERIALNUMBER"),
        memberLine("Kp", "MB_CFG_Kp"),
        memberLine("KFAC", "MB_CAL_K_FAC_Q"),
        memberLine("ORDERCODE", "MB_CFG_ORDER_CODE_LIQ"),
        memberLine("SERIALNUMBER", "MB_INFO_SERIALNUMBER"),
        "",
        "}; inline constexpr KRVQuarnNames PreDefQuarnNameKRV{};",
    };
    EXPECT_EQ(log.lines(), expected);
    // Running a generator also leaves its DD path as the location XMLReadDD reports.
    EXPECT_EQ(XMLReadDD::getDDlocation(), dd);

    const std::string pxt = files.write("pxt.xml", ddWithIdentifiers({"MB ByteOrder", "Gas0 Molar Mass", "Float0"}));
    // Clearing drops the KRV output, so only the PXT lines are compared.
    log.clear();
    QuarnNames::PreDefQuarnnameCodeGeneratorPXT(pxt);
    const std::vector<std::string> expectedPxt = {
        "struct PXTQuarnNames {",
        memberLine("MBByteOrder", "MB ByteOrder"),
        memberLine("Gas0MolarMass", "Gas0 Molar Mass"),
        memberLine("Float0", "Float0"),
        "",
        "}; inline constexpr PXTQuarnNames PreDefQuarnNamePXT{};",
    };
    EXPECT_EQ(log.lines(), expectedPxt);
    EXPECT_EQ(XMLReadDD::getDDlocation(), pxt);
}

TEST(QuarnNamesGenerators, ReproduceTheBuiltInCatalogsFromADDThatHoldsThem) {
    TempDir files;
    std::vector<std::string> krv, pxt;
    for (const auto& e : KRVQuarnNames::entries) krv.emplace_back(e.identifier);
    for (const auto& e : PXTQuarnNames::entries) pxt.emplace_back(e.identifier);

    LogCapture log;
    QuarnNames::PreDefQuarnnameCodeGeneratorKRV(files.write("krv.xml", ddWithIdentifiers(krv)));
    auto lines = log.lines();
    // The heading, 128 member lines, the blank line and the closing line; index 1 + i skips the
    // heading.
    ASSERT_EQ(lines.size(), 128u + 3u);
    for (std::size_t i = 0; i < 128; ++i) {
        const auto& e = KRVQuarnNames::entries[i];
        const bool orderCode = e.symbol == "ORDERCODELIQ" || e.symbol == "ORDERCODEGAS";
        // The generator cannot reproduce the hand-made ORDERCODELIQ and ORDERCODEGAS, so both
        // lines are expected with ORDERCODE.
        EXPECT_EQ(lines[1 + i], memberLine(orderCode ? "ORDERCODE" : e.symbol, e.identifier));
    }

    log.clear();
    QuarnNames::PreDefQuarnnameCodeGeneratorPXT(files.write("pxt.xml", ddWithIdentifiers(pxt)));
    lines = log.lines();
    ASSERT_EQ(lines.size(), 500u + 3u);
    for (std::size_t i = 0; i < 500; ++i) {
        const auto& e = PXTQuarnNames::entries[i];
        EXPECT_EQ(lines[1 + i], memberLine(e.symbol, e.identifier));
    }
}

TEST(QuarnNamesGenerators, StopAtABadIdentifierAndKeepTheLinesBeforeIt) {
    TempDir files;
    struct Case {
        const char* label;
        bool krv;
        std::string xml;
        std::string error;
    };
    // Elements in the message are counted from 1, so the second ModbusOptions element is #2.
    const Case cases[] = {
        {"KRV two pieces", true, ddWithIdentifiers({"MB_CFG_Kp", "MB_CFG", "MB_CFG_Ki"}),
         "KRV identifier \"MB_CFG\" has fewer than three pieces separated by \"_\""},
        {"KRV without QuarnName", true,
         "<DD><DDEngineParameter><ModbusOptions QuarnName=\"MB_CFG_Kp\"/></DDEngineParameter>"
         "<DDEngineParameter><ModbusOptions Address=\"1\"/></DDEngineParameter></DD>",
         "ModbusOptions element #2 has no QuarnName"},
        {"PXT without QuarnName", false,
         "<DD><DDEngineParameter><ModbusOptions QuarnName=\"Float0\"/></DDEngineParameter>"
         "<DDEngineParameter><ModbusOptions Address=\"1\"/></DDEngineParameter></DD>",
         "ModbusOptions element #2 has no QuarnName"},
    };
    for (const Case& c : cases) {
        const std::string dd = files.write("bad.xml", c.xml);
        LogCapture log;
        try {
            c.krv ? QuarnNames::PreDefQuarnnameCodeGeneratorKRV(dd) : QuarnNames::PreDefQuarnnameCodeGeneratorPXT(dd);
            ADD_FAILURE() << c.label << ": no error";
        } catch (const XMLReadDD::DDError& e) {
            // Only part of the message is checked, so extra detail around it does not fail the
            // test.
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << c.label << ": " << e.what();
        }
        // The lines logged before the error stay: the heading and the one good member, with no
        // blank or closing line.
        const std::vector<std::string> before = {c.krv ? "struct KRVQuarnNames {" : "struct PXTQuarnNames {",
                                                 c.krv ? memberLine("Kp", "MB_CFG_Kp") : memberLine("Float0", "Float0")};
        EXPECT_EQ(log.lines(), before) << c.label;
    }

    // A DD that cannot be read fails the generator right after its heading.
    LogCapture log;
    const std::string missing = files.path("missing.xml");
    // The missing file has a path but was never written, so reading it fails.
    EXPECT_THROW(QuarnNames::PreDefQuarnnameCodeGeneratorPXT(missing), XMLReadDD::DDError);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"struct PXTQuarnNames {"});
    // The location holds the path even though reading that file failed.
    EXPECT_EQ(XMLReadDD::getDDlocation(), missing);
}
