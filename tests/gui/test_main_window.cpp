// The main window as it comes up, the port list refresh and what it says of
// each port, and start-up through GUI::Start with an empty or failing port
// enumeration.

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QCheckBox>
#include <QtTest>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "LogCapture.h"
#include "link/Modbus.h"
#include "link/PortList.h"
#include "sensor/ClassDefinition.h"
#include "ui/DeviceScannerApp.h"
#include "ui/GUI.h"

using Ports = std::vector<std::string>;
Q_DECLARE_METATYPE(Ports)

namespace {

// The platform's port list as a test sets it; "fail" makes enumeration throw,
// "failOnce" only the next call. What the platform knows of its ports
// ("described") is asked apart from the names, as the system's is.
struct FakePorts {
    std::mutex mutex;
    Ports ports;
    std::vector<Modbus::PortInfo> described;
    bool fail = false;
    bool failOnce = false;
    void describe(std::vector<Modbus::PortInfo> d) {
        std::lock_guard<std::mutex> lock(mutex);
        described = std::move(d);
    }
    void set(Ports p, bool f = false, bool once = false) {
        std::lock_guard<std::mutex> lock(mutex);
        ports = std::move(p);
        fail = f;
        failOnce = once;
    }
};

FakePorts& fake() {
    static FakePorts f;
    return f;
}

QStringList entries(const QComboBox* combo) {
    QStringList out;
    for (int i = 0; i < combo->count(); ++i) out << combo->itemText(i);
    return out;
}

QStringList itemNames(const QComboBox* combo) {
    QStringList out;
    for (int i = 0; i < combo->count(); ++i) out << combo->itemData(i).toString();
    return out;
}

QStringList toList(const Ports& ports) {
    QStringList out;
    for (const auto& p : ports) out << QString::fromStdString(p);
    return out;
}

}  // namespace

class MainWindow : public QObject {
    Q_OBJECT

    // The window whose port list the rows of portListFollowsThePlatform walk.
    std::unique_ptr<GUI::DeviceScannerApp> listApp_;

private slots:
    void initTestCase() {
        GUI::load();
        Modbus::setPortEnumerator([] {
            FakePorts& f = fake();
            std::lock_guard<std::mutex> lock(f.mutex);
            if (f.fail) throw std::runtime_error("enumeration refused");
            if (f.failOnce) {
                f.failOnce = false;
                throw std::runtime_error("enumeration refused");
            }
            return f.ports;
        });
        Modbus::setPortInfoEnumerator([] {
            FakePorts& f = fake();
            std::lock_guard<std::mutex> lock(f.mutex);
            return f.described;
        });
    }

    void comesUpIdle() {
        fake().set({"/dev/ttyUSB0"});
        GUI::DeviceScannerApp app(Modbus::getComport());
        QCOMPARE(app.root->windowTitle(), QStringLiteral("CVN Modbus Device Scanner"));
        QVERIFY(app.root->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(QTest::qWaitForWindowExposed(app.root.get()));
        QCOMPARE(app.root->minimumSize(), app.root->maximumSize());
        QCOMPARE(app.progress_info_label->text(),
                 QStringLiteral("If you need assistance, check the top left corner"));
        QCOMPARE(app.checked_address_label->text(), QStringLiteral("0 / 5928 Addresses checked"));
        QCOMPARE(app.progress_bar->maximum(), GUI::MAX_ADDRESS_COUNT);
        QCOMPARE(app.progress_bar->value(), 0);
        QCOMPARE(app.comport_var.get(), std::string("/dev/ttyUSB0"));
        QCOMPARE(app.label_device->text(), QStringLiteral("Found Device: "));
        QVERIFY(app.label_device->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
        QVERIFY(app.label_exception->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
        // The artwork is compiled in, so the logo and the icon are there.
        QVERIFY(app.logo_image.has_value());
        QVERIFY(app.logo_label != nullptr);
        QVERIFY(app.root->testAttribute(Qt::WA_SetWindowIcon));

        // Every fixed text the user reads, in the order the window builds it
        // (the list of devices on the bus shows only when asked for).
        QStringList texts;
        for (const QLabel* l : app.root->findChildren<QLabel*>())
            if (!l->text().isEmpty() && l->isVisibleTo(app.root.get())) texts << l->text();
        QCOMPARE(texts,
                 (QStringList{"Choose Comport:", "If you need assistance, check the top left corner",
                              "0 / 5928 Addresses checked", "Found Device: ", "Comport: ", "Address: ",
                              "Baudrate: ", "Parity: ", "StopBits: ", "ByteOrder: ", "String ByteOrder: "}));
        QCOMPARE(app.start_button->text(), QStringLiteral("Start Scan"));
        QCOMPARE(app.stop_button->text(), QStringLiteral("Stop Scan"));
        QCOMPARE(app.refresh_button->text(), QStringLiteral("\u21BB"));
        QCOMPARE(app.find_all_check->text(), QStringLiteral("Find all devices"));
        QVERIFY(!app.find_all_check->isChecked());
        QVERIFY(!app.device_panel->isVisibleTo(app.root.get()));

        const Sensor& s = *app.device;
        QCOMPARE(s.DDLocation, std::string("not yet defined"));
        QCOMPARE(s.Comport, std::string("not yet definded"));
        QCOMPARE(s.Address, 247);
    }

    // Each row is one refresh after the previous rows, as the periodic update
    // runs it; "choose" picks an entry as the user would before the refresh.
    void portListFollowsThePlatform_data() {
        QTest::addColumn<Ports>("platform");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("choose");
        QTest::addColumn<Ports>("expectedEntries");
        QTest::addColumn<QString>("expectedSelection");
        QTest::addColumn<QString>("expectedLog");
        const QString none;
        QTest::newRow("no port") << Ports{} << false << none << Ports{"Not Connected"} << "Not Connected"
                                 << none;
        QTest::newRow("first port replaces Not Connected")
            << Ports{"/dev/ttyUSB0"} << false << none << Ports{"/dev/ttyUSB0"} << "/dev/ttyUSB0" << none;
        QTest::newRow("second port keeps the selection")
            << Ports{"/dev/ttyACM0", "/dev/ttyUSB0"} << false << none << Ports{"/dev/ttyACM0", "/dev/ttyUSB0"}
            << "/dev/ttyUSB0" << none;
        QTest::newRow("same list keeps the user's choice")
            << Ports{"/dev/ttyACM0", "/dev/ttyUSB0"} << false << "/dev/ttyACM0"
            << Ports{"/dev/ttyACM0", "/dev/ttyUSB0"} << "/dev/ttyACM0" << none;
        QTest::newRow("selected port vanishes")
            << Ports{"/dev/ttyUSB0", "/dev/ttyUSB1"} << false << none << Ports{"/dev/ttyUSB0", "/dev/ttyUSB1"}
            << "/dev/ttyUSB0" << none;
        QTest::newRow("last port vanishes")
            << Ports{} << false << none << Ports{"Not Connected"} << "Not Connected" << none;
        QTest::newRow("enumeration fails")
            << Ports{"/dev/ttyUSB0"} << true << none << Ports{"Not Connected"} << "Not Connected"
            << "Error getting comports: enumeration refused";
    }

    void portListFollowsThePlatform() {
        // One window for all rows: each row continues from the last.
        auto& app = listApp_;
        if (!app) {
            fake().set({});
            app = std::make_unique<GUI::DeviceScannerApp>(Modbus::getComport());
        }
        QFETCH(Ports, platform);
        QFETCH(bool, fails);
        QFETCH(QString, choose);
        QFETCH(Ports, expectedEntries);
        QFETCH(QString, expectedSelection);
        QFETCH(QString, expectedLog);

        if (!choose.isEmpty()) {
            const int index = app->comport_combo->findText(choose);
            QVERIFY(index >= 0);
            app->comport_combo->setFocus();
            // The user picks the entry: keyboard on the closed drop-down.
            while (app->comport_combo->currentIndex() != index) {
                const int before = app->comport_combo->currentIndex();
                QTest::keyClick(app->comport_combo, before < index ? Qt::Key_Down : Qt::Key_Up);
                QVERIFY(app->comport_combo->currentIndex() != before);
            }
            QCOMPARE(QString::fromStdString(app->comport_var.get()), choose);
        }

        LogCapture log;
        fake().set(platform, fails);
        const auto ticks = app->tickStats().count;
        QTRY_VERIFY(app->tickStats().count >= ticks + 1);
        QCOMPARE(entries(app->comport_combo), toList(expectedEntries));
        QCOMPARE(app->comports, expectedEntries);
        QCOMPARE(app->comport_combo->currentText(), expectedSelection);
        QCOMPARE(QString::fromStdString(app->comport_var.get()), expectedSelection);
        if (expectedLog.isEmpty()) {
            QVERIFY2(log.text().empty(), log.text().c_str());
        } else {
            QVERIFY2(QString::fromStdString(log.text()).contains(expectedLog + "\n"), log.text().c_str());
        }
    }

    void cleanupTestCase() { listApp_.reset(); }

    // Each entry says what the port is; the selection is still the bare
    // name that the scan opens.
    void portsShowWhatTheyAre() {
        const auto none = [](const std::string&) -> std::unique_ptr<Modbus::SerialLine> { return nullptr; };
        Modbus::registerVirtualPort("VIRTUAL-SENSOR", none);
        Modbus::describeVirtualPort("VIRTUAL-SENSOR", "virtual sensor");
        fake().set({"COM5", "COM12", "/dev/ttyS0"});
        fake().describe({{"/dev/ttyS0", "built-in serial port"}, {"COM5", "USB Serial Port", "FTDI"}, {"COM12"}});
        {
            GUI::DeviceScannerApp app(Modbus::getComport());
            QCOMPARE(entries(app.comport_combo),
                     (QStringList{"VIRTUAL-SENSOR \u2014 virtual sensor", "COM5 \u2014 USB Serial Port", "COM12",
                                  "/dev/ttyS0 \u2014 built-in serial port"}));
            QCOMPARE(itemNames(app.comport_combo), (QStringList{"VIRTUAL-SENSOR", "COM5", "COM12", "/dev/ttyS0"}));
            QCOMPARE(app.comport_var.get(), std::string("VIRTUAL-SENSOR"));

            app.comport_combo->setFocus();
            QTest::keyClick(app.comport_combo, Qt::Key_Down);
            QCOMPARE(app.comport_combo->currentText(), QStringLiteral("COM5 \u2014 USB Serial Port"));
            QCOMPARE(app.comport_var.get(), std::string("COM5"));

            // The same names: nothing is asked again, the choice stays.
            fake().describe({{"COM5", "USB Serial Device"}});
            app._update_comports();
            QCOMPARE(app.comport_combo->currentText(), QStringLiteral("COM5 \u2014 USB Serial Port"));
            // Other names: described anew, the chosen port still chosen.
            fake().set({"COM5"});
            app._update_comports();
            QCOMPARE(entries(app.comport_combo),
                     (QStringList{"VIRTUAL-SENSOR \u2014 virtual sensor", "COM5 \u2014 USB Serial Device"}));
            QCOMPARE(app.comport_var.get(), std::string("COM5"));
            QCOMPARE(app.comport_combo->currentIndex(), 1);
        }
        Modbus::describeVirtualPort("VIRTUAL-SENSOR", "");
        Modbus::unregisterVirtualPort("VIRTUAL-SENSOR");
        fake().describe({});
    }

    // Descriptions do not change the window's size: the box asks for what a
    // plain drop-down of the bare names would and elides; the drop-down list
    // shows the entries whole.
    void descriptionsKeepTheWindowsSize() {
        const Ports names{"COM5", "/dev/ttyUSB10", "Not Connected"};
        fake().set(names);
        fake().describe({});
        GUI::DeviceScannerApp bare(names);
        QVERIFY(QTest::qWaitForWindowExposed(bare.root.get()));
        const QString longest = "Silicon Labs CP2102N USB to UART Bridge Controller with a long name";
        fake().describe({{"COM5", longest.toStdString()}, {"/dev/ttyUSB10", "USB Serial Port"}});
        GUI::DeviceScannerApp described(names);
        QVERIFY(QTest::qWaitForWindowExposed(described.root.get()));
        QCOMPARE(described.comport_combo->itemText(0), "COM5 \u2014 " + longest);
        QCOMPARE(described.comport_combo->toolTip(), "COM5 \u2014 " + longest);

        QComboBox plain(described.comport_combo->parentWidget());
        for (const auto& n : names) plain.addItem(QString::fromStdString(n));
        plain.show();
        QCOMPARE(described.comport_combo->sizeHint(), plain.sizeHint());
        QCOMPARE(described.root->size(), bare.root->size());
        QCOMPARE(described.comport_combo->width(), bare.comport_combo->width());

        const QFontMetrics metrics(described.comport_combo->view()->font());
        QVERIFY(described.comport_combo->view()->minimumWidth() >= metrics.horizontalAdvance("COM5 \u2014 " + longest));
        fake().describe({});
    }

    void refreshButtonRereadsThePorts() {
        fake().set({});
        GUI::DeviceScannerApp app(Modbus::getComport());
        fake().set({"/dev/ttyS3"});
        app._update_comports();
        QCOMPARE(entries(app.comport_combo), QStringList{"/dev/ttyS3"});
        fake().set({"/dev/ttyS4"});
        QTest::mouseClick(app.refresh_button, Qt::LeftButton);
        QCOMPARE(entries(app.comport_combo), QStringList{"/dev/ttyS4"});
    }

    // Start-up: an empty list is reported, a failing enumeration is not;
    // both come up with "Not Connected" selected. The failure is start-up's
    // only: a periodic tick that ran before the window closed would rightly
    // log a failure of its own.
    void startUpWithoutPorts_data() {
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("expectedLog");
        QTest::newRow("empty list") << false << "Error checking comports list validity: ";
        QTest::newRow("enumeration fails") << true << QString();
    }

    void startUpWithoutPorts() {
        QFETCH(bool, fails);
        QFETCH(QString, expectedLog);
        fake().set({}, false, fails);
        LogCapture log;
        QString selected;
        bool built = false;
        QTimer::singleShot(0, [&] {
            built = GUI::_active_app != nullptr;
            if (!built) return;
            selected = GUI::_active_app->comport_combo->currentText();
            GUI::_active_app->root->close();
        });
        const int rc = GUI::Start();
        QVERIFY(built);
        QCOMPARE(rc, 0);
        QCOMPARE(selected, QStringLiteral("Not Connected"));
        QVERIFY(GUI::_active_app == nullptr);
        QVERIFY(!GUI::scanWorkerOutlivedWindow());
        const QString text = QString::fromStdString(log.text());
        if (expectedLog.isEmpty()) {
            QVERIFY2(!text.contains("Error"), qPrintable(text));
        } else {
            QVERIFY2(text.startsWith(expectedLog) && text.count('\n') == 1, qPrintable(text));
        }
    }
};

QTEST_MAIN(MainWindow)
#include "test_main_window.moc"
