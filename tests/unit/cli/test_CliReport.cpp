// What devicescanner-cli prints for each outcome: the window's result lines,
// the JSON object, and JSON string escaping of register texts.

#include <gtest/gtest.h>

#include <string>

#include "cli/ScanReport.h"
#include "scan/ScanResult.h"
#include "sensor/ClassDefinition.h"

using namespace Cli;
using SupportFunctions::byteOrderLabel;
using SupportFunctions::parityLabel;
using SupportFunctions::readScanResult;
using SupportFunctions::ScanEnd;
using Outcome = SupportFunctions::ScanOutcome;
using ScanReport = SupportFunctions::ScanResult;

namespace {

// Fills every field the report reads with the values of a found device and returns the same
// sensor, so a test can hand it straight to readScanResult or change single fields afterwards.
// Counter becomes the "candidates" figure (137 here), ByteOrder 2 and Parity "O" are raw codes
// that only the text turns into labels, and the message ends in a newline of its own.
Sensor& foundSensor(Sensor& s) {
    s.Comport = "/dev/ttyUSB0";
    s.Counter.store(137);
    s.Device = "SN0000000000042";
    s.Address = 17;
    s.Baudrate = 38400;
    s.Parity = "O";
    s.StopBits = 2;
    s.ByteOrder = 2;
    s.StringByteOrder = "0-1";
    s.DDLocation = "ModbusEngine.KRV-D1_V02.03.00.xml";
    s.Exceptionmessage.set("Verwendete DD: ModbusEngine.KRV-D1_V02.03.00.xml\n");
    return s;
}

TEST(CliReport, FoundPrintsTheWindowLabelsAndTheMessage) {
    Sensor s("not yet defined", "not yet definded", 247);
    // The second argument pairs the outcome with a port-failure text; only PortLost fills that
    // text.
    const ScanReport r = readScanResult(foundSensor(s), {Outcome::Found, {}});

    EXPECT_EQ(r.outcome, Outcome::Found);
    EXPECT_EQ(exitStatus(r.outcome), 0);
    // Text and JSON read the same fields differently: the text spells codes out through the
    // window's labels ("O" as Odd, byte order 2 as 2301), while the JSON keeps the raw codes, adds
    // the candidate count and the DD file name, and escapes the message's newline as \n. A message
    // that already ends in a newline gets no second one.
    EXPECT_EQ(renderText(r),
              "Found Device: SN0000000000042\n"
              "Comport: /dev/ttyUSB0\n"
              "Address: 17\n"
              "Baudrate: 38400\n"
              "Parity: Odd\n"
              "StopBits: 2\n"
              "ByteOrder: 2301\n"
              "String ByteOrder: 0-1\n"
              "Verwendete DD: ModbusEngine.KRV-D1_V02.03.00.xml\n");
    EXPECT_EQ(renderJson(r),
              "{\"outcome\":\"found\",\"candidates\":137,\"device\":\"SN0000000000042\",\"comport\":\"/dev/ttyUSB0\","
              "\"address\":17,\"baudrate\":38400,\"parity\":\"O\",\"stopbits\":2,\"byteorder\":2,"
              "\"string_byteorder\":\"0-1\",\"dd\":\"ModbusEngine.KRV-D1_V02.03.00.xml\","
              "\"message\":\"Verwendete DD: ModbusEngine.KRV-D1_V02.03.00.xml\\n\"}\n");
}

TEST(CliReport, NoDDShowsTheTextStopBitsAndNoDD) {
    Sensor s("not yet defined", "not yet definded", 247);
    foundSensor(s);
    // StopBits holds a text here in place of a number; the JSON writes it as a string while
    // byteorder stays a number.
    s.StopBits = std::string("N/A (DD fehlt)");
    s.Parity = "E";
    s.ByteOrder = 3;
    s.Exceptionmessage.set(
        "WARNUNG: Keine passende DD-Datei gefunden!\n\nGer\xC3\xA4t erkannt: X V1\nlast line");
    const ScanReport r = readScanResult(s, {Outcome::NoDD, {}});

    EXPECT_EQ(r.outcome, Outcome::NoDD);
    // NoDD has a status of its own (3) and writes "dd" as null although DDLocation still holds the
    // name foundSensor set: the outcome decides it, not the field.
    EXPECT_EQ(exitStatus(r.outcome), 3);
    const std::string text = renderText(r);
    EXPECT_NE(text.find("Parity: Even\nStopBits: N/A (DD fehlt)\nByteOrder: 1032\n"), std::string::npos);
    // This message has no final newline; its last 10 characters being "last line\n" show that the
    // text adds one.
    EXPECT_EQ(text.substr(text.size() - 10), "last line\n");
    const std::string json = renderJson(r);
    EXPECT_NE(json.find("\"stopbits\":\"N/A (DD fehlt)\",\"byteorder\":3,"), std::string::npos);
    EXPECT_NE(json.find("\"dd\":null,"), std::string::npos);
    // The message's UTF-8 bytes pass into the JSON unchanged; only its newlines become \n.
    EXPECT_NE(json.find("\"message\":\"WARNUNG: Keine passende DD-Datei gefunden!\\n\\nGer\xC3\xA4t erkannt: X V1\\n"
                        "last line\"}"),
              std::string::npos);
}

// NotFound reads no device fields: the text is one fixed line, and the JSON keeps only the
// candidate count and the port, every other field null, the message null too because the
// port-failure text is empty.
TEST(CliReport, NotFoundIsOneLineAndMostlyNull) {
    Sensor s("not yet defined", "/dev/ttyS3", 247);
    s.Counter.store(5928);
    const ScanReport r = readScanResult(s, {Outcome::NotFound, {}});

    EXPECT_EQ(r.outcome, Outcome::NotFound);
    EXPECT_EQ(exitStatus(r.outcome), 1);
    EXPECT_EQ(renderText(r), "Error - the device was not found\n");
    EXPECT_EQ(renderJson(r),
              "{\"outcome\":\"not_found\",\"candidates\":5928,\"device\":null,\"comport\":\"/dev/ttyS3\","
              "\"address\":null,\"baudrate\":null,\"parity\":null,\"stopbits\":null,\"byteorder\":null,"
              "\"string_byteorder\":null,\"dd\":null,\"message\":null}\n");
}

TEST(CliReport, PortLostNamesTheFailureWithAStatusOfItsOwn) {
    Sensor s("not yet defined", "/dev/ttyUSB0", 247);
    s.Counter.store(5928);
    const ScanReport r = readScanResult(s, {Outcome::PortLost, "cannot open /dev/ttyUSB0: No such file"});

    EXPECT_EQ(exitStatus(r.outcome), 4);
    // The port-failure text follows the fixed error line after a colon and becomes the JSON
    // message; status 4 keeps this apart from a plain NotFound (1).
    EXPECT_EQ(renderText(r), "Error - the port was lost: cannot open /dev/ttyUSB0: No such file\n");
    EXPECT_EQ(
        renderJson(r),
        "{\"outcome\":\"port_lost\",\"candidates\":5928,\"device\":null,\"comport\":\"/dev/ttyUSB0\","
        "\"address\":null,\"baudrate\":null,\"parity\":null,\"stopbits\":null,\"byteorder\":null,"
        "\"string_byteorder\":null,\"dd\":null,\"message\":\"cannot open /dev/ttyUSB0: No such file\"}\n");
}

// The window's labels and the CLI's lines are the same texts.
TEST(CliReport, ResultLinesAreTheWindowLabels) {
    Sensor s("not yet defined", "not yet definded", 247);
    const ScanReport r = readScanResult(foundSensor(s), {Outcome::Found, {}});
    const SupportFunctions::ResultTexts t = SupportFunctions::resultTexts(s);
    // Everything before the message is exactly resultTexts' eight labelled lines, each followed by
    // a newline, so the CLI and the window take their labels from one place.
    EXPECT_EQ(renderText(r).substr(0, renderText(r).find("Verwendete")),
              t.device + "\n" + t.comport + "\n" + t.address + "\n" + t.baudrate + "\n" + t.parity + "\n" +
                  t.stopbits + "\n" + t.byteorder + "\n" + t.stringByteOrder + "\n");
    // initial() holds the labels with nothing after them.
    const SupportFunctions::ResultTexts initial = SupportFunctions::ResultTexts::initial();
    EXPECT_EQ(initial.device, "Found Device: ");
    EXPECT_EQ(initial.stringByteOrder, "String ByteOrder: ");
    // 5928 is the whole sweep: 8 baud rates times 3 parities times addresses 1 to 247, 8 x 3 x 247
    // = 5928.
    EXPECT_EQ(SupportFunctions::CANDIDATE_COUNT, 5928);
}

TEST(CliReport, RegisterBytesReadAsTheWindowShowsThem) {
    // A type name with a degree sign as the sensor sends it (one byte), in a
    // message whose own text is UTF-8.
    Sensor s("not yet defined", "not yet definded", 247);
    foundSensor(s);
    // Each device-name byte above 0x7F is a single register byte, not part of a UTF-8 sequence.
    s.Device = "SN\xB0\xE4-42";
    s.StopBits = std::string("N/A (DD fehlt)");
    s.Exceptionmessage.set("Ger\xC3\xA4t erkannt: KRV\xB0 V15.02.00");
    const std::string text = renderText(readScanResult(s, {Outcome::NoDD, {}}));

    // Each such byte becomes the two-byte UTF-8 form of the character with the same number (B0
    // becomes C2 B0, E4 becomes C3 A4). The message, already UTF-8, is copied as it is, except for
    // its own stray B0 byte, which is widened the same way.
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), "Found Device: SN\xC2\xB0\xC3\xA4-42\n");
    EXPECT_EQ(text.substr(text.rfind("String ByteOrder")),
              "String ByteOrder: 0-1\nGer\xC3\xA4t erkannt: KRV\xC2\xB0 V15.02.00\n");
}

TEST(CliReport, SerialBytesThatHappenToBeUtf8AreStillOneCharacterEach) {
    Sensor s("not yet defined", "not yet definded", 247);
    foundSensor(s);
    // These device bytes happen to form a valid UTF-8 pair, but a register text is still read byte
    // by byte: C3 A4 becomes C3 83 C2 A4 and FF becomes C3 BF, in the text and the JSON alike.
    s.Device = "DM\xC3\xA4-\xFF";
    const ScanResult r = readScanResult(s, {Outcome::Found, {}});

    const std::string text = renderText(r);
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), "Found Device: DM\xC3\x83\xC2\xA4-\xC3\xBF\n");
    EXPECT_NE(renderJson(r).find("\"device\":\"DM\xC3\x83\xC2\xA4-\xC3\xBF\""), std::string::npos);
}

TEST(CliReport, LabelsOutsideTheTablesReadNotValid) {
    // byteOrderLabel looks the number up in a table and parityLabel matches the codes exactly: 7
    // and -1 lie outside the table, and a lower-case "e" or an empty code matches nothing, so all
    // of them read "Not valid!".
    EXPECT_EQ(byteOrderLabel(0), "3210");
    EXPECT_EQ(byteOrderLabel(1), "0123");
    EXPECT_EQ(byteOrderLabel(7), "Not valid!");
    EXPECT_EQ(byteOrderLabel(-1), "Not valid!");
    EXPECT_EQ(parityLabel("N"), "None");
    EXPECT_EQ(parityLabel("e"), "Not valid!");
    EXPECT_EQ(parityLabel(""), "Not valid!");
}

TEST(CliReport, JsonStringsEscapeWhatJsonCannotCarry) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"plain", R"("plain")"},
        {"a\"b\\c", R"("a\"b\\c")"},
        {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
        {std::string("NUL\0x", 5), R"("NUL\u0000x")"},
        {"\x1f\x7f", "\"\\u001f\x7f\""},
        {"Ger\xC3\xA4t \xE2\x82\xAC \xF0\x9F\x98\x80", "\"Ger\xC3\xA4t \xE2\x82\xAC \xF0\x9F\x98\x80\""},
        // A byte that is not UTF-8 is the character of the same number.
        {"\xFF\xC3", "\"\xC3\xBF\xC3\x83\""},                        // a stray byte, a sequence cut short
        {"\xC0\xAF", "\"\xC3\x80\xC2\xAF\""},                        // overlong
        {"\xED\xA0\x80", "\"\xC3\xAD\xC2\xA0\xC2\x80\""},          // a surrogate
        {"\xF4\x90\x80\x80", "\"\xC3\xB4\xC2\x90\xC2\x80\xC2\x80\""},  // above U+10FFFF
        {"\xC3\xA4\xE4", "\"\xC3\xA4\xC3\xA4\""},
    };
    for (const auto& c : cases) {
        // The trace names the expected text in any failure, since the cases have no names of their
        // own.
        SCOPED_TRACE(c.out);
        EXPECT_EQ(jsonString(c.in), c.out);
    }
}

}  // namespace

namespace {

// Two devices on one bus, as the sweep lists them, and a conflict.
BusReport twoDevices(Outcome outcome) {
    // One bus report with the given outcome, the full sweep's 5928 candidates and two found
    // devices at addresses 17 and 99. Each device keeps its own candidate count (137 and 900),
    // separate from the report's.
    BusReport report;
    report.outcome = outcome;
    report.candidates = 5928;
    report.comport = "/dev/ttyUSB0";
    Sensor a("not yet defined", "not yet definded", 247);
    report.devices.push_back(readScanResult(foundSensor(a), {Outcome::Found, {}}));
    Sensor b("not yet defined", "not yet definded", 247);
    foundSensor(b);
    b.Counter.store(900);
    b.Device = "SN0000000000099";
    b.Address = 99;
    b.Exceptionmessage.set("Verwendete DD: ModbusEngine.KRV-D1_V02.03.00.xml\n");
    report.devices.push_back(readScanResult(b, {Outcome::Found, {}}));
    // The conflict's fields, in order, are address, baud rate, parity code and reason, as the
    // rendered line and the JSON object show.
    report.conflicts.push_back({5, 19200, "E", "CRC mismatch"});
    return report;
}

}  // namespace

TEST(CliReport, EveryDeviceOnTheBusIsABlockOfItsOwnAndAnEntryOfTheDevicesArray) {
    const BusReport report = twoDevices(Outcome::Found);

    // A bus report with devices exits 0 even when it also lists a conflict.
    EXPECT_EQ(exitStatus(report), 0);
    // Each device is a block of its own, headed "Device i of n" and followed by a blank line; the
    // conflicts come last, with the parity code spelled out.
    EXPECT_EQ(renderText(report),
              "Device 1 of 2\n"
              "Found Device: SN0000000000042\nComport: /dev/ttyUSB0\nAddress: 17\nBaudrate: 38400\nParity: Odd\n"
              "StopBits: 2\nByteOrder: 2301\nString ByteOrder: 0-1\n"
              "Verwendete DD: ModbusEngine.KRV-D1_V02.03.00.xml\n"
              "\n"
              "Device 2 of 2\n"
              "Found Device: SN0000000000099\nComport: /dev/ttyUSB0\nAddress: 99\nBaudrate: 38400\nParity: Odd\n"
              "StopBits: 2\nByteOrder: 2301\nString ByteOrder: 0-1\n"
              "Verwendete DD: ModbusEngine.KRV-D1_V02.03.00.xml\n"
              "\n"
              "Suspected address conflict: address 5, 19200 baud, parity Even: the replies there came garbled, "
              "as when two devices answer at once (CRC mismatch)\n");
    const std::string json = renderJson(report);
    // rfind from position 0 returning 0 checks that the JSON starts with this prefix. The report's
    // own fields come first, with message null, then the devices array, whose entries are the
    // single-device objects.
    EXPECT_EQ(json.rfind("{\"outcome\":\"found\",\"candidates\":5928,\"comport\":\"/dev/ttyUSB0\",\"message\":null,"
                         "\"devices\":[{\"outcome\":\"found\",\"candidates\":137,\"device\":\"SN0000000000042\",",
                         0),
              0u)
        << json;
    EXPECT_NE(json.find("},{\"outcome\":\"found\",\"candidates\":900,\"device\":\"SN0000000000099\","),
              std::string::npos);
    EXPECT_NE(json.find("\"conflicts\":[{\"address\":5,\"baudrate\":19200,\"parity\":\"E\","
                        "\"reason\":\"CRC mismatch\"}]}\n"),
              std::string::npos)
        << json;
}

TEST(CliReport, ASweepOfTheBusThatFoundNothingOrWasStopped) {
    // Stopped with devices: what was found, and "found" as the status.
    BusReport stopped = twoDevices(Outcome::Stopped);
    // With the conflicts cleared, the text is just the stopped header followed by the two blocks.
    stopped.conflicts.clear();
    // A stopped sweep that found devices still exits 0, like a found one, while its JSON keeps
    // "stopped" as the outcome.
    EXPECT_EQ(exitStatus(stopped), 0);
    EXPECT_EQ(renderText(stopped).rfind("Scan stopped: 2 devices found so far\n\nDevice 1 of 2\n", 0), 0u);
    EXPECT_NE(renderJson(stopped).find("{\"outcome\":\"stopped\","), std::string::npos);

    struct Case {
        Outcome outcome;
        std::string portFailure;
        std::string text;
        int status;
    };
    // Without devices, each outcome has its own line and status: not found 1, stopped 130, port
    // lost 4. The JSON still writes both arrays, empty, and carries the port-failure text as the
    // message only when there is one.
    for (const Case& c : {Case{Outcome::NotFound, "", "Error - the device was not found\n", 1},
                          Case{Outcome::Stopped, "", "Scan stopped: no device found so far\n", 130},
                          Case{Outcome::PortLost, "gone", "Error - the port was lost: gone\n", 4}}) {
        SCOPED_TRACE(c.text);
        BusReport none;
        none.outcome = c.outcome;
        none.portFailure = c.portFailure;
        none.comport = "COM5";
        EXPECT_EQ(renderText(none), c.text);
        EXPECT_EQ(exitStatus(none), c.status);
        const std::string json = renderJson(none);
        EXPECT_NE(json.find("\"devices\":[],\"conflicts\":[]}"), std::string::npos) << json;
        EXPECT_NE(json.find(c.portFailure.empty() ? "\"message\":null" : "\"message\":\"gone\""), std::string::npos);
    }
}
