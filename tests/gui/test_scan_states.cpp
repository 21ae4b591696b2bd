// The five display states of a scan (Idle, Scanning, Canceled, Found, Not
// found) and their transitions, against in-process virtual sensors.

#include <pty.h>
#include <sys/file.h>
#include <unistd.h>

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "TempDir.h"
#include "link/Modbus.h"
#include "sensor/ClassDefinition.h"
#include "ui/DeviceScannerApp.h"
#include "ui/GUI.h"
#include "ui/ResultMessageLabel.h"

using namespace GuiTest;

namespace {

// The status before any scan; a Stop outside a scan must leave it unchanged.
const QString IDLE_TEXT = QStringLiteral("If you need assistance, check the top left corner");

// How the port of a failing scan fails to open.
enum class PortTrouble { Missing, HeldByAnotherProgram };

// A pseudo-terminal whose slave side another program holds, as a terminal
// program does, with the advisory lock.
class HeldPty {
public:
    // Opens a pseudo-terminal pair and takes an exclusive flock on the slave side. With LOCK_NB a
    // lock that cannot be had fails at once and throws instead of waiting.
    HeldPty() {
        char name[128] = {};
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
        name_ = name;
        if (::flock(slave_, LOCK_EX | LOCK_NB) != 0) throw std::runtime_error("flock " + name_);
    }
    // Closing the slave drops the flock, so the lock ends when the object goes out of scope.
    ~HeldPty() {
        ::close(slave_);
        ::close(master_);
    }
    // Copies are deleted because two objects would close the same descriptors.
    HeldPty(const HeldPty&) = delete;
    HeldPty& operator=(const HeldPty&) = delete;
    const std::string& name() const { return name_; }

private:
    // -1 until openpty succeeds.
    int master_ = -1;
    int slave_ = -1;
    std::string name_;
};

// Builds the settings of one virtual sensor. With the default type and firmware the display names
// ModbusEngine.KRV-D1_V2.03.00.xml, while for KRV-D7 it warns that no DD file matched.
Sim::SensorSettings krv(int address, int baudrate, Modbus::Parity parity,
                        const std::string& type = "KRV-D1") {
    Sim::SensorSettings s;
    s.address = address;
    // Baud rate, parity and 1, which the found sensors show as StopBits: 1.
    s.line = {baudrate, parity, 1};
    // The serial number comes from the address: address 137 gives 100 + 137 = 237, so
    // GT000000000237, and address 2 gives GT000000000102.
    s.serialNumber = "GT000000000" + std::to_string(100 + address % 900);
    s.deviceType = type;
    s.firmwareVersion = "V2.03.00";
    // Both orders set to 3 show as ByteOrder: 1032 and String ByteOrder: 1-0 in the tests below.
    s.stringOrder = 3;
    s.numericOrder = 3;
    return s;
}

}  // namespace

// Needed so PortTrouble can be a QTest data column.
Q_DECLARE_METATYPE(PortTrouble)

class ScanStates : public QObject {
    Q_OBJECT

private:
    // One DD folder serves the whole test case; every window is made with its folders.
    std::unique_ptr<DDWorkingFolder> folder_;
    std::unique_ptr<GUI::DeviceScannerApp> app_;
    // Port names registered through add, so cleanup can forget them.
    std::vector<std::string> ports_;
    // The gates of the current function, kept so cleanup can open one that a failing test left
    // shut and let the worker end.
    std::vector<std::shared_ptr<HoldGate>> gates_;

    // Records the name and gate for cleanup, then registers the virtual port. The gate holds at
    // firstRead() unless another HoldWhen, such as lastCandidate(), is given.
    PortHandle add(const std::string& name, const Sim::SensorSettings& s, bool dd,
                std::shared_ptr<HoldGate> gate = nullptr, HoldWhen when = firstRead()) {
        ports_.push_back(name);
        if (gate) gates_.push_back(gate);
        return addSimPort(name, s, dd, std::move(gate), std::move(when));
    }
    // Lists the ports Modbus::getComport returns at this moment, so ports are added or the
    // enumerator set first. The new window becomes the active one, and replacing app_ destroys any
    // earlier window.
    GUI::DeviceScannerApp& makeApp() {
        app_ = std::make_unique<GUI::DeviceScannerApp>(Modbus::getComport(), folder_->folders());
        GUI::_active_app = app_.get();
        return *app_;
    }
    QString status() const { return app_->progress_info_label->text(); }
    QString counterLine() const { return app_->checked_address_label->text(); }
    // The bare-prefix texts of a fresh window, which Stop and a new Start also restore.
    void verifyInitialLabels() {
        QCOMPARE(app_->label_device->text(), QStringLiteral("Found Device: "));
        QCOMPARE(app_->label_comport->text(), QStringLiteral("Comport: "));
        QCOMPARE(app_->label_address->text(), QStringLiteral("Address: "));
        QCOMPARE(app_->label_baudrate->text(), QStringLiteral("Baudrate: "));
        QCOMPARE(app_->label_parity->text(), QStringLiteral("Parity: "));
        QCOMPARE(app_->label_stopbits->text(), QStringLiteral("StopBits: "));
        QCOMPARE(app_->label_byteorder->text(), QStringLiteral("ByteOrder: "));
        QCOMPARE(app_->label_string_byteorder->text(), QStringLiteral("String ByteOrder: "));
        QCOMPARE(app_->label_exception->text(), QString());
    }

private slots:
    void initTestCase() {
        GUI::load();
        useNoRealPorts();
        folder_ = std::make_unique<DDWorkingFolder>();
    }

    // Runs after each test function. Gates are released first so a worker held inside a probe can
    // return, and the window is destroyed only after its worker has stopped within SCAN_BOUND_MS.
    // Then the virtual ports are forgotten and the enumerator goes back to no real ports, undoing
    // setPortEnumerator.
    void cleanup() {
        for (auto& g : gates_) g->release();
        gates_.clear();
        if (app_) {
            QTRY_VERIFY_WITH_TIMEOUT(!app_->workerRunning(), SCAN_BOUND_MS);
            app_.reset();
        }
        forgetPorts(ports_);
        ports_.clear();
        useNoRealPorts();
    }

    void cleanupTestCase() { folder_.reset(); }

    // Stop outside a scan and Start during one change nothing; a sensor at
    // the 137th candidate ends in Found.
    void foundAfterIgnoredButtons() {
        // The gate stops SIM-FOUND at its first read, keeping the scan inside a probe while Start
        // is pressed again.
        auto gate = makeGate();
        add("SIM-FOUND", krv(137, 19200, Modbus::Parity::Even), true, gate);
        add("SIM-OTHER", krv(3, 19200, Modbus::Parity::Even), true);
        auto& app = makeApp();
        // The first added port is the one the chooser selects.
        QCOMPARE(GuiTest::comboText(app), QStringLiteral("SIM-FOUND"));
        QCOMPARE(status(), IDLE_TEXT);
        QCOMPARE(counterLine(), QStringLiteral("0 / 5928 Addresses checked"));

        // Stop with no scan running raises no stop request and keeps the idle text.
        QTest::mouseClick(app.stop_button, Qt::LeftButton);
        QCOMPARE(status(), IDLE_TEXT);
        QCOMPARE(app.device->StopSearch.load(), 0);
        QVERIFY(!app.scan_in_progress);

        QTest::mouseClick(app.start_button, Qt::LeftButton);
        QCOMPARE(status(), QStringLiteral("Scanning..."));
        QVERIFY(app.scan_in_progress);
        QCOMPARE(app.device->Comport, std::string("SIM-FOUND"));
        QTRY_VERIFY(gate->held());

        // A second Start during the scan changes nothing: the device keeps SIM-FOUND, no start is
        // queued and the status stays.
        app.comport_var.set("SIM-OTHER");
        QTest::mouseClick(app.start_button, Qt::LeftButton);
        QCOMPARE(app.device->Comport, std::string("SIM-FOUND"));
        QVERIFY(!app.startPending());
        QCOMPARE(status(), QStringLiteral("Scanning..."));

        // The result brings the window back to the front.
        app.root->showMinimized();
        QVERIFY(app.root->isMinimized());
        // Releasing the gate lets the probe answer; the found result must also restore the
        // minimized window.
        gate->release();
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Finished"), SCAN_BOUND_MS);
        QVERIFY(!app.root->isMinimized());
        QCOMPARE(app.label_device->text(), QStringLiteral("Found Device: GT000000000237"));
        QCOMPARE(app.label_comport->text(), QStringLiteral("Comport: SIM-FOUND"));
        QCOMPARE(app.label_address->text(), QStringLiteral("Address: 137"));
        QCOMPARE(app.label_baudrate->text(), QStringLiteral("Baudrate: 19200"));
        QCOMPARE(app.label_parity->text(), QStringLiteral("Parity: Even"));
        QCOMPARE(app.label_stopbits->text(), QStringLiteral("StopBits: 1"));
        QCOMPARE(app.label_byteorder->text(), QStringLiteral("ByteOrder: 1032"));
        QCOMPARE(app.label_string_byteorder->text(), QStringLiteral("String ByteOrder: 1-0"));
        // The DD's full path in the test's folder is wider than the label, which
        // wraps it onto a line of its own.
        QVERIFY2(QString(app.label_exception->text()).replace(QLatin1Char('\n'), QLatin1Char(' '))
                     .startsWith(QStringLiteral("Verwendete DD: ")),
                 qPrintable(app.label_exception->text()));
        QVERIFY(app.label_exception->text().contains(QStringLiteral("ModbusEngine.KRV-D1_V2.03.00.xml")));
        // The bar is full on a found result, while the counter line stops at 137, the number of
        // candidates reached here.
        QCOMPARE(app.progress_bar->value(), GUI::MAX_ADDRESS_COUNT);
        QCOMPARE(counterLine(), QStringLiteral("137 / 5928 Addresses checked"));
        // A finished scan leaves no stop request raised.
        QCOMPARE(app.device->StopSearch.load(), 0);
        QVERIFY(!app.scan_in_progress);
        QVERIFY(app.root->isVisible());
    }

    // A silent sensor never answers, so the sweep runs through every candidate. The not-found text
    // replaces the whole device label, prefix included, and the window hidden before the start is
    // shown again; requestsReceived proves the scan reached the port.
    void notFoundAfterSilentSweep() {
        auto port = add("SIM-SILENT", krv(5, 19200, Modbus::Parity::Even), false);
        port.sensor->setSilent(true);
        auto& app = makeApp();
        app.root->hide();  // the outcome brings it back
        app.on_start_scan();
        QTRY_COMPARE_WITH_TIMEOUT(app.label_device->text(),
                                  QStringLiteral("Error - the device was not found"), SCAN_BOUND_MS);
        QVERIFY(app.root->isVisible());
        QCOMPARE(status(), QStringLiteral("Finished"));
        QCOMPARE(app.label_comport->text(), QStringLiteral("Comport: "));
        QCOMPARE(app.label_exception->text(), QString());
        QCOMPARE(app.progress_bar->value(), GUI::MAX_ADDRESS_COUNT);
        QCOMPARE(counterLine(), QStringLiteral("5928 / 5928 Addresses checked"));
        QVERIFY(!app.scan_in_progress);
        QVERIFY(port.sensor->requestsReceived() > 0);
    }

    // A port that cannot be opened from the first candidate on ends as not
    // found, and the window says why under the result labels, copyable as
    // the message is.
    void portFailureIsShownWithNotFound_data() {
        QTest::addColumn<PortTrouble>("trouble");
        QTest::newRow("no such port") << PortTrouble::Missing;
        QTest::newRow("held by another program") << PortTrouble::HeldByAnotherProgram;
    }

    void portFailureIsShownWithNotFound() {
        QFETCH(PortTrouble, trouble);
        // For Missing the port is a path in a fresh temporary directory that nothing creates. For
        // the held case it is a pty this test locks itself, and held keeps that lock for the whole
        // scan.
        TempDir dir;
        std::unique_ptr<HeldPty> held;
        std::string port, expected;
        if (trouble == PortTrouble::Missing) {
            port = (dir.path() / "ttyUSB7").string();
            expected =
                "cannot open " + port + ": No such file or directory. There is no such port (unplugged?).";
        } else {
            held = std::make_unique<HeldPty>();
            port = held->name();
            expected = "cannot open " + port +
                       ": locked by another program. The port is in use by another program: close it and try "
                       "again.";
        }
        // The port as the chooser lists it (put back by cleanup).
        Modbus::setPortEnumerator([port] { return std::vector<std::string>{port}; });
        auto& app = makeApp();
        QCOMPARE(GuiTest::comboText(app), QString::fromStdString(port));
        QTest::mouseClick(app.start_button, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Finished"), SCAN_BOUND_MS);
        QCOMPARE(app.label_device->text(), QStringLiteral("Error - the device was not found"));
        QCOMPARE(app.label_comport->text(), QStringLiteral("Comport: "));
        // Every candidate is counted even though the port never opened.
        QCOMPARE(counterLine(), QStringLiteral("5928 / 5928 Addresses checked"));

        GUI::ResultMessageLabel* label = app.label_exception;
        QVERIFY2(!label->text().isEmpty(), "no reason shown");
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        // The reason is compared through Copy, because the displayed text may be wrapped where the
        // long path does not fit.
        label->setSelection(0, static_cast<int>(label->text().size()));
        QTest::keyClick(label, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(clipboard->text(), QString::fromStdString(expected));
    }

    // Counter reaches 5928 when the last probe begins: while that probe is
    // under way the sweep is not over.
    void lastCandidateIsNotReportedAsNotFound() {
        auto gate = makeGate();
        // lastCandidate holds the sensor at the last candidate, address 247 at 1200 baud with odd
        // parity, so the counter is full while the probe that finds it is still open.
        add("SIM-LAST", krv(247, 1200, Modbus::Parity::Odd), true, gate, lastCandidate());
        auto& app = makeApp();
        app.on_start_scan();
        QTRY_VERIFY_WITH_TIMEOUT(gate->held(), SCAN_BOUND_MS);
        // The counter line is written after the Not-found check of the same tick.
        QTRY_COMPARE(counterLine(), QStringLiteral("5928 / 5928 Addresses checked"));
        // The counter is full, yet there is no not-found text and the scan is still running: the
        // sweep counts as over only after its last probe returns.
        QCOMPARE(app.label_device->text(), QStringLiteral("Found Device: "));
        QCOMPARE(status(), QStringLiteral("Scanning..."));
        QVERIFY(app.scan_in_progress);

        gate->release();
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Finished"), SCAN_BOUND_MS);
        QCOMPARE(app.label_address->text(), QStringLiteral("Address: 247"));
        QCOMPARE(app.label_baudrate->text(), QStringLiteral("Baudrate: 1200"));
        QCOMPARE(app.label_parity->text(), QStringLiteral("Parity: Odd"));
        QCOMPARE(counterLine(), QStringLiteral("5928 / 5928 Addresses checked"));
    }

    void noDDResultShowsWarningMessage() {
        // KRV-D7 has no matching DD, so StopBits shows the text alternative. Address and byte
        // order still come from the sensor, and the message names type, firmware, serial and the
        // file to install.
        add("SIM-NODD", krv(2, 19200, Modbus::Parity::Even, "KRV-D7"), false);
        auto& app = makeApp();
        app.on_start_scan();
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Finished"), SCAN_BOUND_MS);
        QCOMPARE(app.label_stopbits->text(), QStringLiteral("StopBits: N/A (DD fehlt)"));
        QCOMPARE(app.label_address->text(), QStringLiteral("Address: 2"));
        QCOMPARE(app.label_byteorder->text(), QStringLiteral("ByteOrder: 1032"));
        QCOMPARE(app.label_exception->text(), QStringLiteral("WARNUNG: Keine passende DD-Datei gefunden!\n\n"
                                                             "Ger\u00e4t erkannt: KRV-D7 V2.03.00\n"
                                                             "Seriennummer: GT000000000102\n\n"
                                                             "Bitte DD-Datei installieren:\n"
                                                             "ModbusEngine.KRV-D7_V2.03.00.xml"));
        QCOMPARE(counterLine(), QStringLiteral("2 / 5928 Addresses checked"));
    }

    // The worker is inside a probe when Stop comes; the 500 ms clear must
    // not lower the request before the worker has seen it, or it would sweep
    // on and find the sensor at the next candidate.
    void stopIsHeldUntilTheWorkerSawIt() {
        auto gate = makeGate();
        auto port = add("SIM-HELD", krv(2, 19200, Modbus::Parity::Even), true, gate);
        auto& app = makeApp();
        app.on_start_scan();
        QTRY_VERIFY(gate->held());

        // Stop while the worker is held: Canceled, an empty bar, fresh labels and an empty message
        // at once, but the stop request stays raised.
        QTest::mouseClick(app.stop_button, Qt::LeftButton);
        QCOMPARE(status(), QStringLiteral("Canceled"));
        QCOMPARE(app.progress_bar->value(), 0);
        verifyInitialLabels();
        QCOMPARE(app.device->Exceptionmessage.get(), std::string());
        QVERIFY(!app.scan_in_progress);
        QCOMPARE(app.device->StopSearch.load(), 1);

        // Called directly instead of waiting 500 ms; the request must still read 1 because the
        // held worker has not yet polled it.
        app._clear_stop_flag();  // what the 500 ms timer runs
        QCOMPARE(app.device->StopSearch.load(), 1);
        QTRY_COMPARE(counterLine(), QStringLiteral("0 / 5928 Addresses checked"));

        // Once released, the worker sees the request and ends, and only then is the request
        // lowered. The sensor counted no request and Counter is 0, so no further candidate was
        // probed.
        gate->release();
        QTRY_VERIFY_WITH_TIMEOUT(!app.workerRunning(), SCAN_BOUND_MS);
        QTRY_COMPARE(app.device->StopSearch.load(), 0);
        QCOMPARE(port.sensor->requestsReceived(), std::uint64_t{0});
        QCOMPARE(app.device->Counter.load(), 0);
        QCOMPARE(status(), QStringLiteral("Canceled"));
        QCOMPARE(app.label_device->text(), QStringLiteral("Found Device: "));
    }

    // The plain path: the worker ends at its next poll and the 500 ms timer
    // lowers the request; the counter line shows 0 (1 if one more candidate began).
    void canceledSweepClearsStopAfterItsTimer() {
        // A silent sensor keeps the sweep running; waiting for Counter above 20 puts the Stop in
        // the middle of it.
        auto port = add("SIM-QUIET", krv(9, 19200, Modbus::Parity::Even), false);
        port.sensor->setSilent(true);
        auto& app = makeApp();
        app.on_start_scan();
        QTRY_VERIFY_WITH_TIMEOUT(app.device->Counter.load() > 20, SCAN_BOUND_MS);
        app.on_stop_scan();
        QCOMPARE(app.device->StopSearch.load(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!app.workerRunning(), SCAN_BOUND_MS);
        // QTRY waits for the 500 ms timer, which lowers the request after the worker has ended.
        QTRY_COMPARE(app.device->StopSearch.load(), 0);
        const QString line = counterLine();
        QVERIFY2(line == QStringLiteral("0 / 5928 Addresses checked") ||
                     line == QStringLiteral("1 / 5928 Addresses checked"),
                 qPrintable(line));
        QCOMPARE(status(), QStringLiteral("Canceled"));
    }

    // Start while a stopped worker is still inside a probe: "Scanning..." at
    // once, but the new worker starts only after the old one has ended.
    void startWaitsForTheStoppedWorker() {
        auto gate = makeGate();
        // SIM-OLD is held at its first read, so the stopped worker cannot end when asked.
        add("SIM-OLD", krv(200, 19200, Modbus::Parity::Even), false, gate);
        auto next = add("SIM-NEXT", krv(3, 19200, Modbus::Parity::Even), true);
        auto& app = makeApp();
        app.on_start_scan();
        QTRY_VERIFY(gate->held());
        app.on_stop_scan();
        app.comport_var.set("SIM-NEXT");
        app.on_start_scan();

        QCOMPARE(status(), QStringLiteral("Scanning..."));
        QVERIFY(app.scan_in_progress);
        // The new start is queued, not begun, while the old worker is still inside its probe.
        QVERIFY(app.startPending());
        const auto ticks = app.tickStats().count;
        // Three more timer ticks pass with the old worker held: the start stays pending, the
        // device keeps SIM-OLD and its stop request, and SIM-NEXT gets no request.
        QTRY_VERIFY(app.tickStats().count >= ticks + 3);
        QVERIFY(app.startPending());
        QCOMPARE(app.device->Comport, std::string("SIM-OLD"));
        QCOMPARE(app.device->StopSearch.load(), 1);
        QCOMPARE(next.sensor->requestsReceived(), std::uint64_t{0});
        QCOMPARE(status(), QStringLiteral("Scanning..."));

        // Releasing lets the old worker end; the queued start then scans SIM-NEXT and finds it at
        // address 3.
        gate->release();
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Finished"), SCAN_BOUND_MS);
        QCOMPARE(app.label_comport->text(), QStringLiteral("Comport: SIM-NEXT"));
        QCOMPARE(app.label_address->text(), QStringLiteral("Address: 3"));
        QCOMPARE(counterLine(), QStringLiteral("3 / 5928 Addresses checked"));
    }

    // The demo's start: the window presses Start Scan itself, on the first
    // entry, which is the registered virtual port.
    void startWithScanAtOnceScansTheFirstPort() {
        add("SIM-DEMO", krv(6, 19200, Modbus::Parity::Even), true);
        // The enumerator lists only /dev/ttyUSB0, yet SIM-DEMO must end up selected.
        Modbus::setPortEnumerator([] { return std::vector<std::string>{"/dev/ttyUSB0"}; });
        // Watched to see that the window's Sensor is let go after GUI::Start returns.
        std::weak_ptr<Sensor> sensor;
        QString selected, comport, finalStatus;
        // GUI::Start runs its own window and returns only once that window closes, so a 5 ms timer
        // reads the results from inside and then closes it.
        QTimer watcher;
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            GUI::DeviceScannerApp* app = GUI::_active_app;
            if (!app) return;
            // Taken once, from the first window seen.
            if (sensor.expired()) sensor = app->device;
            if (app->progress_info_label->text() != QStringLiteral("Finished")) return;
            selected = GuiTest::comboText(*app);
            comport = app->label_comport->text();
            finalStatus = app->progress_info_label->text();
            // Closing the window makes GUI::Start return.
            app->root->close();
        });
        watcher.start(5);
        // Ends a run that never finishes, so a failure cannot hang here.
        QTimer::singleShot(SCAN_BOUND_MS, [] {
            if (GUI::_active_app) GUI::_active_app->root->close();
        });
        GUI::Start(true, folder_->folders());
        watcher.stop();
        // Called right away because this test replaced the enumerator.
        useNoRealPorts();
        QCOMPARE(finalStatus, QStringLiteral("Finished"));
        QCOMPARE(selected, QStringLiteral("SIM-DEMO"));
        QCOMPARE(comport, QStringLiteral("Comport: SIM-DEMO"));
        // The Sensor may be freed some time after Start returns, hence QTRY.
        QTRY_VERIFY_WITH_TIMEOUT(sensor.expired(), SCAN_BOUND_MS);
    }

    void secondStartClearsTheResultFirst() {
        // Both sensors answer at address 4; SIM-B is held, so the second scan can be seen before
        // it ends.
        add("SIM-A", krv(4, 19200, Modbus::Parity::Even), true);
        auto gate = makeGate();
        add("SIM-B", krv(4, 19200, Modbus::Parity::Even), false, gate);
        auto& app = makeApp();
        app.on_start_scan();
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Finished"), SCAN_BOUND_MS);
        QCOMPARE(app.label_address->text(), QStringLiteral("Address: 4"));
        QVERIFY(!app.label_exception->text().isEmpty());
        const Sensor* sensor = app.device.get();

        app.comport_var.set("SIM-B");
        // A second Start empties the labels, message and bar at once, and keeps the same Sensor
        // object.
        app.on_start_scan();
        verifyInitialLabels();
        QCOMPARE(app.device->Exceptionmessage.get(), std::string());
        QCOMPARE(status(), QStringLiteral("Scanning..."));
        QCOMPARE(app.progress_bar->value(), 0);
        QCOMPARE(app.device.get(), sensor);
        QTRY_VERIFY(gate->held());
        QCOMPARE(app.device->Comport, std::string("SIM-B"));
        // Stopped so the function ends with no scan running; cleanup releases the gate and waits
        // for the worker.
        app.on_stop_scan();
    }
};

QTEST_MAIN(ScanStates)
#include "test_scan_states.moc"
