#pragma once
// The commissioning report of a sensor: when and with which tool it was
// made, the sensor's identity and link settings and how they were found,
// the DD, every parameter's value with its unit, and the differences from a
// backup when one was compared. Rendered as CSV (for a spreadsheet) or as a
// self-contained HTML document (the window prints it to PDF). Pure: the
// caller reads the sensor; nothing here touches a line or a file.
//
// Every text that comes from the sensor or the DD is outside input: the CSV
// quotes it (and keeps a spreadsheet from taking it for a formula), the HTML
// escapes it. An access code's value is never shown, only "withheld".

#include <optional>
#include <string>
#include <vector>

#include "scan/IdentityDecoding.h"
#include "service/Operations.h"

namespace Service {

struct ReportLink {
    std::string port;
    int address = 0, baud = 0;
    std::string parity;
    int stopbits = 1;
    int byteorder = 3;
};

struct ReportData {
    std::string time;  // ISO local or UTC time, as the caller gives it
    std::string toolVersion;
    std::optional<SupportFunctions::Identity> identity;  // from checkSensor / the scan
    // Shown, as UTF-8 text; filled from identity by the caller or by
    // makeReportData.
    std::string serialNumber, sensorType, firmware;
    ReportLink link;
    std::string foundBy;  // "scan on /dev/ttyUSB0, 2026-12-17 13:02", "settings file scan.json"
    std::string ddFile;
    // Values as readParameters returns them; a row whose parameter is an
    // access code shows "withheld", whatever it holds.
    std::vector<Reading> readings;
    std::optional<std::string> backupName;  // the compared backup's file name
    std::vector<Difference> differences;
};

// What a checked session tells: identity (and the shown texts), link
// settings, DD file, and the readings in DD order with a row for every
// access code, which readParameters leaves out. time, toolVersion, foundBy
// and the backup are the caller's. The readings point into session.params.
ReportData makeReportData(const Session& session, const std::vector<Reading>& readings);

// UTF-8 with a byte-order mark (so that a spreadsheet takes it for UTF-8),
// ';' between fields, CRLF line ends, RFC 4180 quoting; one section per
// block, a blank line between them.
std::string reportCsv(const ReportData& data);

// One HTML document, UTF-8, simple tables, no outside resources.
std::string reportHtml(const ReportData& data);

}  // namespace Service
