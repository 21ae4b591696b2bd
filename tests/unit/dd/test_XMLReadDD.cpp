/*
 * Tests for the XMLReadDD queries, which read the device description XML file chosen with
 * setDDlocation and answer attribute, choose-option and list queries from it. The fixture writes
 * each document into its own TempDir and selects it, so every test sets the shared location before
 * it queries. The no-selection test instead runs in a fresh child process, where nothing was ever
 * selected. Helpers build expected OptText lists from nullable C strings, match error texts
 * against '*' patterns and capture the text of the DDError a call throws. The cases pin down
 * first-match lookup in document order, how a parameter without ModbusOptions stops identifier
 * walks, file encodings, entities left unexpanded, error texts for unreadable files and the log
 * lines that getData writes.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "TempDir.h"
#include "dd/XMLReadDD.h"

using namespace XMLReadDD;
using namespace std::string_literals;

namespace {

// Child-element selectors for the attribute queries: NO_CHILD reads the attribute from the
// DDEngineParameter element itself, and the others read it from its child element with that tag.
const std::optional<std::string> NO_CHILD = std::nullopt;
const std::optional<std::string> MODBUS_OPTIONS = "ModbusOptions"s;
const std::optional<std::string> PROPERTIES = "Properties"s;

// Two parameters with the same name and identifier, a nested parameter, an
// empty attribute, a parameter without Properties and three choose shapes.
const char* const BASIC_DD = R"(<?xml version="1.0" encoding="UTF-8"?>
<DeviceDescription>
  <DDEngineParameter Name="Serial Number" Type="string">
    <ModbusOptions QuarnName="MB_INFO_SERIALNUMBER" Address="101"/>
    <Properties Length="16" Size="" WriteLevel="false"/>
  </DDEngineParameter>
  <DDEngineParameter Name="Float0" Type="float">
    <ModbusOptions QuarnName="MB_NATT_FLOAT0" Address="7000"/>
    <Properties Min="-1.5" Max="2.5"/>
  </DDEngineParameter>
  <Group>
    <DDEngineParameter Name="Nested" Type="int32">
      <ModbusOptions QuarnName="MB_NESTED" Address="300"/>
      <Properties Length="4"/>
    </DDEngineParameter>
  </Group>
  <DDEngineParameter Name="Serial Number" Type="uint32">
    <ModbusOptions QuarnName="MB_INFO_SERIALNUMBER" Address="999"/>
    <Properties Length="99"/>
  </DDEngineParameter>
  <DDEngineParameter Name="No Properties" Type="float">
    <ModbusOptions QuarnName="MB_NOPROPS" Address="400"/>
  </DDEngineParameter>
  <DDEngineParameter Name="Parity" Type="choose">
    <ModbusOptions QuarnName="MB_CFG_PARITY" Address="500"/>
    <ChooseOptions>
      <ChooseOption Name="Even" Value="0"/>
      <ChooseOption Name="None"/>
      <ChooseOption Name="Odd" Value="2"/>
    </ChooseOptions>
  </DDEngineParameter>
  <DDEngineParameter Name="Empty Choice" Type="choose">
    <ModbusOptions QuarnName="MB_EMPTY" Address="501"/>
    <ChooseOptions/>
  </DDEngineParameter>
  <DDEngineParameter Name="Choice Without Holder" Type="choose">
    <ModbusOptions QuarnName="MB_NOHOLDER" Address="502"/>
  </DDEngineParameter>
</DeviceDescription>
)";

// Parameters without ModbusOptions between ones that have it.
const char* const GAPPED_DD = R"(<DD>
  <DDEngineParameter Name="Before" Type="float"><ModbusOptions QuarnName="MB_BEFORE" Address="1"/></DDEngineParameter>
  <DDEngineParameter Name="ChoiceOk" Type="choose"><ModbusOptions QuarnName="MB_CHOICE_OK" Address="2"/>
    <ChooseOptions><ChooseOption Value="20"/></ChooseOptions></DDEngineParameter>
  <DDEngineParameter Name="BareFloat" Type="float"/>
  <DDEngineParameter Name="ChoiceMid" Type="choose"><ModbusOptions QuarnName="MB_CHOICE_MID" Address="4"/>
    <ChooseOptions><ChooseOption Value="40"/></ChooseOptions></DDEngineParameter>
  <DDEngineParameter Name="BareChoice" Type="choose"><ChooseOptions/></DDEngineParameter>
  <DDEngineParameter Name="After" Type="choose"><ModbusOptions QuarnName="MB_AFTER" Address="6"/>
    <ChooseOptions><ChooseOption Value="60"/></ChooseOptions></DDEngineParameter>
</DD>
)";

// Builds an expected list from C strings, where nullptr stands for an absent text; for example,
// texts({"0", nullptr, "2"}) gives {"0", nullopt, "2"}, the shape a choose query returns when one
// option has no Value.
std::vector<OptText> texts(std::initializer_list<const char*> values) {
    std::vector<OptText> out;
    for (const char* v : values) out.push_back(v ? OptText(v) : std::nullopt);
    return out;
}

// Whole-text match where '*' stands for any run of characters.
bool globMatch(std::string_view text, std::string_view pattern) {
    // An exhausted pattern matches only exhausted text, so any leftover characters fail the match.
    if (pattern.empty()) return text.empty();
    if (pattern[0] == '*') {
        // A '*' tries every split point, from consuming nothing up to the whole rest; for example,
        // "*bad.xml" matches "/tmp/x/bad.xml" once skip reaches 7 and the rest of the pattern
        // matches literally.
        for (std::size_t skip = 0; skip <= text.size(); ++skip)
            if (globMatch(text.substr(skip), pattern.substr(1))) return true;
        return false;
    }
    // Every other pattern character must equal the next text character exactly; '*' is the only
    // wildcard.
    return !text.empty() && text[0] == pattern[0] && globMatch(text.substr(1), pattern.substr(1));
}

// Runs f, expects a DDError and returns its text.
std::string ddErrorOf(const std::function<void()>& f) {
    // Only DDError is caught here; any other exception propagates out of the test.
    try {
        f();
    } catch (const DDError& e) {
        return e.what();
    }
    // Reached only when f returned normally; the failure is recorded and the test goes on, and the
    // empty result also makes any later find() check on it fail.
    ADD_FAILURE() << "no DDError";
    return {};
}

// Fixture that gives each test its own TempDir; select writes a document there, makes it the
// current DD and returns the written path, so tests can look for that path in error texts.
class XMLReadDDTest : public ::testing::Test {
protected:
    std::string select(const std::string& name, const std::string& xml) {
        const std::string p = files.write(name, xml);
        setDDlocation(p);
        return p;
    }
    TempDir files;
};

}  // namespace

// True when nothing is selected and every kind of query says so.
bool everyQueryFailsForNoSelection() {
    // Starts from whether no location is set; this holds only in a process where setDDlocation was
    // never called.
    bool ok = !getDDlocation().has_value();
    // One query of each kind; each one must throw a DDError that says no file is selected, rather
    // than return a value.
    const std::vector<std::function<void()>> queries = {
        [] { getParameterAttributeQuarn("MB_X", NO_CHILD, "Type"); },
        [] { getParameterAttribute("X", NO_CHILD, "Type"); },
        [] { getChooseOptions("X", "ChooseOptions", "Value"); },
        [] { getAllQuarnname(); },
        [] { getData(); },
    };
    for (const auto& q : queries) {
        try {
            q();
            // Returning normally counts as a failure, even if the result looks empty.
            ok = false;
        } catch (const DDError& e) {
            // ok stays true only if every DDError text contains the phrase; a single mismatch
            // makes the whole check false.
            ok = ok && std::string(e.what()).find("no DD file selected") != std::string::npos;
        }
    }
    return ok;
}

TEST(XMLReadDDNoSelection, EveryQueryFailsAndSaysNoDDIsSelected) {
    // Re-executes the test binary for this test alone: nothing has been selected there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child process exits 0 only when the helper reports success, and EXPECT_EXIT checks that
    // code; the empty regex accepts any stderr output.
    EXPECT_EXIT(std::exit(everyQueryFailsForNoSelection() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

TEST_F(XMLReadDDTest, AttributeQueriesAnswerFromTheFirstMatchInDocumentOrder) {
    select("basic.xml", BASIC_DD);
    // One row per lookup: byName chooses getParameterAttribute (match on Name) over
    // getParameterAttributeQuarn (match on the QuarnName of ModbusOptions), and expected is
    // nullopt where the attribute is missing or nothing matches.
    struct Case {
        bool byName;
        std::string key;
        std::optional<std::string> child;
        std::string attribute;
        OptText expected;
    };
    // Serial Number appears twice with the same identifier, and every row on it expects the first
    // element's values (101, string, 16), so a lookup that kept the last match would fail. Size=""
    // gives an empty string, which differs from the nullopt given for an absent attribute. Keys
    // match only exactly: a different case or a trailing space finds nothing.
    const Case cases[] = {
        {false, "MB_INFO_SERIALNUMBER", MODBUS_OPTIONS, "Address", "101"},  // not the later duplicate 999
        {false, "MB_INFO_SERIALNUMBER", NO_CHILD, "Type", "string"},
        {false, "MB_INFO_SERIALNUMBER", PROPERTIES, "Length", "16"},
        {false, "MB_INFO_SERIALNUMBER", PROPERTIES, "Size", ""},  // present but empty
        {false, "MB_INFO_SERIALNUMBER", PROPERTIES, "Min", std::nullopt},
        {false, "MB_INFO_SERIALNUMBER", MODBUS_OPTIONS, "Missing", std::nullopt},
        {false, "MB_NATT_FLOAT0", PROPERTIES, "Min", "-1.5"},
        {false, "MB_NATT_FLOAT0", PROPERTIES, "Max", "2.5"},
        {false, "MB_NESTED", MODBUS_OPTIONS, "Address", "300"},
        {false, "MB_NOPROPS", NO_CHILD, "Type", "float"},
        {false, "MB_UNKNOWN", MODBUS_OPTIONS, "Address", std::nullopt},
        {false, "mb_info_serialnumber", MODBUS_OPTIONS, "Address", std::nullopt},
        {false, "MB_INFO_SERIALNUMBER ", MODBUS_OPTIONS, "Address", std::nullopt},
        {true, "Serial Number", MODBUS_OPTIONS, "Address", "101"},
        {true, "Serial Number", NO_CHILD, "Type", "string"},
        {true, "Nested", PROPERTIES, "Length", "4"},
        {true, "serial number", NO_CHILD, "Type", std::nullopt},
        {true, "Serial Number ", NO_CHILD, "Type", std::nullopt},
        {true, "SerialNumber", NO_CHILD, "Type", std::nullopt},
    };
    for (const Case& c : cases) {
        const OptText got = c.byName ? getParameterAttribute(c.key, c.child, c.attribute)
                                     : getParameterAttributeQuarn(c.key, c.child, c.attribute);
        // The message names the key and the child/attribute path, with "-" for no child, so a
        // failing row can be found among the rest.
        EXPECT_EQ(got, c.expected) << (c.byName ? "name '" : "identifier '") << c.key << "' "
                                   << c.child.value_or("-") << "/" << c.attribute;
    }
}

TEST_F(XMLReadDDTest, MatchedParameterWithoutTheNamedChildIsAnError) {
    const std::string loc = select("basic.xml", BASIC_DD);
    // A parameter that matches but lacks the requested child raises a DDError; a present child
    // that lacks the attribute gives nullopt instead.
    const std::string byId = ddErrorOf([] { getParameterAttributeQuarn("MB_NOPROPS", PROPERTIES, "Length"); });
    // The message must carry the file path, the identifier looked up and the missing tag name.
    EXPECT_NE(byId.find(loc), std::string::npos) << byId;
    EXPECT_NE(byId.find("MB_NOPROPS"), std::string::npos) << byId;
    EXPECT_NE(byId.find("Properties"), std::string::npos) << byId;
    ddErrorOf([] { getParameterAttribute("No Properties", PROPERTIES, "Length"); });
    ddErrorOf([] { getParameterAttribute("Float0", "properties"s, "Min"); });  // tags are case-sensitive
}

TEST_F(XMLReadDDTest, ParameterWithoutModbusOptionsStopsLaterByIdentifierWalksOnly) {
    const std::string loc = select("gapped.xml", GAPPED_DD);
    // Identifiers before BareFloat resolve, because the walk reaches its match before meeting the
    // parameter that has no ModbusOptions.
    EXPECT_EQ(getParameterAttributeQuarn("MB_BEFORE", MODBUS_OPTIONS, "Address"), "1");
    EXPECT_EQ(getParameterAttributeQuarn("MB_CHOICE_OK", MODBUS_OPTIONS, "Address"), "2");
    for (const char* id : {"MB_CHOICE_MID", "MB_AFTER", "MB_UNKNOWN"}) {
        // MB_CHOICE_MID, MB_AFTER and an unknown identifier all lie past BareFloat, so each of
        // them ends in the same error naming BareFloat.
        const std::string e = ddErrorOf([&] { getParameterAttributeQuarn(id, MODBUS_OPTIONS, "Address"); });
        // The expected phrase includes the path prefix and the quoted Name of the parameter that
        // stopped the walk.
        EXPECT_NE(e.find(loc + ": parameter \"BareFloat\" has no ModbusOptions"), std::string::npos) << e;
    }
    // A lookup by name is not stopped by the gaps: every parameter is found, BareFloat and
    // BareChoice included.
    for (const char* name : {"Before", "BareFloat", "ChoiceMid", "BareChoice", "After"})
        EXPECT_TRUE(getParameterAttribute(name, NO_CHILD, "Type").has_value()) << name;
    // A lookup by name reaches past both gaps to read the ModbusOptions of After.
    EXPECT_EQ(getParameterAttribute("After", MODBUS_OPTIONS, "Address"), "6");

    // Choose queries pass over every parameter that is not "choose" before looking at it.
    EXPECT_EQ(getChooseOptionsQuarn("MB_CHOICE_OK", "ChooseOptions", "Value"), texts({"20"}));
    // MB_CHOICE_MID failed in the attribute walk above but resolves here, because BareFloat is not
    // a choose parameter.
    EXPECT_EQ(getChooseOptionsQuarn("MB_CHOICE_MID", "ChooseOptions", "Value"), texts({"40"}));
    // BareChoice is a choose parameter without ModbusOptions, so it stops the choose walk for
    // every identifier after it, unknown ones included.
    for (const char* id : {"MB_AFTER", "MB_UNKNOWN"}) {
        const std::string e = ddErrorOf([&] { getChooseOptionsQuarn(id, "ChooseOptions", "Value"); });
        EXPECT_NE(e.find("\"BareChoice\" has no ModbusOptions"), std::string::npos) << e;
    }
    // A lookup by name reaches After past BareChoice.
    EXPECT_EQ(getChooseOptions("After", "ChooseOptions", "Value"), texts({"60"}));
}

TEST_F(XMLReadDDTest, ChooseQueries) {
    select("basic.xml", BASIC_DD);
    // Each ChooseOption adds one entry in document order, and an option without the attribute
    // leaves nullopt in its slot, so the list keeps all 3 options aligned.
    EXPECT_EQ(getChooseOptionsQuarn("MB_CFG_PARITY", "ChooseOptions", "Value"), texts({"0", nullptr, "2"}));
    EXPECT_EQ(getChooseOptionsQuarn("MB_CFG_PARITY", "ChooseOptions", "Name"), texts({"Even", "None", "Odd"}));
    EXPECT_EQ(getChooseOptions("Parity", "ChooseOptions", "Value"), texts({"0", nullptr, "2"}));

    // An empty ChooseOptions element gives a present but empty list, which differs from the
    // nullopt given when nothing matches.
    const auto empty = getChooseOptionsQuarn("MB_EMPTY", "ChooseOptions", "Value");
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());

    // Not "choose" (even though the identifier matches) and no match at all: absent.
    EXPECT_EQ(getChooseOptionsQuarn("MB_NATT_FLOAT0", "ChooseOptions", "Value"), std::nullopt);
    EXPECT_EQ(getChooseOptions("Float0", "ChooseOptions", "Value"), std::nullopt);
    EXPECT_EQ(getChooseOptionsQuarn("MB_UNKNOWN", "ChooseOptions", "Value"), std::nullopt);

    // A choose parameter that matches but has no holder element is an error, not an absent result.
    const std::string e = ddErrorOf([] { getChooseOptionsQuarn("MB_NOHOLDER", "ChooseOptions", "Value"); });
    EXPECT_NE(e.find("has no ChooseOptions element"), std::string::npos) << e;
    // Naming a holder tag the parameter does not have (Options) fails in the same way.
    ddErrorOf([] { getChooseOptions("Parity", "Options", "Value"); });
}

TEST_F(XMLReadDDTest, ListQueriesWalkEveryElementOfTheirTag) {
    select("basic.xml", BASIC_DD);
    // Walks every ModbusOptions element in document order, nested ones and both duplicates
    // included, giving eight entries.
    EXPECT_EQ(getAllMBaddresses(), texts({"101", "7000", "300", "999", "400", "500", "501", "502"}));
    EXPECT_EQ(getAllQuarnname(), texts({"MB_INFO_SERIALNUMBER", "MB_NATT_FLOAT0", "MB_NESTED", "MB_INFO_SERIALNUMBER",
                                        "MB_NOPROPS", "MB_CFG_PARITY", "MB_EMPTY", "MB_NOHOLDER"}));
    EXPECT_EQ(getAllTypes(), texts({"string", "float", "int32", "uint32", "float", "choose", "choose", "choose"}));
    // Properties lists have one entry per Properties element, only four here because four
    // parameters carry one. A missing attribute leaves nullopt, so index i always refers to the
    // same Properties element; for example, Size is "" only for the first.
    EXPECT_EQ(getAllLenghts(), texts({"16", nullptr, "4", "99"}));
    EXPECT_EQ(getAllSizes(), texts({"", nullptr, nullptr, nullptr}));
    EXPECT_EQ(getAllMin(), texts({nullptr, "-1.5", nullptr, nullptr}));
    EXPECT_EQ(getAllMax(), texts({nullptr, "2.5", nullptr, nullptr}));
    EXPECT_EQ(getAllWriteLevel(), texts({"false", nullptr, nullptr, nullptr}));
}

TEST_F(XMLReadDDTest, RootThatIsAParameterIsWalkedFirst) {
    select("root.xml", R"(<DDEngineParameter Name="Root" Type="rawdata">
  <ModbusOptions QuarnName="MB_ROOT" Address="1"/>
  <DDEngineParameter Name="Child" Type="float"><ModbusOptions QuarnName="MB_CHILD" Address="2"/></DDEngineParameter>
  <ModbusOptions QuarnName="MB_STRAY" Address="3"/>
</DDEngineParameter>)");
    // The root is itself a DDEngineParameter and is matched before its descendants.
    EXPECT_EQ(getParameterAttributeQuarn("MB_ROOT", NO_CHILD, "Type"), "rawdata");
    EXPECT_EQ(getParameterAttribute("Child", MODBUS_OPTIONS, "Address"), "2");
    // The root's own Type comes first, so the list walk includes the root element.
    EXPECT_EQ(getAllTypes(), texts({"rawdata", "float"}));
    // ModbusOptions outside a parameter's first child still count for the list.
    EXPECT_EQ(getAllMBaddresses(), texts({"1", "2", "3"}));
    // MB_STRAY is the root's second ModbusOptions; the identifier lookup does not match on it and
    // finds no parameter.
    EXPECT_EQ(getParameterAttributeQuarn("MB_STRAY", NO_CHILD, "Type"), std::nullopt);
}

TEST_F(XMLReadDDTest, EveryQueryReadsTheFileAnew) {
    const std::string first =
        select("a.xml", R"(<DD><DDEngineParameter Type="float"><ModbusOptions QuarnName="MB_X" Address="101"/></DDEngineParameter></DD>)");
    EXPECT_EQ(getParameterAttributeQuarn("MB_X", MODBUS_OPTIONS, "Address"), "101");
    // The selected file is rewritten without selecting it again, and the next answer changes, so
    // no parse result is kept between queries.
    files.write("a.xml", R"(<DD><DDEngineParameter Type="float"><ModbusOptions QuarnName="MB_X" Address="202"/></DDEngineParameter></DD>)");
    EXPECT_EQ(getParameterAttributeQuarn("MB_X", MODBUS_OPTIONS, "Address"), "202");

    const std::string second =
        select("b.xml", R"(<DD><DDEngineParameter Type="float"><ModbusOptions QuarnName="MB_X" Address="303"/></DDEngineParameter></DD>)");
    EXPECT_EQ(getDDlocation(), second);
    EXPECT_EQ(getParameterAttributeQuarn("MB_X", MODBUS_OPTIONS, "Address"), "303");

    // After the selected file is removed, the next query fails with the open error, which ends in
    // the system's message for a missing file.
    std::filesystem::remove(second);
    const std::string e = ddErrorOf([] { getParameterAttributeQuarn("MB_X", MODBUS_OPTIONS, "Address"); });
    EXPECT_EQ(e, "cannot open DD file " + second + ": No such file or directory");
    EXPECT_EQ(getDDlocation(), second);  // a failed query keeps the location
    // Going back to the first path reads its rewritten contents (202), not the value it held when
    // first selected.
    setDDlocation(first);
    EXPECT_EQ(getParameterAttributeQuarn("MB_X", MODBUS_OPTIONS, "Address"), "202");
}

TEST_F(XMLReadDDTest, TextsComeBackAsUtf8WhateverTheFileEncoding) {
    // "Dichte äöüß °C" as code points; every encoding below can carry it.
    const std::u32string name = U"Dichte \u00e4\u00f6\u00fc\u00df \u00b0C & A";
    const std::string expected = "Dichte \xc3\xa4\xc3\xb6\xc3\xbc\xc3\x9f \xc2\xb0" "C & A";
    // Places the same parameter after the given declaration; its Name uses &amp; and a numeric
    // character reference, which the parser must resolve so that expected ends in "C & A".
    auto document = [&](const std::string& declaration) {
        std::u32string xml = std::u32string(declaration.begin(), declaration.end()) +
                             U"<DD><DDEngineParameter Name=\"" + U"Dichte \u00e4\u00f6\u00fc\u00df \u00b0C &amp; &#x41;" +
                             U"\" Type=\"float\"><ModbusOptions QuarnName=\"MB_D\" Address=\"1\"/></DDEngineParameter></DD>";
        return xml;
    };
    // Two-byte UTF-8 encoder that handles only code points below 0x800; every character in name
    // fits that range.
    auto utf8 = [](const std::u32string& s) {
        std::string out;
        for (const char32_t c : s) {
            if (c < 0x80) {
                out += static_cast<char>(c);
            } else {
                out += static_cast<char>(0xc0 | (c >> 6));
                out += static_cast<char>(0x80 | (c & 0x3f));
            }
        }
        return out;
    };
    // Latin-1 keeps the low byte of each code point, which is exact here because every code point
    // is below 0x100.
    auto latin1 = [](const std::u32string& s) {
        std::string out;
        for (const char32_t c : s) out += static_cast<char>(c);
        return out;
    };
    // UTF-16 with a byte-order mark and one code unit per code point, which is enough because no
    // character is above 0xFFFF.
    auto utf16 = [](const std::u32string& s, bool bigEndian) {
        std::string out = bigEndian ? "\xfe\xff" : "\xff\xfe";
        for (const char32_t c : s) {
            const char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xff);
            out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
        }
        return out;
    };
    // Checks the test's own encoder first, so a later mismatch points at the reader rather than at
    // the bytes written.
    ASSERT_EQ(utf8(name), expected);

    struct Case {
        const char* label;
        std::string bytes;
    };
    const Case cases[] = {
        {"UTF-8 declared", utf8(document(R"(<?xml version="1.0" encoding="UTF-8"?>)"))},
        {"UTF-8 undeclared", utf8(document(""))},
        {"UTF-8 with BOM", "\xef\xbb\xbf" + utf8(document(R"(<?xml version="1.0"?>)"))},
        {"UTF-16LE with BOM", utf16(document(R"(<?xml version="1.0" encoding="UTF-16"?>)"), false)},
        {"UTF-16BE with BOM", utf16(document(R"(<?xml version="1.0" encoding="UTF-16"?>)"), true)},
        {"ISO-8859-1 declared", latin1(document(R"(<?xml version="1.0" encoding="ISO-8859-1"?>)"))},
        {"latin1 declared", latin1(document(R"(<?xml version='1.0' encoding='latin1'?>)"))},
    };
    for (const Case& c : cases) {
        select("enc.xml", c.bytes);
        // Each encoding must give the Name back as UTF-8, and the UTF-8 Name must also find the
        // parameter, so lookups compare decoded text, not raw file bytes.
        EXPECT_EQ(getParameterAttributeQuarn("MB_D", NO_CHILD, "Name"), expected) << c.label;
        EXPECT_EQ(getParameterAttribute(expected, MODBUS_OPTIONS, "Address"), "1") << c.label;
    }

    // 8-bit text that is neither UTF-8 nor declared as Latin-1 is refused, not passed on.
    const std::string undeclared = latin1(document(""));
    select("undeclared-latin1.xml", undeclared);
    // The expected offset is computed from the bytes actually written, as the index of the first
    // byte that is not valid UTF-8, so it follows any change to document.
    EXPECT_NE(ddErrorOf([] { getAllTypes(); })
                  .find("is not well-formed XML: invalid UTF-8 at offset " + std::to_string(undeclared.find('\xe4'))),
              std::string::npos);
    // An encoding outside the accepted ones is refused, with its name quoted in the error, even
    // though the bytes themselves are Latin-1.
    select("cp1252.xml", latin1(document(R"(<?xml version="1.0" encoding="windows-1252"?>)")));
    EXPECT_NE(ddErrorOf([] { getAllTypes(); }).find("declares encoding \"windows-1252\""), std::string::npos);
}

TEST_F(XMLReadDDTest, DtdEntitiesAreNeverExpanded) {
    select("dtd.xml", R"(<?xml version="1.0"?>
<!DOCTYPE DD [
  <!ENTITY ext SYSTEM "file:///etc/passwd">
  <!ENTITY a "aaaaaaaaaa">
  <!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">
]>
<DD><DDEngineParameter Name="&ext;" Type="&b;"><ModbusOptions QuarnName="&a;" Address="1"/></DDEngineParameter></DD>
)");
    // Entity references come back as their literal text; b would expand to a hundred characters
    // (ten copies of the ten-character a), and both b and the external entity stay unexpanded.
    EXPECT_EQ(getAllTypes(), texts({"&b;"}));
    EXPECT_EQ(getAllQuarnname(), texts({"&a;"}));
    // Lookup keys are compared against the same literal text, so "&a;" finds the parameter.
    EXPECT_EQ(getParameterAttributeQuarn("&a;", NO_CHILD, "Name"), "&ext;");
}

TEST_F(XMLReadDDTest, BadFilesFailOnlyTheQueryThatMeetsThem) {
    std::string binary;
    // A fixed seed and a linear congruential step make the 4096 bytes the same on every run, so a
    // failure reproduces.
    unsigned state = 12345;
    for (int i = 0; i < 4096; ++i) {
        state = state * 1103515245u + 12345u;
        binary += static_cast<char>(state >> 16);
    }
    struct Case {
        const char* label;
        std::optional<std::string> bytes;  // none: the file does not exist
        std::string expectedError;         // whole text; '*' matches anything
    };
    // Offsets are byte positions in the file: the second root starts at 5, just after "<DD/>", and
    // the NUL sits at 4, after "<DD>". The s suffix keeps the embedded NUL in the string; a plain
    // char literal would end there.
    const Case cases[] = {
        {"missing", std::nullopt, "cannot open DD file *bad.xml: No such file or directory"},
        {"empty", ""s, "*bad.xml is not well-formed XML: No document element found at offset 0"},
        {"binary", binary, "*bad.xml is not well-formed XML: * at offset *"},
        {"not XML", "Serial Number;101;string\nFloat0;7000;float\n"s,
         "*bad.xml is not well-formed XML: No document element found at offset *"},
        {"tags mismatch", "<DD><DDEngineParameter Name=\"x\"></DD>"s,
         "*bad.xml is not well-formed XML: Start-end tags mismatch at offset 34"},
        {"unclosed", "<DD><DDEngineParameter Name=\"x\">"s, "*bad.xml is not well-formed XML: * at offset *"},
        {"two roots", "<DD/><DD/>"s, "*bad.xml is not well-formed XML: more than one root element at offset 5"},
        {"NUL inside", "<DD>\0</DD>"s, "*bad.xml is not well-formed XML: NUL character at offset 4"},
    };
    // The good file is written once and selected again after each bad case, which shows a failed
    // query leaves nothing behind that breaks the next one.
    const std::string good = files.write("good.xml", BASIC_DD);
    for (const Case& c : cases) {
        // Removed first, so the missing case really has no file whatever an earlier case wrote.
        std::filesystem::remove(files.path("bad.xml"));
        const std::string bad = c.bytes ? files.write("bad.xml", *c.bytes) : files.path("bad.xml");
        setDDlocation(bad);
        // Failures must be reported only through DDError; any output captured in the log fails the
        // case.
        LogCapture log;
        // One query from each family, getData included, so every entry point is checked against
        // the same bad file.
        const std::vector<std::function<void()>> queries = {
            [] { getParameterAttributeQuarn("MB_INFO_SERIALNUMBER", MODBUS_OPTIONS, "Address"); },
            [] { getParameterAttribute("Serial Number", NO_CHILD, "Type"); },
            [] { getChooseOptionsQuarn("MB_CFG_PARITY", "ChooseOptions", "Value"); },
            [] { getAllWriteLevel(); },
            [] { getData(); },
        };
        for (const auto& q : queries) {
            const std::string e = ddErrorOf(q);
            EXPECT_TRUE(globMatch(e, c.expectedError)) << c.label << ": " << e;
        }
        EXPECT_EQ(log.text(), "") << c.label;
        // The failed queries leave the selection on the bad path.
        EXPECT_EQ(getDDlocation(), bad) << c.label;
        setDDlocation(good);
        EXPECT_EQ(getParameterAttributeQuarn("MB_INFO_SERIALNUMBER", MODBUS_OPTIONS, "Address"), "101") << c.label;
    }

    // A folder in place of a file, and a file far too large to be a DD (sparse, so cheap).
    setDDlocation(files.path(""));
    EXPECT_NE(ddErrorOf([] { getAllTypes(); }).find("cannot read DD file"), std::string::npos);
    const std::string huge = files.write("huge.xml", "<DD/>");
    // Extends the five-byte file to 300 MiB, which the reader must refuse as too large for a DD.
    std::filesystem::resize_file(huge, std::uintmax_t{300} * 1024 * 1024);
    setDDlocation(huge);
    EXPECT_NE(ddErrorOf([] { getAllTypes(); }).find("is too large for a DD file"), std::string::npos);
}

TEST_F(XMLReadDDTest, LargeAndDeepFilesAreReadWhole) {
    std::string big = "<DD>\n";
    int count = 0;
    // About 20 MiB of parameters, each with a unique identifier and its index as Address, so
    // finding the last one shows the whole file was parsed.
    while (big.size() < 20u * 1024 * 1024) {
        big += "  <DDEngineParameter Name=\"P" + std::to_string(count) +
               "\" Type=\"float\"><ModbusOptions QuarnName=\"MB_P" + std::to_string(count) + "\" Address=\"" +
               std::to_string(count) + "\"/><Properties Length=\"4\"/></DDEngineParameter>\n";
        ++count;
    }
    big += "</DD>\n";
    select("big.xml", big);
    const std::string last = std::to_string(count - 1);
    EXPECT_EQ(getParameterAttributeQuarn("MB_P" + last, MODBUS_OPTIONS, "Address"), last);
    // Each parameter has exactly one ModbusOptions, so the length of the identifier list equals
    // count.
    EXPECT_EQ(getAllQuarnname().size(), static_cast<std::size_t>(count));

    // Nesting depth must not be bounded by the call stack.
    constexpr int depth = 200000;
    std::string deep;
    for (int i = 0; i < depth; ++i) deep += "<g>";
    deep += R"(<DDEngineParameter Name="Deep" Type="float"><ModbusOptions QuarnName="MB_DEEP" Address="7"/></DDEngineParameter>)";
    for (int i = 0; i < depth; ++i) deep += "</g>";
    select("deep.xml", deep);
    EXPECT_EQ(getParameterAttributeQuarn("MB_DEEP", MODBUS_OPTIONS, "Address"), "7");
    // The 200000 wrapping elements add no ModbusOptions, so the list has one entry.
    EXPECT_EQ(getAllMBaddresses(), texts({"7"}));
}

TEST_F(XMLReadDDTest, AlignedDDListsLineUpEntryByEntry) {
    select("aligned.xml", R"(<DD>
  <DDEngineParameter Name="A"><ModbusOptions QuarnName="MB_A" Address="1"/><Properties WriteLevel="false"/></DDEngineParameter>
  <DDEngineParameter Name="B"><ModbusOptions QuarnName="MB_B" Address="2"/><Properties/></DDEngineParameter>
  <DDEngineParameter Name="C"><ModbusOptions QuarnName="MB_C" Address="3"/><Properties WriteLevel="true"/></DDEngineParameter>
</DD>)");
    EXPECT_EQ(getAllQuarnname(), texts({"MB_A", "MB_B", "MB_C"}));
    // B's empty Properties puts nullopt in its own slot, so index i of both lists refers to the
    // same parameter.
    EXPECT_EQ(getAllWriteLevel(), texts({"false", nullptr, "true"}));
}

TEST_F(XMLReadDDTest, GetDataDumpsTheDDToTheLog) {
    select("dump.xml", R"(<DD>
  <Header Version="1"/>
  <DDEngineParameter Name="Serial Number" Type="string">
    <ModbusOptions QuarnName="MB_INFO_SERIALNUMBER" Address="101"/>
    <Properties Length="16" WriteLevel="false"/>
  </DDEngineParameter>
  <DDEngineParameter Type="choose">
    <ModbusOptions Address="500"/>
    <Properties/>
    <ChooseOptions><ChooseOption Name="Even" Value="0"/><ChooseOption Name="None"/></ChooseOptions>
  </DDEngineParameter>
  <Group>
    <DDEngineParameter Name="Nested"><ModbusOptions QuarnName="MB_NESTED" Address="300"/><Properties Size="4"/></DDEngineParameter>
  </Group>
</DD>)");
    LogCapture log;
    getData();
    // Shows the dump's passes in order. First a Name line for each parameter directly under the
    // root, then each ModbusOptions (nested ones too) followed by its QuarnName, then each
    // Properties element, then Name and Value pairs for the choose options, and last the tag and
    // attributes of the second child of root children 2 and 3. "(absent)" marks a missing
    // attribute.
    const std::vector<std::string> expected = {
        "Serial Number",
        "(absent)",
        R"(ModbusOptions {QuarnName="MB_INFO_SERIALNUMBER", Address="101"})",
        "MB_INFO_SERIALNUMBER",
        R"(ModbusOptions {Address="500"})",
        "(absent)",
        R"(ModbusOptions {QuarnName="MB_NESTED", Address="300"})",
        "MB_NESTED",
        R"(Properties {Length="16", WriteLevel="false"})",
        "Properties {}",
        R"(Properties {Size="4"})",
        "Even",
        "0",
        "None",
        "(absent)",
        "Properties",
        R"({Length="16", WriteLevel="false"})",
        "(absent)",
        "Properties",
        "{}",
    };
    EXPECT_EQ(log.lines(), expected);
}

TEST_F(XMLReadDDTest, GetDataStopsWhereTheRootIsTooSmallAndKeepsEarlierLines) {
    struct Case {
        const char* label;
        const char* xml;
        std::vector<std::string> lines;
        const char* error;
    };
    const Case cases[] = {
        {"two children",
         R"(<DD><DDEngineParameter Name="A"><ModbusOptions QuarnName="MB_A"/></DDEngineParameter><DDEngineParameter Name="B"><ModbusOptions QuarnName="MB_B"/><Properties/></DDEngineParameter></DD>)",
         {"A", "B", R"(ModbusOptions {QuarnName="MB_A"})", "MB_A", R"(ModbusOptions {QuarnName="MB_B"})", "MB_B",
          "Properties {}", "Properties", "{}", "(absent)"},
         "the root element has fewer than 3 child elements"},
        {"second child too small",
         R"(<DD><a/><DDEngineParameter Name="B"><ModbusOptions QuarnName="MB_B"/></DDEngineParameter><c/></DD>)",
         {"B", R"(ModbusOptions {QuarnName="MB_B"})", "MB_B"},
         "child 2 of the root element has fewer than 2 child elements"},
        {"third child too small", R"(<DD><a/><b><x/><y/></b><c><x/></c></DD>)", {"y", "{}", "(absent)"},
         "child 3 of the root element has fewer than 2 child elements"},
    };
    for (const Case& c : cases) {
        const std::string loc = select("small.xml", c.xml);
        LogCapture log;
        // The error text is exact: the path, a fixed prefix, then the check that failed. Children
        // count from 1, so "child 2" is the root's second element.
        EXPECT_EQ(ddErrorOf([] { getData(); }), loc + ": cannot dump the DD: " + c.error) << c.label;
        // Lines logged before the failing check stay in the log. In the third case, child 2 has
        // two children, so its second child y is logged before child 3, with only one child, stops
        // the dump.
        EXPECT_EQ(log.lines(), c.lines) << c.label;
    }
}
