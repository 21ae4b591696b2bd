// The help window: one at a time, its text, and the two download buttons.

#include <QDesktopServices>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QUrl>
#include <QtTest>
#include <memory>

#include "ui/DeviceScannerApp.h"
#include "ui/GUI.h"
#include "ui/HelpText.h"

// Stands in for the browser.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Each URL handed over by QDesktopServices, in the order it arrived; the button test reads
    // index 0 as the driver page and index 1 as the DD page because it clicks them in that order.
    QList<QUrl> opened;
public slots:
    // Found by name: setUrlHandler is given the string "open", so renaming this slot breaks the
    // redirection silently.
    void open(const QUrl& url) { opened << url; }
};

// init and cleanup give every test a new main window, so no help window or manual_window state
// carries over from one test to the next.
class HelpWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<GUI::DeviceScannerApp> app_;

    // Looks the action up by its visible texts, menu "Help" then entry "Instructions"; if either
    // text changes this returns nullptr and the first test fails on it.
    QAction* instructions() {
        const auto menus = app_->root->findChildren<QMenu*>();
        for (QMenu* m : menus) {
            if (m->title() != QStringLiteral("Help")) continue;
            for (QAction* a : m->actions())
                if (a->text() == QStringLiteral("Instructions")) return a;
        }
        return nullptr;
    }
    // First push button whose label matches exactly; nullptr when none does, which the caller
    // checks before clicking.
    QPushButton* button(QWidget* window, const QString& text) {
        for (QPushButton* b : window->findChildren<QPushButton*>())
            if (b->text() == text) return b;
        return nullptr;
    }

private slots:
    // Registers the new window as GUI::_active_app so code reaching the app through that global
    // sees this test's window.
    void init() {
        GUI::load();
        app_ = std::make_unique<GUI::DeviceScannerApp>(std::vector<std::string>{"COM1"});
        GUI::_active_app = app_.get();
    }
    void cleanup() { app_.reset(); }

    void instructionsTwiceRaisesTheSameWindow() {
        QAction* action = instructions();
        QVERIFY(action);
        QVERIFY(!app_->manual_window);
        action->trigger();
        QPointer<QWidget> first = app_->manual_window.data();
        QVERIFY(first);
        QVERIFY(first->isVisible());
        // The second trigger must raise the existing window, not build another.
        action->trigger();
        QCOMPARE(app_->manual_window.data(), first.data());
        // Counting top-level widgets by title catches a second help window that manual_window
        // would not point to.
        int helpWindows = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->windowTitle() == QStringLiteral("Manual CVN Modbus Device Scanner")) ++helpWindows;
        QCOMPARE(helpWindows, 1);

        // The help window accepts the close request (close() returns true), and manual_window is
        // expected to be empty at once.
        QVERIFY(first->close());
        QVERIFY(!app_->manual_window);
        // The widget itself may be destroyed only after close() returns, so this check is retried
        // until the guarded pointer clears.
        QTRY_VERIFY(!first);  // destroyed, not just hidden
        // After a real close, the action must build a fresh window.
        action->trigger();
        QVERIFY(app_->manual_window);
        QVERIFY(app_->manual_window->isVisible());
    }

    void windowLooksAsDescribed() {
        app_->open_manual_window();
        QWidget* w = app_->manual_window;
        QCOMPARE(w->windowTitle(), QStringLiteral("Manual CVN Modbus Device Scanner"));
        QVERIFY(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(w->parentWidget(), static_cast<QWidget*>(app_->root.get()));
        QVERIFY(QTest::qWaitForWindowExposed(w));
        // Equal minimum and maximum sizes mean the window cannot be resized.
        QCOMPARE(w->minimumSize(), w->maximumSize());
        QVERIFY(!w->windowIcon().isNull());

        QLabel* text = nullptr;
        // A later matching label overwrites an earlier one, so the last label starting with that
        // text is the one compared.
        for (QLabel* l : w->findChildren<QLabel*>())
            if (l->text().startsWith(QStringLiteral("The Corvana"))) text = l;
        QVERIFY(text);
        // Sixteen lines, each ended by a line end; typographic apostrophe and
        // quotation marks; the folder and the next sentence run together.
        QCOMPARE(
            text->text(),
            QStringLiteral(
                "The Corvana Sensors AG Device Scanner is a program to scan for the Modbus settings of "
                "your device.\n"
                "The program checks every possible address of your Corvana sensor and displays the "
                "identified Modbus settings after the completed scan.\n"
                "\n"
                "To scan your device simply connect the sensor via USB to your laptop and select the "
                "respective COM-port.\n"
                "To communicate with our sensors you will need an USB driver, which can be found at "
                "https://www.corvana-sensors.example/drivers/ or by pressing the button below. Depending "
                "on your IT-Settings the driver may be installed automatically.\n"
                "\n"
                "Additionally, the scan requires a device description (DD) for the current firmware of "
                "the sensor.\n"
                "If you have Praxon installed the .exe will automatically select the right DD from this "
                "path:\n"
                "C:\\Program Files (x86)\\Corvana Sensors AG\\CVN Praxon\\DDsThe same path is used by "
                "the Praxon tool \n"
                "Otherwise, you can download and insert the DD files (.xml) directly into the "
                "folder/location of the .exe file.\n"
                "Any current and future DD\u2019s can be found at "
                "https://www.corvana-sensors.example/download/devicedescriptions/?lang=en, or by pressing "
                "the button below.\n"
                "\n"
                "To start the scan press \u201CStart Scan\u201D and wait until the scan is finished (this "
                "can take up to 12 minutes).\n"
                "By pressing \u201CStop Scan\u201D you can terminate the scan, but any progress will be "
                "lost.\n"
                "WARNING: This pop-up must be closed for the Device Scanner to be fully operational.\n"
                "Make sure that all other Modbus programms on this PC are closed including Praxon \n"));
    }

    void buttonsOpenTheirPagesAndKeepTheWindow() {
        UrlRecorder browser;
        // Redirects every https URL to the recorder; it is removed at 455, before any check, so a
        // failing check cannot leave the handler installed.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
        app_->open_manual_window();
        QWidget* w = app_->manual_window;
        QPushButton* driver = button(w, QStringLiteral("Go to USB- Driver download"));
        QPushButton* dds = button(w, QStringLiteral("Go to DD download"));
        QVERIFY(driver && dds);
        QTest::mouseClick(driver, Qt::LeftButton);
        QTest::mouseClick(dds, Qt::LeftButton);
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));

        QCOMPARE(browser.opened.size(), 2);
        const QUrl drivers = browser.opened[0];
        const QUrl ddPage = browser.opened[1];
        QVERIFY(drivers.isValid() && ddPage.isValid());
        QCOMPARE(drivers.path(), QStringLiteral("/drivers/"));
        QCOMPARE(ddPage.path(), QStringLiteral("/download/devicedescriptions/"));
        QCOMPARE(ddPage.query(), QStringLiteral("lang=en"));
        // The full strings are compared with the constants as well as by parts, so the path and
        // query checks above and the exact URL are both held.
        QCOMPARE(drivers.toString(), QString::fromLatin1(GUI::USB_DRIVER_URL));
        QCOMPARE(ddPage.toString(), QString::fromLatin1(GUI::DD_DOWNLOAD_URL));
        // Opening a download page must not close or reset the help window.
        QVERIFY(app_->manual_window);
        QVERIFY(w->isVisible());
    }

    // Works because the help window is parented to root (checked in windowLooksAsDescribed):
    // destroying the app destroys it too, and the QPointer clears.
    void helpWindowGoesWithTheMainWindow() {
        app_->open_manual_window();
        QPointer<QWidget> help = app_->manual_window.data();
        app_.reset();
        QVERIFY(!help);
    }
};

QTEST_MAIN(HelpWindow)
#include "test_help_window.moc"
