// The commissioning report as CSV and HTML, from one fixed set of data:
// quoting and escaping of texts from the sensor and the DD, an access code
// that shows as withheld and never with its value, the differences only
// where a backup was compared.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "service/Report.h"

using namespace Service;

namespace {

// Tests reportCsv and reportHtml on one ReportData built in ReportTest::SetUp: header fields of
// the sensor and link, plus readings of six parameters whose names, units and values carry
// semicolons, quotes, a line break, HTML markup, a leading "=" or "-", an access code and a failed
// read. param builds a DDParameter from identifier, name, type and unit. parseCsv splits the CSV
// after its byte-order mark into rows of fields, and row picks a row by its first field, so tests
// compare whole rows. Setting backupName and differences brings in the differences block.
DDParameter param(std::string identifier, std::string name, std::string type,
                  std::optional<std::string> unit) {
    DDParameter p;
    p.identifier = std::move(identifier);
    p.name = std::move(name);
    p.type = std::move(type);
    p.unit = std::move(unit);
    return p;
}

// All the rows of the CSV, each split into its fields (RFC 4180).
std::vector<std::vector<std::string>> parseCsv(const std::string& text) {
    // Starts with one empty row for the first field to go into; fields are split on ';'.
    std::vector<std::vector<std::string>> rows(1);
    std::string field;
    // quoted marks being inside quotes; any marks that the current field had quotes, so an empty
    // "" still counts as a field at the end of the row.
    bool quoted = false, any = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Inside quotes a doubled quote is one literal quote and a single quote ends the
            // quoting, so ';' and line breaks there stay text.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
            any = true;
        } else if (c == ';') {
            rows.back().push_back(field);
            field.clear();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            if (any || !field.empty() || !rows.back().empty()) rows.back().push_back(field);
            field.clear();
            any = false;
            rows.emplace_back();
            ++i;
        } else {
            field += c;
        }
    }
    if (!field.empty()) rows.back().push_back(field);
    // Drops the empty row left after the final CRLF.
    if (rows.back().empty()) rows.pop_back();
    return rows;
}

// The first row whose first field is `key`; empty if none.
std::vector<std::string> row(const std::vector<std::vector<std::string>>& rows, const std::string& key) {
    // Only the first match is returned, and the empty result lets tests assert that a row is
    // absent.
    for (const auto& r : rows)
        if (!r.empty() && r[0] == key) return r;
    return {};
}

class ReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Makes the tag writable by User.
        tag.writeLevel = "User";
        // Marks the code parameter as an access code, whose value the report must withhold.
        code.accessCode = true;
        // With options Off 0 and On 1, a value of 1 shows as "1 (On)".
        mode.options = std::vector<ChooseOption>{{"Off", 0}, {"On", 1}};
        data.time = "2026-12-17T13:20:05Z";
        data.toolVersion = "1.4.0";
        data.serialNumber = "VS000000000001";
        data.sensorType = "KRV-D1";
        data.firmware = "V2.03.00";
        // Port, address, baud rate, parity and byte order in this list reappear in the Port,
        // Address, Baud rate, Parity and Byte order rows.
        data.link = {"/dev/ttyUSB0", 17, 19200, "E", 1, 3};
        data.foundBy = "scan on /dev/ttyUSB0; 2026-12-17 13:02";
        data.ddFile = "ModbusEngine.KRV-D1_V2.03.00.xml";
        // Each reading is its parameter, its value or nullopt, and an error; LIVE has no value, so
        // its error is shown.
        data.readings = {
            {&tag, ParamValue{std::string("A;B \"C\"\nD")}, {}},
            {&gain, ParamValue{2.5}, {}},
            {&mode, ParamValue{std::int64_t{1}}, {}},
            // Whatever a reading of an access code holds, it is never shown.
            {&code, ParamValue{std::int64_t{48226}}, {}},
            {&live, std::nullopt, "no reply from slave 17 within 50 ms"},
            {&formula, ParamValue{std::int64_t{-17}}, {}},
        };
    }

    // A name with markup and an entity already escaped, to check that HTML escapes '&' again:
    // "&amp;" turns into "&amp;amp;".
    DDParameter tag = param("TAG", "Tag <b>&amp;\"x\"", "string", std::nullopt);
    DDParameter gain = param("GAIN", "Gain", "float", "bar");
    DDParameter mode = param("MODE", "Mode", "choose", std::nullopt);
    DDParameter code = param("MB_CFG_ENTERACCESSCODE", "Enter Access Code", "uint32", std::nullopt);
    DDParameter live = param("LIVE", "Live", "float", "degC");
    // Name and unit start with '=' and '-', which a spreadsheet could run as a formula.
    DDParameter formula = param("COUNT", "=HYPERLINK(\"x\")", "int32", "-pcs");
    ReportData data;
};

}  // namespace

TEST_F(ReportTest, CsvQuotesEveryTextAndShowsEachBlock) {
    const std::string csv = reportCsv(data);
    // rfind at position 0 tests for a prefix: the UTF-8 byte-order mark takes the first three
    // bytes, which substr(3) skips.
    ASSERT_EQ(csv.rfind("\xEF\xBB\xBF", 0), 0u) << "a byte-order mark first";
    const auto rows = parseCsv(csv.substr(3));

    EXPECT_EQ(row(rows, "Date"), (std::vector<std::string>{"Date", "2026-12-17T13:20:05Z"}));
    EXPECT_EQ(row(rows, "Tool version"), (std::vector<std::string>{"Tool version", "1.4.0"}));
    EXPECT_EQ(row(rows, "Serial number"), (std::vector<std::string>{"Serial number", "VS000000000001"}));
    EXPECT_EQ(row(rows, "Firmware"), (std::vector<std::string>{"Firmware", "V2.03.00"}));
    EXPECT_EQ(row(rows, "DD file"),
              (std::vector<std::string>{"DD file", "ModbusEngine.KRV-D1_V2.03.00.xml"}));
    EXPECT_EQ(row(rows, "Port"), (std::vector<std::string>{"Port", "/dev/ttyUSB0"}));
    EXPECT_EQ(row(rows, "Address"), (std::vector<std::string>{"Address", "17"}));
    EXPECT_EQ(row(rows, "Baud rate"), (std::vector<std::string>{"Baud rate", "19200"}));
    EXPECT_EQ(row(rows, "Parity"), (std::vector<std::string>{"Parity", "E"}));
    EXPECT_EQ(row(rows, "Byte order"), (std::vector<std::string>{"Byte order", "3"}));
    // The ';' inside a field stays inside it.
    EXPECT_EQ(row(rows, "Found by"),
              (std::vector<std::string>{"Found by", "scan on /dev/ttyUSB0; 2026-12-17 13:02"}));

    EXPECT_EQ(row(rows, "Identifier"), (std::vector<std::string>{"Identifier", "Name", "Value", "Unit"}));
    // The value as the CLI shows it: in quotes, its line break escaped; the
    // quotes doubled by the CSV.
    EXPECT_EQ(row(rows, "TAG"),
              (std::vector<std::string>{"TAG", "Tag <b>&amp;\"x\"", "\"A;B \\\"C\\\"\\nD\"", ""}));
    EXPECT_EQ(row(rows, "GAIN"), (std::vector<std::string>{"GAIN", "Gain", "2.5", "bar"}));
    EXPECT_EQ(row(rows, "MODE"), (std::vector<std::string>{"MODE", "Mode", "1 (On)", ""}));
    // The row of the access code carries a placeholder in place of its value.
    EXPECT_EQ(row(rows, "MB_CFG_ENTERACCESSCODE"),
              (std::vector<std::string>{"MB_CFG_ENTERACCESSCODE", "Enter Access Code",
                                        "withheld (access code)", ""}));
    EXPECT_EQ(
        row(rows, "LIVE"),
        (std::vector<std::string>{"LIVE", "Live", "not read: no reply from slave 17 within 50 ms", "degC"}));
    // A text from the DD that a spreadsheet would run is kept a text; a
    // number stays a number.
    EXPECT_EQ(row(rows, "COUNT"), (std::vector<std::string>{"COUNT", "'=HYPERLINK(\"x\")", "-17", "'-pcs"}));
    // The access code's number appears nowhere in the output.
    EXPECT_EQ(csv.find("48226"), std::string::npos);

    // Inside the quoted field, every quote of the shown value doubled.
    EXPECT_NE(csv.find("\"\"\"A;B \\\"\"C\\\"\"\\nD\"\"\""), std::string::npos) << csv;
    // Without backupName or differences there is no differences block and no Backup column.
    EXPECT_TRUE(row(rows, "Differences from the backup tank7.json").empty());
    EXPECT_EQ(csv.find("Backup"), std::string::npos);
}

TEST_F(ReportTest, HtmlEscapesEveryTextFromOutside) {
    // The sensor type comes from the sensor, so script markup in it must come out escaped.
    data.sensorType = "<script>alert('x')</script>";
    const std::string html = reportHtml(data);
    EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_EQ(html.find("<script>"), std::string::npos) << html;
    // Single quotes are escaped as &#39; along with the angle brackets.
    EXPECT_NE(html.find("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"), std::string::npos) << html;
    EXPECT_NE(html.find("<td>Tag &lt;b&gt;&amp;amp;&quot;x&quot;</td>"), std::string::npos) << html;
    // The CLI-quoted tag with its quotes as &quot;; the backslashes stay.
    EXPECT_NE(html.find("<td>&quot;A;B \\&quot;C\\&quot;\\nD&quot;</td>"), std::string::npos) << html;
    EXPECT_NE(html.find("<td>GAIN</td><td>Gain</td><td>2.5</td><td>bar</td>"), std::string::npos) << html;
    // Header fields appear as a th label followed by its td value.
    EXPECT_NE(html.find("<th>Serial number</th><td>VS000000000001</td>"), std::string::npos) << html;
    EXPECT_NE(html.find("<td>withheld (access code)</td>"), std::string::npos) << html;
    EXPECT_EQ(html.find("48226"), std::string::npos);
    EXPECT_EQ(html.find("Differences"), std::string::npos);
    // Checks only that the closing tag with its newline appears somewhere.
    EXPECT_NE(html.rfind("</html>\n"), std::string::npos);
}

TEST_F(ReportTest, DifferencesAppearOnlyWhenABackupWasCompared) {
    // Angle brackets in the backup name are kept in CSV and escaped in HTML.
    data.backupName = "tank7 <2>.json";
    // The backup and sensor values as compared; an access code among them
    // still shows no value.
    data.differences = {{&gain, ParamValue{2.5}, ParamValue{7.25}},
                        {&code, ParamValue{std::int64_t{48226}}, ParamValue{std::int64_t{73915}}}};
    const auto rows = parseCsv(reportCsv(data).substr(3));
    EXPECT_EQ(row(rows, "Differences from the backup tank7 <2>.json").size(), 1u);
    // Locates the table header; the differences follow it in the order given.
    const auto header = std::find(rows.begin(), rows.end(),
                                  std::vector<std::string>{"Identifier", "Name", "Backup", "Sensor"});
    ASSERT_NE(header, rows.end());
    // Header plus two rows must exist before header[1] and header[2] are read.
    ASSERT_GE(rows.end() - header, 3);
    EXPECT_EQ(header[1], (std::vector<std::string>{"GAIN", "Gain", "2.5", "7.25"}));
    EXPECT_EQ(header[2], (std::vector<std::string>{"MB_CFG_ENTERACCESSCODE", "Enter Access Code",
                                                   "withheld (access code)", "withheld (access code)"}));
    const std::string html = reportHtml(data);
    EXPECT_NE(html.find("<h2>Differences from the backup tank7 &lt;2&gt;.json</h2>"), std::string::npos)
        << html;
    EXPECT_NE(html.find("<td>GAIN</td><td>Gain</td><td>2.5</td><td>7.25</td>"), std::string::npos) << html;
    // Neither value of the access code may appear in either format.
    for (const std::string& text : {reportCsv(data), html}) {
        EXPECT_EQ(text.find("48226"), std::string::npos);
        EXPECT_EQ(text.find("73915"), std::string::npos);
    }

    // A backup that matches: the block says so.
    data.differences.clear();
    const auto same = parseCsv(reportCsv(data).substr(3));
    EXPECT_FALSE(row(same, "No difference: the sensor holds every value of the backup").empty());
    EXPECT_NE(reportHtml(data).find("No difference"), std::string::npos);
}
