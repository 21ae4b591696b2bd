// Closing the main window while a scan runs: the window goes at once, the
// worker goes on with its own share of the Sensor and logs through the sink
// without reaching the destroyed console. Run in the sanitizer build too.

#include <QTimer>
#include <QtTest>
#include <memory>
#include <string>

#include "GuiTestSupport.h"
#include "LogCapture.h"
#include "link/Modbus.h"
#include "log/Log.h"
#include "sensor/ClassDefinition.h"
#include "ui/DebugConsole.h"
#include "ui/DeviceScannerApp.h"
#include "ui/GUI.h"

using namespace GuiTest;

namespace {

Sim::SensorSettings answeringAt(int address) {
    Sim::SensorSettings s;
    s.address = address;
    s.line = {19200, Modbus::Parity::Even, 1};
    s.deviceType = "KRV-D1";
    s.firmwareVersion = "V2.03.00";
    return s;
}

}  // namespace

class CloseDuringScan : public QObject {
    Q_OBJECT

    std::unique_ptr<LogCapture> stdout_;
    std::unique_ptr<DDWorkingFolder> folder_;

private slots:
    void initTestCase() {
        stdout_ = std::make_unique<LogCapture>();
        GUI::load();
        useNoRealPorts();
        folder_ = std::make_unique<DDWorkingFolder>();
    }
    void cleanupTestCase() { folder_.reset(); }

    void windowGoesWhileTheWorkerFinishes() {
        auto gate = makeGate();
        addSimPort("SIM-CLOSE", answeringAt(2), true, gate);
        auto app = std::make_unique<GUI::DeviceScannerApp>(Modbus::getComport(), folder_->folders());
        GUI::_active_app = app.get();
        app->toggle_debug_console();  // the sink now feeds a console that will go
        QPointer<GUI::DebugConsole> console = app->debug_window;
        app->on_start_scan();
        QTRY_VERIFY(gate->held());

        std::weak_ptr<Sensor> sensor = app->device;
        app->root->close();  // the close request runs on_close
        QVERIFY(!app->root->isVisible());
        app.reset();
        QVERIFY(!console);
        QVERIFY(GUI::_active_app == nullptr);
        QVERIFY(!sensor.expired());  // the worker still holds it

        stdout_->clear();
        gate->release();
        // The worker finds the sensor, logs its way to the result and lets go.
        QTRY_VERIFY_WITH_TIMEOUT(sensor.expired(), SCAN_BOUND_MS);
        QCoreApplication::processEvents();
        const std::string log = stdout_->text();
        QVERIFY2(log.find("Sensor disconnected\n") != std::string::npos, log.c_str());
        forgetPorts({"SIM-CLOSE"});
    }

    // Through Start, as the program runs: it returns at once and says that a
    // worker outlived the window, so main ends the process without waiting.
    void startReturnsWithoutWaitingForTheWorker() {
        auto gate = makeGate();
        addSimPort("SIM-START", answeringAt(3), true, gate);
        std::weak_ptr<Sensor> sensor;
        QTimer::singleShot(0, [&] {
            sensor = GUI::_active_app->device;
            GUI::_active_app->on_start_scan();
        });
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (gate->held() && GUI::_active_app) GUI::_active_app->root->close();
        });
        closer.start(5);
        const int rc = GUI::Start(false, folder_->folders());
        closer.stop();
        QCOMPARE(rc, 0);
        QVERIFY(GUI::scanWorkerOutlivedWindow());
        QVERIFY(!sensor.expired());

        gate->release();
        QTRY_VERIFY_WITH_TIMEOUT(sensor.expired(), SCAN_BOUND_MS);
        forgetPorts({"SIM-START"});
    }
};

QTEST_MAIN(CloseDuringScan)
#include "test_close_during_scan.moc"
