// The Settings menu's adapter latency: asked in a dialog (0-255 ms or
// automatic), kept between runs, and handed to the link at start-up and on
// every change. The settings live in a temporary folder, never the user's.

#include <QInputDialog>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "GuiTestSupport.h"
#include "link/Modbus.h"
#include "ui/DeviceScannerApp.h"
#include "ui/GUI.h"

using Latency = std::optional<std::chrono::milliseconds>;
Q_DECLARE_METATYPE(Latency)

namespace {

using namespace std::chrono_literals;

const QString KEY = QStringLiteral("adapterLatencyMs");
const QString AUTOMATIC_TEXT = QStringLiteral("Automatic (as the port reports)");

QAction* latencyAction(const GUI::DeviceScannerApp& app) {
    for (QMenu* m : app.root->findChildren<QMenu*>())
        if (m->title() == QStringLiteral("Settings"))
            for (QAction* a : m->actions())
                if (a->text() == QStringLiteral("Adapter latency\u2026")) return a;
    return nullptr;
}

}  // namespace

class AdapterLatencySetting : public QObject {
    Q_OBJECT

    QTemporaryDir settingsDir_;

    // Triggers the menu entry and lets `answer` act on the dialog as the user
    // would. False when no dialog came up (it is then closed, bounded).
    bool answerDialog(GUI::DeviceScannerApp& app, const std::function<void(QInputDialog&, QSpinBox&)>& answer) {
        bool answered = false;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            poll.stop();
            auto* spin = dialog->findChild<QSpinBox*>();
            if (!spin) {
                dialog->reject();
                return;
            }
            answered = true;
            answer(*dialog, *spin);
        });
        poll.start();
        QTimer::singleShot(30'000, [] {
            if (QWidget* w = QApplication::activeModalWidget()) w->close();
        });
        QAction* action = latencyAction(app);
        if (!action) return false;
        action->trigger();  // returns when the dialog has closed
        return answered;
    }

private slots:
    void initTestCase() {
        QVERIFY(settingsDir_.isValid());
        GuiTest::keepSettingsIn(settingsDir_.path());
        GUI::load();
    }
    void init() {
        QSettings().clear();
        Modbus::setAdapterLatency(std::nullopt);
    }
    void cleanupTestCase() { Modbus::setAdapterLatency(std::nullopt); }

    void settingsAndSensorMenusComeBeforeHelp() {
        GUI::DeviceScannerApp app(std::vector<std::string>{"COM1"});
        auto* bar = app.root->findChild<QMenuBar*>();
        QVERIFY(bar);
        QStringList titles;
        for (QAction* a : bar->actions()) titles << a->text();
        QCOMPARE(titles, (QStringList{"Settings", "Sensor", "Help"}));
        QVERIFY(latencyAction(app));
    }

    // A stored value (or none) as the window finds it when it is built.
    void startUpHandsTheKeptValueToTheLink_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<Latency>("expected");
        QTest::newRow("nothing kept") << QVariant() << Latency();
        QTest::newRow("16 ms") << QVariant(16) << Latency(16ms);
        QTest::newRow("0 ms") << QVariant(0) << Latency(0ms);
        QTest::newRow("255 ms") << QVariant(255) << Latency(255ms);
        // Edited by hand: anything the dialog cannot give counts as automatic.
        QTest::newRow("too long") << QVariant(256) << Latency();
        QTest::newRow("negative") << QVariant(-1) << Latency();
        QTest::newRow("not a number") << QVariant(QStringLiteral("fast")) << Latency();
    }
    void startUpHandsTheKeptValueToTheLink() {
        QFETCH(QVariant, stored);
        QFETCH(Latency, expected);
        if (stored.isValid()) QSettings().setValue(KEY, stored);
        // Something else in force before: start-up replaces it.
        Modbus::setAdapterLatency(99ms);
        GUI::DeviceScannerApp app(std::vector<std::string>{"COM1"});
        QCOMPARE(app.adapter_latency(), expected);
        QCOMPARE(Modbus::givenAdapterLatency(), expected);
    }

    void dialogSetsKeepsAndGoesBackToAutomatic() {
        {
            GUI::DeviceScannerApp app(std::vector<std::string>{"COM1"});
            const bool answered = answerDialog(app, [](QInputDialog& dialog, QSpinBox& spin) {
                // Nothing kept yet: automatic, the lowest value, shown in words.
                QCOMPARE(spin.minimum(), -1);
                QCOMPARE(spin.maximum(), 255);
                QCOMPARE(spin.value(), spin.minimum());
                QCOMPARE(spin.text(), AUTOMATIC_TEXT);
                spin.setValue(16);
                dialog.accept();
            });
            QVERIFY(answered);
            QCOMPARE(app.adapter_latency(), Latency(16ms));
            QCOMPARE(Modbus::givenAdapterLatency(), Latency(16ms));
            QCOMPARE(QSettings().value(KEY).toInt(), 16);
        }

        // The next run: the kept value is in force and offered again.
        Modbus::setAdapterLatency(std::nullopt);
        GUI::DeviceScannerApp app(std::vector<std::string>{"COM1"});
        QCOMPARE(Modbus::givenAdapterLatency(), Latency(16ms));

        // Cancel changes nothing.
        QVERIFY(answerDialog(app, [](QInputDialog& dialog, QSpinBox& spin) {
            QCOMPARE(spin.value(), 16);
            spin.setValue(40);
            dialog.reject();
        }));
        QCOMPARE(Modbus::givenAdapterLatency(), Latency(16ms));
        QCOMPARE(QSettings().value(KEY).toInt(), 16);

        // Back to automatic: the ports' own latency again, nothing kept.
        QVERIFY(answerDialog(app, [](QInputDialog& dialog, QSpinBox& spin) {
            spin.setValue(spin.minimum());
            QCOMPARE(spin.text(), AUTOMATIC_TEXT);
            dialog.accept();
        }));
        QCOMPARE(app.adapter_latency(), Latency());
        QCOMPARE(Modbus::givenAdapterLatency(), Latency());
        QVERIFY(!QSettings().contains(KEY));
    }
};

QTEST_MAIN(AdapterLatencySetting)
#include "test_adapter_latency.moc"
