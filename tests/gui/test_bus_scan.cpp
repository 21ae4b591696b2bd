// The window's sweep of a whole bus and its rescan: "Find all devices" lists
// every device and the suspected conflict in the order of the sweep, a
// selected entry shows in the result labels and is the sensor the page opens;
// "Try last found settings first" is kept between runs and finds the device
// remembered at the first candidate, counted with the rest.

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "link/Modbus.h"
#include "link/PortList.h"
#include "sensor/ClassDefinition.h"
#include "sim/Bus.h"
#include "sim/ExampleDDs.h"
#include "sim/SimulatedLine.h"
#include "ui/DeviceScannerApp.h"
#include "ui/GUI.h"

using namespace GuiTest;

namespace {

const char* const BUS_PORT = "SIM-BUS";

std::shared_ptr<Sim::VirtualSensor> krvSensor(int address, int baudrate, Modbus::Parity parity,
                                              const std::string& serial) {
    Sim::SensorSettings s;
    s.address = address;
    s.line = {baudrate, parity, 1};
    s.serialNumber = serial;
    s.deviceType = "KRV-D1";
    s.firmwareVersion = "V2.03.00";
    auto sensor = std::make_shared<Sim::VirtualSensor>(s);
    sensor->loadDDText(*Sim::exampleDD("ModbusEngine.KRV-D1_V2.03.00.xml"));
    return sensor;
}

}  // namespace

class BusScan : public QObject {
    Q_OBJECT

private:
    QTemporaryDir settingsDir_;
    std::unique_ptr<DDWorkingFolder> folder_;
    std::unique_ptr<GUI::DeviceScannerApp> app_;

    GUI::DeviceScannerApp& makeApp() {
        app_ = std::make_unique<GUI::DeviceScannerApp>(Modbus::getComport(), folder_->folders());
        GUI::_active_app = app_.get();
        return *app_;
    }
    QStringList entries() const {
        QStringList out;
        for (int row = 0; row < app_->device_list->count(); ++row) out << app_->device_list->item(row)->text();
        return out;
    }

private slots:
    void initTestCase() {
        QVERIFY(settingsDir_.isValid());
        GuiTest::keepSettingsIn(settingsDir_.path());
        QSettings().clear();
        // The settings found are remembered in the test's own folder.
        qputenv("DEVICESCANNER_LAST_FOUND", settingsDir_.filePath(QStringLiteral("last-found.json")).toLocal8Bit());
        GUI::load();
        folder_ = std::make_unique<DDWorkingFolder>();
        Modbus::setPortEnumerator([] { return std::vector<std::string>{BUS_PORT}; });
        Modbus::setPortInfoEnumerator([] { return std::vector<Modbus::PortInfo>{}; });
        // Two devices at their own settings, and two that collide at address 7.
        const auto bus = std::make_shared<const Sim::Bus>(std::vector<std::shared_ptr<Sim::VirtualSensor>>{
            krvSensor(3, 19200, Modbus::Parity::Even, "GT000000000003"),
            krvSensor(7, 19200, Modbus::Parity::Even, "GT00000000007A"),
            krvSensor(7, 19200, Modbus::Parity::Even, "GT00000000007B"),
            krvSensor(12, 9600, Modbus::Parity::None, "GT000000000012")});
        Modbus::registerVirtualPort(BUS_PORT, Sim::lineFactory(bus, Sim::ClockMode::Instant));
    }
    void cleanup() {
        if (app_) {
            QTRY_VERIFY_WITH_TIMEOUT(!app_->workerRunning(), SCAN_BOUND_MS);
            app_.reset();
        }
    }
    void cleanupTestCase() {
        forgetPorts({BUS_PORT});
        useNoRealPorts();
        folder_.reset();
    }

    void findAllListsEveryDeviceInSweepOrder() {
        auto& app = makeApp();
        QVERIFY(!app.device_panel->isVisibleTo(app.root.get()));
        app.find_all_check->setChecked(true);
        QVERIFY(app.device_panel->isVisibleTo(app.root.get()));
        QTest::mouseClick(app.start_button, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(app.progress_info_label->text(), QStringLiteral("Finished"), SCAN_BOUND_MS);

        QCOMPARE(entries(),
                 (QStringList{QStringLiteral("GT000000000003 \u2014 address 3, 19200 baud, Even"),
                              QStringLiteral("\u26A0 Suspected address conflict: address 7, 19200 baud, Even"),
                              QStringLiteral("GT000000000012 \u2014 address 12, 9600 baud, None")}));
        QCOMPARE(app.checked_address_label->text(), QStringLiteral("5928 / 5928 Addresses checked"));
        QCOMPARE(app.progress_bar->value(), app.progress_bar->maximum());
        // The first device is shown, and is the sensor the page opens.
        QCOMPARE(app.device_list->currentRow(), 0);
        QCOMPARE(app.label_device->text(), QStringLiteral("Found Device: GT000000000003"));
        QCOMPARE(app.label_address->text(), QStringLiteral("Address: 3"));
        QVERIFY(app.lastScan() && app.lastScan()->address == 3);

        app.device_list->setCurrentRow(2);
        QCOMPARE(app.label_device->text(), QStringLiteral("Found Device: GT000000000012"));
        QCOMPARE(app.label_address->text(), QStringLiteral("Address: 12"));
        QCOMPARE(app.label_baudrate->text(), QStringLiteral("Baudrate: 9600"));
        QCOMPARE(app.label_parity->text(), QStringLiteral("Parity: None"));
        QVERIFY(app.label_exception->text().contains(QStringLiteral("ModbusEngine.KRV-D1_V2.03.00.xml")));
        QVERIFY(app.lastScan() && app.lastScan()->address == 12 && app.lastScan()->baudrate == 9600);

        app.device_list->setCurrentRow(1);
        QCOMPARE(app.label_device->text(), QStringLiteral("Found Device: "));
        QVERIFY2(app.label_exception->text().startsWith(QStringLiteral("Suspected address conflict: address 7")),
                 qPrintable(app.label_exception->text()));

        // Without the box the window scans as ever: the first find ends it.
        app.find_all_check->setChecked(false);
        QVERIFY(!app.device_panel->isVisibleTo(app.root.get()));
        QTest::mouseClick(app.start_button, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(app.progress_info_label->text(), QStringLiteral("Finished"), SCAN_BOUND_MS);
        QCOMPARE(app.checked_address_label->text(), QStringLiteral("3 / 5928 Addresses checked"));
        QCOMPARE(app.device_list->count(), 0);
    }

    // The sweep above remembered the first device (address 3, the third
    // candidate); the box, kept between runs, has it tried first.
    void tryLastFoundFirstIsKeptAndCounted() {
        {
            auto& app = makeApp();
            QVERIFY(!app.try_last_check->isChecked());
            app.try_last_check->setChecked(true);
            cleanup();
        }
        auto& app = makeApp();
        QVERIFY(app.try_last_check->isChecked());
        QTest::mouseClick(app.start_button, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(app.progress_info_label->text(), QStringLiteral("Finished"), SCAN_BOUND_MS);
        QCOMPARE(app.label_address->text(), QStringLiteral("Address: 3"));
        QCOMPARE(app.checked_address_label->text(), QStringLiteral("1 / 5929 Addresses checked"));
        QCOMPARE(app.progress_bar->maximum(), 5929);
        QCOMPARE(app.progress_bar->value(), 5929);
    }
};

QTEST_MAIN(BusScan)
#include "test_bus_scan.moc"
