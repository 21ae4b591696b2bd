/*
 * Builds a commissioning report from ReportData and renders it as CSV or as HTML. sectionsOf turns
 * the data into sections of rows of cells, and both renderers walk that same list, so they show
 * the same blocks in the same order: title, sensor, link, parameters, and a differences block only
 * when a backup name is set. makeReportData fills ReportData from a session, putting the readings
 * in DD order with a row for each access code. reportCsv passes every cell through csvField and
 * reportHtml through html, so escaping happens only at rendering time.
 */
#include "service/Report.h"

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "sensor/ClassDefinition.h"
#include "service/ValueChecks.h"
#include "service/ValueText.h"

namespace Service {

namespace {

const char* const TITLE = "Commissioning report";
// Used for access codes in both the parameter and the difference rows, whatever value was read.
const char* const WITHHELD = "withheld (access code)";

// A table cell before it is written: the text, and whether it is a number
// this program formatted (which a spreadsheet may take as a number).
struct Cell {
    std::string text;
    // Set only by number() and valueCell; csvField never prefixes such a cell, so a formatted
    // "-17" stays a number.
    bool number = false;
};
using Row = std::vector<Cell>;

// A block of the report: a heading, then rows (the first is the column
// heading where `header` is set).
struct Section {
    std::string heading;
    std::vector<Row> rows;
    bool header = false;
};

// A text cell is never a number, so csvField checks it for a formula start.
Cell text(std::string s) { return {std::move(s), false}; }
Cell number(int n) { return {std::to_string(n), true}; }

// Only the double and int64 alternatives count; any other alternative is rendered as text.
bool isNumber(const ParamValue& value) {
    return std::holds_alternative<double>(value) || std::holds_alternative<std::int64_t>(value);
}

// The access-code check is repeated here so that difference rows, which do not pass through the
// reading branch, never show the value. The number flag comes from the value's type, not from the
// displayed text.
Cell valueCell(const DDParameter& p, const ParamValue& value) {
    if (p.accessCode) return text(WITHHELD);
    return {displayWithOption(p, value), isNumber(value)};
}

// The first three blocks are label/value pairs (two cells per row, header false); the last two
// have a four-column heading row.
std::vector<Section> sectionsOf(const ReportData& d) {
    std::vector<Section> out;
    out.push_back(
        {TITLE, {{text("Date"), text(d.time)}, {text("Tool version"), text(d.toolVersion)}}, false});
    out.push_back({"Sensor",
                   {{text("Serial number"), text(d.serialNumber)},
                    {text("Type"), text(d.sensorType)},
                    {text("Firmware"), text(d.firmware)},
                    {text("DD file"), text(d.ddFile)}},
                   false});
    out.push_back({"Link",
                   {{text("Port"), text(d.link.port)},
                    {text("Address"), number(d.link.address)},
                    {text("Baud rate"), number(d.link.baud)},
                    {text("Parity"), text(d.link.parity)},
                    {text("Stop bits"), number(d.link.stopbits)},
                    {text("Byte order"), number(d.link.byteorder)},
                    {text("Found by"), text(d.foundBy)}},
                   false});
    Section params{"Parameters", {{text("Identifier"), text("Name"), text("Value"), text("Unit")}}, true};
    for (const auto& r : d.readings) {
        const DDParameter& p = *r.param;
        // The access code wins even over a value that was read; a failed read with the error
        // "timeout" shows "not read: timeout".
        Cell value = p.accessCode ? text(WITHHELD)
                     : r.value    ? valueCell(p, *r.value)
                                  : text("not read: " + r.error);
        params.rows.push_back(
            {text(p.identifier), text(p.name), std::move(value), text(p.unit.value_or(std::string()))});
    }
    out.push_back(std::move(params));
    // With no differences, the heading row is replaced by a single one-cell row and header is
    // cleared, so HTML renders it as a plain td.
    if (d.backupName) {
        Section diffs{"Differences from the backup " + *d.backupName,
                      {{text("Identifier"), text("Name"), text("Backup"), text("Sensor")}},
                      true};
        for (const auto& diff : d.differences)
            diffs.rows.push_back({text(diff.param->identifier), text(diff.param->name),
                                  valueCell(*diff.param, diff.backup), valueCell(*diff.param, diff.sensor)});
        if (d.differences.empty()) {
            diffs.rows = {{text("No difference: the sensor holds every value of the backup")}};
            diffs.header = false;
        }
        out.push_back(std::move(diffs));
    }
    return out;
}

// A spreadsheet runs a cell that starts with one of these as a formula; a
// text from the sensor or the DD must stay a text. Numbers formatted here
// ("-17") are left as they are.
bool looksLikeFormula(const std::string& s) {
    if (s.empty()) return false;
    const char c = s.front();
    // '-' is listed, so a DD text "-5 V" gets an apostrophe while a number cell "-5" does not.
    return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r';
}

std::string csvField(const Cell& cell) {
    std::string s = cell.text;
    // The apostrophe goes in before the quoting test, so it ends up inside the quotes when a field
    // needs them.
    if (!cell.number && looksLikeFormula(s)) s.insert(0, "'");
    // ';' is the field separator, so it forces quoting like a quote or a line break; a"b; becomes
    // "a""b;".
    if (s.find_first_of(";\"\r\n") == std::string::npos) return s;
    std::string quoted = "\"";
    for (const char c : s) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

// Escapes the five characters that are special in HTML text and attributes; all other bytes, UTF-8
// included, pass through unchanged.
std::string html(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (const char c : s) switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    return out;
}

}  // namespace

// The three identity texts are converted from Latin-1 to UTF-8 and are left empty when the session
// has no identity.
ReportData makeReportData(const Session& session, const std::vector<Reading>& readings) {
    ReportData d;
    d.identity = session.identity;
    if (session.identity) {
        d.serialNumber = latin1ToUtf8(session.identity->Device);
        d.sensorType = latin1ToUtf8(session.identity->QKNAME);
        d.firmware = latin1ToUtf8(session.identity->QKVERSION);
    }
    const Sensor& s = session.sensor;
    const auto* stopbits = std::get_if<int>(&s.StopBits);
    // A StopBits that does not hold an int is reported as 1.
    d.link = {s.Comport, s.Address, s.Baudrate, s.Parity, stopbits ? *stopbits : 1, s.ByteOrder};
    d.ddFile = session.ddFile;
    // Rows follow session.params, not the order of `readings`. A reading whose pointer is not into
    // session.params is dropped, and a duplicate reading is kept twice.
    for (const auto& p : session.params) {
        if (p.accessCode) {
            // An access code always gets a row, with no value and no error, even though
            // readParameters left it out.
            d.readings.push_back({&p, std::nullopt, {}});
            continue;
        }
        for (const auto& r : readings)
            if (r.param == &p) d.readings.push_back(r);
    }
    return d;
}

std::string reportCsv(const ReportData& data) {
    // UTF-8 byte-order mark.
    std::string out = "\xEF\xBB\xBF";
    bool first = true;
    for (const auto& section : sectionsOf(data)) {
        // The CRLF before each section but the first gives the blank line between blocks.
        if (!first) out += "\r\n";
        first = false;
        out += csvField(text(section.heading)) + "\r\n";
        for (const auto& row : section.rows) {
            // Rows keep their own widths: the heading has one field, the pair blocks two and the
            // tables four.
            for (std::size_t c = 0; c < row.size(); ++c) out += (c ? ";" : "") + csvField(row[c]);
            out += "\r\n";
        }
    }
    return out;
}

std::string reportHtml(const ReportData& data) {
    // The title appends the serial number only when there is one. The styles are inline, so the
    // document needs no other file.
    std::string out =
        "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" + html(TITLE) +
        (data.serialNumber.empty() ? std::string() : " " + html(data.serialNumber)) +
        "</title>\n<style>\n"
        "body { font-family: sans-serif; font-size: 10pt; }\n"
        "table { border-collapse: collapse; margin-bottom: 12pt; }\n"
        "th, td { border: 1px solid #888; padding: 2px 6px; text-align: left; vertical-align: top; }\n"
        "th { background: #e8e8e8; }\n"
        "</style>\n</head>\n<body>\n";
    bool first = true;
    for (const auto& section : sectionsOf(data)) {
        out +=
            first ? "<h1>" + html(section.heading) + "</h1>\n" : "<h2>" + html(section.heading) + "</h2>\n";
        first = false;
        out += "<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\">\n";
        for (std::size_t r = 0; r < section.rows.size(); ++r) {
            // Only row 0 of a section whose header flag is set is a heading row.
            const bool head = section.header && r == 0;
            out += "<tr>";
            for (std::size_t c = 0; c < section.rows[r].size(); ++c) {
                // The first column of a two-column block names the row.
                const bool label = !section.header && c == 0 && section.rows[r].size() == 2;
                // Four-column data rows and the one-cell "No difference" row stay td.
                const char* tag = head || label ? "th" : "td";
                // The number flag plays no part here; every cell is escaped the same way.
                out += std::string("<") + tag + ">" + html(section.rows[r][c].text) + "</" + tag + ">";
            }
            out += "</tr>\n";
        }
        out += "</table>\n";
    }
    out += "</body>\n</html>\n";
    return out;
}

}  // namespace Service
