// The sensor page: its table model checks edits as the command line does,
// and the page runs the service operations against a virtual sensor found by
// the window's own scan, without blocking and with the true outcome of each.

#include <QAbstractItemView>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "HoldGate.h"
#include "TempDir.h"
#include "link/Modbus.h"
#include "service/BackupFile.h"
#include "service/DDParameters.h"
#include "service/Journal.h"
#include "sim/ExampleDDs.h"
#include "ui/DeviceScannerApp.h"
#include "ui/GUI.h"
#include "ui/ParameterModel.h"
#include "ui/SensorPage.h"

namespace {

// Upper bound for every QTRY wait on page work and for the pdftotext run. It is long enough for a
// slow machine, while a page that never leaves busy still fails the test instead of hanging it.
constexpr int BOUND_MS = 60'000;
// The example DD that writeExampleDDs puts into the model test's folder. cancelAndAnotherSensor
// expects a file of the same name in the DD working folder and builds its setup from it.
const char* const KRV_DD = "ModbusEngine.KRV-D1_V2.03.00.xml";

// Settings of a virtual sensor at the given address and baud rate, with even parity and one stop
// bit. Its serial number is what the tests look for in the identity text, the backup file, the
// journal and the reports, and what cancelAndAnotherSensor's setup must match.
Sim::SensorSettings krv(int address, int baudrate) {
    Sim::SensorSettings s;
    s.address = address;
    s.line = {baudrate, Modbus::Parity::Even, 1};
    s.serialNumber = "GT000000000237";
    s.deviceType = "KRV-D1";
    s.firmwareVersion = "V2.03.00";
    return s;
}

// Display text of one column of the parameter's row, found by identifier through rowOf, so the
// tests compare what the table view would show.
QString cell(const GUI::ParameterModel& m, const std::string& id, int column) {
    return m.data(m.index(m.rowOf(id), column), Qt::DisplayRole).toString();
}

// Puts text into the Value column with EditRole, as a user's edit in the table does. It returns
// setData's answer, which each case compares with whether the model should take the value.
bool edit(GUI::ParameterModel& m, const std::string& id, const QString& text) {
    return m.setData(m.index(m.rowOf(id), GUI::ParameterModel::Value), text, Qt::EditRole);
}

}  // namespace

// QtTest runs the slots in declaration order. They share the DD working folder and the temporary
// folder made once in initTestCase, so the journal that the service visit reads holds only what
// this run wrote under its serial number.
class SensorPageTest : public QObject {
    Q_OBJECT

    std::unique_ptr<GuiTest::DDWorkingFolder> folder_;
    std::unique_ptr<TempDir> files_;

private slots:
    void initTestCase() {
        GUI::load();
        GuiTest::useNoRealPorts();
        folder_ = std::make_unique<GuiTest::DDWorkingFolder>();
        files_ = std::make_unique<TempDir>();
        // Every operation of every slot journals into the temporary folder. The service visit
        // later reads this file, points the variable at a blocked path and then sets it back.
        qputenv("DEVICESCANNER_JOURNAL", QByteArray::fromStdString((files_->path() / "journal.jsonl").string()));
    }

    // The model takes a value only when the DD does, with the command line's
    // reasons; what cannot be written cannot be edited; access codes never show.
    void modelChecksEditsAsTheCommandLineDoes() {
        // The DDs are written apart from the working folder, so the model test reads its parameter
        // list straight from a file it made itself.
        const auto dds = files_->path() / "dds";
        std::filesystem::create_directories(dds);
        Sim::writeExampleDDs(dds);
        const auto params = Service::listDDParameters(dds / KRV_DD);
        GUI::ParameterModel model;
        QStringList refusals;
        // Collects each refusal's reason. A refused case must produce exactly one; a taken case is
        // not checked for reasons.
        model.onEditRefused = [&](const QString& reason) { refusals << reason; };
        model.setParameters(params);
        QCOMPARE(model.rowCount(), static_cast<int>(params.size()));

        // One attempted edit: taken is the answer setData must give, and reasonHas is a piece that
        // the single refusal reason must contain.
        struct Case {
            const char* id;
            const char* text;
            bool taken;
            const char* reasonHas;  // for a refusal
        };
        // The edits run in this order on one model, and a refused text never replaces a taken one.
        // After all eight, the pressure holds 12.5, the baud rate 38400 and the tag "Tank 8", even
        // though "a text longer than sixteen" came after it.
        const Case cases[] = {
            {"MB_CFG_FIXED_PRESSURE", "150", false, "100"},       // above Max
            {"MB_CFG_FIXED_PRESSURE", "abc", false, "MB_CFG_FIXED_PRESSURE"},
            {"MB_CFG_FIXED_PRESSURE", "12.5", true, ""},
            {"MB_CFG_BAUDRATE", "300", false, "MB_CFG_BAUDRATE"},  // no such option
            {"MB_CFG_BAUDRATE", "38400", true, ""},                 // an option by its name
            {"MB_CFG_MODBUSADDRESS", "0", false, "MB_CFG_MODBUSADDRESS"},
            {"MB_CFG_DEVICETAG", "Tank 8", true, ""},
            {"MB_CFG_DEVICETAG", "a text longer than sixteen", false, "MB_CFG_DEVICETAG"},
        };
        for (const auto& c : cases) {
            // Cleared for each case, so that a count of one belongs to this edit alone.
            refusals.clear();
            QCOMPARE(edit(model, c.id, QString::fromUtf8(c.text)), c.taken);
            if (!c.taken) {
                QCOMPARE(refusals.size(), 1);
                QVERIFY2(refusals.front().contains(QString::fromUtf8(c.reasonHas)), qPrintable(refusals.front()));
                // The window has no --force: its reasons do not offer one.
                QVERIFY2(!refusals.front().contains(QStringLiteral("--force")), qPrintable(refusals.front()));
            }
        }
        // One assignment per edited parameter, holding its last taken text. The Modbus address
        // edit was refused, so it has none.
        QCOMPARE(model.pendingAssignments(),
                 (std::vector<std::string>{"MB_CFG_BAUDRATE=38400", "MB_CFG_DEVICETAG=Tank 8",
                                           "MB_CFG_FIXED_PRESSURE=12.5"}));

        // Read-only parameters and the access code take no edit at all.
        for (const char* id : {"MB_PROC_DENSITY", "MB_CFG_ENTERACCESSCODE", "MB_INFO_SERIALNUMBER"}) {
            // Checked on the Value column, the column that edit writes to.
            const auto flags = model.flags(model.index(model.rowOf(id), GUI::ParameterModel::Value));
            QVERIFY2(!(flags & Qt::ItemIsEditable), id);
        }
        // Indexes params by the model's row, so this relies on the rows keeping params' order. The
        // read code 4711 must still be shown only as withheld.
        Service::Reading code{&params[model.rowOf("MB_CFG_ENTERACCESSCODE")], ParamValue{std::int64_t{4711}}, {}};
        model.setReadings({code});
        QCOMPARE(cell(model, "MB_CFG_ENTERACCESSCODE", GUI::ParameterModel::Value), QStringLiteral("(withheld)"));

        // Each write's outcome: a written one takes its read-back and drops the
        // edit; an unknown one is no longer shown as any value.
        const auto* baud = &params[model.rowOf("MB_CFG_BAUDRATE")];
        const auto* tag = &params[model.rowOf("MB_CFG_DEVICETAG")];
        const auto* pressure = &params[model.rowOf("MB_CFG_FIXED_PRESSURE")];
        // Gives the pressure a read value of 1.0 first. The Unknown outcome below is then seen to
        // clear a value that was shown, not just to leave an empty cell empty.
        model.setReadings({{pressure, ParamValue{1.0}, {}}});
        // One result of each outcome: the baud rate written with read-back 5, the pressure unknown
        // with "no reply", and the tag not sent.
        Service::WriteReport report;
        report.results.push_back({baud, ParamValue{std::int64_t{5}}, Service::Outcome::Written, {},
                                  ParamValue{std::int64_t{5}}, std::nullopt});
        report.results.push_back({pressure, ParamValue{12.5}, Service::Outcome::Unknown, "no reply", {}, std::nullopt});
        report.results.push_back({tag, ParamValue{std::string("Tank 8")}, Service::Outcome::NotWritten,
                                  "not sent", {}, std::nullopt});
        model.setWriteResults(report);
        // The read-back 5 is shown together with its option's name, 38400.
        QCOMPARE(cell(model, "MB_CFG_BAUDRATE", GUI::ParameterModel::Value), QStringLiteral("5 (38400)"));
        QCOMPARE(cell(model, "MB_CFG_BAUDRATE", GUI::ParameterModel::Status), QStringLiteral("written"));
        QVERIFY(cell(model, "MB_CFG_FIXED_PRESSURE", GUI::ParameterModel::Status).startsWith(QStringLiteral("unknown")));
        // Neither the earlier 1.0 nor the 12.5 that was sent: after an unknown outcome the row
        // holds no value.
        QVERIFY(!model.rows()[model.rowOf("MB_CFG_FIXED_PRESSURE")].value);
        QVERIFY(cell(model, "MB_CFG_DEVICETAG", GUI::ParameterModel::Status).startsWith(QStringLiteral("not written")));
        // Only the written edit is dropped; the unknown and not-written ones stay pending, to be
        // sent again.
        QCOMPARE(model.pendingAssignments(),
                 (std::vector<std::string>{"MB_CFG_DEVICETAG=Tank 8", "MB_CFG_FIXED_PRESSURE=12.5"}));
    }

    // The service visit in the window: scan, open the page, read, edit and
    // write one value, save a backup, let the sensor change, compare, restore,
    // compare again.
    void serviceVisitFromScanToRestore() {
        // One simulated port with a sensor at address 37 and 19200 baud. The app is given only
        // this port, so the scan can find nothing else.
        const auto port = GuiTest::addSimPort("SIM-PAGE", krv(37, 19200), true);
        GUI::DeviceScannerApp app({"SIM-PAGE"}, folder_->folders());
        // Set for the length of this slot and reset to nullptr at its end, after the page is
        // deleted.
        GUI::_active_app = &app;
        QTest::mouseClick(app.start_button, Qt::LeftButton);
        // The scan does not block; QTRY keeps the event loop turning until a result is there.
        QTRY_VERIFY_WITH_TIMEOUT(app.lastScan().has_value(), GuiTest::SCAN_BOUND_MS);
        QCOMPARE(app.lastScan()->outcome, SupportFunctions::ScanOutcome::Found);

        app.open_sensor_page();
        QVERIFY(app.sensor_page);
        GUI::SensorPage& page = *app.sensor_page;
        // Every confirmation the page asks for is answered yes, so no dialog waits for a user; the
        // restore below relies on this.
        page.autoConfirm = true;
        // Opening the page starts work on the line at once. checked and the identity are asserted
        // only once that work is done.
        QTRY_VERIFY_WITH_TIMEOUT(!page.busy(), BOUND_MS);
        QVERIFY2(page.checked(), qPrintable(page.statusText()));
        QVERIFY2(page.identityText().contains(QStringLiteral("GT000000000237")), qPrintable(page.identityText()));
        auto& model = *page.model();
        // The address read from the sensor is the same 37 it was made with.
        QCOMPARE(cell(model, "MB_CFG_MODBUSADDRESS", GUI::ParameterModel::Value), QStringLiteral("37"));
        QCOMPARE(cell(model, "MB_CFG_ENTERACCESSCODE", GUI::ParameterModel::Value), QStringLiteral("(withheld)"));

        // A scan cannot start while the page works on the line.
        QVERIFY(edit(model, "MB_CFG_FIXED_PRESSURE", QStringLiteral("12.5")));
        // The call returns before the write is done: busy right after it shows that the call does
        // not wait for the sensor.
        page.writeChanges();
        QVERIFY(page.busy());
        // A click on start while the page is busy must not start a scan on the same line.
        QTest::mouseClick(app.start_button, Qt::LeftButton);
        QVERIFY(!app.scan_in_progress);
        QTRY_VERIFY_WITH_TIMEOUT(!page.busy(), BOUND_MS);
        QCOMPARE(cell(model, "MB_CFG_FIXED_PRESSURE", GUI::ParameterModel::Status), QStringLiteral("written"));
        QCOMPARE(cell(model, "MB_CFG_FIXED_PRESSURE", GUI::ParameterModel::Value), QStringLiteral("12.5"));
        // The sensor itself holds 12.5, not only the table.
        QCOMPARE(std::get<double>(port.sensor->value("MB_CFG_FIXED_PRESSURE")), 12.5);
        QVERIFY(model.pendingAssignments().empty());

        const QString backup = QString::fromStdString((files_->path() / "visit.json").string());
        page.saveBackup(backup);
        QTRY_VERIFY_WITH_TIMEOUT(!page.busy(), BOUND_MS);
        QVERIFY2(QFile::exists(backup), qPrintable(page.statusText()));
        QCOMPARE(Service::readBackupFile(backup.toStdString()).identity.serialNumber, std::string("GT000000000237"));

        // Changed behind the page's back, so the comparison below finds exactly this one
        // difference: 12.5 in the backup against 40.0 on the sensor.
        port.sensor->setValue("MB_CFG_FIXED_PRESSURE", 40.0);
        page.compareWithBackup(backup);
        QTRY_VERIFY_WITH_TIMEOUT(!page.busy(), BOUND_MS);
        QCOMPARE(model.differenceCount(), 1);
        QCOMPARE(cell(model, "MB_CFG_FIXED_PRESSURE", GUI::ParameterModel::Backup), QStringLiteral("12.5"));
        QCOMPARE(cell(model, "MB_CFG_FIXED_PRESSURE", GUI::ParameterModel::Value), QStringLiteral("40.0"));

        page.planRestore(backup);  // autoConfirm: the plan is accepted
        // Waits for both conditions: the restore finished and no plan left over.
        QTRY_VERIFY_WITH_TIMEOUT(!page.busy() && !page.restorePlan(), BOUND_MS);
        QVERIFY2(page.statusText().contains(QStringLiteral("no difference left")), qPrintable(page.statusText()));
        QCOMPARE(std::get<double>(port.sensor->value("MB_CFG_FIXED_PRESSURE")), 12.5);
        QCOMPARE(model.differenceCount(), 0);

        // A second comparison after the restore must also find nothing.
        page.compareWithBackup(backup);
        QTRY_VERIFY_WITH_TIMEOUT(!page.busy(), BOUND_MS);
        QCOMPARE(model.differenceCount(), 0);
        QVERIFY(page.statusText().startsWith(QStringLiteral("No difference")));

        // The journal holds the write and the restore, and the page shows them.
        const auto journal = Service::readJournal(files_->path() / "journal.jsonl", "GT000000000237");
        // Two entries for this serial: the pressure written to 12.5, then restored from 40.0 to
        // 12.5. The refused write further down has not been made yet.
        QCOMPARE(journal.entries.size(), std::size_t{2});
        QCOMPARE(journal.entries[0].operation, std::string("write"));
        QCOMPARE(journal.entries[1].operation, std::string("restore"));
        QCOMPARE(std::get<double>(*journal.entries[1].oldValue), 40.0);
        QCOMPARE(std::get<double>(journal.entries[1].newValue), 12.5);
        QCOMPARE(journal.entries[1].outcome, std::string("written"));
        auto* tabs = page.findChild<QTabWidget*>();
        // The page's second tab counts the journal entries. QTRY is used because the tab may
        // update after the operation ends.
        QTRY_COMPARE_WITH_TIMEOUT(tabs->tabText(1), QStringLiteral("Journal (2)"), BOUND_MS);
        // Each of them as it happened: a line before the write was sent, one with its outcome.
        QFile journalFile(QString::fromStdString((files_->path() / "journal.jsonl").string()));
        QVERIFY(journalFile.open(QIODevice::ReadOnly));
        const QList<QByteArray> journalLines = journalFile.readAll().split('\n');
        // Four journal lines, two per entry, and an empty part after the final newline, so split
        // gives five.
        QCOMPARE(journalLines.size(), 5);  // the last one empty
        QVERIFY2(journalLines[0].contains("\"outcome\":\"sending\""), journalLines[0].constData());
        QVERIFY2(journalLines[1].contains("\"outcome\":\"written\""), journalLines[1].constData());

        // A journal that cannot be written: the window refuses the write and sends nothing.
        {
            // Kept so the variable can be set back once this block's write has run.
            const QByteArray journalVariable = qgetenv("DEVICESCANNER_JOURNAL");
            // A plain file named blocker. The journal path below treats it as a folder, so the
            // journal file cannot be created there.
            QFile blocker(QString::fromStdString((files_->path() / "blocker").string()));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            blocker.close();
            qputenv("DEVICESCANNER_JOURNAL", QByteArray::fromStdString((files_->path() / "blocker" / "j.jsonl").string()));
            QVERIFY(edit(model, "MB_CFG_FIXED_PRESSURE", QStringLiteral("13.5")));
            page.writeChanges();
            QTRY_VERIFY_WITH_TIMEOUT(!page.busy(), BOUND_MS);
            // Set back before the checks, so a failing check cannot leave the next slot journaling
            // to the blocked path.
            qputenv("DEVICESCANNER_JOURNAL", journalVariable);
            QVERIFY2(page.statusText().contains(QStringLiteral("the journal cannot be written, so nothing was sent")),
                     qPrintable(page.statusText()));
            // Still the 12.5 from the restore: the 13.5 never reached the sensor.
            QCOMPARE(std::get<double>(port.sensor->value("MB_CFG_FIXED_PRESSURE")), 12.5);
            // Drops the refused 13.5, so it is not pending in the steps below.
            model.clearEdits();
        }

        // The report, as PDF and as CSV: the serial number and a value in each.
        port.sensor->setValue("MB_CFG_FIXED_PRESSURE", 33.5);
        // A difference of 33.5 against the backup, so each report carries the sensor's value and
        // the compared backup's file name.
        page.compareWithBackup(backup);
        QTRY_VERIFY_WITH_TIMEOUT(!page.busy(), BOUND_MS);
        const QString pdf = QString::fromStdString((files_->path() / "report.pdf").string());
        // The same call writes both reports; only the file name passed differs.
        page.writeReport(pdf);
        QTRY_VERIFY_WITH_TIMEOUT(!page.busy(), BOUND_MS);
        QVERIFY2(page.statusText().startsWith(QStringLiteral("Report written")), qPrintable(page.statusText()));
        QProcess text;
        // pdftotext with - as its output prints the PDF's text on standard output; the test needs
        // the program installed.
        text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        QVERIFY2(text.waitForFinished(BOUND_MS) && text.exitCode() == 0, "pdftotext (poppler-utils) did not read the report");
        const QString pdfText = QString::fromUtf8(text.readAllStandardOutput());
        QVERIFY2(pdfText.contains(QStringLiteral("GT000000000237")), qPrintable(pdfText));
        QVERIFY2(pdfText.contains(QStringLiteral("33.5")), qPrintable(pdfText));   // the sensor's value
        QVERIFY2(pdfText.contains(QStringLiteral("visit.json")), qPrintable(pdfText));  // the compared backup
        const QString csv = QString::fromStdString((files_->path() / "report.csv").string());
        page.writeReport(csv);
        QTRY_VERIFY_WITH_TIMEOUT(!page.busy(), BOUND_MS);
        QFile csvFile(csv);
        QVERIFY(csvFile.open(QIODevice::ReadOnly));
        const QString csvText = QString::fromUtf8(csvFile.readAll());
        QVERIFY(csvText.contains(QStringLiteral("GT000000000237")));
        QVERIFY(csvText.contains(QStringLiteral("MB_CFG_FIXED_PRESSURE")));
        QVERIFY(csvText.contains(QStringLiteral("33.5")));

        // The access level with a typed code: confirmed by the sensor's level
        // parameter, and the code never shown.
        port.sensor->setAccessModel({"MB_CFG_ENTERACCESSCODE", "MB_INFO_ACCESSLEVEL", {{804113, 1}}, 0});
        // The access model maps the code 804113 to level 1, and the page must report that level as
        // confirmed.
        page.enterAccessLevel(false, QStringLiteral("804113"));
        QTRY_VERIFY_WITH_TIMEOUT(!page.busy(), BOUND_MS);
        QVERIFY2(page.statusText().startsWith(QStringLiteral("Service: confirmed")), qPrintable(page.statusText()));
        // A code that is not in the access model, so the level is not entered.
        page.enterAccessLevel(false, QStringLiteral("804114"));
        QTRY_VERIFY_WITH_TIMEOUT(!page.busy(), BOUND_MS);
        QVERIFY2(page.statusText().startsWith(QStringLiteral("Service not entered")), qPrintable(page.statusText()));
        // Checked by the prefix the two codes share, so neither typed code appears in the status.
        QVERIFY(!page.statusText().contains(QStringLiteral("80411")));
        // Not a number: refused at once without going busy, and the typed text is not echoed back.
        page.enterAccessLevel(false, QStringLiteral("12ab"));
        QVERIFY(!page.busy());
        QVERIFY(!page.statusText().contains(QStringLiteral("12ab")));

        // The page is deleted while the app and the simulated port still exist.
        delete app.sensor_page.data();
        GUI::_active_app = nullptr;
        GuiTest::forgetPorts({"SIM-PAGE"});
    }

    // A Cancel mid-read ends the read where it is and leaves the page usable;
    // a sensor that is not the settings' one is refused before anything else.
    void cancelAndAnotherSensor() {
        // Not armed until holdAt below, so the first read runs straight through.
        auto gate = std::make_shared<HoldGate>(std::chrono::minutes(1));  // not armed yet
        const auto port = GuiTest::addSimPort("SIM-CANCEL", krv(5, 9600), true, gate);
        // The setup is built by hand rather than from a scan, with the serial number of krv's
        // sensor, so the identity check passes.
        Service::SensorSetup setup;
        setup.port = "SIM-CANCEL";
        setup.address = 5;
        setup.baud = 9600;
        setup.parity = "E";
        setup.stopbits = 1;
        setup.byteorder = 3;
        setup.dd = std::filesystem::path(folder_->folders().workingDir) / KRV_DD;
        setup.serialNumber = "GT000000000237";
        {
            GUI::SensorPage page(setup, QStringLiteral("test"), [] { return false; });
            // A first full read must succeed, so the later cancel is the only thing that can end a
            // read early.
            page.readAll();
            QTRY_VERIFY_WITH_TIMEOUT(!page.busy(), BOUND_MS);
            QVERIFY2(page.checked(), qPrintable(page.statusText()));

            // Arms the gate; waitUntilHeld then confirms that the read is stopped at it before
            // cancel is called.
            gate->holdAt(5);
            page.readAll();
            QVERIFY(gate->waitUntilHeld(std::chrono::milliseconds(BOUND_MS)));
            page.cancel();
            // Released only after cancel, so the cancel is already set when the held request goes
            // on.
            gate->release();
            QTRY_VERIFY_WITH_TIMEOUT(!page.busy(), BOUND_MS);
            QVERIFY2(page.statusText().contains(QStringLiteral("canceled")), qPrintable(page.statusText()));
            // The same page reads again, and the status no longer reports a cancel.
            page.readAll();  // usable again
            QTRY_VERIFY_WITH_TIMEOUT(!page.busy(), BOUND_MS);
            QVERIFY2(!page.statusText().contains(QStringLiteral("canceled")), qPrintable(page.statusText()));

            // The sensor goes quiet: nothing is sent once it does not answer
            // the read before the first write, and the page says so and stays
            // usable.
            auto& model = *page.model();
            QVERIFY(edit(model, "MB_CFG_FIXED_PRESSURE", QStringLiteral("3.5")));
            QVERIFY(edit(model, "MB_CFG_DENSITYOFFSET", QStringLiteral("1.5")));
            // A silent sensor with zeroed counters. requestsReceived(16) then counts only this
            // attempt's requests with Modbus function code 16, write multiple registers.
            port.sensor->setSilent(true);
            port.sensor->resetCounters();
            page.writeChanges();
            QTRY_VERIFY_WITH_TIMEOUT(!page.busy(), BOUND_MS);
            // Both edits are listed as not written and none as unknown: no write request went out,
            // as the zero count below confirms.
            QVERIFY2(page.statusText().contains(QStringLiteral("written: none; not written: MB_CFG_FIXED_PRESSURE, "
                                                               "MB_CFG_DENSITYOFFSET; unknown: none")),
                     qPrintable(page.statusText()));
            QCOMPARE(port.sensor->requestsReceived(16), 0u);
            QVERIFY(cell(model, "MB_CFG_FIXED_PRESSURE", GUI::ParameterModel::Status).startsWith(QStringLiteral("not written")));
            QCOMPARE(model.pendingAssignments().size(), std::size_t{2});  // still there to try again
            port.sensor->setSilent(false);
            // With the sensor answering again, the same page reads normally.
            page.readAll();
            QTRY_VERIFY_WITH_TIMEOUT(!page.busy(), BOUND_MS);
            QVERIFY2(page.statusText().startsWith(QStringLiteral("Read ")), qPrintable(page.statusText()));
        }
        {
            // The same port and sensor, but a setup that expects another serial number.
            setup.serialNumber = "GT000000000999";
            GUI::SensorPage page(setup, QStringLiteral("test"), [] { return false; });
            port.sensor->resetCounters();
            page.readAll();
            QTRY_VERIFY_WITH_TIMEOUT(!page.busy(), BOUND_MS);
            QVERIFY(!page.checked());
            QVERIFY2(page.statusText().contains(QStringLiteral("GT000000000999")), qPrintable(page.statusText()));
            // No write request reached the sensor: the page stopped at the identity check.
            QCOMPARE(port.sensor->requestsReceived(16), 0u);
            // Refused at once: the page never goes busy and no file is made.
            page.saveBackup(QString::fromStdString((files_->path() / "refused.json").string()));
            QVERIFY(!page.busy());
            QVERIFY(!std::filesystem::exists(files_->path() / "refused.json"));
        }
        GuiTest::forgetPorts({"SIM-CANCEL"});
    }
};

// QTEST_MAIN creates the application object and runs the slots in their declared order.
QTEST_MAIN(SensorPageTest)
#include "test_sensor_page.moc"
